#include "ScaledClock.h"

#include "devicelink/DeviceFinder.h"
#include "devicelink/IclComm.h"
#include "devicelink/LineSpeedMemory.h"
#include "simulator/SimLine.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;
using State = FinderPort::State;

namespace {

/** Exchange time twenty times faster and no first-byte grace: a silent speed costs about half a second. */
DeviceFinder::LinkSettings fastLink(const config::Place &place = {})
{
    DeviceFinder::LinkSettings settings;
    settings.codePage = 1250;
    settings.settings = place;
    settings.clock = std::make_shared<ScaledClock>(20);
    settings.linkSetup = [](ICL_COMM &link) {
        link.serial().setFirstByteGraceMs(0);
        link.serial().setCloseDelayMs(0);
    };
    return settings;
}

/** A simulated device on a pseudo-terminal: serial number, and the one speed it answers at (0: any). */
std::unique_ptr<SimLine> device(const QString &serialNo, int onlyBaud = 0, bool silent = false)
{
    auto line = std::make_unique<SimLine>();
    if (!line->start())
        return nullptr;
    line->device().setSerialNo(serialNo);
    SimFaults faults;
    faults.onlyBaud = onlyBaud;
    faults.silent = silent;
    line->device().setFaults(faults);
    return line;
}

FinderPort plainPort(const QString &path, int comNumber = 0)
{
    FinderPort port;
    port.Path = path;
    port.ComNumber = comNumber;
    return port;
}

} // namespace

class TestFinder : public QObject
{
    Q_OBJECT

private slots:
    /**
     * Two devices, one answering only at the last speed, a silent port, a
     * port that will not open as a terminal, a port that goes away during the
     * search and one closed to this user: each ends as what it is, and the
     * quick device is listed while the slow ones are still being probed.
     */
    void everyPortEndsAsWhatItIs()
    {
        auto quick = device(u"QUICK001"_s);
        auto last = device(u"LAST0057"_s, 57600);
        auto silent = device(QString(), 0, true);
        auto going = device(QString(), 0, true);
        QVERIFY(quick && last && silent && going);
        QTemporaryFile notATerminal;
        QVERIFY(notATerminal.open());

        platform::PortInventory inv;
        inv.Ok = true;
        inv.Ports.append({u"COM4"_s, u"Port four (COM4)"_s, u"ACPI\\PNP0501"_s, u"/dev/kassonic-denied"_s});
        PortSource source;
        source.inventory = [inv] { return inv; };
        source.accessProblem = [](const QString &path) {
            return path == u"/dev/kassonic-denied"_s ? u"no access (group dialout)"_s : QString();
        };
        QList<FinderPort> ports = DeviceFinder::listedPorts(source);
        QCOMPARE(ports.size(), 1);
        QCOMPARE(ports[0].state, State::NoAccess);
        QCOMPARE(ports[0].ComNumber, 4);
        ports << plainPort(quick->slavePath(), 7) << plainPort(last->slavePath()) << plainPort(silent->slavePath())
              << plainPort(notATerminal.fileName()) << plainPort(going->slavePath());

        // A quarter of the other tests' pace: the silent port's probe then lasts about 5 s, long
        // enough that a loaded machine still lists the quick device while it runs.
        DeviceFinder::LinkSettings link = fastLink();
        link.clock = std::make_shared<ScaledClock>(5);
        DeviceFinder finder(link);
        QSignalSpy finished(&finder, &DeviceFinder::finished);
        // The silent port's probe has not ended when the quick device is listed (it may not even
        // have reported its start yet when the machine is busy with other tests).
        State silentWhenFound = State::Stopped;
        connect(&finder, &DeviceFinder::portChanged, this, [&](int index) {
            if (index == 1 && finder.ports()[1].state == State::Found)
                silentWhenFound = finder.ports()[3].state;
            // the port goes away once its probe is under way
            if (index == 5 && finder.ports()[5].state == State::Probing && going)
                going.reset();
        });
        finder.start(ports);
        QVERIFY(finder.isRunning());
        QVERIFY(finished.wait(30000));
        QVERIFY(!finder.isRunning());

        const QList<FinderPort> &result = finder.ports();
        QList<State> states;
        for (const FinderPort &port : result)
            states << port.state;
        QCOMPARE(states, (QList<State>{State::NoAccess, State::Found, State::Found, State::Silent, State::Failed,
                                       State::Vanished}));
        QCOMPARE(result[0].Message, u"no access (group dialout)"_s);
        QCOMPARE(result[1].SerialNo, u"QUICK001"_s);
        QCOMPARE(result[1].Speed, 9600u);
        QCOMPARE(result[1].Model, u"KS-20"_s);
        QCOMPARE(result[1].CountryNo, 14);
        QCOMPARE(result[2].SerialNo, u"LAST0057"_s);
        QCOMPARE(result[2].Speed, 57600u);
        QVERIFY(!result[4].Message.isEmpty());
        QCOMPARE(finder.found(), (QList<int>{1, 2}));
        QVERIFY2(silentWhenFound == State::Probing || silentWhenFound == State::Waiting,
                 qPrintable(u"the silent port was in state %1 when the quick device was listed"_s.arg(
                     int(silentWhenFound))));
        QVERIFY(!finder.stopped());
    }

    /** Stop ends every probe, silent or slow, within a second; nothing found is claimed. */
    void stopEndsEveryProbe()
    {
        QList<std::shared_ptr<SimLine>> lines;
        QList<FinderPort> ports;
        for (int i = 0; i < 4; ++i) {
            std::shared_ptr<SimLine> line = device(QString(), 0, true);
            QVERIFY(line);
            ports << plainPort(line->slavePath());
            lines << line;
        }
        DeviceFinder::LinkSettings settings; // the real clock: a silent speed takes its whole time
        DeviceFinder finder(settings);
        QSignalSpy finished(&finder, &DeviceFinder::finished);
        finder.start(ports);
        QTRY_VERIFY(std::all_of(finder.ports().begin(), finder.ports().end(),
                                [](const FinderPort &p) { return p.state == State::Probing; }));
        QElapsedTimer sinceStop;
        sinceStop.start();
        finder.stop();
        // a second, and room for a machine shared by many builds
        QVERIFY(finished.wait(2000));
        QVERIFY2(sinceStop.elapsed() < 2000, qPrintable(QString::number(sinceStop.elapsed())));
        for (const FinderPort &port : finder.ports())
            QCOMPARE(port.state, State::Stopped);
        QVERIFY(finder.found().isEmpty());
        QVERIFY(finder.stopped());
    }

    /** A device found at 57600 is remembered there; the next search probes that speed first. */
    void foundSpeedIsRememberedForTheNextSearch()
    {
        auto line = device(u"MEMO5760"_s, 57600);
        QVERIFY(line);
        // settings of their own: no speed remembered by an earlier run answers
        const QString root = u"Software\\FinderTest"_s + QUuid::createUuid().toString(QUuid::Id128);
        const config::Place place(root, root + u"\\instance"_s);
        DeviceFinder finder(fastLink(place));
        QSignalSpy finished(&finder, &DeviceFinder::finished);
        finder.start({plainPort(line->slavePath(), 9)});
        QVERIFY(finished.wait(30000));
        QCOMPARE(finder.ports()[0].state, State::Found);
        QCOMPARE(LineSpeedMemory(place, line->slavePath()).remembered(), 57600u);

        QList<std::uint32_t> speeds;
        connect(&finder, &DeviceFinder::portChanged, this, [&](int index) {
            const FinderPort &port = finder.ports()[index];
            if (port.state == State::Probing && (speeds.isEmpty() || speeds.last() != port.Speed))
                speeds << port.Speed;
        });
        finder.start({plainPort(line->slavePath(), 9)});
        QVERIFY(finished.wait(30000));
        QCOMPARE(finder.ports()[0].state, State::Found);
        QCOMPARE(speeds, (QList<std::uint32_t>{57600}));
    }
};

QTEST_GUILESS_MAIN(TestFinder)
#include "test_finder.moc"
