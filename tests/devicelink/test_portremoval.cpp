/*
 * Tests PortRemovalWatch through a DeviceWatcherFake, whose remove and arrive calls reach the
 * watch before they return. Each Page owns a port record and a USB list that the watch changes in
 * place, and QSignalSpy records portLost and usbPortsChanged. The data rows check which removals
 * count as losing the port and which entries they drop from the list. The last test runs a real
 * worker against a simulated busy device to show that a removal stops the running operation before
 * the watch returns.
 */
#include "WorkerFixture.h"
#include "devicelink/PortRemovalWatch.h"
#include "platform/PortSimulation.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using platform::DeviceWatcherFake;

namespace {

// Hardware id of the maker's port, used by the fake sources and by the removal and arrival events.
const QString MakerId = u"USB\\VID_0483&PID_5740"_s;

/** A page's port record and USB list, with the watch on a fake device watcher. */
struct Page
{
    PortSettings port;
    PortList usbPorts;
    // Points at the fake after its ownership moves into the watch; it stays valid only as long as
    // watch lives.
    DeviceWatcherFake *watcher = nullptr;
    // Declared after port and usbPorts, so it is destroyed before the records it changes.
    std::unique_ptr<PortRemovalWatch> watch;

    // An empty source by default; only arrivalRefillsUsbList needs the watch to rediscover ports.
    explicit Page(PortSource source = {})
    {
        auto fake = std::make_unique<DeviceWatcherFake>();
        watcher = fake.get();
        watch = std::make_unique<PortRemovalWatch>(port, usbPorts, PortDiscovery(std::move(source)), std::move(fake));
    }
};

} // namespace

class TestPortRemoval : public QObject
{
    Q_OBJECT
private slots:
    void removalOfOtherDevices_data();
    void removalOfOtherDevices();
    void arrivalRefillsUsbList();
    void unplugStopsRunningOperation();
};

void TestPortRemoval::removalOfOtherDevices_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hardwareId");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<int>("listLeft");
    // Rows: removing the operation's own maker device loses the port and drops its entry. Another
    // maker path only drops its own entry. An unwatched id on the same path changes nothing. The
    // adapter id on the operation's path also counts as lost.
    QTest::newRow("the operation's device") << u"/dev/ttyACM0"_s << MakerId << true << 1;
    QTest::newRow("another maker port") << u"/dev/ttyACM1"_s << MakerId << false << 1;
    QTest::newRow("same path, device not watched") << u"/dev/ttyACM0"_s << u"USB\\VID_1234&PID_5678"_s << false << 2;
    QTest::newRow("adapter pair watched") << u"/dev/ttyACM0"_s << u"USB\\VID_10C4&PID_EA60"_s << true << 1;
}

void TestPortRemoval::removalOfOtherDevices()
{
    QFETCH(QString, name);
    QFETCH(QString, hardwareId);
    QFETCH(bool, lost);
    QFETCH(int, listLeft);
    Page page;
    page.port.DevicePath = u"/dev/ttyACM0"_s;
    page.usbPorts.append(3, u"VCP (COM3)"_s, u"/dev/ttyACM0"_s);
    page.usbPorts.append(4, u"VCP (COM4)"_s, u"/dev/ttyACM1"_s);
    QSignalSpy spy(page.watch.get(), &PortRemovalWatch::portLost);
    page.watcher->remove(name, hardwareId);
    QCOMPARE(spy.size(), lost ? 1 : 0);
    if (lost)
        QCOMPARE(spy.first().first().value<ResultCode>(), ResultPortOpenFailed);
    QCOMPARE(page.port.DevicePath.isEmpty(), lost);
    QCOMPARE(page.usbPorts.size(), qsizetype(listLeft));
}

void TestPortRemoval::arrivalRefillsUsbList()
{
    platform::PortInventory inv;
    inv.Ok = true;
    inv.Ports.append({u"COM3"_s, u"VCP (COM3)"_s, MakerId, u"/dev/ttyACM0"_s});
    inv.UsbInterfaces.append({u"/dev/ttyACM0"_s, u"VCP (COM3)"_s, MakerId});
    // One maker port on /dev/ttyACM0, and a predicate that treats every path as usable.
    Page page({[inv] { return inv; }, [](const QString &) { return true; }});
    QSignalSpy spy(page.watch.get(), &PortRemovalWatch::usbPortsChanged);
    // A non-maker arrival must neither fill the list nor emit usbPortsChanged; the single signal
    // counted below comes from the maker arrival.
    page.watcher->arrive(u"/dev/ttyUSB0"_s, u"USB\\VID_10C4&PID_EA60"_s);
    QVERIFY(page.usbPorts.isEmpty());
    page.watcher->arrive(u"/dev/ttyACM0"_s, MakerId);
    QCOMPARE(page.usbPorts.Paths, QStringList {u"/dev/ttyACM0"_s});
    QCOMPARE(spy.size(), 1);
}

void TestPortRemoval::unplugStopsRunningOperation()
{
    // The operation talks to a simulated device that stays busy far longer than the wait.
    WorkerFixture f;
    QVERIFY(f.start());
    SimFaults faults;
    // The device answers command 0xA0 as busy for 60 s, far longer than StopWaitMs.
    faults.command = 0xA0;
    faults.busySeconds = 60;
    f.device().setFaults(faults);

    Page page;
    page.port.FullName = f.line->slavePath();
    page.port.DevicePath = page.port.FullName;
    // Shares the fixture's stop event, so a stop set through the watch is what the worker sees.
    page.port.StopEvent = f.stop;
    page.usbPorts.append(3, u"VCP (COM3)"_s, page.port.FullName);
    auto task = f.task(WorkerFixture::readRequest());
    task->Port.DevicePath = page.port.DevicePath;
    f.worker = Worker::start(std::move(task));
    QVERIFY(f.worker);
    auto worker = f.worker;
    // The watch calls this predicate to learn whether it must stop an operation before it finishes
    // handling a removal.
    page.watch->setOperationRunning([worker] { return worker->isRunning(); });
    // Waits until the worker has reported busy, so the removal arrives while the long exchange is
    // in progress.
    QTRY_VERIFY_WITH_TIMEOUT(f.owner->count(WM_DEVICE_NOTIFY, NotifyBusy) > 0, 10000);

    QSignalSpy lost(page.watch.get(), &PortRemovalWatch::portLost);
    QElapsedTimer timer;
    timer.start();
    page.watcher->remove(page.port.FullName, MakerId);
    // The watch returned only after the operation ended, well within its wait.
    QVERIFY(!worker->isRunning());
    QVERIFY2(timer.elapsed() < PortRemovalWatch::StopWaitMs, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(f.stop->isSet());
    QCOMPARE(worker->result(), ResultStopped);
    QVERIFY(f.owner->waitForDone(0));
    QCOMPARE(lost.size(), 1);
    QCOMPARE(lost.first().first().value<ResultCode>(), ResultPortOpenFailed);
    QVERIFY(page.port.DevicePath.isEmpty());
    QVERIFY(page.usbPorts.isEmpty());
}

QTEST_GUILESS_MAIN(TestPortRemoval)
#include "test_portremoval.moc"
