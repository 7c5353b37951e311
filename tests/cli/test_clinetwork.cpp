// kassonic-cli against a simulated device behind Debian's ser2net: a Czech
// registration and a certificate transfer, raw and RFC 2217, traced as on
// the serial line; the network's faults with their texts and exit statuses.

#include "app/Texts.h"
#include "support/CliProcess.h"
#include "support/FaultServer.h"
#include "support/OpenSsl.h"
#include "support/Ser2net.h"
#include "support/ThrottledProxy.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

namespace {

// Password of the client.p12 made in initTestCase. It reaches the program only through
// KASSONIC_P12_PASSWORD, and every run's output is checked not to contain it.
const QString Password = u"Sitove-heslo-7310"_s;

QStringList czechTemplate()
{
    // KASA-01 and FM778899 match the --serial and --fm values every Simulator here is started
    // with.
    return {u"Sériové číslo pokladny=KASA-01"_s, u"Fiskální paměť No=FM778899"_s,
            u"Daňové identifikační číslo=CZ12345678"_s, u"Číslo pokladny na provozovně=12"_s,
            u"Identifikační číslo provozovny=7"_s};
}

/**
 * The decoded trace of a run without what differs from run to run and port to
 * port: the clock (the line's time and the device's), the frame numbers, the
 * waits and the port's name.
 */
QStringList decodedTrace(const QString &err, const QString &port)
{
    static const QRegularExpression time(u"^trace: \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\s+"_s);
    static const QRegularExpression seq(u"SEQ 0x[0-9A-F]{2}"_s);
    static const QRegularExpression waited(u"waited \\d+ ms"_s);
    static const QRegularExpression clock(u"\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d(:\\d\\d)?"_s);
    // For example, "trace: 10:15:02.431  SEQ 0x1F waited 12 ms" becomes "SEQ waited". The port
    // name is replaced last, with <port>, so the direct run and the ser2net run can be compared.
    QStringList lines;
    for (QString line : err.split(u'\n')) {
        // Lines without the trace prefix, such as other error text, are dropped, so only the trace
        // itself is compared.
        if (!line.startsWith(u"trace: "_s))
            continue;
        line.remove(time).replace(seq, u"SEQ"_s).replace(waited, u"waited"_s).replace(clock, u"<clock>"_s);
        lines << line.replace(port, u"<port>"_s);
    }
    return lines;
}

} // namespace

// Each case runs the built program against a Simulator, either directly or through a ser2net
// server or a fault server placed in front of it, and compares the trace or the network table's
// texts and the exit status.
class TestCliNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The certificate files and reg.fsc are made once in m_dir for every case. Because runs
        // use m_dir as their working folder, the relative --p12=client.p12 and
        // --server-cert=server.pem resolve there.
        QVERIFY(makeCertificates(m_dir.path(), Password));
        QCOMPARE(runCli(QStringList{u"template"_s, u"save"_s, m_dir.filePath(u"reg.fsc"_s)} + czechTemplate()).exitCode,
                 0);
    }

    void sameTraceAsSerial_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("raw") << int(Ser2net::Mode::Raw);
        QTest::newRow("rfc2217") << int(Ser2net::Mode::Rfc2217);
    }
    void sameTraceAsSerial()
    {
        if (!Ser2net::installed())
            QSKIP("ser2net is not installed (scripts/setup installs it)");
        QFETCH(int, mode);
        QProcessEnvironment pass;
        pass.insert(u"KASSONIC_P12_PASSWORD"_s, Password);
        const QStringList registration{u"--trace"_s, u"--sync-clock=no"_s, u"fiscalise"_s, m_dir.filePath(u"reg.fsc"_s),
                                       u"--operation=0"_s};
        const QStringList certificates{u"--trace"_s, u"send-certificates"_s, u"--p12=client.p12"_s,
                                       u"--server-cert=server.pem"_s};
        // traces[0] holds the direct run and traces[1] the run through ser2net, each with one
        // decoded trace per command, registration first, then certificates.
        QList<QStringList> traces[2];
        for (int run = 0; run < 2; ++run) {
            // A new simulator is started from the same preset on each run, so both runs meet the
            // same device state.
            Simulator sim({u"--preset=fresh"_s, u"--serial=KASA-01"_s, u"--fm=FM778899"_s});
            QVERIFY(!sim.path().isEmpty());
            // Only the second run goes through ser2net. The optional keeps that server alive for
            // its iteration and destroys it at the end.
            std::optional<Ser2net> server;
            QString port = sim.path();
            if (run == 1) {
                server.emplace(sim.path(), Ser2net::Mode(mode), 115200);
                QVERIFY2(server->running(), qPrintable(server->output()));
                port = server->url();
            }
            for (const QStringList &command : {registration, certificates}) {
                const CliRun result = runCli(QStringList{u"--port="_s + port} + command, pass, m_dir.path());
                QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
                QVERIFY(!result.out.contains(Password) && !result.err.contains(Password));
                traces[run] << decodedTrace(result.err, port);
            }
        }
        // Both commands must have been traced through ser2net, and the direct registration trace
        // must have more than five lines, so two empty traces cannot pass as equal.
        QCOMPARE(traces[1].size(), 2);
        QVERIFY(traces[0][0].size() > 5);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(traces[1][i], traces[0][i]);
    }

    void faults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("refused") << u"refused"_s << texts::network::Refused << 1;
        QTest::newRow("unknown host") << u"unknown"_s << texts::network::UnknownHost << 1;
        QTest::newRow("accepts, silent") << u"silent"_s << texts::network::Silent << 1;
        QTest::newRow("reset mid-answer") << u"reset"_s << texts::network::Reset << 1;
        QTest::newRow("reset after the registration went out")
            << u"registering"_s << texts::network::ResetRegistering << 1;
    }
    void faults()
    {
        if (!Ser2net::installed())
            QSKIP("ser2net is not installed (scripts/setup installs it)");
        QFETCH(QString, kind);
        QFETCH(int, entry);
        QFETCH(int, exitCode);
        Simulator sim({u"--preset=fresh"_s, u"--serial=KASA-01"_s, u"--fm=FM778899"_s});
        QVERIFY(!sim.path().isEmpty());
        Ser2net server(sim.path(), Ser2net::Mode::Raw, 115200);
        QVERIFY2(server.running(), qPrintable(server.output()));
        // Every fault server is built for each row, even though the URL points at only one of
        // them.
        ThrottledProxy silent(1, 0);
        FaultServer reset("\x01\x30\x21"_ba);
        // Passes everything on until the registration's closing parameter, then breaks the connection.
        FaultServer registering({}, server.port(), "P200"_ba);
        // Set by refusedPort to a descriptor that is closed after the run; -1 means none was
        // taken.
        int holder = -1;
        QString url;
        if (kind == u"refused"_s)
            url = u"tcp://127.0.0.1:%1"_s.arg(FaultServer::refusedPort(&holder));
        else if (kind == u"unknown"_s)
            url = u"tcp://no-such-host.invalid:4001"_s;
        else if (kind == u"silent"_s)
            url = u"tcp://127.0.0.1:%1"_s.arg(silent.port());
        else if (kind == u"reset"_s)
            url = u"tcp://127.0.0.1:%1"_s.arg(reset.port());
        else
            url = u"tcp://127.0.0.1:%1"_s.arg(registering.port());
        const CliRun run = runCli({u"--port="_s + url, u"--sync-clock=no"_s, u"fiscalise"_s,
                                   m_dir.filePath(u"reg.fsc"_s), u"--operation=0"_s, u"--yes"_s});
        if (holder >= 0)
            ::close(holder);
        qInfo("%s: exit %d: %s", qPrintable(kind), run.exitCode, qPrintable(run.out.section(u'\n', 0, 1)));
        QCOMPARE(run.exitCode, exitCode);
        // The expected text is the row's entry in the network table with the URL filled in, so a
        // change in the table's wording is followed here.
        const QString expected = texts::get(texts::Table::Network, entry).arg(url);
        QVERIFY2(run.out.contains(expected), qPrintable(run.out + run.err));
    }

    void keyToAnotherHostNeedsYes()
    {
        QProcessEnvironment pass;
        pass.insert(u"KASSONIC_P12_PASSWORD"_s, Password);
        // A documentation address: nothing may even try to reach it without --yes.
        const QString url = u"tcp://192.0.2.10:4001"_s;
        const CliRun run =
            runCli({u"--port="_s + url, u"send-certificates"_s, u"--p12=client.p12"_s, u"--server-cert=server.pem"_s},
                   pass, m_dir.path());
        // The run is refused with exit 2 and the KeyNeedsYes text naming the URL, before any
        // network failure could occur.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(texts::get(texts::Table::Network, texts::network::KeyNeedsYes).arg(url)),
                 qPrintable(run.err));
        QVERIFY(!run.out.contains(Password) && !run.err.contains(Password));
    }

private:
    // Holds the certificates and reg.fsc for every case, and serves as the working folder of the
    // runs that need them.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestCliNetwork)
#include "test_clinetwork.moc"
