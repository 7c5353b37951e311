// kassonic-cli as a technician runs it: an ordinary user, a simulated device on
// a pseudo-terminal of this user, one operation after another. Run as root (as
// CI does), ctest starts this suite as the user nobody (run-clean.sh
// --as-user): root ignores a port's exclusive use, which hid a port that every
// operation left locked behind it.

#include "platform/PortSimulation.h"
#include "support/CliProcess.h"
#include "support/OpenSsl.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

namespace {

/** The device of the fresh preset. */
const QString FreshSerial = u"VT100234"_s;

/** KASSONIC_SIM_PORTS showing path as the maker's USB port, which the automatic choice takes. */
QProcessEnvironment asMakerPort(const QString &path)
{
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(platform::SimulatedPortsVariable), path + u",0483,5740"_s);
    return env;
}

/** The arguments and environment that name the simulated device's port one way or the other. */
struct PortWay
{
    QStringList args;
    QProcessEnvironment env;
};

PortWay portWay(bool automatic, const Simulator &sim)
{
    return automatic ? PortWay{{}, asMakerPort(sim.path())} : PortWay{{sim.port()}, {}};
}

} // namespace

class TestUserPaths : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY2(::geteuid() != 0, "started as root: ctest runs this suite as an ordinary user (run-clean.sh "
                                   "--as-user), since root ignores a port's exclusive use");
        QVERIFY2(QFile::exists(Cli), qPrintable(Cli));
        QVERIFY(m_dir.isValid());
    }

    void portWays_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("--port") << false;
        QTest::newRow("automatic USB port") << true;
    }

    void readsInARow_data() { portWays_data(); }
    void readsInARow()
    {
        QFETCH(bool, automatic);
        Simulator sim({u"--preset=fresh"_s});
        QVERIFY(!sim.path().isEmpty());
        const PortWay way = portWay(automatic, sim);
        // Each operation leaves the port as it found it: the next one opens it again.
        for (int n = 1; n <= 3; ++n) {
            const CliRun run = runCli(way.args + QStringList{u"--sync-clock=no"_s, u"--json"_s, u"read"_s}, way.env);
            QVERIFY2(run.exitCode == 0, qPrintable(u"read %1: %2%3"_s.arg(n).arg(run.err, run.out)));
            const QJsonObject out = QJsonDocument::fromJson(run.out.toUtf8()).object();
            QCOMPARE(out.value(u"ok"_s).toBool(), true);
            QCOMPARE(out.value(u"record"_s).toObject().value(u"SerialNo"_s).toString(), FreshSerial);
        }
    }

    void portHeldByAnotherProgram_data() { portWays_data(); }
    void portHeldByAnotherProgram()
    {
        QFETCH(bool, automatic);
        Simulator sim({u"--preset=fresh"_s});
        QVERIFY(!sim.path().isEmpty());
        const PortWay way = portWay(automatic, sim);
        const QStringList read = way.args + QStringList{u"--sync-clock=no"_s, u"read"_s};

        // Another program holds the line for itself.
        const int held = ::open(QFile::encodeName(sim.path()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(held >= 0);
        QCOMPARE(::ioctl(held, TIOCEXCL), 0);
        const CliRun refused = runCli(read, way.env);
        (void)::ioctl(held, TIOCNXCL);
        ::close(held);
        QCOMPARE(refused.exitCode, 2);
        QVERIFY(refused.out.isEmpty());
        QCOMPARE(refused.err, u"kassonic-cli: The serial port %1 is in use by another program (%2).\n"_s.arg(
                                  sim.path(), QString::fromLocal8Bit(std::strerror(EBUSY))));

        // Given back, the port serves the next run.
        const CliRun run = runCli(read, way.env);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    }

    void certificatesToADeviceOfAnotherCountry()
    {
        const QString password = u"Heslo-7781"_s;
        QVERIFY(makeCertificates(m_dir.path(), password));
        QProcessEnvironment env;
        env.insert(u"KASSONIC_P12_PASSWORD"_s, password);
        Simulator sim({u"--country=31"_s, u"--preset=fresh"_s});
        QVERIFY(!sim.path().isEmpty());
        const QStringList send{sim.port(), u"--trace"_s, u"send-certificates"_s, u"--p12=client.p12"_s,
                               u"--server-cert=server.pem"_s};

        // Without a terminal and without --yes the question ends the run before the store is erased.
        const CliRun refused = runCli(send, env, m_dir.path());
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains(u"The device does not match the form."_s), qPrintable(refused.err));
        QVERIFY2(refused.err.contains(u"Country\n    device: 31"_s), qPrintable(refused.err));
        QVERIFY2(refused.err.contains(u"Nothing was sent"_s), qPrintable(refused.err));
        QVERIFY2(!refused.err.contains(u"0xC4"_s), qPrintable(refused.err));

        const CliRun sent =
            runCli(send.mid(0, 2) + QStringList{u"send-certificates"_s, u"--yes"_s} + send.mid(3), env, m_dir.path());
        QVERIFY2(sent.exitCode == 0, qPrintable(sent.err + sent.out));
        QVERIFY(sent.out.startsWith(u"p12 file successfully sent to ECR."_s));
        QVERIFY(sent.err.contains(u"0xC4"_s));
    }

    void ctrlCWhileTheDeviceRegisters()
    {
        const QString file = m_dir.filePath(u"reg.fsc"_s);
        const CliRun saved = runCli({u"template"_s, u"save"_s, file, u"Sériové číslo pokladny=KASA-01"_s,
                                     u"Fiskální paměť No=50100234"_s, u"Daňové identifikační číslo=CZ12345678"_s,
                                     u"Číslo pokladny na provozovně=1"_s, u"Identifikační číslo provozovny=7"_s});
        QVERIFY2(saved.exitCode == 0, qPrintable(saved.err));
        Simulator sim({u"--preset=fresh"_s, u"--registration-busy=3"_s});
        QVERIFY(!sim.path().isEmpty());

        QProcess cli;
        cli.start(Cli, {sim.port(), u"--sync-clock=no"_s, u"--trace"_s, u"fiscalise"_s, file, u"--yes"_s});
        QVERIFY(cli.waitForStarted());
        cli.setReadChannel(QProcess::StandardError); // what the waits below wait for
        QByteArray err;
        while (!err.contains("cannot be stopped") && cli.waitForReadyRead(20000))
            err += cli.readAllStandardError();
        QVERIFY2(err.contains("cannot be stopped"), err.constData());
        // Ctrl-C now is answered at once, and the run goes on to the device's own end.
        QTest::qWait(200); // the trace line comes a moment before the page learns of it
        QCOMPARE(cli.state(), QProcess::Running);
        const qint64 pid = cli.processId();
        QVERIFY2(pid > 0, qPrintable(QString::number(pid)));
        QCOMPARE(::kill(pid_t(pid), SIGINT), 0);
        const QByteArray said = "kassonic-cli: the device is registering and cannot be interrupted: this run cannot "
                                "be stopped and waits for the device to finish\n";
        QElapsedTimer answered;
        answered.start();
        while (!err.contains(said) && cli.waitForReadyRead(2000))
            err += cli.readAllStandardError();
        QVERIFY2(err.contains(said), err.constData());
        QVERIFY(answered.elapsed() < 1500);
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 0);
        QVERIFY(cli.readAllStandardOutput().startsWith("Operation OK"));
        QVERIFY2(!cli.readAllStandardError().contains("Stopped"), err.constData());
    }
};

QTEST_GUILESS_MAIN(TestUserPaths)
#include "test_userpaths.moc"
