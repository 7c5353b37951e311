/*
 * Lists the Linux serial ports by walking the tty class directory of sysfs in natural numeric
 * order and sorting each entry into Bluetooth RFCOMM, USB (found by climbing the device's sysfs
 * ancestry to a directory holding idVendor) or built-in UART, then adding the simulated ports
 * whose paths exist. Each found port carries an identity key, and all keys go to
 * portnumbering::assign in one batch; the returned numbers become the "COMn" names and friendly
 * names in the PortInventory. resolvePortPath maps COM names back to device nodes by running that
 * whole enumeration again, so portExists and portUsable enumerate once per call when given a COM
 * name. notASerialLine judges a path with stat and isatty.
 */
#include "platform/PortEnumerator.h"

#include "platform/FileReplace.h"
#include "platform/PortNumbering.h"
#include "platform/PortSimulation.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

enum class Kind { BuiltIn, Usb, Bluetooth, Simulated };

struct FoundPort
{
    Kind kind = Kind::BuiltIn;
    QString name; ///< device name, e.g. ttyACM0
    QString node; ///< path to open
    QString identity;
    QString deviceName; ///< friendly name without " (COMn)"
    QString hardwareId;
};

// Returns the trimmed file contents, or empty when the file cannot be opened, so callers cannot
// tell a missing attribute from an empty one.
QString readAttr(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

// The sysfs text ids are upper-cased, so "0483" and "5740" give "USB\VID_0483&PID_5740", the same
// form usbHardwareId builds from numbers.
QString usbHardwareIdOf(const QString &vid, const QString &pid)
{
    return u"USB\\VID_"_s + vid.toUpper() + u"&PID_"_s + pid.toUpper();
}

/** Fills the USB fields of port when its device sits below a USB device; false otherwise. */
bool readUsb(const QString &sysRoot, const QString &ttyDir, FoundPort &port)
{
    // canonicalFilePath resolves the device link into the real sysfs tree; it is empty when the
    // link is missing, which ends the loop at once.
    QString dir = QFileInfo(ttyDir + u"/device"_s).canonicalFilePath();
    const QString root = QFileInfo(sysRoot).canonicalFilePath();
    QString interfaceNumber;
    // Climbs one parent per pass and stops on reaching or leaving the canonical sysRoot, so a
    // device with no USB ancestor returns false.
    while (!dir.isEmpty() && dir.startsWith(root) && dir != root) {
        // The interface directory is met before the USB device directory while climbing, so the
        // nearest bInterfaceNumber is the one kept.
        if (interfaceNumber.isEmpty() && QFileInfo::exists(dir + u"/bInterfaceNumber"_s))
            interfaceNumber = readAttr(dir + u"/bInterfaceNumber"_s);
        if (QFileInfo::exists(dir + u"/idVendor"_s)) {
            const QString vid = readAttr(dir + u"/idVendor"_s).toUpper();
            const QString pid = readAttr(dir + u"/idProduct"_s).toUpper();
            const QString serial = readAttr(dir + u"/serial"_s);
            const QString portNumber = readAttr(ttyDir + u"/device/port_number"_s);
            port.kind = Kind::Usb;
            port.hardwareId = usbHardwareIdOf(vid, pid);
            // Example: vid 0483, pid 5740, no serial, device directory "1-2", interface "00", no
            // port_number gives "usb:0483:5740:at=1-2:00". With a serial the key follows the
            // device to another socket; without one it follows the socket.
            port.identity = u"usb:"_s + vid + u':' + pid + u':'
                            + (serial.isEmpty() ? u"at="_s + QFileInfo(dir).fileName() : u"sn="_s + serial) + u':'
                            + interfaceNumber + (portNumber.isEmpty() ? QString() : u':' + portNumber);
            port.deviceName = readAttr(dir + u"/product"_s);
            // Without a product string the name comes from the bound driver: cdc_acm devices are
            // "USB Serial Device", any other driver "USB Serial Port".
            if (port.deviceName.isEmpty()) {
                const QString driver =
                    QFileInfo(QFileInfo(ttyDir + u"/device/driver"_s).canonicalFilePath()).fileName();
                port.deviceName = driver == u"cdc_acm"_s ? u"USB Serial Device"_s : u"USB Serial Port"_s;
            }
            return true;
        }
        dir = QFileInfo(dir).path();
    }
    return false;
}

} // namespace

PortEnumerator::PortEnumerator(const QString &sysRoot, const QString &devRoot)
    : m_sysRoot(sysRoot)
    , m_devRoot(devRoot)
{
}

PortInventory PortEnumerator::inventory() const
{
    PortInventory inv;
    const QDir classDir(m_sysRoot + u"/class/tty"_s);
    // A missing tty class directory leaves Ok false and every list empty.
    if (!classDir.exists())
        return inv;
    inv.Ok = true;
    // One RFCOMM binding is one port here; the outgoing/incoming pairs are a Windows habit.
    inv.BluetoothInPairs = false;

    QStringList names = classDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // Numeric collation puts ttyS2 before ttyS10; this order is the order identities reach the
    // numbering, which decides which new port gets the lower free number.
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), collator);

    QList<FoundPort> found;
    for (const QString &name : names) {
        const QString ttyDir = classDir.filePath(name);
        FoundPort port;
        port.name = name;
        port.node = m_devRoot + u'/' + name;
        // RFCOMM bindings are taken without the device-link check applied to other names.
        if (name.startsWith(u"rfcomm"_s)) {
            port.kind = Kind::Bluetooth;
            port.identity = u"rfcomm:"_s + name;
            port.deviceName = u"Standard Serial over Bluetooth link"_s;
            port.hardwareId = u"BTHENUM\\RFCOMM"_s;
        } else if (!QFileInfo::exists(ttyDir + u"/device"_s)) {
            continue; // virtual consoles, ptmx, pseudo-terminals
        } else if (!readUsb(m_sysRoot, ttyDir, port)) {
            // A 8250-style line with no UART behind it reports type 0.
            if (QFileInfo::exists(ttyDir + u"/type"_s) && readAttr(ttyDir + u"/type"_s) == u"0"_s)
                continue;
            port.kind = Kind::BuiltIn;
            port.identity = u"tty:"_s + name;
            port.deviceName = u"Communications Port"_s;
            port.hardwareId = u"ACPI\\PNP0501"_s;
        }
        found.append(port);
    }
    // A simulated port is listed only when its path exists; its identity uses the serial number,
    // or the path when there is none.
    for (const SimulatedPort &sim : simulatedPorts()) {
        if (!QFileInfo::exists(sim.Path))
            continue;
        FoundPort port;
        port.kind = Kind::Simulated;
        port.name = QFileInfo(sim.Path).fileName();
        port.node = sim.Path;
        port.hardwareId = platform::usbHardwareId(sim.VendorId, sim.ProductId);
        port.identity = u"sim:"_s + usbIdText(sim.VendorId) + u':' + usbIdText(sim.ProductId) + u':'
                        + (sim.SerialNumber.isEmpty() ? u"path="_s + sim.Path : u"sn="_s + sim.SerialNumber);
        port.deviceName = sim.Description.isEmpty() ? u"STMicroelectronics Virtual COM Port"_s : sim.Description;
        found.append(port);
    }

    QList<PortIdentity> identities;
    for (const FoundPort &p : found)
        identities.append({p.identity, p.kind == Kind::BuiltIn});
    // The returned list is parallel to found: numbers[i] belongs to found[i].
    const QList<int> numbers = portnumbering::assign(identities);

    for (qsizetype i = 0; i < found.size(); ++i) {
        const FoundPort &p = found[i];
        // A number below 1 means no number was given, and such a port is left out of every list.
        if (numbers[i] < 1)
            continue;
        const QString comName = u"COM"_s + QString::number(numbers[i]);
        const QString friendly = p.deviceName + u" ("_s + comName + u')';
        inv.Ports.append({comName, friendly, p.hardwareId, p.node});
        inv.ComInterfaces.append({p.node, friendly, p.hardwareId});
        // Only USB and simulated ports also appear as USB-device interfaces, so their hardware id
        // can be matched there.
        if (p.kind == Kind::Usb || p.kind == Kind::Simulated)
            inv.UsbInterfaces.append({p.node, friendly, p.hardwareId});
    }
    return inv;
}

PortInventory enumerateSerialPorts()
{
    return PortEnumerator().inventory();
}

QString resolvePortPath(const QString &path)
{
    // Matches "COM3", "com3" and "\\.\COM3"; anything else is returned unchanged.
    static const QRegularExpression comPath(u"^(?:\\\\\\\\\\.\\\\)?COM(\\d+)$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = comPath.match(path);
    if (!m.hasMatch())
        return path;
    // toInt drops leading zeros, so "COM03" is looked up as "COM3".
    const QString comName = u"COM"_s + QString::number(m.captured(1).toInt());
    for (const PortDevice &p : enumerateSerialPorts().Ports) {
        if (p.PortName == comName)
            return p.Path;
    }
    // A COM name no present port holds is returned as given, so portExists then tests that literal
    // path.
    return path;
}

bool portExists(const QString &path)
{
    return QFileInfo::exists(resolvePortPath(path));
}

bool portUsable(const QString &path)
{
    const QString node = resolvePortPath(path);
    if (node.isEmpty())
        return false;
    // O_NONBLOCK keeps the open from waiting for carrier, and O_NOCTTY keeps the line from
    // becoming the controlling terminal.
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool usable = true;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        usable = false; // not a terminal
    int lines = 0;
    // A pseudo-terminal has no modem lines (ENOTTY/EINVAL); that is not a fault of the port.
    if (usable && ::ioctl(fd, TIOCMGET, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        usable = false;
    // Someone else holding the line exclusively makes it unusable for us.
    if (usable && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        usable = false;
    ::close(fd);
    // The flock taken above ends with close, so the check leaves the port free; it only detects
    // other holders of a flock lock.
    return usable;
}

QString notASerialLine(const QString &path)
{
    // stat follows symbolic links, so a link to a device node is judged by the device.
    struct stat st = {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0)
        return QString(); // gone since it was listed: opening it says why
    if (!S_ISCHR(st.st_mode))
        return S_ISREG(st.st_mode) ? QStringLiteral("a regular file") : filereplace::kindOfSpecialFile(st.st_mode);
    // A character device that opens and is no terminal line (/dev/null, /dev/zero) is no port either.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // A device that cannot be opened gives empty, leaving the reason to the later open.
    if (fd < 0)
        return QString();
    const bool line = ::isatty(fd) == 1;
    ::close(fd);
    return line ? QString() : QStringLiteral("a device that is no serial line");
}

} // namespace platform
