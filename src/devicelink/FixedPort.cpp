/*
 * Builds the single port of a run from a path or network address given on the command line, and
 * fits discovery and task settings to that port. The constructor resolves the path and checks that
 * it exists. It then looks the port up in the system inventory for its COM number, its name and
 * whether it is the maker's USB port. refusal, source, fixTask and fixPort only read the fields it
 * sets.
 */
#include "devicelink/FixedPort.h"

#include "devicelink/NetworkPort.h"
#include "platform/PortEnumerator.h"

#include <QFileInfo>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

FixedPort::FixedPort(const QString &path)
    : m_given(path)
    , m_network(NetworkPort::isNetworkName(path))
    , m_path(m_network ? path.trimmed() : platform::resolvePortPath(path))
{
    // A network name exists when it parses as an address; a serial path exists when the platform
    // finds it.
    m_exists = m_network ? NetworkPort::parse(m_path).has_value() : platform::portExists(m_path);
    if (!m_exists)
        return;
    // Canonical paths are compared too, so a symbolic link to a listed port still matches that
    // port; a network name has nothing to compare.
    const QString wanted = m_network ? QString() : QFileInfo(m_path).canonicalFilePath();
    const platform::PortInventory inv = platform::enumerateSerialPorts();
    for (const platform::PortDevice &dev : inv.Ports) {
        if (m_network)
            break;
        if (dev.Path != m_path && (wanted.isEmpty() || QFileInfo(dev.Path).canonicalFilePath() != wanted))
            continue;
        m_comNumber = PortDiscovery::comNumberOfPortName(dev.PortName);
        m_friendlyName = dev.FriendlyName;
        const QString id = dev.HardwareId.toUpper();
        m_makerUsb =
            id.contains(platform::MakerUsbPort.vendorText()) && id.contains(platform::MakerUsbPort.productText());
        break;
    }
    // For example the path \\.\COM7 gives 7 from its "COM7" part.
    if (m_comNumber == 0 && m_path.startsWith(u"\\\\.\\"_s))
        m_comNumber = PortDiscovery::comNumberOfPortName(m_path.mid(4)); // a COM port names its own number
    if (m_comNumber == 0) {
        // A port the system does not list (a pseudo-terminal) belongs to this run only:
        // it borrows the lowest number no listed port has, and no number is stored for it.
        QSet<int> taken;
        for (const platform::PortDevice &dev : inv.Ports)
            taken.insert(PortDiscovery::comNumberOfPortName(dev.PortName));
        m_comNumber = 1;
        // Example: listed ports COM1, COM2 and COM4 leave this port COM3; the search ends at 256
        // whatever is taken.
        while (taken.contains(m_comNumber) && m_comNumber < 256)
            ++m_comNumber;
    }
    if (m_friendlyName.isEmpty())
        m_friendlyName = m_network ? m_path : u"Serial Port (COM%1)"_s.arg(m_comNumber);
}

QString FixedPort::refusal() const
{
    if (!m_exists && m_network)
        return m_given + u": not a network address (tcp://HOST:PORT or rfc2217://HOST:PORT)"_s;
    if (!m_exists)
        return m_given + u": no such port"_s;
    if (m_network)
        return {};
    const QString kind = platform::notASerialLine(m_path);
    return kind.isEmpty() ? QString() : u"%1: not a serial port (%2)"_s.arg(m_given, kind);
}

PortSource FixedPort::source() const
{
    PortSource source = PortSource::system();
    const QString path = m_path;
    const QString name = m_friendlyName;
    const int number = m_comNumber;
    // The lambda captures copies of the fields, so the source does not depend on this object. It
    // always reports this one port with the maker's vendor and product id.
    source.inventory = [path, name, number] {
        const QString makerId = platform::usbHardwareId(platform::MakerUsbPort.vendor, platform::MakerUsbPort.product);
        platform::PortInventory inv;
        inv.Ok = true;
        inv.Ports.append({u"COM%1"_s.arg(number), name, makerId, path});
        inv.UsbInterfaces.append({path, name, makerId});
        return inv;
    };
    return source;
}

void FixedPort::fixTask(DeviceTask &task) const
{
    fixPort(task.Port);
    // A port named for this run leaves nothing behind, its line speed neither.
    task.SpeedMemory = LineSpeedMemory();
}

void FixedPort::fixPort(PortSettings &port) const
{
    // The maker's USB port keeps the settings the task already chose. Any other port becomes a
    // plain line at the mode's standard speed: 115200 baud in checksum mode 1, 9600 otherwise.
    if (m_makerUsb)
        return;
    port.IsUsbVcp = false;
    port.DevicePath.clear();
    port.BaudRate = port.ChecksumMode == 1 ? 115200 : 9600;
}
