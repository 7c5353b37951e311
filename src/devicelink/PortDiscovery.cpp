/*
 * Finds the serial ports to offer and use through a PortSource of injected functions: an inventory
 * of port devices and interfaces, plus usable, access and in-use checks that treat network names
 * without touching the system. PortList keeps three parallel lists, number, friendly name and
 * path, which append and removePath change together. Ports are matched to device interfaces by
 * friendly name, and USB ports by vendor and product text in interface ids or hardware ids. The
 * stored port choice and the list of network devices live in config under a Place, the latter as
 * one ';'-joined string.
 */
#include "devicelink/PortDiscovery.h"

#include "devicelink/NetworkPort.h"
#include "platform/PortAccess.h"
#include "platform/PortEnumerator.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using platform::PortInventory;

void PortList::clear()
{
    ComNumbers.clear();
    FriendlyNames.clear();
    Paths.clear();
}

void PortList::append(int comNumber, const QString &friendlyName, const QString &path)
{
    ComNumbers.append(comNumber);
    FriendlyNames.append(friendlyName);
    Paths.append(path);
}

int PortList::removePath(const QString &path)
{
    int removed = 0;
    // Walking backwards keeps removeAt from shifting entries not yet visited; every matching entry
    // is removed and counted.
    for (qsizetype i = Paths.size() - 1; i >= 0; --i) {
        if (Paths[i] == path) {
            ComNumbers.removeAt(i);
            FriendlyNames.removeAt(i);
            Paths.removeAt(i);
            ++removed;
        }
    }
    return removed;
}

PortSource PortSource::system()
{
    // A server on the network is usable when its name is well formed; whether it answers is the operation's to find.
    return {&platform::enumerateSerialPorts,
            [](const QString &path) {
                // A network name is usable when it parses, and it has no access or in-use problem
                // to report.
                return NetworkPort::isNetworkName(path) ? NetworkPort::parse(path).has_value()
                                                        : platform::portUsable(path);
            },
            [](const QString &path) {
                return NetworkPort::isNetworkName(path) ? QString() : platform::portAccessProblem(path);
            },
            [](const QString &path) {
                return NetworkPort::isNetworkName(path) ? QString() : platform::portInUseProblem(path);
            }};
}

PortDiscovery::PortDiscovery(PortSource source)
    : m_source(std::move(source))
{
}

bool PortDiscovery::PortUsable(const QString &path) const
{
    // An empty path, or a source without a usable check, gives false.
    return !path.isEmpty() && m_source.usable && m_source.usable(path);
}

int PortDiscovery::comNumberOfPortName(const QString &portName)
{
    // "COM3" gives 3 and "com12" gives 12; "COM", "COM0", "COM257" and "COM3A" give 0.
    if (portName.size() <= 3 || !portName.startsWith(u"COM"_s, Qt::CaseInsensitive))
        return 0;
    const QStringView digits = QStringView(portName).mid(3);
    for (const QChar c : digits) {
        // isDigit also accepts digits of other scripts; the check on '9' keeps only ASCII digits.
        if (!c.isDigit() || c.unicode() > u'9')
            return 0;
    }
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok && n >= 1 && n <= 256 ? n : 0;
}

int PortDiscovery::comNumberInEntry(const QString &entry)
{
    // Takes the first "(COM" followed by digits anywhere in the entry, matched case-sensitively;
    // "USB Serial (COM7)" gives 7.
    static const QRegularExpression re(u"\\(COM(\\d+)"_s);
    const QRegularExpressionMatch m = re.match(entry);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    return ok && n >= 1 && n <= 256 ? n : 0;
}

QString PortDiscovery::FindPathByFriendlyName(const QString &friendlyName, DeviceClass deviceClass) const
{
    if (!m_source.inventory)
        return {};
    const PortInventory inv = m_source.inventory();
    if (!inv.Ok)
        return {};
    // UsbDevice searches the USB interfaces and any other class the COM interfaces; the first
    // equal friendly name wins, and a missing or failed inventory gives an empty path.
    const auto &interfaces = deviceClass == DeviceClass::UsbDevice ? inv.UsbInterfaces : inv.ComInterfaces;
    for (const platform::DeviceInterface &i : interfaces) {
        if (i.FriendlyName == friendlyName)
            return i.Path;
    }
    return {};
}

namespace {

/** The interface of the class whose device's friendly name is name, or null. */
const platform::DeviceInterface *interfaceByName(const QList<platform::DeviceInterface> &list, const QString &name)
{
    for (const platform::DeviceInterface &i : list) {
        if (i.FriendlyName == name)
            return &i;
    }
    return nullptr;
}

// contains is case-sensitive here, so callers upper-case the hardware id before passing it.
bool containsBoth(const QString &upper, const QString &a, const QString &b)
{
    return upper.contains(a) && upper.contains(b);
}

} // namespace

bool PortDiscovery::findUsbPortsIn(const PortInventory &inv, const QString &vendor, const QString &product,
                                   PortList &ports) const
{
    // ports is cleared even when the inventory failed and false is returned.
    ports.clear();
    if (!inv.Ok)
        return false;
    for (const platform::PortDevice &dev : inv.Ports) {
        const int number = comNumberOfPortName(dev.PortName);
        if (number == 0 || dev.FriendlyName.isEmpty())
            continue;
        QString path;
        // An interface with the same friendly name is preferred, the USB list before the COM list,
        // if its id holds both vendor and product.
        for (const auto *list : {&inv.UsbInterfaces, &inv.ComInterfaces}) {
            const platform::DeviceInterface *i = interfaceByName(*list, dev.FriendlyName);
            if (i && containsBoth(i->idText(), vendor, product) && PortUsable(i->Path)) {
                path = i->Path;
                break;
            }
        }
        // Fallback when only the device's own hardware id matches: the first matching USB
        // interface whose path is not yet listed, so two devices of one kind do not take the same
        // path.
        if (path.isEmpty() && containsBoth(dev.HardwareId.toUpper(), vendor, product)) {
            for (const platform::DeviceInterface &i : inv.UsbInterfaces) {
                if (containsBoth(i.idText(), vendor, product) && !ports.Paths.contains(i.Path) && PortUsable(i.Path)) {
                    path = i.Path;
                    break;
                }
            }
        }
        if (!path.isEmpty())
            ports.append(number, dev.FriendlyName, path);
    }
    return true;
}

bool PortDiscovery::FindUsbPorts(const QString &vendor, const QString &product, PortList &ports) const
{
    const PortInventory inv = m_source.inventory ? m_source.inventory() : PortInventory();
    return findUsbPortsIn(inv, vendor, product, ports);
}

bool PortDiscovery::EnumeratePorts(PortList &ports) const
{
    ports.clear();
    const PortInventory inv = m_source.inventory ? m_source.inventory() : PortInventory();
    if (!inv.Ok)
        return false;
    int bluetoothSeen = 0;
    for (const platform::PortDevice &dev : inv.Ports) {
        const int number = comNumberOfPortName(dev.PortName);
        const QString &name = dev.FriendlyName;
        if (number == 0 || name.isEmpty())
            continue;

        // Bluetooth ports get a path built from the COM number, not from an interface; with
        // BluetoothInPairs only the 2nd, 4th and later ones are kept, otherwise all are.
        if (name.toUpper().contains(u"BLUETOOTH"_s)) {
            // Each Bluetooth serial device brings an incoming and an outgoing port; the second is ours.
            ++bluetoothSeen;
            if (!inv.BluetoothInPairs || bluetoothSeen % 2 == 0)
                ports.append(number, name, u"\\\\.\\COM"_s + QString::number(number));
            continue;
        }

        int takenNumber = number;
        QString takenName = name;
        QString path;
        const platform::DeviceInterface *usb = interfaceByName(inv.UsbInterfaces, name);
        if (usb && PortUsable(usb->Path)) {
            path = usb->Path;
        } else {
            const platform::DeviceInterface *com = interfaceByName(inv.ComInterfaces, name);
            if (com && PortUsable(com->Path))
                path = com->Path;
        }

        // The fallback needs eight characters from each of "VID" and "PID", e.g. "VID_0403" and
        // "PID_6001" from "USB\VID_0403&PID_6001".
        if (path.isEmpty()) {
            const QString id = dev.HardwareId.toUpper();
            const qsizetype v = id.indexOf(u"VID"_s);
            const qsizetype p = id.indexOf(u"PID"_s);
            if (v >= 0 && p >= 0 && v + 8 <= id.size() && p + 8 <= id.size()) {
                PortList found;
                findUsbPortsIn(inv, id.mid(v, 8), id.mid(p, 8), found);
                // The first found entry that either has this friendly name or has a path not yet
                // listed is taken; in the second case its own number and name replace this
                // device's.
                for (qsizetype i = 0; i < found.size() && path.isEmpty(); ++i) {
                    if (found.FriendlyNames[i] == name && PortUsable(found.Paths[i])) {
                        path = found.Paths[i];
                        takenNumber = found.ComNumbers[i];
                    } else if (!ports.Paths.contains(found.Paths[i]) && PortUsable(found.Paths[i])) {
                        path = found.Paths[i];
                        takenNumber = found.ComNumbers[i];
                        takenName = found.FriendlyNames[i];
                    }
                }
            }
        }
        if (!path.isEmpty())
            ports.append(takenNumber, takenName, path);
    }
    return true;
}

QString PortDiscovery::openProblem(const QString &path) const
{
    // An access problem wins; the in-use check runs only when there is none.
    const QString denied = m_source.accessProblem ? m_source.accessProblem(path) : QString();
    if (!denied.isEmpty() || !m_source.inUse)
        return denied;
    return m_source.inUse(path);
}

QString PortDiscovery::AccessProblem(const PortSettings &port) const
{
    if (!m_source.accessProblem && !m_source.inUse)
        return {};
    // The configured port is checked first; its problem is the one most likely meant.
    if (!port.FullName.isEmpty()) {
        const QString message = openProblem(port.FullName);
        if (!message.isEmpty())
            return message;
    }
    const PortInventory inv = m_source.inventory ? m_source.inventory() : PortInventory();
    if (!inv.Ok)
        return {};
    const QString vendor = platform::MakerUsbPort.vendorText();
    const QString product = platform::MakerUsbPort.productText();
    PortList usable;
    findUsbPortsIn(inv, vendor, product, usable);
    const bool noMakerPort = usable.isEmpty();
    // Short-circuit: the full enumeration runs only when no maker port was found, and it
    // overwrites usable.
    const bool noPort = noMakerPort && EnumeratePorts(usable) && usable.isEmpty();
    // The maker's own ports are named first: they are the ones the automatic choice would have taken.
    for (const bool maker : {true, false}) {
        if (maker ? !noMakerPort : !noPort)
            continue;
        for (const platform::PortDevice &dev : inv.Ports) {
            // The maker pass looks only at devices whose hardware id holds the maker's vendor and
            // product; the other pass looks at the rest.
            if (containsBoth(dev.HardwareId.toUpper(), vendor, product) != maker)
                continue;
            const QString message = openProblem(dev.Path);
            if (!message.isEmpty())
                return message;
        }
    }
    return {};
}

QString PortDiscovery::unlistedPortName(int comNumber)
{
    return u"Communications Port (COM%1)"_s.arg(comNumber);
}

void PortDiscovery::readStoredChoice(const config::Place &place, PortSettings &port)
{
    // The name is upper-cased so the Bluetooth test sees one case.
    port.ComNumber = config::read(place, config::ComNumber);
    port.FullName = config::read(place, config::ComFullName);
    port.FriendlyName = config::read(place, config::ComFriendlyName).toUpper();
    port.IsUsbVcp = false;
    port.IsBluetooth = port.FriendlyName.contains(u"BLUETOOTH"_s);
    port.DevicePath.clear();
}

bool PortDiscovery::storeChoice(const config::Place &place, int comNumber, const QString &path,
                                const QString &friendlyName)
{
    return config::write(place, config::ComNumber, comNumber) && config::write(place, config::ComFullName, path)
           && config::write(place, config::ComFriendlyName, friendlyName);
}

void PortDiscovery::loadPortChoice(const config::Place &place, PortSettings &port, PortList &usbPorts) const
{
    readStoredChoice(place, port);

    // Exactly one maker USB port overrides the stored choice; none or several leave the stored
    // choice in place.
    FindUsbPorts(platform::MakerUsbPort.vendorText(), platform::MakerUsbPort.productText(), usbPorts);
    if (usbPorts.size() == 1) {
        port.FriendlyName = usbPorts.FriendlyNames.first();
        port.FullName = usbPorts.Paths.first();
        port.ComNumber = usbPorts.ComNumbers.first();
        port.IsUsbVcp = true;
        port.DevicePath = port.FullName;
    }
    // Upper-cased again because a name taken from the inventory comes in its own case.
    port.FriendlyName = port.FriendlyName.toUpper();
    port.IsBluetooth = port.FriendlyName.contains(u"BLUETOOTH"_s);
}

QStringList PortDiscovery::networkDevices(const config::Place &place)
{
    QStringList devices;
    // Entries are trimmed; unparsable ones, duplicates and any beyond MaxNetworkDevices are
    // dropped, and the first copy is kept.
    for (const QString &entry : config::read(place, config::NetworkDevices).split(u';', Qt::SkipEmptyParts)) {
        // A damaged or hand-edited entry is left out rather than offered.
        if (NetworkPort::parse(entry) && !devices.contains(entry.trimmed()) && devices.size() < MaxNetworkDevices)
            devices.append(entry.trimmed());
    }
    return devices;
}

bool PortDiscovery::addNetworkDevice(const config::Place &place, const QString &url)
{
    const QString entry = url.trimmed();
    // ';' separates the stored entries, so an entry containing it is refused.
    if (!NetworkPort::parse(entry) || entry.contains(u';'))
        return false;
    QStringList devices = networkDevices(place);
    // Re-adding an entry moves it to the end instead of duplicating it, and because the limit is
    // checked after removal, an existing entry can be re-added at the limit.
    devices.removeAll(entry);
    if (devices.size() >= MaxNetworkDevices)
        return false;
    devices.append(entry);
    return config::write(place, config::NetworkDevices, devices.join(u';'));
}

bool PortDiscovery::removeNetworkDevice(const config::Place &place, const QString &url)
{
    QStringList devices = networkDevices(place);
    devices.removeAll(url.trimmed());
    return config::write(place, config::NetworkDevices, devices.join(u';'));
}

QString PortDiscovery::networkDeviceName(int number, const QString &url)
{
    return u"%1 (COM%2)"_s.arg(url).arg(number);
}

void PortDiscovery::appendNetworkDevices(const config::Place &place, PortList &ports)
{
    const QStringList devices = networkDevices(place);
    for (int i = 0; i < devices.size(); ++i) {
        // The number follows the device's index in the list; a device whose number a listed port
        // already holds is left out.
        const int number = networkDeviceNumber(i);
        if (!ports.ComNumbers.contains(number))
            ports.append(number, networkDeviceName(number, devices[i]), devices[i]);
    }
}
