#pragma once

#include "platform/PortInventory.h"

#include <QList>
#include <QString>

#include <functional>

namespace platform {

/**
 * Simulated serial devices: a simulated fiscal device on a pseudo-terminal
 * shows up in the port list like a real USB device, by default as the maker's
 * USB virtual COM port (vendor 0483, product 5740), with a COM number and a
 * friendly name, so the automatic choice of the one such port works as with
 * real hardware.
 *
 * In this process: registerSimulatedPort(path, ...) plugs it in,
 * unregisterSimulatedPort(path) pulls it out; both also reach every
 * DeviceWatcher as an arrival or removal notice.
 *
 * For a child process: set the environment variable KASSONIC_SIM_PORTS to
 * simulatedPortsEnvironment() (or write it by hand): entries separated by ';',
 * each "path,vid,pid[,serial[,description]]" with vid and pid as four hex
 * digits, e.g. "/dev/pts/7,0483,5740,SIM0001". The description may contain commas.
 *
 * A simulated port keeps its COM number across runs when it has a serial
 * number (the identity is vendor, product and serial), otherwise while its
 * path stays the same. A registered port whose path no longer exists is not listed.
 */
struct SimulatedPort
{
    QString Path;
    quint16 VendorId = MakerUsbPort.vendor;
    quint16 ProductId = MakerUsbPort.product;
    QString SerialNumber;
    QString Description; ///< device name in the friendly name; empty: the maker's VCP name
};

/** Name of the environment variable read by every enumeration. */
inline constexpr char SimulatedPortsVariable[] = "KASSONIC_SIM_PORTS";

/** Plugs a simulated device in (replacing one on the same path) and tells the watchers. */
void registerSimulatedPort(const SimulatedPort &port);
/** Pulls the simulated device on path out and tells the watchers; false when there was none. */
bool unregisterSimulatedPort(const QString &path);
/** The simulated devices of this process followed by those of KASSONIC_SIM_PORTS. */
QList<SimulatedPort> simulatedPorts();
/** The KASSONIC_SIM_PORTS value describing every simulated device this process knows. */
QString simulatedPortsEnvironment();
/** Parses a KASSONIC_SIM_PORTS value; malformed entries are skipped. */
QList<SimulatedPort> parseSimulatedPorts(const QString &text);

/** Called with true on plug-in and false on pull-out; returns an id for removal. */
int addSimulatedPortListener(std::function<void(bool plugged, const SimulatedPort &port)> listener);
/** Forgets a listener. */
void removeSimulatedPortListener(int id);

} // namespace platform
