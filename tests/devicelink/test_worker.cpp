#include "ScaledClock.h"
#include "WorkerFixture.h"

#include "devicelink/LongBusyMemory.h"
#include "devicelink/SpeedProbe.h"
#include "devicelink/WorkerQtOwner.h"
#include "devicelink/WorkerSteps.h"
#include "simulator/SimCountry.h"
#include "protocol/Protocol.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

/**
 * Runs the exchange clock twenty times faster than real time, so answer
 * time-outs pass quickly, and notes the link's line speed at every pause.
 */
class FastClock : public ExchangeClock
{
public:
    std::int64_t nowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 20;
    }
    void pauseMs(int ms, const platform::StopEvent *stop) override
    {
        if (link) {
            std::lock_guard lock(mutex);
            if (speeds.isEmpty() || speeds.last() != link->Port.BaudRate)
                speeds.append(link->Port.BaudRate);
        }
        platform::StopEvent idle;
        (stop ? stop : &idle)->wait(ms / 20);
    }
    QList<std::uint32_t> seenSpeeds()
    {
        std::lock_guard lock(mutex);
        return speeds;
    }

    ICL_COMM *link = nullptr;
    std::mutex mutex;
    QList<std::uint32_t> speeds;
};

/** Settings of their own, so no remembered speed of an earlier test or run answers. */
config::Place freshPlace()
{
    const QString root = u"Software\\SpeedTest"_s + QUuid::createUuid().toString(QUuid::Id128);
    return config::Place(root, root + u"\\instance"_s);
}

/** A read probing 9600 first after what memory holds, the exchange clock twenty times faster, no first-byte grace. */
std::unique_ptr<DeviceTask> quickRead(WorkerFixture &f, const LineSpeedMemory &memory)
{
    auto task = f.task(WorkerFixture::readRequest(), 9600);
    task->Clock = std::make_shared<ScaledClock>(20);
    task->SpeedMemory = memory;
    task->LinkSetup = [](ICL_COMM &link) { link.serial().setFirstByteGraceMs(0); };
    return task;
}

/** The line speeds an operation tried, in order, as its progress named them (port, tab, speed). */
QList<std::uint32_t> speedsTried(const WorkerRecordingOwner &owner)
{
    QList<std::uint32_t> speeds;
    for (const WorkerRecordingOwner::Entry &e : owner.entries()) {
        if (e.WParam == NotifyProgress && e.LParam == 0)
            speeds.append(e.Text.section(u'\t', -1).toUInt());
    }
    return speeds;
}

/** The events of the operation's life cycle: progress notices (port, speed, seconds) left out. */
QList<int> lifeCycle(const QList<int> &events)
{
    QList<int> result = events;
    result.removeAll(NotifyProgress);
    return result;
}

} // namespace

class TestWorker : public QObject
{
    Q_OBJECT

private slots:
    void deviceAnsweringOnlyAt57600()
    {
        WorkerFixture f;
        QVERIFY(f.start());
        SimFaults faults;
        faults.onlyBaud = 57600;
        f.device().setFaults(faults);

        auto clock = std::make_shared<FastClock>();
        auto task = f.task(WorkerFixture::readRequest(), 9600);
        task->Clock = clock;
        task->LinkSetup = [clock](ICL_COMM &link) { clock->link = &link; };
        const auto record = f.run(std::move(task));
        QVERIFY(record);
        QCOMPARE(record->ResultCode, 0u);
        QCOMPARE(record->SerialNo, f.device().serialNo());

        // Silent at the configured speed, then at 115200; answered at 57600.
        const QList<std::uint32_t> speeds = clock->seenSpeeds();
        QVERIFY2(speeds.size() >= 2, qPrintable(QString::number(speeds.size())));
        QCOMPARE(speeds.at(0), 9600u);
        QCOMPARE(speeds.at(1), 115200u);
        const QList<SimReceived> received = f.device().received();
        QVERIFY(received.size() > 5);
        QCOMPARE(received.first().command, protocol::Status);
        for (const SimReceived &r : received)
            QCOMPARE(r.baud, 57600);
        QCOMPARE(received.last().command, protocol::FiscalIdentity);  // the read step ran too
        QCOMPARE(lifeCycle(f.owner->events()), (QList<int>{NotifyStarted, NotifyDone}));

        // The progress names the port and each speed tried, and counts the seconds of silence.
        QStringList tried;
        int longestWait = 0;
        for (const WorkerRecordingOwner::Entry &e : f.owner->entries()) {
            if (e.WParam != NotifyProgress)
                continue;
            QVERIFY2(e.Text.startsWith(f.line->slavePath() + u"\t"_s), qPrintable(e.Text));
            if (e.LParam == 0)
                tried << e.Text.mid(f.line->slavePath().size() + 1);
            longestWait = qMax(longestWait, int(e.LParam));
        }
        QCOMPARE(tried, (QStringList{u"9600"_s, u"115200"_s, u"57600"_s}));
        QVERIFY2(longestWait >= 5, qPrintable(QString::number(longestWait)));
    }

    void probeOrder_data()
    {
        QTest::addColumn<std::uint32_t>("remembered");
        QTest::addColumn<std::uint32_t>("first");
        QTest::addColumn<QList<std::uint32_t>>("expected");
        using L = QList<std::uint32_t>;
        QTest::newRow("nothing remembered") << 0u << 9600u << L{9600, 115200, 57600};
        QTest::newRow("USB port: 115200 once") << 0u << 115200u << L{115200, 57600};
        QTest::newRow("remembered 57600") << 57600u << 9600u << L{57600, 9600, 115200};
        QTest::newRow("remembered the first") << 9600u << 9600u << L{9600, 115200, 57600};
        QTest::newRow("remembered another") << 38400u << 115200u << L{38400, 115200, 57600};
    }
    void probeOrder()
    {
        QFETCH(std::uint32_t, remembered);
        QFETCH(std::uint32_t, first);
        QFETCH(QList<std::uint32_t>, expected);
        QCOMPARE(speedprobe::order(remembered, first), expected);
    }

    /**
     * The first operation on a device answering only at 57600 learns the
     * speed; the second probes it first and sends nothing at another speed.
     * A remembered speed the device no longer answers at costs one probe and
     * is forgotten; the speed it answers at instead is remembered.
     */
    void rememberedSpeed_data()
    {
        QTest::addColumn<int>("deviceBaud");
        QTest::addColumn<std::uint32_t>("stored");
        QTest::addColumn<QList<std::uint32_t>>("tried");
        using L = QList<std::uint32_t>;
        QTest::newRow("learns 57600") << 57600 << 0u << L{9600, 115200, 57600};
        QTest::newRow("remembered 57600") << 57600 << 57600u << L{57600};
        QTest::newRow("wrong remembered") << 115200 << 57600u << L{57600, 9600, 115200};
    }
    void rememberedSpeed()
    {
        QFETCH(int, deviceBaud);
        QFETCH(std::uint32_t, stored);
        QFETCH(QList<std::uint32_t>, tried);
        WorkerFixture f;
        QVERIFY(f.start());
        SimFaults faults;
        faults.onlyBaud = deviceBaud;
        f.device().setFaults(faults);
        const config::Place place = freshPlace();
        const LineSpeedMemory memory(place, f.line->slavePath());
        if (stored)
            memory.answered(stored);
        QCOMPARE(memory.remembered(), stored);

        auto task = quickRead(f, memory);
        const auto record = f.run(std::move(task));
        QVERIFY(record);
        QCOMPARE(record->ResultCode, 0u);
        QCOMPARE(speedsTried(*f.owner), tried);
        QCOMPARE(f.device().received().first().baud, deviceBaud);
        QCOMPARE(memory.remembered(), std::uint32_t(deviceBaud));
        // Where the device sits is what the next run of any front end reads.
        QCOMPARE(config::read(place, config::PortLineSpeed, f.line->slavePath()), deviceBaud);
    }

    /** A stop right after the remembered speed went unanswered still forgets it. */
    void wrongRememberedSpeedForgottenAtOnce()
    {
        WorkerFixture f;
        QVERIFY(f.start());
        SimFaults faults;
        faults.silent = true;
        f.device().setFaults(faults);
        const LineSpeedMemory memory(freshPlace(), f.line->slavePath());
        memory.answered(57600);

        auto task = quickRead(f, memory);
        // The moment the probe moves on from the remembered speed, the user stops.
        auto stop = f.stop;
        f.owner->setObserver([stop](const WorkerRecordingOwner::Entry &e) {
            if (e.WParam == NotifyProgress && e.LParam == 0 && e.Text.endsWith(u"\t9600"_s))
                stop->set();
        });
        const auto record = f.run(std::move(task));
        QVERIFY(record);
        QCOMPARE(record->ResultCode, ResultStopped);
        QCOMPARE(speedsTried(*f.owner), (QList<std::uint32_t>{57600, 9600}));
        QCOMPARE(memory.remembered(), 0u);
    }

    void portThatCannotBeOpened()
    {
        WorkerFixture f;
        auto task = f.task(WorkerFixture::readRequest());
        task->Port.FullName = u"/nonexistent/ttyKassonic0"_s;
        const auto record = f.run(std::move(task));
        QVERIFY(record);
        QCOMPARE(lifeCycle(f.owner->events()), (QList<int>{NotifyStarted, NotifyDone}));
        QVERIFY(f.owner->entries().first().Sent && f.owner->entries().last().Sent);
        QCOMPARE(record->ResultCode, ResultPortOpenFailed);
        QCOMPARE(record->PortErrorText, QString::fromLocal8Bit(std::strerror(ENOENT)));
        QCOMPARE(f.worker->result(), ResultPortOpenFailed);
    }

    void noOwnerMeansNoMessageAndNothingSent()
    {
        WorkerFixture f;
        QVERIFY(f.start());
        auto task = f.task(WorkerFixture::readRequest());
        task->OwnerWindow.reset();
        QCOMPARE(Worker::run(std::move(task)), ResultNoOwner);
        QVERIFY(f.owner->entries().isEmpty());
        QVERIFY(f.device().received().isEmpty());
        QCOMPARE(Worker::run(nullptr), 0u);
        QVERIFY(!Worker::start(nullptr));
    }

    void stopBeforeStart()
    {
        WorkerFixture f;
        QVERIFY(f.start());
        f.stop->set();
        QElapsedTimer timer;
        timer.start();
        const auto record = f.run(f.task(WorkerFixture::readRequest()));
        QVERIFY(record);
        QCOMPARE(record->ResultCode, ResultStopped);
        QVERIFY(f.device().received().isEmpty());
        QCOMPARE(lifeCycle(f.owner->events()), (QList<int>{NotifyStarted, NotifyDone}));
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }

    void stopWhileDeviceIsBusy()
    {
        WorkerFixture f;
        QVERIFY(f.start());
        SimFaults faults;
        faults.command = protocol::Identification;
        faults.busySeconds = 4;
        f.device().setFaults(faults);

        std::atomic<qint64> stoppedAt{0};
        auto stop = f.stop;
        f.owner->setObserver([stop, &stoppedAt](const WorkerRecordingOwner::Entry &e) {
            if (e.Message == WM_DEVICE_NOTIFY && e.WParam == NotifyBusy && !stop->isSet()) {
                stoppedAt = e.AtMs;
                stop->set();
            }
        });
        auto task = f.task(WorkerFixture::readRequest());
        const int waitMs = SerialPort::waitMsFor(task->Port.BaudRate);
        const auto record = f.run(std::move(task));
        QVERIFY(record);
        QCOMPARE(record->ResultCode, ResultStopped);
        QCOMPARE(record->LastCommand, protocol::Identification);
        const QList<WorkerRecordingOwner::Entry> entries = f.owner->entries();
        const qint64 delay = entries.last().AtMs - stoppedAt;
        QVERIFY2(delay <= waitMs + 500, qPrintable(QString::number(delay)));
        QVERIFY(!f.device().receivedCommands().contains(protocol::ReadClock));
        // The busy notice carries the command and the seconds busy.
        const auto busy = std::find_if(entries.cbegin(), entries.cend(), [](const auto &e) {
            return e.WParam == NotifyBusy;
        });
        QCOMPARE(busy->LParam >> 16, 0x5Au);
        QVERIFY(!busy->Sent);
    }

    void stopWhileTheDeviceRegisters_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("command");      // the command that cannot be undone
        QTest::addColumn<bool>("stopBefore");  // stop while an earlier command keeps the device busy
        for (const bool before : {false, true}) {
            const char *when = before ? "stop before" : "stop during";
            QTest::newRow(qPrintable(u"%1 P200"_s.arg(QLatin1StringView(when))))
                << u"KZ"_s << protocol::Parameter << before;
            QTest::newRow(qPrintable(u"%1 0x5B"_s.arg(QLatin1StringView(when))))
                << u"GR"_s << protocol::GreekRegistration << before;
        }
    }
    void stopWhileTheDeviceRegisters()
    {
        QFETCH(QString, country);
        QFETCH(int, command);
        QFETCH(bool, stopBefore);
        WorkerFixture f;
        QVERIFY(f.start());
        f.device().setState(simcountry::deviceState(country, false));
        SimFaults faults;
        if (stopBefore) {
            faults.command = protocol::Parameter; // P0, the first command of both lists
            faults.busySeconds = 3;
        } else {
            faults.registrationBusySeconds = 2;
        }
        f.device().setFaults(faults);
        const QString target = u"ΑΒΓ12345678"_s;
        std::list<structTrmPars> params{WorkerFixture::node(protocol::Parameter, 0, u"1"_s)};
        if (command == protocol::Parameter)
            params.push_back(WorkerFixture::node(protocol::Parameter, WorkerSteps::ClosingIndex, QString(), true));
        else
            params.push_back(WorkerFixture::node(protocol::GreekRegistration, -1, u"1,"_s + target));

        // Stop as soon as the device signals busy, again and again: the way a user keeps pressing it.
        auto stop = f.stop;
        f.owner->setObserver([stop](const WorkerRecordingOwner::Entry &e) {
            if (e.Message == WM_DEVICE_NOTIFY && e.WParam == NotifyBusy)
                stop->set();
        });
        auto task = f.task(WorkerFixture::fiscaliseRequest(params, command == protocol::Parameter ? QString() : target));
        task->CodePage = 1253;
        const auto record = f.run(std::move(task));
        QVERIFY(record);
        const int uninterruptible = f.owner->count(WM_DEVICE_NOTIFY, NotifyUninterruptible);
        const QStringList sent = f.texts(command);
        if (stopBefore) {
            // Nothing that cannot be undone went out, and the result says it was stopped.
            QCOMPARE(record->ResultCode, ResultStopped);
            QCOMPARE(uninterruptible, 0);
            QVERIFY2(sent.isEmpty() || sent == QStringList{u"P0,1"_s}, qPrintable(sent.join(u' ')));
            QVERIFY(!f.device().isFiscalised());
            return;
        }
        // Stopped throughout the device's work: it registers, and the operation says so.
        QVERIFY(stop->isSet());
        QVERIFY2(record->ResultCode == 0, qPrintable(QString::number(record->ResultCode, 16)));
        QVERIFY(record->Fiscalised);
        QVERIFY(f.device().isFiscalised());
        QCOMPARE(uninterruptible, 1);
        const auto entries = f.owner->entries();
        const auto notice = std::find_if(entries.cbegin(), entries.cend(), [](const auto &e) {
            return e.WParam == NotifyUninterruptible;
        });
        QCOMPARE(int(notice->LParam), command);
        QVERIFY(f.device().receivedCommands().endsWith(protocol::Status)); // the final check ran too
    }

    void portRemembersALongBusyCommandLeftUnanswered_data()
    {
        QTest::addColumn<double>("busySeconds"); // the device's work on P200, in real seconds
        QTest::addColumn<bool>("remembered");
        QTest::newRow("answered") << 0.5 << false;
        QTest::newRow("busy past the long limit") << 30.0 << true;
    }
    void portRemembersALongBusyCommandLeftUnanswered()
    {
        QFETCH(double, busySeconds);
        QFETCH(bool, remembered);
        WorkerFixture f;
        QVERIFY(f.start());
        f.device().setState(simcountry::deviceState(u"CZ"_s, false));
        SimFaults faults;
        faults.registrationBusySeconds = busySeconds;
        f.device().setFaults(faults);
        auto task = f.task(WorkerFixture::fiscaliseRequest(
            {WorkerFixture::node(protocol::Parameter, 0, u"1"_s),
             WorkerFixture::node(protocol::Parameter, WorkerSteps::ClosingIndex, QString(), true)}));
        task->Clock = std::make_shared<ScaledClock>(100); // the 600 s limit passes in 6 s
        const auto record = f.run(std::move(task));
        QVERIFY(record);
        QCOMPARE(bool(record->ResultCode & ResultBusyTimeout), remembered);
        QCOMPARE(longbusy::pending(f.line->slavePath()), remembered);
        longbusy::end(f.line->slavePath());
    }

    void deviceBusyFromBeforeIsWaitedFor_data()
    {
        QTest::addColumn<int>("busySeconds");
        QTest::addColumn<bool>("leftDuringLongBusy"); // the last operation on the port ended during such a command
        QTest::addColumn<bool>("waited");
        QTest::newRow("within the busy limit") << 3 << false << true;
        QTest::newRow("past the busy limit") << 7 << false << false;
        QTest::newRow("port left during a long-busy command") << 7 << true << true;
    }
    void deviceBusyFromBeforeIsWaitedFor()
    {
        QFETCH(int, busySeconds);
        QFETCH(bool, leftDuringLongBusy);
        QFETCH(bool, waited);
        WorkerFixture f;
        QVERIFY(f.start());
        SimState state = simcountry::deviceState(u"CZ"_s, false);
        state.parameters.insert(0, u"1"_s);
        state.pendingParameters.insert(0);
        f.device().setState(state);
        SimFaults faults;
        faults.registrationBusySeconds = busySeconds;
        f.device().setFaults(faults);
        if (leftDuringLongBusy)
            longbusy::begin(f.line->slavePath());
        // A P200 from a program that is gone: the device works on it, and its answer comes to whoever listens.
        const int earlier = ::open(f.line->slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(earlier >= 0);
        termios raw = {};
        QCOMPARE(::tcgetattr(earlier, &raw), 0);
        ::cfmakeraw(&raw); // no echo of the device's bytes back to it
        QCOMPARE(::tcsetattr(earlier, TCSANOW, &raw), 0);
        const QByteArray p200 = framecodec::buildRequest(protocol::Parameter, "P200", 0x30, 0);
        QCOMPARE(::write(earlier, p200.constData(), size_t(p200.size())), ssize_t(p200.size()));
        QTRY_VERIFY(f.device().receivedCommands().contains(protocol::Parameter));

        const auto record = f.run(f.task(WorkerFixture::readRequest()));
        ::close(earlier);
        QVERIFY(record);
        QVERIFY(!longbusy::pending(f.line->slavePath())); // remembered for one start only
        if (!waited) {
            // Busy beyond the limit: the operation ends so, and nothing went into the busy device.
            QCOMPARE(record->ResultCode, ResultBusyTimeout);
            QCOMPARE(f.device().receivedCommands(), QList<int>{protocol::Parameter});
            return;
        }
        QVERIFY2(record->ResultCode == 0, qPrintable(QString::number(record->ResultCode, 16)));
        // Every answer is its own command's: the model of 0xA0, the state after the registration.
        QCOMPARE(record->Model, state.model);
        QCOMPARE(record->SerialNo, state.serialNo);
        QVERIFY(record->Fiscalised);
        const auto entries = f.owner->entries();
        const bool said = std::any_of(entries.cbegin(), entries.cend(), [](const auto &e) {
            return e.WParam == NotifyText && e.Text.isEmpty() && e.LParam == NoteBusyWithEarlierCommand;
        });
        QVERIFY(said);
        QVERIFY(f.owner->count(WM_DEVICE_NOTIFY, NotifyBusy) > 0);
        // Nothing was sent into the busy device: its next command came after the answer.
        QCOMPARE(f.device().receivedCommands().mid(0, 2), (QList<int>{protocol::Parameter, protocol::Status}));
    }

    void outsidersFindAndStopByDevicePath()
    {
        WorkerFixture f;
        QVERIFY(f.start());
        SimFaults faults;
        faults.command = protocol::ProductInfo;
        faults.busySeconds = 4;
        f.device().setFaults(faults);
        auto task = f.task(WorkerFixture::readRequest());
        task->Port.DevicePath = u"/devices/usb1/1-2"_s;
        auto stop = f.stop;
        f.owner->setObserver([](const WorkerRecordingOwner::Entry &e) {
            if (e.WParam == NotifyBusy)
                Worker::stopByDevicePath(u"/devices/usb1/1-2"_s);
        });
        const auto record = f.run(std::move(task));
        QVERIFY(record);
        QCOMPARE(f.worker->DevicePath(), u"/devices/usb1/1-2"_s);
        QCOMPARE(record->ResultCode, ResultStopped);
        QVERIFY(!f.worker->isRunning());
        QCOMPARE(Worker::stopByDevicePath(u"/devices/usb1/1-2"_s), 0);
    }

    void qtOwnerDeliversOnItsThread()
    {
        WorkerFixture f;
        QVERIFY(f.start());
        QObject context;
        QList<int> events;
        bool allOnMainThread = true;
        std::unique_ptr<CEcrPassport> taken;
        auto owner = std::make_shared<WorkerQtOwner>(&context, [&](DeviceMessage &m) {
            allOnMainThread = allOnMainThread && QThread::currentThread() == context.thread();
            events.append(m.WParam);
            if (m.WParam == NotifyDone)
                taken = std::move(m.Record);
            return 0;
        });
        auto task = f.task(WorkerFixture::readRequest());
        task->OwnerWindow = owner;
        auto worker = Worker::start(std::move(task));
        QTRY_VERIFY_WITH_TIMEOUT(taken != nullptr, WorkerFixture::DoneTimeoutMs);
        QVERIFY(worker->wait(WorkerFixture::DoneTimeoutMs));
        QVERIFY(allOnMainThread);
        QCOMPARE(lifeCycle(events), (QList<int>{NotifyStarted, NotifyDone}));
        QCOMPARE(taken->ResultCode, 0u);
        QCOMPARE(taken->CountryNo, 14);
    }
};

QTEST_GUILESS_MAIN(TestWorker)
#include "test_worker.moc"
