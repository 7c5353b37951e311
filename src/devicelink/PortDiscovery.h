#pragma once

#include "devicelink/PortSettings.h"
#include "platform/Config.h"
#include "platform/PortInventory.h"

#include <QList>
#include <QString>

#include <functional>

/** Three parallel lists of equal length: COM numbers, friendly names, paths to open. */
struct PortList
{
    QList<int> ComNumbers;
    QStringList FriendlyNames;
    QStringList Paths;

    qsizetype size() const { return ComNumbers.size(); }
    bool isEmpty() const { return ComNumbers.isEmpty(); }
    void clear();
    void append(int comNumber, const QString &friendlyName, const QString &path);
    /** Drops every entry whose path equals path; returns how many. */
    int removePath(const QString &path);
};

/** Where the discovery reads the ports from and how it tries a path. */
struct PortSource
{
    std::function<platform::PortInventory()> inventory;
    std::function<bool(const QString &path)> usable;
    /** The message for a port that is there but closed to this user; empty otherwise (or when unset). */
    std::function<QString(const QString &path)> accessProblem;
    /** The message for a port that another program holds; empty otherwise (or when unset). */
    std::function<QString(const QString &path)> inUse;

    /**
     * The ports of this PC (platform::enumerateSerialPorts, platform::portUsable,
     * platform::portAccessProblem, platform::portInUseProblem).
     */
    static PortSource system();
};

/**
 * Finds the serial ports to offer and to use, on top of a port inventory.
 * Works the same on every OS; only the PortSource differs.
 */
class PortDiscovery
{
public:
    enum class DeviceClass { UsbDevice, ComPort };

    explicit PortDiscovery(PortSource source = PortSource::system());

    /** Whether path opens for reading and writing, exclusively, as a serial line. */
    bool PortUsable(const QString &path) const;
    /** Path of the first interface of the class whose device's friendly name equals name; else empty. */
    QString FindPathByFriendlyName(const QString &friendlyName, DeviceClass deviceClass) const;
    /** The usable ports whose device carries vendor and product ("VID_0483", "PID_5740"). */
    bool FindUsbPorts(const QString &vendor, const QString &product, PortList &ports) const;
    /** Every usable serial port, Bluetooth pairs reduced to their second port. */
    bool EnumeratePorts(PortList &ports) const;

    // --- devices on the network, kept beside the port choice ---
    static constexpr int MaxNetworkDevices = 16;
    /** The network devices kept at place (tcp://HOST:PORT, rfc2217://HOST:PORT), in order. */
    static QStringList networkDevices(const config::Place &place);
    /** Keeps url among them (once, last); false when it names no network address or could not be stored. */
    static bool addNetworkDevice(const config::Place &place, const QString &url);
    /** Drops url from them; false when it could not be stored. */
    static bool removeNetworkDevice(const config::Place &place, const QString &url);
    /** The number network device index is shown with, counted down from 256, clear of the system's ports. */
    static int networkDeviceNumber(int index) { return 256 - index; }
    /** The name a network device is listed by: "tcp://HOST:PORT (COMn)". */
    static QString networkDeviceName(int number, const QString &url);
    /** Appends the network devices kept at place to ports. */
    static void appendNetworkDevices(const config::Place &place, PortList &ports);

    /**
     * Why the port choice cannot be used when the port is there: the message
     * for the chosen port when it is closed to this user or another program
     * holds it; else, when no maker USB port (or no port at all) is usable,
     * for the first such port that is closed or held. Empty otherwise.
     */
    QString AccessProblem(const PortSettings &port) const;

    /** The COM number of "COMn" (n 1..256); 0 for anything else. */
    static int comNumberOfPortName(const QString &portName);
    /** The COM number after "(COM" in a list entry (1..256); 0 when there is none. */
    static int comNumberInEntry(const QString &entry);
    /** The list entry of a COM port the system does not list, named by the technician: "Communications Port (COMn)". */
    static QString unlistedPortName(int comNumber);

    /**
     * The port choice before an operation: the stored choice of place,
     * overridden by the one maker USB port when exactly one is present (then
     * IsUsbVcp is set and DevicePath is its path, so its removal can stop the
     * operation); IsBluetooth from the friendly name. usbPorts receives the
     * maker's USB ports.
     */
    void loadPortChoice(const config::Place &place, PortSettings &port, PortList &usbPorts) const;

    /**
     * The choice the COM port dialog stored under place: COM number, path and
     * friendly name (upper-cased; IsBluetooth from it), not a USB VCP, no
     * device path.
     */
    static void readStoredChoice(const config::Place &place, PortSettings &port);
    /** Stores a choice as the COM port dialog makes it; false when it could not be stored. */
    static bool storeChoice(const config::Place &place, int comNumber, const QString &path,
                            const QString &friendlyName);

private:
    /** Why path does not open for this user: closed to it, or held by another program; empty otherwise. */
    QString openProblem(const QString &path) const;
    bool findUsbPortsIn(const platform::PortInventory &inv, const QString &vendor, const QString &product,
                        PortList &ports) const;

    PortSource m_source;
};
