/*
 * Checks how serial ports are found, named and numbered. FakeSysfs lays out a sysfs-like tree in a
 * temporary folder for PortEnumerator, whose inventory gives each port a COM name, friendly name,
 * hardware id and path. portnumbering::assign keeps a number per device identity in a store, and
 * init() points that store at a fresh key before every test function. Simulated ports are
 * registered in process or read from an environment variable, and pseudo-terminal slaves back them
 * so portUsable, resolvePortPath and DeviceWatcher see a real terminal. realEnumeration only
 * checks the running machine's ports for consistency.
 */
#include "platform/DeviceWatcher.h"
#include "platform/PortEnumerator.h"
#include "platform/PortNumbering.h"
#include "platform/PortSimulation.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using platform::PortEnumerator;
using platform::PortInventory;

namespace {

/** A sysfs tree with the shapes the kernel gives each kind of tty. */
class FakeSysfs
{
public:
    // The tree starts with class/tty; a root that lacks it, as in sysfsKinds, makes the inventory
    // report failure.
    FakeSysfs() { QDir(root()).mkpath(u"class/tty"_s); }
    QString root() const { return m_dir.path(); }

    void builtIn(const QString &name, const QString &type)
    {
        // The device folder is named from the name's last character, so ttyS1 lands under
        // devices/pnp0/00:01. The type file holds the given text, and the "0" row is left out of
        // the inventory.
        const QString dev = u"devices/pnp0/00:0"_s + name.right(1);
        mkdir(dev);
        tty(name, dev);
        write(u"class/tty/"_s + name + u"/type"_s, type);
    }
    /** A USB device at location loc with one interface; ttyUSB* sit one level below it. */
    void usb(const QString &name, const QString &loc, const QString &vid, const QString &pid,
             const QString &serial, const QString &product)
    {
        // For ttyACM0 at loc 1-2 the USB device is devices/pci0/usb1/1-2 and its interface is
        // 1-2/1-2:1.0. ttyACM links to the interface itself, while ttyUSB gets a child folder
        // under it.
        const QString usbDev = u"devices/pci0/usb1/"_s + loc;
        const QString iface = usbDev + u'/' + loc + u":1.0"_s;
        const QString dev = name.startsWith(u"ttyUSB"_s) ? iface + u'/' + name : iface;
        mkdir(dev);
        write(usbDev + u"/idVendor"_s, vid);
        write(usbDev + u"/idProduct"_s, pid);
        // serial and product are written only when given, so a port can lack them, as ttyUSB0
        // does, and still be listed.
        if (!serial.isEmpty())
            write(usbDev + u"/serial"_s, serial);
        if (!product.isEmpty())
            write(usbDev + u"/product"_s, product);
        write(iface + u"/bInterfaceNumber"_s, u"00"_s);
        tty(name, dev);
    }
    // An entry with no device link, like tty0 or ptmx, stays out of the inventory.
    void virtualTty(const QString &name) { mkdir(u"class/tty/"_s + name); }
    // Only the class/tty entry goes; the device folders stay, and a later usb() call at the same
    // location rewrites them.
    void unplug(const QString &name) { QDir(root() + u"/class/tty/"_s + name).removeRecursively(); }

private:
    void mkdir(const QString &rel) { QDir(root()).mkpath(rel); }
    void write(const QString &rel, const QString &text)
    {
        QFile f(root() + u'/' + rel);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Each value ends in a newline, the way sysfs attribute files read.
        f.write(text.toUtf8() + '\n');
    }
    void tty(const QString &name, const QString &deviceRel)
    {
        mkdir(u"class/tty/"_s + name);
        // The device link is absolute, pointing into the same temporary tree.
        QFile::link(root() + u'/' + deviceRel, root() + u"/class/tty/"_s + name + u"/device"_s);
    }

    QTemporaryDir m_dir;
};

QStringList names(const PortInventory &inv)
{
    // Joining the four fields with '|' lets a whole inventory be compared, order included, in one
    // QCOMPARE.
    QStringList out;
    for (const auto &p : inv.Ports)
        out << p.PortName + u'|' + p.FriendlyName + u'|' + p.HardwareId + u'|' + p.Path;
    return out;
}

/** A pseudo-terminal pair; the slave path stands in for a simulated device's line. */
struct Pty
{
    int master = -1;
    QString slave;
    Pty()
    {
        // slave stays empty if any of posix_openpt, grantpt or unlockpt fails, and callers check
        // for that. Closing master in the destructor ends the slave's line.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = QString::fromLocal8Bit(::ptsname(master));
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
};

int comOf(const PortInventory &inv, const QString &path)
{
    // "COM12" gives 12 by skipping the three-letter prefix. A path not listed gives 0, which the
    // tests read as absent.
    for (const auto &p : inv.Ports) {
        if (p.Path == path)
            return p.PortName.mid(3).toInt();
    }
    return 0;
}

} // namespace

class TestPortEnumerator : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void sysfsKinds();
    void numbersStayWithTheDevice();
    void numbersWhenAllAreTaken();
    void simulatedPortsFromEnvironment_data();
    void simulatedPortsFromEnvironment();
    void simulatedPortOnThisMachine();
    void portUsable_data();
    void portUsable();
    void realEnumeration();
    void simulatedPlugReachesWatchers();
};

void TestPortEnumerator::init()
{
    // Every test function numbers from an empty arbiter of its own.
    platform::portnumbering::setStoreKey(u"Software\\Test\\Arbiter"_s + QUuid::createUuid().toString(QUuid::Id128));
}

void TestPortEnumerator::sysfsKinds()
{
    FakeSysfs sys;
    sys.virtualTty(u"tty0"_s);
    sys.virtualTty(u"ptmx"_s);
    sys.usb(u"ttyACM0"_s, u"1-2"_s, u"0483"_s, u"5740"_s, u"3970"_s, u"STM32 Virtual ComPort"_s);
    sys.usb(u"ttyUSB0"_s, u"1-3"_s, u"10c4"_s, u"ea60"_s, QString(), QString());
    sys.builtIn(u"ttyS1"_s, u"0"_s);    // no UART behind it
    sys.builtIn(u"ttyS0"_s, u"4"_s);
    sys.virtualTty(u"rfcomm0"_s);

    // The second argument is the folder port paths are formed in, giving /dev/<name>.
    const PortInventory inv = PortEnumerator(sys.root(), u"/dev"_s).inventory();
    QVERIFY(inv.Ok);
    QVERIFY(!inv.BluetoothInPairs);
    // Built-in ports are numbered first; the rest in name order.
    QCOMPARE(names(inv), (QStringList {
        u"COM2|Standard Serial over Bluetooth link (COM2)|BTHENUM\\RFCOMM|/dev/rfcomm0"_s,
        u"COM3|STM32 Virtual ComPort (COM3)|USB\\VID_0483&PID_5740|/dev/ttyACM0"_s,
        u"COM1|Communications Port (COM1)|ACPI\\PNP0501|/dev/ttyS0"_s,
        u"COM4|USB Serial Port (COM4)|USB\\VID_10C4&PID_EA60|/dev/ttyUSB0"_s}));
    // UsbInterfaces holds only the two USB-backed ports, while ComInterfaces holds all four listed
    // ports. idText upper-cases the path and appends the hardware id.
    QCOMPARE(inv.UsbInterfaces.size(), 2);
    QCOMPARE(inv.UsbInterfaces[0].FriendlyName, u"STM32 Virtual ComPort (COM3)"_s);
    QCOMPARE(inv.UsbInterfaces[1].idText(), u"/DEV/TTYUSB0 USB\\VID_10C4&PID_EA60"_s);
    QCOMPARE(inv.ComInterfaces.size(), 4);

    QVERIFY(!PortEnumerator(sys.root() + u"/missing"_s).inventory().Ok);
}

void TestPortEnumerator::numbersStayWithTheDevice()
{
    FakeSysfs sys;
    sys.usb(u"ttyACM0"_s, u"1-2"_s, u"0483"_s, u"5740"_s, u"A1"_s, u"VCP"_s);
    sys.usb(u"ttyACM1"_s, u"1-4"_s, u"0483"_s, u"5740"_s, u"B2"_s, u"VCP"_s);
    const PortEnumerator en(sys.root());
    const PortInventory first = en.inventory();
    // Enumerating again with the same store gives identical names, so numbers don't drift between
    // calls.
    QCOMPARE(names(first), names(en.inventory()));
    QCOMPARE(comOf(first, u"/dev/ttyACM0"_s), 1);
    QCOMPARE(comOf(first, u"/dev/ttyACM1"_s), 2);

    // Unplug both; the second comes back first and under the other node name.
    sys.unplug(u"ttyACM0"_s);
    sys.unplug(u"ttyACM1"_s);
    QVERIFY(en.inventory().Ports.isEmpty());
    // The same vendor, product, serial and location as the old ttyACM1 brings back number 2,
    // although the node is now ttyACM0.
    sys.usb(u"ttyACM0"_s, u"1-4"_s, u"0483"_s, u"5740"_s, u"B2"_s, u"VCP"_s);
    QCOMPARE(comOf(en.inventory(), u"/dev/ttyACM0"_s), 2);

    // A new device does not take the number of an absent one.
    sys.usb(u"ttyACM5"_s, u"1-6"_s, u"1234"_s, u"5678"_s, u"C3"_s, u"Other"_s);
    // Number 1 is still held for the absent A1 device, so the newcomer gets 3.
    QCOMPARE(comOf(en.inventory(), u"/dev/ttyACM5"_s), 3);
    // A built-in port found later takes the lowest free number.
    sys.builtIn(u"ttyS0"_s, u"4"_s);
    QCOMPARE(comOf(en.inventory(), u"/dev/ttyS0"_s), 4);
}

void TestPortEnumerator::numbersWhenAllAreTaken()
{
    QList<platform::PortIdentity> many;
    // 256 distinct identities fill the whole range; assign returns one number per identity in
    // input order.
    for (int i = 0; i < 256; ++i)
        many.append({u"dev"_s + QString::number(i), false});
    QList<int> numbers = platform::portnumbering::assign(many);
    QCOMPARE(numbers.first(), 1);
    QCOMPARE(numbers.last(), 256);

    // A 257th device: the oldest assignment of an absent device gives way.
    QList<platform::PortIdentity> now = many.mid(1);
    now.append({u"newcomer"_s, false});
    numbers = platform::portnumbering::assign(now);
    QCOMPARE(numbers.last(), 1);
    QCOMPARE(numbers.first(), 2);
    // Unsafe characters in an identity do not break the stored list.
    numbers = platform::portnumbering::assign({{u"a;b=c\\d/e"_s, false}, {u"dev5"_s, false}});
    QCOMPARE(numbers[1], 6);
    QVERIFY(numbers[0] >= 1 && numbers[0] <= 256);
    QCOMPARE(platform::portnumbering::assign({{u"a;b=c\\d/e"_s, false}}).first(), numbers[0]);
}

void TestPortEnumerator::simulatedPortsFromEnvironment_data()
{
    // Entries split on ';' into path, hex vid, hex pid, an optional serial and a description that
    // keeps any further commas.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parsed");
    QTest::newRow("path, vid, pid") << u"/dev/pts/7,0483,5740"_s << QStringList {u"/dev/pts/7|0483|5740||"_s};
    QTest::newRow("serial and description with comma")
        << u"/dev/pts/7,0483,5740,SIM1,Fiscal device, simulated;/dev/pts/9,10c4,ea60"_s
        << QStringList {u"/dev/pts/7|0483|5740|SIM1|Fiscal device, simulated"_s, u"/dev/pts/9|10c4|ea60||"_s};
    // Dropped here: an empty entry, a non-hex vid, a missing pid, an empty path and a vid of
    // 0x10000, above four hex digits. "1,2" is kept and shown padded.
    QTest::newRow("malformed entries skipped")
        << u";/dev/pts/1,zz,5740;/dev/pts/2,0483;,0483,5740;/dev/pts/3,10000,1;/dev/pts/4,1,2"_s
        << QStringList {u"/dev/pts/4|0001|0002||"_s};
}

void TestPortEnumerator::simulatedPortsFromEnvironment()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parsed);
    QStringList got;
    // vid and pid are written as four-digit lowercase hex so they compare with the input text.
    for (const auto &p : platform::parseSimulatedPorts(text))
        got << p.Path + u'|' + QString::number(p.VendorId, 16).rightJustified(4, u'0') + u'|'
                + QString::number(p.ProductId, 16).rightJustified(4, u'0') + u'|' + p.SerialNumber + u'|'
                + p.Description;
    QCOMPARE(got, parsed);
}

void TestPortEnumerator::simulatedPortOnThisMachine()
{
    Pty pty;
    QVERIFY(!pty.slave.isEmpty());
    QVERIFY(platform::simulatedPorts().isEmpty());

    // Registration alone makes the slave appear in enumerateSerialPorts with a number and a
    // friendly name built from it.
    platform::registerSimulatedPort({pty.slave, platform::MakerUsbPort.vendor, platform::MakerUsbPort.product, QString(), QString()});
    const PortInventory inv = platform::enumerateSerialPorts();
    const int com = comOf(inv, pty.slave);
    QVERIFY(com >= 1);
    const QString friendly = u"STMicroelectronics Virtual COM Port (COM"_s + QString::number(com) + u')';
    QVERIFY(std::any_of(inv.UsbInterfaces.cbegin(), inv.UsbInterfaces.cend(), [&](const auto &i) {
        return i.Path == pty.slave && i.FriendlyName == friendly && i.idText().contains(u"VID_0483&PID_5740"_s);
    }));
    QVERIFY(platform::portUsable(pty.slave));
    // Both the "\\.\COMn" device form and a lowercase "comn" resolve to the slave path.
    QCOMPARE(platform::resolvePortPath(u"\\\\.\\COM"_s + QString::number(com)), pty.slave);
    QCOMPARE(platform::resolvePortPath(u"com"_s + QString::number(com)), pty.slave);

    // Re-plug: out, then in again on the same line.
    QVERIFY(platform::unregisterSimulatedPort(pty.slave));
    // A second unregister returns false because the port is already gone. Registering again gets
    // the same number back, because the store keeps it.
    QVERIFY(!platform::unregisterSimulatedPort(pty.slave));
    QCOMPARE(comOf(platform::enumerateSerialPorts(), pty.slave), 0);
    platform::registerSimulatedPort({pty.slave, platform::MakerUsbPort.vendor, platform::MakerUsbPort.product, QString(), QString()});
    QCOMPARE(comOf(platform::enumerateSerialPorts(), pty.slave), com);

    // What a child process would be given describes the same port.
    const QString env = platform::simulatedPortsEnvironment();
    // An empty serial and description leave just path, vid and pid.
    QCOMPARE(env, pty.slave + u",0483,5740"_s);
    platform::unregisterSimulatedPort(pty.slave);
    // The variable alone lists the port under the same number; unsetting it removes it again.
    qputenv(platform::SimulatedPortsVariable, env.toLocal8Bit());
    QCOMPARE(comOf(platform::enumerateSerialPorts(), pty.slave), com);
    qunsetenv(platform::SimulatedPortsVariable);
    QCOMPARE(comOf(platform::enumerateSerialPorts(), pty.slave), 0);
}

void TestPortEnumerator::portUsable_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("usable");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("missing") << u"/dev/no-such-tty"_s << false;
    QTest::newRow("not a terminal") << u"/dev/null"_s << false;
    // In a fresh store no port holds COM256, so it resolves to nothing usable.
    QTest::newRow("unknown COM number") << u"\\\\.\\COM256"_s << false;
    QTest::newRow("pseudo-terminal without modem lines") << u"pty"_s << true;
}

void TestPortEnumerator::portUsable()
{
    QFETCH(QString, path);
    QFETCH(bool, usable);
    Pty pty;
    if (path == u"pty"_s)
        path = pty.slave;
    QCOMPARE(platform::portUsable(path), usable);
}

void TestPortEnumerator::realEnumeration()
{
    // Whatever this machine has, it is listed without error, consistently named and numbered.
    const PortInventory first = platform::enumerateSerialPorts();
    QVERIFY(first.Ok);
    for (const auto &p : first.Ports) {
        const int n = p.PortName.mid(3).toInt();
        // Names run from COM1 to COM256, and each friendly name ends with its " (COMn)".
        QVERIFY2(n >= 1 && n <= 256, qPrintable(p.PortName));
        QVERIFY2(p.FriendlyName.endsWith(u" ("_s + p.PortName + u')'), qPrintable(p.FriendlyName));
        QVERIFY(!p.Path.isEmpty());
    }
    QCOMPARE(names(platform::enumerateSerialPorts()), names(first));
    qInfo() << "ports here:" << names(first);
}

void TestPortEnumerator::simulatedPlugReachesWatchers()
{
    Pty pty;
    auto watcher = platform::DeviceWatcher::create();
    QSignalSpy spy(watcher.get(), &platform::DeviceWatcher::deviceChanged);
    platform::registerSimulatedPort({pty.slave, platform::MakerUsbPort.vendor, platform::MakerUsbPort.product, u"SIM7"_s, QString()});
    platform::unregisterSimulatedPort(pty.slave);
    // Registering and unregistering each raise one deviceChanged; QTRY waits in case delivery is
    // queued.
    QTRY_COMPARE(spy.size(), 2);
    const auto arrival = spy[0][0].value<platform::DeviceNotice>();
    const auto removal = spy[1][0].value<platform::DeviceNotice>();
    QCOMPARE(arrival.Event, platform::DeviceNotice::Arrival);
    QCOMPARE(removal.Event, platform::DeviceNotice::Removal);
    QCOMPARE(removal.Name, pty.slave);
    // The removal notice carries the slave path and matches the registered vendor and product
    // text.
    QVERIFY(removal.matches(u"VID_0483"_s, u"PID_5740"_s));

    // A watcher that is gone hears nothing and breaks nothing.
    watcher.reset();
    // With the watcher destroyed, register and unregister still succeed.
    platform::registerSimulatedPort({pty.slave, platform::MakerUsbPort.vendor, platform::MakerUsbPort.product, QString(), QString()});
    QVERIFY(platform::unregisterSimulatedPort(pty.slave));
}

QTEST_GUILESS_MAIN(TestPortEnumerator)
#include "test_portenumerator.moc"
