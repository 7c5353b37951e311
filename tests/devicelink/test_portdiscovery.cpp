/*
 * Tests PortDiscovery against hand-built port inventories. FakePc builds a PortInventory and a set
 * of usable interface paths, then source() hands both to PortDiscovery as a pair of lambdas.
 * Listing, lookup by vendor and product id, COM-number parsing and the choice between a stored
 * port and the maker's USB port therefore run without real hardware. Data rows compare lists
 * flattened to "COMn|friendly|path" strings. The choice tests write a stored port to the registry
 * first, and the last test registers a simulated port with the platform and uses a
 * default-constructed discovery.
 */
#include "devicelink/PortDiscovery.h"
#include "platform/PortSimulation.h"
#include "platform/Registry.h"
#include "simulator/SimLine.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using platform::DeviceInterface;
using platform::PortDevice;
using platform::PortInventory;

// Lets PortInventory serve as a QTest data column and be read back with QFETCH in enumeratePorts.
Q_DECLARE_METATYPE(PortInventory)

namespace {

// Appended as the last part of every fake USB interface path; it is matched only as text.
const QString UsbClass = u"{a5dcbf10-6530-11d2-901f-00c04fb951ed}"_s;

/** A PC as the Windows device manager would describe it. */
struct FakePc
{
    // Returned unchanged by the inventory lambda of source().
    PortInventory inv;
    // Paths the usability predicate accepts: every COM interface, and each USB interface unless
    // usbPort was given isUsable false.
    QSet<QString> usable;

    // Ok must be true for discovery to use the lists; failedInventoryGivesEmptyLists clears it to
    // test the failure path.
    FakePc() { inv.Ok = true; }

    /** A port whose USB-device interface carries the same friendly name. */
    FakePc &usbPort(int com, const QString &name, const QString &vidPid, bool isUsable = true)
    {
        // For usbPort(3, "X", "VID_0483&PID_5740") the friendly name is "X (COM3)" and the path is
        // \\?\USB#VID_0483&PID_5740#3# followed by UsbClass, so vendor, product and COM number are
        // all in the path.
        const QString friendly = name + u" (COM"_s + QString::number(com) + u')';
        const QString path = u"\\\\?\\USB#"_s + vidPid + u"#"_s + QString::number(com) + u"#"_s + UsbClass;
        inv.Ports.append({u"COM"_s + QString::number(com), friendly, u"USB\\"_s + vidPid, u""_s});
        // The interface carries the port's friendly name, which lets discovery pair the two by
        // name; the third field stays empty.
        inv.UsbInterfaces.append({path, friendly, {}});
        if (isUsable)
            usable.insert(path);
        return *this;
    }
    // A plain serial port whose interface goes into ComInterfaces, not UsbInterfaces, and is
    // always usable.
    FakePc &comPort(int com, const QString &name, const QString &hardwareId = u"ACPI\\PNP0501"_s)
    {
        const QString friendly = name + u" (COM"_s + QString::number(com) + u')';
        const QString path = u"\\\\?\\ACPI#PNP0501#"_s + QString::number(com);
        inv.Ports.append({u"COM"_s + QString::number(com), friendly, hardwareId, {}});
        inv.ComInterfaces.append({path, friendly, {}});
        usable.insert(path);
        return *this;
    }
    // Adds only a Ports entry with no interface at all; the expected rows list such ports under
    // the \\.\COMn path.
    FakePc &bluetooth(int com, const QString &name = u"Standard Serial over Bluetooth link"_s)
    {
        inv.Ports.append({u"COM"_s + QString::number(com), name + u" (COM"_s + QString::number(com) + u')',
                          u"BTHENUM\\{00001101-0000-1000-8000-00805f9b34fb}"_s, {}});
        return *this;
    }
    PortSource source() const
    {
        // The lambdas capture copies, so later edits to the FakePc do not reach a source already
        // made; findUsbPorts builds a fresh PortDiscovery after changing a path for this reason.
        const PortInventory i = inv;
        const QSet<QString> u = usable;
        return {[i] { return i; }, [u](const QString &p) { return u.contains(p); }};
    }
};

/** The lists as "COMn|friendly|path" lines for compact comparison. */
QStringList lines(const PortList &l)
{
    QStringList out;
    // ComNumbers, FriendlyNames and Paths are parallel lists, so one index gives one whole entry.
    for (qsizetype i = 0; i < l.size(); ++i)
        out << QString::number(l.ComNumbers[i]) + u'|' + l.FriendlyNames[i] + u'|' + l.Paths[i];
    return out;
}

} // namespace

class TestPortDiscovery : public QObject
{
    Q_OBJECT
private slots:
    void enumeratePorts_data();
    void enumeratePorts();
    void findUsbPorts();
    void failedInventoryGivesEmptyLists();
    void comNumbers_data();
    void comNumbers();
    void makerPortOverridesStoredChoice_data();
    void makerPortOverridesStoredChoice();
    void simulatedDeviceChosenAutomatically();
};

void TestPortDiscovery::enumeratePorts_data()
{
    QTest::addColumn<PortInventory>("inventory");
    QTest::addColumn<QStringList>("usable");
    QTest::addColumn<QStringList>("expected");

    {
        FakePc pc;
        // With pairs assumed, COM8 and COM9 form one device and only the second port of the pair,
        // COM9, is expected.
        pc.comPort(1, u"Communications Port"_s).bluetooth(8).bluetooth(9);
        QTest::newRow("one bluetooth device, COM8 and COM9: only COM9")
            << pc.inv << pc.usable.values()
            << QStringList {u"1|Communications Port (COM1)|\\\\?\\ACPI#PNP0501#1"_s,
                            u"9|Standard Serial over Bluetooth link (COM9)|\\\\.\\COM9"_s};
    }
    {
        FakePc pc;
        // Four ports make two pairs, so COM5 and COM7 are expected and COM4 and COM6 are not.
        pc.bluetooth(4).bluetooth(5).bluetooth(6).bluetooth(7);
        QTest::newRow("two bluetooth devices: second and fourth")
            << pc.inv << QStringList()
            << QStringList {u"5|Standard Serial over Bluetooth link (COM5)|\\\\.\\COM5"_s,
                            u"7|Standard Serial over Bluetooth link (COM7)|\\\\.\\COM7"_s};
    }
    {
        FakePc pc;
        pc.bluetooth(3, u"Serial over bluetooth"_s);
        // With pairs turned off the single port is listed, and the lower-case "bluetooth" in the
        // name is still expected to be recognised.
        pc.inv.BluetoothInPairs = false;
        QTest::newRow("small-letter bluetooth, one port per device")
            << pc.inv << QStringList()
            << QStringList {u"3|Serial over bluetooth (COM3)|\\\\.\\COM3"_s};
    }
    {
        // The adapter's port has a friendly name no interface carries; its USB device
        // interface is found through the hardware id.
        FakePc pc;
        // The port's friendly name matches no interface, and its hardware id carries a REV part
        // that the interface path lacks.
        pc.inv.Ports.append({u"COM5"_s, u"Silicon Labs CP210x USB to UART Bridge (COM5)"_s,
                             u"USB\\VID_10C4&PID_EA60&REV_0100"_s, {}});
        const QString path = u"\\\\?\\usb#vid_10c4&pid_ea60#0001#"_s + UsbClass;
        // A usable interface of a different vendor, which the expected list leaves out, so the
        // match must come from the ids and not from being the only interface.
        pc.inv.UsbInterfaces.append({u"\\\\?\\usb#vid_046d&pid_c52b#x#"_s + UsbClass, u"Receiver"_s, {}});
        pc.inv.UsbInterfaces.append({path, u"CP2102 USB to UART Bridge Controller"_s, {}});
        pc.usable.insert(path);
        pc.usable.insert(u"\\\\?\\usb#vid_046d&pid_c52b#x#"_s + UsbClass);
        QTest::newRow("adapter found only through its hardware id")
            << pc.inv << pc.usable.values()
            << QStringList {u"5|Silicon Labs CP210x USB to UART Bridge (COM5)|"_s + path};
    }
    {
        // Linux feeds the vendor and product ids beside the path instead of inside it.
        FakePc pc;
        // The fourth field holds the device path directly, and the interface's third field carries
        // the hardware id instead of embedding it in the path.
        pc.inv.Ports.append({u"COM4"_s, u"CP2102 (COM4)"_s, u"USB\\VID_10C4&PID_EA60"_s, u"/dev/ttyUSB0"_s});
        pc.inv.UsbInterfaces.append({u"/dev/ttyUSB0"_s, u"other name"_s, u"USB\\VID_10C4&PID_EA60"_s});
        pc.usable.insert(u"/dev/ttyUSB0"_s);
        QTest::newRow("hardware id fallback, ids beside the path")
            << pc.inv << pc.usable.values() << QStringList {u"4|CP2102 (COM4)|/dev/ttyUSB0"_s};
    }
    {
        FakePc pc;
        // The USB port exists but is not in usable, so only COM2 is expected.
        pc.usbPort(3, u"STMicroelectronics Virtual COM Port"_s, u"VID_0483&PID_5740"_s, false)
            .comPort(2, u"Communications Port"_s);
        QTest::newRow("unusable port left out")
            << pc.inv << pc.usable.values()
            << QStringList {u"2|Communications Port (COM2)|\\\\?\\ACPI#PNP0501#2"_s};
    }
    {
        FakePc pc;
        // Each of these entries is rejected for a different reason: not a COM name, no number,
        // trailing letters, or an empty friendly name.
        pc.inv.Ports.append({u"LPT1"_s, u"Printer Port (LPT1)"_s, {}, {}});
        pc.inv.Ports.append({u"COM"_s, u"Odd (COM)"_s, {}, {}});
        pc.inv.Ports.append({u"COM1A"_s, u"Odd (COM1A)"_s, {}, {}});
        pc.inv.Ports.append({u"COM6"_s, QString(), {}, {}});
        // Even a usable interface whose name matches the LPT entry must not bring that port into
        // the list.
        pc.inv.ComInterfaces.append({u"p"_s, u"Printer Port (LPT1)"_s, {}});
        pc.usable.insert(u"p"_s);
        QTest::newRow("not COM ports or no friendly name") << pc.inv << pc.usable.values() << QStringList();
    }
}

void TestPortDiscovery::enumeratePorts()
{
    QFETCH(PortInventory, inventory);
    QFETCH(QStringList, usable);
    QFETCH(QStringList, expected);
    const QSet<QString> u(usable.cbegin(), usable.cend());
    PortDiscovery d({[inventory] { return inventory; }, [u](const QString &p) { return u.contains(p); }});
    PortList list;
    // A stale entry is placed first, so the expected lists show that EnumeratePorts replaces the
    // contents rather than appending.
    list.append(99, u"stale"_s, u"stale"_s);
    QVERIFY(d.EnumeratePorts(list));
    QCOMPARE(lines(list), expected);
}

void TestPortDiscovery::findUsbPorts()
{
    FakePc pc;
    // COM3 has the searched ids and is usable, COM4 has other ids, and COM7 has the same ids but
    // is unusable, so only COM3 should match.
    pc.comPort(1, u"Communications Port"_s)
        .usbPort(3, u"STMicroelectronics Virtual COM Port"_s, u"VID_0483&PID_5740"_s)
        .usbPort(4, u"USB Serial"_s, u"VID_058F&PID_9720"_s)
        .usbPort(7, u"STMicroelectronics Virtual COM Port"_s, u"VID_0483&PID_5740"_s, false);
    PortDiscovery d(pc.source());
    PortList list;
    QVERIFY(d.FindUsbPorts(u"VID_0483"_s, u"PID_5740"_s, list));
    QCOMPARE(list.ComNumbers, QList<int> {3});
    QCOMPARE(list.FriendlyNames, QStringList {u"STMicroelectronics Virtual COM Port (COM3)"_s});
    QVERIFY(d.FindUsbPorts(u"VID_058F"_s, u"PID_9720"_s, list));
    QCOMPARE(list.ComNumbers, QList<int> {4});
    // No port has these ids: the call still reports success, but the list comes back empty.
    QVERIFY(d.FindUsbPorts(u"VID_10C4"_s, u"PID_EA60"_s, list));
    QVERIFY(list.isEmpty());

    // The interface path upper-cased carries the ids: a lower-case path still matches.
    pc.inv.UsbInterfaces[0].Path = pc.inv.UsbInterfaces[0].Path.toLower();
    // usable holds the original upper-case path, so the lower-case one must be added or it would
    // fail the usability check instead of the id match.
    pc.usable.insert(pc.inv.UsbInterfaces[0].Path);
    QVERIFY(PortDiscovery(pc.source()).FindUsbPorts(u"VID_0483"_s, u"PID_5740"_s, list));
    QCOMPARE(list.Paths, QStringList {pc.inv.UsbInterfaces[0].Path});
}

void TestPortDiscovery::failedInventoryGivesEmptyLists()
{
    FakePc pc;
    pc.comPort(1, u"Communications Port"_s);
    pc.inv.Ok = false;
    PortDiscovery d(pc.source());
    PortList list;
    list.append(1, u"x"_s, u"y"_s);
    QVERIFY(!d.EnumeratePorts(list));
    QVERIFY(list.isEmpty());
    list.append(1, u"x"_s, u"y"_s);
    QVERIFY(!d.FindUsbPorts(u"VID_0483"_s, u"PID_5740"_s, list));
    QVERIFY(list.isEmpty());
    // Failure here shows as an empty path, since this call returns no success flag.
    QVERIFY(d.FindPathByFriendlyName(u"Communications Port (COM1)"_s, PortDiscovery::DeviceClass::ComPort).isEmpty());
}

void TestPortDiscovery::comNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("portName");
    QTest::addColumn<int>("entry");
    // Each row feeds the same text to both parsers. A bare name such as COM12 gives a number only
    // from comNumberOfPortName, and a friendly entry such as "X (COM12)" only from
    // comNumberInEntry; both accept 1 to 256.
    QTest::newRow("COM1") << u"COM1"_s << 1 << 0;
    QTest::newRow("com256 any case") << u"com256"_s << 256 << 0;
    QTest::newRow("COM257") << u"COM257"_s << 0 << 0;
    QTest::newRow("COM0") << u"COM0"_s << 0 << 0;
    QTest::newRow("COM") << u"COM"_s << 0 << 0;
    QTest::newRow("COM1 with sign") << u"COM+1"_s << 0 << 0;
    QTest::newRow("entry") << u"USB Serial Device (COM12)"_s << 0 << 12;
    QTest::newRow("entry 256") << u"X (COM256)"_s << 0 << 256;
    QTest::newRow("entry 257") << u"X (COM257)"_s << 0 << 0;
    QTest::newRow("entry without (COM") << u"USB Serial Device COM12"_s << 0 << 0;
    QTest::newRow("entry (COM without number") << u"X (COMx)"_s << 0 << 0;
}

void TestPortDiscovery::comNumbers()
{
    QFETCH(QString, text);
    QFETCH(int, portName);
    QFETCH(int, entry);
    QCOMPARE(PortDiscovery::comNumberOfPortName(text), portName);
    QCOMPARE(PortDiscovery::comNumberInEntry(text), entry);
}

void TestPortDiscovery::makerPortOverridesStoredChoice_data()
{
    QTest::addColumn<int>("makerPorts");
    QTest::addColumn<int>("comNumber");
    QTest::addColumn<bool>("isUsbVcp");
    QTest::addColumn<bool>("isBluetooth");
    QTest::newRow("none: stored choice") << 0 << 9 << false << true;
    QTest::newRow("exactly one: overrides") << 1 << 3 << true << false;
    QTest::newRow("two: stored choice") << 2 << 9 << false << true;
}

void TestPortDiscovery::makerPortOverridesStoredChoice()
{
    QFETCH(int, makerPorts);
    QFETCH(int, comNumber);
    QFETCH(bool, isUsbVcp);
    QFETCH(bool, isBluetooth);

    // Each row gets its own instance key, so stored values cannot leak between rows.
    const QString instanceKey = u"Software\\Test\\Kassonic\\instance"_s + QString::number(makerPorts);
    const QString key = instanceKey + u"\\ComPortSettings"_s;
    // The stored choice is a Bluetooth COM9; the rows expect it back whenever the maker port is
    // not unique.
    QVERIFY(WriteRegDword(key, u"Com-RealNumber"_s, 9));
    QVERIFY(WriteRegString(key, u"Com-FullName"_s, u"\\\\.\\COM9"_s));
    QVERIFY(WriteRegString(key, u"Com-FriendlyName"_s, u"Serial over bluetooth link (COM9)"_s));

    FakePc pc;
    pc.comPort(1, u"Communications Port"_s);
    // Adds makerPorts ports with the maker ids, at COM3, COM4 and so on.
    for (int i = 0; i < makerPorts; ++i)
        pc.usbPort(3 + i, u"STMicroelectronics Virtual COM Port"_s, u"VID_0483&PID_5740"_s);
    PortSettings port;
    PortList usb;
    // loadPortChoice fills both the chosen port and the list of maker USB ports it found.
    PortDiscovery(pc.source()).loadPortChoice(config::Place(QString(), instanceKey), port, usb);
    QCOMPARE(usb.size(), qsizetype(makerPorts));
    QCOMPARE(port.ComNumber, comNumber);
    QCOMPARE(port.IsUsbVcp, isUsbVcp);
    QCOMPARE(port.IsBluetooth, isBluetooth);
    if (isUsbVcp) {
        QCOMPARE(port.FullName, usb.Paths.first());
        QCOMPARE(port.DevicePath, port.FullName);
        // The friendly name is expected upper-cased, not as the inventory gave it.
        QCOMPARE(port.FriendlyName, u"STMICROELECTRONICS VIRTUAL COM PORT (COM3)"_s);
    } else {
        QCOMPARE(port.FullName, u"\\\\.\\COM9"_s);
        // The stored choice is a plain COM port, so it is expected to have no device path.
        QVERIFY(port.DevicePath.isEmpty());
    }
}

void TestPortDiscovery::simulatedDeviceChosenAutomatically()
{
    // The simulated device on its pseudo-terminal, plugged in as the maker's USB port.
    SimLine line;
    QString error;
    QVERIFY2(line.start(&error), qPrintable(error));
    // The pseudo-terminal's slave path is registered with the maker's vendor and product ids, so
    // discovery should see it as the maker's USB port.
    platform::registerSimulatedPort({line.slavePath(), platform::MakerUsbPort.vendor, platform::MakerUsbPort.product, u"SIMTEST1"_s, QString()});

    // Default-constructed, this discovery reads the platform's real inventory, which now includes
    // the simulated port.
    const PortDiscovery system;
    PortList all;
    QVERIFY(system.EnumeratePorts(all));
    // The ComNumber and FriendlyName expected below are taken from the listing entry at this
    // index.
    const qsizetype at = all.Paths.indexOf(line.slavePath());
    QVERIFY(at >= 0);

    PortSettings port;
    PortList usb;
    system.loadPortChoice(config::Place(QString(), u"Software\\Test\\Kassonic\\simulated"_s), port, usb);
    QVERIFY(port.IsUsbVcp);
    QCOMPARE(port.FullName, line.slavePath());
    QCOMPARE(port.ComNumber, all.ComNumbers[at]);
    QCOMPARE(port.FriendlyName, all.FriendlyNames[at].toUpper());
    QVERIFY(port.FriendlyName.endsWith(u" (COM"_s + QString::number(port.ComNumber) + u')'));
    QVERIFY(system.PortUsable(port.FullName));

    // Pulled out: no maker port left, the stored choice stands.
    platform::unregisterSimulatedPort(line.slavePath());
    system.loadPortChoice(config::Place(QString(), u"Software\\Test\\Kassonic\\simulated"_s), port, usb);
    QVERIFY(!port.IsUsbVcp);
    QVERIFY(usb.isEmpty());
}

QTEST_GUILESS_MAIN(TestPortDiscovery)
#include "test_portdiscovery.moc"
