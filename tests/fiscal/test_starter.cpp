/*
 * Tests for OperationStarter, which finds a serial port, runs a device operation on a worker and
 * reports to a Host. RecordingHost stands in for the page and records every call. Port choices are
 * stored in the registry under the app's instance key. Simulated ports and a simulated device line
 * stand in for hardware. One application instance is made in initTestCase and used by every test,
 * and init clears the stored port choice before each test. Device arrival and removal reach the
 * starter either through a fake watcher or by unregistering a simulated port while the starter's
 * own watcher is running.
 */
#include "app/KassonicApp.h"
#include "devicelink/Worker.h"
#include "fiscal/OperationStarter.h"
#include "platform/DeviceWatcher.h"
#include "platform/PortSimulation.h"
#include "platform/Registry.h"
#include "simulator/SimLine.h"
#include "protocol/Protocol.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

/** A page without widgets that records what the starter asked of it. */
class RecordingHost : public OperationStarter::Host
{
public:
    // Counts every progress step so tests can check how many busy notices arrived.
    void stepProgress() override { ++steps; }
    void setProgress(int position) override { progress = position; }
    bool hasStatusBox() const override { return true; }
    void showStatus(const QString &text) override { shown = text; }
    void viewUpdate(int wParam, int lParam) override { updates.append({wParam, lParam}); }
    void showProgress(const QString &text) override { progressShown.append(text); }
    // Records the question and always answers 7, so a test can tell an asked question from one the
    // starter answered itself.
    int askQuestion(int kind, const QString &text) override
    {
        asked.append(kind);
        askedText = text;
        return 7;
    }
    // Stands in for the port dialog. If dialogStores is 0 or more, it writes that number as the
    // chosen port, as the dialog would. The return value says whether the user confirmed.
    bool chooseComPort() override
    {
        ++dialogs;
        if (dialogStores >= 0)
            WriteRegDword(portKey(), u"Com-RealNumber"_s, dialogStores);
        return dialogOk;
    }

    ProgramContext program() const override { return CKassonicApp::instance()->context(); }
    void setDeviceIdle(bool isIdle) override { idle = isIdle; }

    // The registry key where the starter reads the stored port choice. It depends on the app
    // instance made in initTestCase.
    static QString portKey() { return CKassonicApp::instance()->InstanceKey + u"\\ComPortSettings"_s; }

    int steps = 0;
    int progress = -1;
    QStringList progressShown;
    QString shown;
    QList<QPair<int, int>> updates;
    QList<int> asked;
    QString askedText;
    int dialogs = 0;
    bool dialogOk = false;
    // -1 means the fake dialog stores nothing.
    int dialogStores = -1;
    // Starts true; the starter sets it false while an operation runs and back to true at the end.
    bool idle = true;
};

/** A port source with no ports at all. */
PortSource noPorts()
{
    // No inventory and no usable path, so the starter can only use the stored choice or the
    // dialog.
    PortSource source;
    source.inventory = [] { return platform::PortInventory(); };
    source.usable = [](const QString &) { return false; };
    return source;
}

// Writes the number, path and display name that the starter reads as the user's last port choice.
void storePortChoice(int number, const QString &path, const QString &friendlyName)
{
    const QString key = RecordingHost::portKey();
    WriteRegDword(key, u"Com-RealNumber"_s, number);
    WriteRegString(key, u"Com-FullName"_s, path);
    WriteRegString(key, u"Com-FriendlyName"_s, friendlyName);
}

// The hardware ID these tests treat as the maker's own USB device.
const QString MakerId = u"USB\\VID_0483&PID_5740"_s;

/** Makes starter watch devices through a fake watcher, which is returned. */
platform::DeviceWatcherFake *watchWithFake(OperationStarter &starter)
{
    // The factory keeps only a raw pointer; the unique_ptr goes to whoever calls the factory. If
    // watchDevices never calls it, null is returned, and the tests check for that.
    platform::DeviceWatcherFake *fake = nullptr;
    platform::DeviceWatcher::setFactory([&fake] {
        auto watcher = std::make_unique<platform::DeviceWatcherFake>();
        fake = watcher.get();
        return watcher;
    });
    starter.watchDevices();
    // Clears the factory again so that later watchers are not fakes.
    platform::DeviceWatcher::setFactory({});
    return fake;
}

} // namespace

class TestStarter : public QObject
{
    Q_OBJECT

private slots:
    // The starter and RecordingHost reach the app through CKassonicApp::instance(), so it must
    // exist before any test runs.
    void initTestCase()
    {
        m_app = std::make_unique<CKassonicApp>(QStringList{u"kassonic"_s});
        QVERIFY(m_app->InitInstance());
    }
    // Number 0 with an empty path and name leaves each test without a usable stored port.
    void init() { storePortChoice(0, QString(), QString()); }

    void busySentence_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<long>("seconds");
        QTest::addColumn<QString>("after");
        // Rows show that one busy sentence is kept. A newer count replaces it, text after it moves
        // in front, and a sentence cut short is replaced whole.
        const QString s = u"The previous operation is still running for"_s;
        QTest::newRow("empty") << QString() << 3L << s + u" 3 seconds..."_s;
        QTest::newRow("replaces older") << u"'Reading'\r\n"_s + s + u" 3 seconds..."_s << 4L
                                        << u"'Reading'\r\n"_s + s + u" 4 seconds..."_s;
        QTest::newRow("keeps text after") << s + u" 3 seconds...tail"_s << 9L << u"tail"_s + s + u" 9 seconds..."_s;
        QTest::newRow("no dots: cut") << u"head "_s + s + u" 3 sec"_s << 5L << u"head "_s + s + u" 5 seconds..."_s;
    }
    void busySentence()
    {
        QFETCH(QString, before);
        QFETCH(long, seconds);
        QFETCH(QString, after);
        QCOMPARE(OperationStarter::withBusySentence(before, seconds), after);
    }

    void busyEventsLeaveOneSentence()
    {
        RecordingHost host;
        QObject context;
        OperationStarter starter(host, &context, PortDiscovery(noPorts()));
        // The high word carries the command and the low word the seconds; the second notice's 7
        // seconds must replace the 2.
        starter.onDeviceNotify(NotifyBusy, (0x4Au << 16) | 2, nullptr, nullptr);
        starter.onDeviceNotify(NotifyBusy, (0x4Au << 16) | 7, nullptr, nullptr);
        QCOMPARE(host.shown.count(u"still running for"_s), 1);
        QVERIFY(host.shown.contains(u" 7 seconds..."_s));
        // Each busy notice also steps the progress once.
        QCOMPARE(host.steps, 2);
    }

    void noPortOrInvalidNumber_data()
    {
        QTest::addColumn<bool>("dialogOk");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("text");
        // A cancelled dialog and a confirmed dialog with port 0 fail in the same way: no worker,
        // host left idle and progress at 0. Only the status text differs.
        QTest::newRow("dialog cancelled") << false << -1 << u"COM port was not selected: COM0"_s;
        QTest::newRow("OK with number 0") << true << 0 << u"Invalid COM port number: COM0"_s;
    }
    void noPortOrInvalidNumber()
    {
        QFETCH(bool, dialogOk);
        QFETCH(int, stored);
        QFETCH(QString, text);
        RecordingHost host;
        host.dialogOk = dialogOk;
        host.dialogStores = stored;
        QObject context;
        OperationStarter starter(host, &context, PortDiscovery(noPorts()));
        QVERIFY(!starter.StartOperation(false));
        QCOMPARE(host.dialogs, 1);
        QCOMPARE(starter.StatusText, text);
        QVERIFY(!starter.isBusy());
        QVERIFY(!starter.Worker);
        QVERIFY(host.idle);
        QCOMPARE(host.progress, 0);
    }

    void bluetoothInSmallLettersSkipsTheDialog()
    {
        // The stored display name contains "bluetooth" in lower case and is enough to skip the
        // dialog. The path does not exist, so opening it must fail.
        storePortChoice(8, u"/nonexistent/rfcomm0"_s, u"Standard serial over bluetooth link (COM8)"_s);
        RecordingHost host;
        QObject context;
        OperationStarter starter(host, &context, PortDiscovery(noPorts()));
        std::uint32_t baud = 0;
        starter.setTaskSetup([&](DeviceTask &task) { baud = task.Port.BaudRate; });
        QVERIFY(starter.StartOperation(false));
        QCOMPARE(host.dialogs, 0);
        QVERIFY(starter.Port.IsBluetooth);
        // 9600 unless the model speaks CRC-16 frames, which always start at 115200
        QCOMPARE(baud, m_app->CurrentModel.FirmPars.ChecksumMode == 1 ? 115200u : 9600u);
        QVERIFY(!host.idle);
        // The failure comes from the worker, so the test waits until the starter is no longer
        // busy.
        QTRY_VERIFY_WITH_TIMEOUT(!starter.isBusy(), 10000);
        QCOMPARE(starter.lastResult(), ResultPortOpenFailed);
        QVERIFY(!starter.LastOperationOk);
        QVERIFY(host.idle);
    }

    void questions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("withText");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        // Kind 7, or a question without text, is answered 6 by the starter without reaching the
        // host. Other kinds go to the host, whose 7 is passed back.
        QTest::newRow("kind 7: yes unasked") << 7 << true << 6 << false;
        QTest::newRow("no text: yes unasked") << 4 << false << 6 << false;
        QTest::newRow("kind 4 asked") << 4 << true << 7 << true;
        QTest::newRow("kind 6 asked") << 6 << true << 7 << true;
    }
    void questions()
    {
        QFETCH(int, kind);
        QFETCH(bool, withText);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        RecordingHost host;
        QObject context;
        OperationStarter starter(host, &context, PortDiscovery(noPorts()));
        DeviceMessage message;
        message.Message = WM_DEVICE_QUESTION;
        message.WParam = kind;
        if (withText)
            message.Text = std::make_unique<QString>(u"Set the clock?"_s);
        QCOMPARE(starter.handleMessage(message), answer);
        QCOMPARE(!host.asked.isEmpty(), asked);
    }

    void doneSuccessAndFailure()
    {
        RecordingHost host;
        QObject context;
        OperationStarter starter(host, &context, PortDiscovery(noPorts()));

        // A success copies the record into the starter and posts two view updates, then sets the
        // progress to 100.
        auto ok = std::make_unique<CEcrPassport>();
        ok->SerialNo = u"VT1"_s;
        ok->Fiscalised = true;
        starter.onDone(std::move(ok));
        QVERIFY(starter.LastOperationOk);
        QCOMPARE(starter.Record.SerialNo, u"VT1"_s);
        QVERIFY(starter.StatusText.startsWith(u"Operation OK"_s));
        QCOMPARE(host.updates, (QList<QPair<int, int>>{{1, 0}, {0, 1}}));
        QCOMPARE(host.progress, 100);

        host.updates.clear();
        auto failed = std::make_unique<CEcrPassport>();
        failed->SerialNo = u"VT2"_s;
        failed->ResultCode = ResultNoAnswer;
        failed->LastCommand = protocol::Status;
        // Fiscalise mode on the failing record leaves out the view update that the success sent
        // first.
        failed->Fiscalization.FiscaliseMode = true;
        starter.onDone(std::move(failed));
        QVERIFY(!starter.LastOperationOk);
        QVERIFY(starter.Record.SerialNo.isEmpty()); // the failure resets the record
        QVERIFY(starter.StatusText.startsWith(u"Last sent command: '0x4A'"_s));
        QCOMPARE(host.updates, (QList<QPair<int, int>>{{0, 1}})); // no refresh from a fiscalisation
        QCOMPARE(starter.lastResult(), ResultNoAnswer);
    }

    void liveReadThroughTheMakerUsbPort()
    {
        SimLine line;
        QVERIFY(line.start());
        line.device().setSerialNo(u"VT777001"_s);
        line.device().setChecksumMode(m_app->CurrentModel.FirmPars.ChecksumMode);
        // A stored choice that is not usable: the one maker USB port must override it.
        storePortChoice(3, u"/nonexistent/ttyS2"_s, u"Communications Port (COM3)"_s);
        // The simulated port carries the maker's vendor and product IDs. Discovery should prefer
        // it over the unusable stored COM3 and run at 115200 without a dialog.
        platform::registerSimulatedPort({line.slavePath(), platform::MakerUsbPort.vendor, platform::MakerUsbPort.product, u"SIMVIEW1"_s, QString()});

        RecordingHost host;
        QObject context;
        OperationStarter starter(host, &context);
        std::uint32_t baud = 0;
        starter.setTaskSetup([&](DeviceTask &task) { baud = task.Port.BaudRate; });
        QVERIFY(starter.StartOperation(false));
        QCOMPARE(host.dialogs, 0);
        QVERIFY(starter.Port.IsUsbVcp);
        QCOMPARE(starter.Port.FullName, line.slavePath());
        QCOMPARE(starter.Port.DevicePath, line.slavePath());
        QCOMPARE(baud, 115200u);

        const auto first = starter.Worker;
        // A start while an operation runs returns true but keeps the same worker.
        QVERIFY(starter.StartOperation(false)); // already running: nothing new starts
        QCOMPARE(starter.Worker, first);

        QTRY_VERIFY_WITH_TIMEOUT(!starter.isBusy(), 20000);
        QVERIFY2(starter.LastOperationOk, qPrintable(starter.StatusText));
        QCOMPARE(starter.Record.SerialNo, u"VT777001"_s);
        QVERIFY(host.idle);
        // After a success the starter has closed the port and the host is idle again.
        QVERIFY(!starter.Port.IsOpen);
        QVERIFY(host.steps > 0);
        platform::unregisterSimulatedPort(line.slavePath());
    }

    void removalOfThePortInUseEndsTheOperation()
    {
        SimLine line;
        QVERIFY(line.start());
        SimFaults faults;
        // The simulated device is silent.
        faults.silent = true; // the operation keeps waiting for answers until it is stopped
        line.device().setFaults(faults);
        platform::registerSimulatedPort({line.slavePath(), platform::MakerUsbPort.vendor, platform::MakerUsbPort.product, u"SIMVIEW2"_s, QString()});

        RecordingHost host;
        QObject context;
        OperationStarter starter(host, &context);
        starter.watchDevices();
        QVERIFY(starter.StartOperation(false));
        QTRY_VERIFY_WITH_TIMEOUT(starter.Port.IsOpen, 10000);
        QVERIFY(starter.isBusy());

        QElapsedTimer timer;
        timer.start();
        // Removing the open port must end the operation within DrainMs plus one second. It reports
        // a port failure, clears the device path and the USB list, and the worker thread is then
        // joined.
        QVERIFY(platform::unregisterSimulatedPort(line.slavePath()));
        QTRY_VERIFY_WITH_TIMEOUT(!starter.isBusy(), 5000);
        QVERIFY(timer.elapsed() < OperationStarter::DrainMs + 1000);
        QCOMPARE(starter.lastResult(), ResultPortOpenFailed);
        QVERIFY(starter.StatusText.contains(u"Not connected"_s));
        QVERIFY(starter.Port.DevicePath.isEmpty());
        QVERIFY(starter.UsbPorts.isEmpty());
        QVERIFY(host.idle);
        QVERIFY(starter.Worker->wait(5000));
    }

    void removalDuringRegistrationEndsOnce_data()
    {
        QTest::addColumn<bool>("lineGone");
        QTest::newRow("the device goes on") << false;
        QTest::newRow("the line is gone") << true;
    }
    void removalDuringRegistrationEndsOnce()
    {
        QFETCH(bool, lineGone);
        auto line = std::make_unique<SimLine>();
        QVERIFY(line->start());
        line->device().setChecksumMode(m_app->CurrentModel.FirmPars.ChecksumMode);
        SimFaults faults;
        // The device stays busy for two seconds while registering. The closing parameter with
        // LongBusyWait makes the starter wait through that busy time, during which the host is
        // told that the operation cannot be interrupted.
        faults.registrationBusySeconds = 2;
        line->device().setFaults(faults);
        const QString path = line->slavePath();
        platform::registerSimulatedPort(
            {path, platform::MakerUsbPort.vendor, platform::MakerUsbPort.product, u"SIMVIEW3"_s, QString()});

        struct Host : RecordingHost
        {
            // Counts how often the host is told that the operation stopped running, which must
            // happen exactly once.
            void operationUninterruptible() override { uninterruptible = true; }
            void operationRunning(bool running) override { ends += running ? 0 : 1; }
            bool uninterruptible = false;
            int ends = 0;
        } host;
        QObject context;
        OperationStarter starter(host, &context);
        starter.watchDevices();
        // Two parameters: the first sets index 0, and the empty closing one at index 200 is the
        // one sent with the long busy wait.
        structTrmPars first;
        first.Command = protocol::Parameter;
        first.Index = 0;
        first.Value = u"1"_s;
        structTrmPars closing = first;
        closing.Index = 200;
        closing.Value.clear();
        closing.LongBusyWait = true;
        starter.Record.Fiscalization.Params = {first, closing};
        QVERIFY(starter.StartOperation(true));
        QTRY_VERIFY_WITH_TIMEOUT(host.uninterruptible, 20000);

        QVERIFY(platform::unregisterSimulatedPort(path));
        if (lineGone)
            line.reset();
        // No end of the starter's own: the device may be registering, and its end is the one result.
        QVERIFY(starter.isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!starter.isBusy(), 30000);
        QVERIFY(starter.Worker->wait(5000));
        QTest::qWait(300); // a second end would arrive by now
        QCOMPARE(host.ends, 1);
        // The removal never shows up as a port failure here. The trace always notes it. The status
        // sentence and a failing result appear only when the line itself is gone; if it stays, the
        // device finishes normally.
        QCOMPARE(starter.lastResult() & ResultPortOpenFailed, 0u);
        QVERIFY(starter.trace()->lines().join(u'\n').contains(u"removed while the device was registering"_s));
        const bool noted = starter.StatusText.contains(OperationStarter::removedWhileUninterruptibleText());
        QCOMPARE(noted, lineGone);
        QCOMPARE(starter.lastResult() != 0 && !(starter.lastResult() & ResultNotFiscalised), lineGone);
    }

    // --- device changes: through the watcher the starter really listens to -------------------

    void removalOfOtherDevices_data()
    {
        // Each row removes one device while the operation uses /dev/ttyACM0, and says whether the
        // device path is lost and how many USB ports remain.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hardwareId");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<int>("listLeft");
        QTest::newRow("the operation's device") << u"/dev/ttyACM0"_s << MakerId << true << 1;
        // The path matches in other letters, so the port in use is lost. The list lookup does not
        // match it, so both entries stay.
        QTest::newRow("its path in other letters") << u"/DEV/TTYACM0"_s << MakerId << true << 2;
        QTest::newRow("another maker port") << u"/dev/ttyACM1"_s << MakerId << false << 1;
        QTest::newRow("same path, device not watched") << u"/dev/ttyACM0"_s << u"USB\\VID_1234&PID_5678"_s
                                                       << false << 2;
        // The adapter ID is also watched, so removal at the same path acts as it does for the
        // maker device.
        QTest::newRow("adapter pair watched") << u"/dev/ttyACM0"_s << u"USB\\VID_10C4&PID_EA60"_s << true << 1;
    }
    void removalOfOtherDevices()
    {
        QFETCH(QString, name);
        QFETCH(QString, hardwareId);
        QFETCH(bool, lost);
        QFETCH(int, listLeft);
        RecordingHost host;
        QObject context;
        OperationStarter starter(host, &context, PortDiscovery(noPorts()));
        platform::DeviceWatcherFake *watcher = watchWithFake(starter);
        QVERIFY(watcher);
        // Set by hand so that the fake removal has a port in use to match against.
        starter.Port.DevicePath = u"/dev/ttyACM0"_s;
        starter.UsbPorts.append(3, u"VCP (COM3)"_s, u"/dev/ttyACM0"_s);
        starter.UsbPorts.append(4, u"VCP (COM4)"_s, u"/dev/ttyACM1"_s);
        watcher->remove(name, hardwareId);
        QCOMPARE(starter.Port.DevicePath.isEmpty(), lost);
        QCOMPARE(starter.UsbPorts.size(), qsizetype(listLeft));
    }

    void arrivalRefillsUsbList()
    {
        platform::PortInventory inv;
        inv.Ok = true;
        inv.Ports.append({u"COM3"_s, u"VCP (COM3)"_s, MakerId, u"/dev/ttyACM0"_s});
        inv.UsbInterfaces.append({u"/dev/ttyACM0"_s, u"VCP (COM3)"_s, MakerId});
        RecordingHost host;
        QObject context;
        // The inventory has only the maker port, and any path counts as usable.
        OperationStarter starter(host, &context,
                                 PortDiscovery({[inv] { return inv; }, [](const QString &) { return true; }}));
        platform::DeviceWatcherFake *watcher = watchWithFake(starter);
        QVERIFY(watcher);
        // An arrival of another device leaves the list empty; the maker's arrival refills it from
        // the inventory.
        watcher->arrive(u"/dev/ttyUSB0"_s, u"USB\\VID_10C4&PID_EA60"_s);
        QVERIFY(starter.UsbPorts.isEmpty());
        watcher->arrive(u"/dev/ttyACM0"_s, MakerId);
        QCOMPARE(starter.UsbPorts.Paths, QStringList{u"/dev/ttyACM0"_s});
    }

    void stopDuringTheProbeOfASilentPort()
    {
        SimLine line;
        QVERIFY(line.start());
        SimFaults faults;
        faults.silent = true; // nothing attached: every probe waits for its time-out
        line.device().setFaults(faults);
        platform::registerSimulatedPort({line.slavePath(), platform::MakerUsbPort.vendor, platform::MakerUsbPort.product, u"SIMSTOP1"_s, QString()});

        RecordingHost host;
        QObject context;
        OperationStarter starter(host, &context);
        QVERIFY(starter.StartOperation(false));
        // The expected progress text is built from the COM number the starter chose and the
        // simulated path.
        const QString port = u"COM%1 (%2), 115200 baud"_s.arg(starter.Port.ComNumber).arg(line.slavePath());
        // The progress names the port and speed, then counts the seconds without an answer.
        QTRY_COMPARE_WITH_TIMEOUT(starter.ProgressText, port + u", no answer for 2 s"_s, 10000);
        QVERIFY(host.progressShown.contains(port));

        QElapsedTimer timer;
        timer.start();
        // stop must end the operation within six seconds. The result is ResultStopped, the last
        // progress text shown is empty, and the trace's last line marks the stop.
        starter.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!starter.isBusy(), 6000);
        QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(starter.lastResult(), ResultStopped);
        QVERIFY2(starter.StatusText.contains(u"\"Stopped by user\""_s), qPrintable(starter.StatusText));
        QVERIFY(host.progressShown.last().isEmpty()); // cleared at the end
        QVERIFY(starter.trace()->lines().last().contains(u"(stopped)"_s));
        platform::unregisterSimulatedPort(line.slavePath());
    }

private:
    // Made once in initTestCase and kept for every test, because the starter and host reach it
    // through CKassonicApp::instance().
    std::unique_ptr<CKassonicApp> m_app;
};

QTEST_GUILESS_MAIN(TestStarter)
#include "test_starter.moc"
