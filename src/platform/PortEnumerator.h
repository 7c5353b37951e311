#pragma once

#include "platform/PortInventory.h"

#include <QString>

namespace platform {

#ifndef _WIN32
/**
 * The serial ports of this PC on Linux, read from sysfs: built-in UARTs
 * (ttyS* with a UART behind them, ttyAMA*, ...), USB serial adapters
 * (ttyUSB*), USB CDC-ACM devices (ttyACM*), Bluetooth RFCOMM ports
 * (rfcomm*), and the simulated devices of PortSimulation.h. Each gets its
 * COM number from the arbiter (PortNumbering.h) and a friendly name ending
 * in " (COMn)"; USB ports also appear as USB-device interfaces carrying
 * "USB\VID_xxxx&PID_yyyy".
 */
class PortEnumerator
{
public:
    /** Reads sysRoot/class/tty; device nodes are devRoot/<name>. */
    explicit PortEnumerator(const QString &sysRoot = QStringLiteral("/sys"),
                            const QString &devRoot = QStringLiteral("/dev"));

    /** A fresh snapshot; Ok is false only when the tty class cannot be read. */
    PortInventory inventory() const;

private:
    QString m_sysRoot;
    QString m_devRoot;
};
#endif

/**
 * The system's ports: on Linux PortEnumerator on the real sysfs; on Windows
 * the "Ports" class and the USB-device and COM-port interfaces of SetupAPI,
 * with the friendly names and COM numbers Windows gave them.
 */
PortInventory enumerateSerialPorts();

/**
 * Whether path can be opened for reading and writing, exclusively, as a
 * terminal. A line without modem-control lines (a pseudo-terminal) counts as
 * usable. "\\.\COMn" and "COMn" are looked up among the present ports.
 */
bool portUsable(const QString &path);

/**
 * What to open for "\\.\COMn" or "COMn" (case-insensitive): on Linux the
 * device node holding that COM number, on Windows "\\.\COMn"; any other
 * path unchanged.
 */
QString resolvePortPath(const QString &path);

/** Whether a port of that name or path (resolved as above) is present. */
bool portExists(const QString &path);

/**
 * Why a present path (resolved as above) is no serial line ("a regular file",
 * "a device that is no serial line"); empty when it is one, or when it cannot
 * be looked at (opening the port then says why, in its own words).
 */
QString notASerialLine(const QString &path);

} // namespace platform
