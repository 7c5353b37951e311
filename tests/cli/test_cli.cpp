// kassonic-cli run as a program against "kassonic-cli simulate" on a pseudo-terminal.

#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "countries/Countries.h"
#include "platform/Folders.h"
#include "protocol/Protocol.h"
#include "simulator/SimLine.h"
#include "simulator/SimOptions.h"
#include "ssl/CertificateExtractor.h"
#include "support/CliProcess.h"
#include "support/OpenSsl.h"
#include "support/SimulatedPort.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

namespace {

// Czech field labels, used both as the template's keys and as the names in the read output and the
// JSON "fields" object.
const QString CashRegisterId = u"Sériové číslo pokladny"_s;
const QString FiscalMemoryNo = u"Fiskální paměť No"_s;
const QString TaxNo = u"Daňové identifikační číslo"_s;
const QString UnitNo = u"Číslo pokladny na provozovně"_s;
const QString PremisesId = u"Identifikační číslo provozovny"_s;

/** The assignments of a complete Czech template. */
QStringList fullTemplate()
{
    // Each entry is a "label=value" argument for "template save" or "--set"; the tests compare
    // their output against these values.
    return {CashRegisterId + u"=KASA-01"_s, FiscalMemoryNo + u"=FM778899"_s, TaxNo + u"=CZ12345678"_s,
            UnitNo + u"=12"_s, PremisesId + u"=7"_s};
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing settings file is treated like an
    // empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/** Every run of 20 characters of the key's base64 lines: none may appear anywhere. */
QStringList keyWindows(const QString &keyPem)
{
    QStringList windows;
    // For example, a base64 line of 64 characters gives 45 windows (offsets 0 to 44), so even a
    // short piece of the key copied into the output matches one of them.
    for (const QString &line : keyPem.split(u"\r\n"_s, Qt::SkipEmptyParts)) {
        if (line.startsWith(u"-----"_s))
            continue;  // the BEGIN and END lines are no secret
        for (qsizetype at = 0; at + 20 <= line.size(); ++at)
            windows << line.mid(at, 20);
    }
    return windows;
}

/** The first window found in text, or empty. */
QString leakedWindow(const QString &text, const QStringList &windows)
{
    // Returns the first match in list order; the callers only care whether any window matches, and
    // print that one when a check fails.
    for (const QString &w : windows) {
        if (text.contains(w))
            return w;
    }
    return QString();
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    // Fails the whole run early if the built program is missing or the temporary folder could not
    // be made, since every test below relies on both.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(Cli), qPrintable(Cli));
        QVERIFY(m_dir.isValid());
    }

    void helpAndBadUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("text");
        QTest::newRow("help") << QStringList{u"--help"_s} << 0 << u"send-certificates --p12=FILE"_s;
        QTest::newRow("no command") << QStringList{} << 2 << u"no command given"_s;
        QTest::newRow("unknown command") << QStringList{u"explode"_s} << 2 << u"unknown command explode"_s;
        QTest::newRow("bad sync-clock") << QStringList{u"--sync-clock=maybe"_s, u"read"_s} << 2 << u"--sync-clock"_s;
        // Adds a row only for the first listed country with no form, then stops; if every country
        // has a form, no such row is added.
        QTest::newRow("fiscalise without file") << QStringList{u"fiscalise"_s} << 2 << u"one template file"_s;
        // A listed country whose page is not built yet, while there is one.
        for (const countries::Country &row : countries::all()) {
            if (row.makeForm)
                continue;
            const QString code(row.code);
            QTest::newRow("listed country without a page") << QStringList{u"--country="_s + code, u"read"_s} << 2
                                                           << u"'%1' is not available in this build"_s.arg(code);
            break;
        }
    }

    void unlistedCountryIsRefused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("value");
        // The windowed program sits next to the CLI in the build tree; both are given the same bad
        // values.
        const QString window = QStringLiteral(KASSONIC_BINARY_DIR "/src/kassonic");
        for (const QString &program : {Cli, window}) {
            // Covers unknown codes, a digit in either position, non-ASCII letters, punctuation, an
            // empty value and a three-letter code.
            for (const QString &value : {u"XX"_s, u"Z1"_s, u"1Z"_s, u"ÖÖ"_s, u"--"_s, u""_s, u"CZE"_s}) {
                // Row names are made from the program's file name plus the option, so each row
                // stays unique across the two programs.
                const QString row = QFileInfo(program).fileName() + u" --country="_s + value;
                QTest::newRow(row.toUtf8().constData()) << program << value;
            }
        }
    }
    void unlistedCountryIsRefused()
    {
        // Both front ends say which countries there are and end before the build's own page starts.
        QFETCH(QString, program);
        QFETCH(QString, value);
        QProcessEnvironment offscreen;
        // The offscreen platform lets the windowed program start without a display.
        offscreen.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        const QString file = m_dir.filePath(u"never.fsc"_s);
        // The CLI gets a complete "template save" command, so the test can tell that it stopped at
        // the country check before writing the file.
        const QStringList args = program == Cli
                                     ? QStringList{u"--country="_s + value, u"template"_s, u"save"_s, file}
                                     : QStringList{u"--country="_s + value};
        const CliRun run = runProgram(program, args, offscreen);
        QCOMPARE(run.exitCode, 2);
        // The error text lists the available countries, so adding or removing a country will
        // change this expected string.
        QVERIFY2(run.err.contains(u"the country '%1' is not available (available: CZ, GR, KZ, PA, SI, TZ)"_s.arg(value)),
                 qPrintable(run.err));
        // No file is left behind.
        QVERIFY(!QFile::exists(file));
    }
    void helpAndBadUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, text);
        const CliRun run = runCli(args);
        QCOMPARE(run.exitCode, exitCode);
        // Output and error text are joined because help goes to one stream and the usage errors
        // may go to the other.
        QVERIFY2((run.out + run.err).contains(text), qPrintable(run.out + run.err));
    }

    void templateSaveAndShow()
    {
        const QString path = m_dir.filePath(u"show.fsc"_s);
        CliRun run = runCli(QStringList{u"template"_s, u"save"_s, path} + fullTemplate()
                         + QStringList{u"Zjednodušený režim tržby=1"_s});
        QCOMPARE(run.exitCode, 0);
        run = runCli({u"template"_s, u"show"_s, path});
        QCOMPARE(run.exitCode, 0);
        // The page's eight lines in their order, the flag written twice.
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        // Empty lines are dropped before counting.
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[0], CashRegisterId + u":\t\tKASA-01"_s);
        QCOMPARE(lines[2], TaxNo + u":\t\tCZ12345678"_s);
        QCOMPARE(lines[5], u"Movable business premises:\t\t1"_s);
        QCOMPARE(lines[7], PremisesId + u":\t\t7"_s);

        // An unknown key makes the save fail with exit code 2.
        run = runCli({u"template"_s, u"save"_s, path, u"Nonsense=1"_s});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains(u"unknown key 'Nonsense'"_s));
        // A value the page's edit would change is refused, naming the field and the characters.
        run = runCli({u"template"_s, u"save"_s, path, CashRegisterId + u"=KASA_01"_s});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(u"'"_s + CashRegisterId + u"' does not take the characters \"_\""_s),
                 qPrintable(run.err));
        // The refused save left the earlier file as it was.
        QCOMPARE(runCli({u"template"_s, u"show"_s, path}).exitCode, 0);
    }

    void read()
    {
        // The preset and the serial and fiscal memory numbers set what the simulated device
        // reports, and the checks below expect exactly these values.
        Simulator sim({u"--preset=fiscalised"_s, u"--serial=SIM4711"_s, u"--fm=FM0815"_s});
        QVERIFY(!sim.path().isEmpty());
        CliRun run = runCli({sim.port(), u"--sync-clock=no"_s, u"read"_s});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY(run.out.contains(CashRegisterId + u": SIM4711\n"_s));
        QVERIFY(run.out.contains(FiscalMemoryNo + u": FM0815\n"_s));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        // The lines of the page's device pane follow the fields.
        const QString device = run.out.section(u"\nDevice:\n"_s, 1);
        QVERIFY2(device.startsWith(u"  Model: KS-20\n  Firmware: 1.05 12Mar24\n  Country: 14 (CZ)\n"
                                   "  Serial number: SIM4711\n"
                                   "  Fiscal memory number: FM0815\n  Fiscal state: "_s
                                   + MessageTexts(25) + u"\n  Device clock: "_s),
                 qPrintable(run.out));
        // Only the text after the Port label is checked, so the fields before it do not affect the
        // port check.
        const QString port = device.section(u"\n  Port: "_s, 1);
        QVERIFY2(port.contains(sim.path()) && port.endsWith(u", 115200 baud\n"_s), qPrintable(port));

        run = runCli({sim.port(), u"--json"_s, u"read"_s});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
        // Without --sync-clock, the JSON read still succeeds with exit code 0.
        QCOMPARE(json.value(u"ok"_s).toBool(), true);
        QCOMPARE(json.value(u"result_code"_s).toInt(-1), 0);
        QCOMPARE(json.value(u"device_error"_s).toInt(-1), 0);
        QVERIFY(json.contains(u"status_a"_s) && json.contains(u"status_b"_s) && json.contains(u"status_text"_s));
        const QJsonObject record = json.value(u"record"_s).toObject();
        QCOMPARE(record.value(u"SerialNo"_s).toString(), u"SIM4711"_s);
        QCOMPARE(record.value(u"Fiscalised"_s).toBool(), true);
        QCOMPARE(json.value(u"fields"_s).toObject().value(FiscalMemoryNo).toString(), u"FM0815"_s);
        QCOMPARE(json.value(u"device"_s).toObject().value(u"Serial number"_s).toString(), u"SIM4711"_s);

        // In Czech the device lines read as the window's pane does; the JSON keys stay what a program expects.
        run = runCli({sim.port(), u"--language=1029"_s, u"--sync-clock=no"_s, u"read"_s});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(u"\n  Výrobní číslo: SIM4711\n  Číslo fiskální paměti: FM0815\n"_s),
                 qPrintable(run.out));
        run = runCli({sim.port(), u"--language=1029"_s, u"--json"_s, u"read"_s});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).object().value(u"device"_s).toObject().value(
                     u"Serial number"_s).toString(),
                 u"SIM4711"_s);

        // --trace: the decoded exchange on stderr, the output unchanged.
        const CliRun plain = runCli({sim.port(), u"--sync-clock=no"_s, u"read"_s});
        run = runCli({sim.port(), u"--trace"_s, u"--sync-clock=no"_s, u"read"_s});
        QCOMPARE(run.exitCode, 0);
        // (The device clock line differs by the seconds between the runs.)
        QCOMPARE(run.out.section(u"  Device clock: "_s, 0, 0), plain.out.section(u"  Device clock: "_s, 0, 0));
        const QStringList traced = run.err.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(traced.size() >= 6, qPrintable(run.err));
        // Every line on stderr must be a trace line, so nothing else may be written there while
        // tracing.
        for (const QString &line : traced)
            QVERIFY2(line.startsWith(u"trace: "_s), qPrintable(line));
        // (A port that remembers its speed says so before it opens.)
        QVERIFY2(run.err.contains(u"open "_s + sim.path() + u" at "_s), qPrintable(run.err));
        // The identification command with its decoded answer must appear in the trace.
        QVERIFY2(run.err.contains(u"cmd 0x5A \"I\"  -> \"KS-20"_s), qPrintable(run.err));
        QVERIFY(run.err.contains(u"SIM4711,FM0815\"  result 0x00000000 (answered)"_s));
        QVERIFY(run.err.contains(u"[Fiscalized]"_s));
    }

    void simulatesThePagesCountry_data()
    {
        QTest::addColumn<QStringList>("global");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("country");
        QTest::addColumn<QString>("taxNo");
        // The country is given once as a global option before "simulate" and once among the
        // simulator's own options; both must reach the simulated device.
        QTest::newRow("--country=SI simulate") << QStringList{u"--country=SI"_s} << QStringList{u"--preset=fiscalised"_s}
                                               << 31 << u"12345678"_s;
        QTest::newRow("simulate --country=TZ") << QStringList{} << QStringList{u"--country=TZ"_s, u"--preset=fiscalised"_s}
                                               << 24 << u"103456789"_s;
    }
    void simulatesThePagesCountry()
    {
        QFETCH(QStringList, global);
        QFETCH(QStringList, options);
        Simulator sim(options, global);
        QVERIFY(!sim.path().isEmpty());
        // the Czech page reads it: both countries' devices speak code page 1250
        const CliRun run = runCli({sim.port(), u"--json"_s, u"--sync-clock=no"_s, u"read"_s});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QJsonObject record = QJsonDocument::fromJson(run.out.toUtf8()).object().value(u"record"_s).toObject();
        // QTEST compares against the row's "country" and "taxNo" columns.
        QTEST(record.value(u"CountryNo"_s).toInt(), "country");
        QTEST(record.value(u"TaxNo"_s).toString(), "taxNo");
    }

    void clockQuestion_data()
    {
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<bool>("clockSet");
        QTest::newRow("no") << QStringList{u"--sync-clock=no"_s} << false;
        // The runs here have no terminal, so with no answer given the program does not set the
        // clock.
        QTest::newRow("default without a terminal") << QStringList{} << false;
        QTest::newRow("yes") << QStringList{u"--sync-clock=yes"_s} << true;
    }
    void clockQuestion()
    {
        QFETCH(QStringList, answer);
        QFETCH(bool, clockSet);
        Simulator sim({u"--preset=clock-off"_s});
        QVERIFY(!sim.path().isEmpty());
        CliRun run = runCli(QStringList{sim.port(), u"--json"_s} + answer + QStringList{u"read"_s});
        QCOMPARE(run.exitCode, 0);
        // A second read, declining again, tells whether the first one set the clock.
        run = runCli({sim.port(), u"--sync-clock=no"_s, u"--json"_s, u"read"_s});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject record = QJsonDocument::fromJson(run.out.toUtf8()).object().value(u"record"_s).toObject();
        QCOMPARE(record.value(u"ClockOk"_s).toBool(), clockSet);
    }

    void clockQuestionOnATerminal()
    {
        Simulator sim({u"--preset=clock-off"_s});
        QVERIFY(!sim.path().isEmpty());
        // The program runs with a pseudo-terminal as its controlling terminal, stdin and stderr.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // grantpt and unlockpt must both succeed before the slave side can be opened by name.
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QByteArray slave = ::ptsname(master);
        QProcess process;
        // Runs in the child before exec: setsid starts a new session, so the opened slave can
        // become the child's controlling terminal through TIOCSCTTY.
        process.setChildProcessModifier([slave] {
            ::setsid();
            // Exit code 99 marks a failed terminal setup, which then shows up as a failed
            // exit-code check.
            const int fd = ::open(slave.constData(), O_RDWR);
            if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0)
                ::_exit(99);
            ::dup2(fd, STDIN_FILENO);
            ::dup2(fd, STDERR_FILENO);
        });
        // Only stdin and stderr are tied to the terminal; stdout stays on QProcess's pipe.
        process.start(Cli, {sim.port(), u"read"_s});
        QVERIFY(process.waitForStarted());

        QByteArray shown;
        bool answered = false;
        QDeadlineTimer deadline(30000);
        // Reads in 50 ms polls and waits up to 50 ms per round for the process to end, so prompts
        // arrive and get answered while the program is still running, within 30 seconds in all.
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            pollfd p{master, POLLIN, 0};
            // Each round reads whatever the master side has, up to 512 bytes; the prompt may
            // arrive in pieces across rounds.
            if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
                char buffer[512];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    shown.append(buffer, n);
            }
            // The answer goes out only once, the first time the prompt text has arrived.
            if (!answered && shown.contains("[y/n] ")) {
                QCOMPARE(::write(master, "y\r", 2), ssize_t(2));  // Enter, as a terminal sends it
                answered = true;
            }
            process.waitForFinished(50);
        }
        // A program still running after the deadline is killed, so the checks below run on a
        // finished process.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        ::close(master);
        QVERIFY2(answered, shown.constData());
        // An expired deadline means the program did not end in time after the answer.
        QVERIFY2(!deadline.hasExpired(), "the program did not end after the answer");
        QCOMPARE(process.exitCode(), 0);
        // The prompt text is compared exactly as the program prints it.
        QVERIFY(shown.contains("Do you want to synchonize fiscal device date/time"));

        // A second read, declining, finds the clock set.
        const CliRun run = runCli({sim.port(), u"--sync-clock=no"_s, u"--json"_s, u"read"_s});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject record = QJsonDocument::fromJson(run.out.toUtf8()).object().value(u"record"_s).toObject();
        QCOMPARE(record.value(u"ClockOk"_s).toBool(), true);
    }

    void registrationFromTemplate()
    {
        // The device the template was typed for: its fiscal memory number is the template's.
        Simulator sim({u"--preset=fresh"_s, u"--serial=KASA-01"_s, u"--fm=FM778899"_s});
        QVERIFY(!sim.path().isEmpty());
        const QString path = m_dir.filePath(u"reg.fsc"_s);
        QCOMPARE(runCli(QStringList{u"template"_s, u"save"_s, path} + fullTemplate()).exitCode, 0);

        // Small letters of the upper-case DIČ arrive as capitals, as the page's edit makes them.
        CliRun run = runCli({sim.port(), u"--json"_s, u"--sync-clock=no"_s, u"fiscalise"_s, path, u"--set"_s,
                          PremisesId + u"=4242"_s, u"--set"_s, TaxNo + u"=cz12345678"_s, u"--operation=0"_s,
                          u"--choice"_s, u"Zjednodušený režim tržby=1"_s});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(json.value(u"ok"_s).toBool(), true);
        // The page keeps the values it sent, the --set one included.
        QCOMPARE(json.value(u"fields"_s).toObject().value(PremisesId).toString(), u"4242"_s);
        QCOMPARE(json.value(u"fields"_s).toObject().value(TaxNo).toString(), u"CZ12345678"_s);
        QCOMPARE(json.value(u"fields"_s).toObject().value(u"Zjednodušený režim tržby"_s).toString(), u"1"_s);

        // The device now reports itself fiscalised with the premises id of --set.
        run = runCli({sim.port(), u"--json"_s, u"read"_s});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject record = QJsonDocument::fromJson(run.out.toUtf8()).object().value(u"record"_s).toObject();
        QCOMPARE(record.value(u"Fiscalised"_s).toBool(), true);
        QCOMPARE(record.value(u"TaxNo"_s).toString(), u"CZ12345678"_s);
        QCOMPARE(record.value(u"Premises"_s).toObject().value(u"PremisesId"_s).toInt(), 4242);
    }

    void refusedParameterEndsTheRegistration()
    {
        SimLine line;
        QVERIFY(line.start());
        // The device is set to the checksum mode of the model in use.
        line.device().setChecksumMode(1);  // the CRC mode of the model in use
        line.device().setFiscalMemoryNo(u"FM778899"_s);
        // Makes the device refuse parameter 3 with error 633.
        line.device().setParameterError(3, 633);
        const QString path = m_dir.filePath(u"refused.fsc"_s);
        QCOMPARE(runCli(QStringList{u"template"_s, u"save"_s, path} + fullTemplate()).exitCode, 0);

        // The registration has failed, so the exit code is 1.
        const CliRun run = runCli({u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"fiscalise"_s, path});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.startsWith(u"Last sent command: '0xC2' 'P3,CZ12345678'. Response: 'F\t633'\n"
                                    "Error: \n\"Error: 633\" "_s),
                 qPrintable(run.out));
        // Parameters go out in order and stop at the refused P3, so P5 and the later ones are
        // never sent and the device stays not fiscalised.
        QCOMPARE(testsupport::receivedTexts(line.device(), protocol::Parameter),
                 (QStringList{u"P0,1"_s, u"P1,KASA-01"_s, u"P2,FM778899"_s, u"P3,CZ12345678"_s}));
        QVERIFY(!line.device().isFiscalised());
    }

    void fiscalStateAtTheEnd_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("fiscalisedBefore");
        QTest::addColumn<bool>("registrationTakes");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("state");
        // A registration after which the device does not report itself fiscalised has failed,
        // though the page's text is its success text with the note.
        QTest::newRow("registration that did not take") << 0 << false << false << 1 << MessageTexts(26);
        QTest::newRow("registration") << 0 << false << true << 0 << MessageTexts(25);
        // A deregistration is meant to end not fiscalised: its result alone counts.
        QTest::newRow("deregistration") << 1 << true << true << 0 << MessageTexts(26);
    }
    void fiscalStateAtTheEnd()
    {
        QFETCH(int, operation);
        QFETCH(bool, fiscalisedBefore);
        QFETCH(bool, registrationTakes);
        SimLine line;
        QVERIFY(line.start());
        line.device().setChecksumMode(1);  // the CRC mode of the model in use
        line.device().setFiscalMemoryNo(u"FM778899"_s);
        line.device().setFiscalised(fiscalisedBefore);
        SimFaults faults;
        // When this fault is set, the registration is answered but does not change the device's
        // fiscal state.
        faults.keepFiscalState = !registrationTakes;
        line.device().setFaults(faults);
        const QString path = m_dir.filePath(u"state.fsc"_s);
        QCOMPARE(runCli(QStringList{u"template"_s, u"save"_s, path} + fullTemplate()).exitCode, 0);

        // The operation number picks the case: 0 registers the device and 1 deregisters it.
        const CliRun run = runCli({u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"fiscalise"_s, path,
                                u"--operation="_s + QString::number(operation)});
        QTEST(run.exitCode, "exitCode");
        QFETCH(QString, state);
        // The text is the page's, whatever the exit status.
        QVERIFY2(run.out.startsWith(UiTexts(137) + u" OK\n"_s + UiTexts(64) + u" - "_s + state + u"."_s),
                 qPrintable(run.out));
        // The state changes only when the operation takes. For example, registering (false to
        // true), deregistering (true to false), and registering with the fault set (false stays
        // false).
        QCOMPARE(line.device().isFiscalised(), fiscalisedBefore != registrationTakes);
    }

    void deviceDiffersFromTheForm_data()
    {
        QTest::addColumn<QString>("deviceFm");
        QTest::addColumn<bool>("fiscalised");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("question");  // in stderr; empty: nothing asked
        QTest::addColumn<int>("country");           // the device's country number
        // The question shows the device's value beside the form's value for each field that
        // differs.
        const QString fm = u"Fiskální paměť No\n    device: 50100234\n    form:   FM778899"_s;
        const QString greek = u"Country\n    device: 1 (GR)\n    form:   14 (CZ)"_s;
        // Every row uses the Czech country number except the two Greek rows.
        const int czech = protocol::country::Czechia;
        QTest::newRow("other fiscal memory: nothing sent without --yes")
            << u"50100234"_s << false << false << 2
            << QStringList{fm, u"Nothing was sent: answer on a terminal, or add --yes to go on anyway."_s} << czech;
        QTest::newRow("other fiscal memory, --yes: registered")
            << u"50100234"_s << false << true << 0 << QStringList{fm, u"(answered yes by --yes)"_s} << czech;
        QTest::newRow("registering a fiscalised device")
            << u"FM778899"_s << true << false << 2
            << QStringList{u"Fiscal state\n    device: Fiscalized\n    needed: Not fiscalized"_s} << czech;
        QTest::newRow("a Greek device: nothing sent without --yes")
            << u"FM778899"_s << false << false << 2 << QStringList{greek} << protocol::country::Greece;
        QTest::newRow("a Greek device, --yes: registered as typed")
            << u"FM778899"_s << false << true << 0 << QStringList{greek, u"(answered yes by --yes)"_s}
            << protocol::country::Greece;
        QTest::newRow("matching device: nothing asked")
            << u"FM778899"_s << false << false << 0 << QStringList{} << czech;
    }
    void deviceDiffersFromTheForm()
    {
        QFETCH(QString, deviceFm);
        QFETCH(bool, fiscalised);
        QFETCH(bool, yes);
        QFETCH(QStringList, question);
        SimLine line;
        QVERIFY(line.start());
        line.device().setChecksumMode(1);  // the CRC mode of the model in use
        line.device().setFiscalMemoryNo(deviceFm);
        line.device().setFiscalised(fiscalised);
        QFETCH(int, country);
        line.device().setCountryNo(country);
        const QString path = m_dir.filePath(u"guard.fsc"_s);
        QCOMPARE(runCli(QStringList{u"template"_s, u"save"_s, path} + fullTemplate()).exitCode, 0);

        // --trace is needed so stderr shows the identification and the 0xC2 parameter commands,
        // whose positions are compared below.
        QStringList args{u"--port="_s + line.slavePath(), u"--trace"_s, u"--sync-clock=no"_s, u"fiscalise"_s, path};
        if (yes)
            args << u"--yes"_s;
        const CliRun run = runCli(args);
        QTEST(run.exitCode, "exitCode");
        for (const QString &text : question)
            QVERIFY2(run.err.contains(text), qPrintable(run.err));

        const QStringList sent = testsupport::receivedTexts(line.device(), protocol::Parameter);
        const qsizetype asked = run.err.indexOf(u"question: The device does not match the form."_s);
        const qsizetype firstParameter = run.err.indexOf(u"cmd 0xC2"_s);
        if (question.isEmpty())
            QCOMPARE(asked, -1);
        else
            QVERIFY2(asked > run.err.indexOf(u"cmd 0x5A \"I\""_s), qPrintable(run.err)); // after identification
        // Exit code 2 means the program stopped at the question, so no parameter and no other
        // output may have gone out.
        if (run.exitCode == 2) {
            // Asked before P0, and nothing irreversible went out.
            QVERIFY(sent.isEmpty());
            QCOMPARE(firstParameter, -1);
            QCOMPARE(line.device().isFiscalised(), fiscalised);
            QVERIFY(run.out.isEmpty());
        } else {
            if (asked >= 0)
                QVERIFY(asked < firstParameter);
            // Exactly what the page sends to a device it was typed for.
            QCOMPARE(sent, (QStringList{u"P0,1"_s, u"P1,KASA-01"_s, u"P2,FM778899"_s, u"P3,CZ12345678"_s, u"P5,12"_s,
                                        u"P6,7"_s, u"P7,0"_s, u"P200"_s}));
            QVERIFY(line.device().isFiscalised());
        }
    }

    void refusedTemplate()
    {
        const QString path = m_dir.filePath(u"damaged.fsc"_s);
        QCOMPARE(runCli(QStringList{u"template"_s, u"save"_s, path} + fullTemplate()).exitCode, 0);
        QByteArray bytes = readAll(path);
        // Changing one byte of the saved file, without updating anything else, is enough to make
        // its check fail.
        bytes.replace("KASA-01", "KASA-02");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();

        // The same damaged file is tried with fiscalise and with show; both must refuse it before
        // printing anything to stdout.
        for (const QStringList &args : {QStringList{u"--port=/dev/null"_s, u"fiscalise"_s, path},
                                        QStringList{u"template"_s, u"show"_s, path}}) {
            const CliRun run = runCli(args);
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.err.contains(u"File Authentication FAILED!"_s), qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
        }
    }

    void failedCheck_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("message");
        // Each row overrides one field through --set and expects the check's message on stderr
        // with exit code 2.
        QTest::newRow("empty cash-register id")
            << CashRegisterId + u"="_s << u"Please, enter data for '"_s + CashRegisterId + u"'!"_s;
        QTest::newRow("short DIC") << TaxNo + u"=CZ1234567"_s << u"Please, enter all data for '"_s + TaxNo + u"'!"_s;
        QTest::newRow("DIC without CZ") << TaxNo + u"=1234567890"_s << u"'"_s + TaxNo + u"'"_s;
        QTest::newRow("overlong premises id") << PremisesId + u"=1234567"_s
                                              << u"Please enter no more than 6 characters."_s;
        // Values the page's edits would change never reach the device.
        QTest::newRow("underscore in the id") << CashRegisterId + u"=KASA_01"_s
                                              << u"'"_s + CashRegisterId + u"' does not take the characters \"_\""_s;
        QTest::newRow("letter in the number at the premises")
            << UnitNo + u"=7a"_s << u"'"_s + UnitNo + u"' does not take the characters \"a\""_s;
    }
    void failedCheck()
    {
        QFETCH(QString, set);
        QFETCH(QString, message);
        Simulator sim({u"--preset=fresh"_s});
        QVERIFY(!sim.path().isEmpty());
        const QString path = m_dir.filePath(u"check.fsc"_s);
        QCOMPARE(runCli(QStringList{u"template"_s, u"save"_s, path} + fullTemplate()).exitCode, 0);
        const CliRun run = runCli({sim.port(), u"fiscalise"_s, path, u"--set"_s, set});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        // Nothing reached the device: it is still not fiscalised.
        const CliRun after = runCli({sim.port(), u"--json"_s, u"read"_s});
        // toBool(true) means that a missing record or key reads as true and fails the check, so
        // only a reported false passes.
        QCOMPARE(QJsonDocument::fromJson(after.out.toUtf8()).object().value(u"record"_s).toObject()
                     .value(u"Fiscalised"_s).toBool(true),
                 false);
    }

    void portPathIsThisRunsOnly()
    {
        Simulator sim({u"--preset=fresh"_s});
        QVERIFY(!sim.path().isEmpty());
        QCOMPARE(runCli({sim.port(), u"--sync-clock=no"_s, u"read"_s}).exitCode, 0);
        // Neither a port choice nor a COM number of its own stays behind for the throw-away port.
        const QByteArray settings = readAll(platform::folders::settingsFile());
        // The speed the device answered at is kept under its device node on purpose (a later run on
        // that node probes it first); nothing else of the port may stay.
        QByteArray kept;
        bool speeds = false;
        // Lines from a section header ending in "\LineSpeeds]" up to the next header are left out,
        // the header included, while lines before any header are kept.
        for (const QByteArray &line : settings.split('\n')) {
            if (line.startsWith('['))
                speeds = line.endsWith("\\LineSpeeds]");
            if (!speeds)
                kept += line + '\n';
        }
        // The port path must appear nowhere outside the line-speed sections, and no "path:" entry
        // may be stored at all.
        QVERIFY2(!kept.contains(sim.path().toUtf8()), settings.constData());
        QVERIFY2(!settings.contains("path:"), settings.constData());

    }

    void portThatIsNoSerialPort_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        const QString missing = m_dir.filePath(u"no-such-tty"_s);
        const QString file = m_dir.filePath(u"plain-file"_s);
        // Makes an empty regular file, so the "regular file" row has a real file to name.
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QTest::newRow("missing") << missing << missing + u": no such port"_s;
        QTest::newRow("regular file") << file << file + u": not a serial port (a regular file)"_s;
        // The temporary folder itself serves as the folder case.
        QTest::newRow("folder") << m_dir.path() << m_dir.path() + u": not a serial port (a folder)"_s;
        QTest::newRow("/dev/null") << u"/dev/null"_s << u"/dev/null: not a serial port (a device that is no serial line)"_s;
    }
    void portThatIsNoSerialPort()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        const CliRun run = runCli({u"--port="_s + path, u"--sync-clock=no"_s, u"read"_s});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // The program must name the real problem with the port, not report a missing port choice.
        QVERIFY(!run.err.contains(u"COM port was not selected"_s));
        QVERIFY(run.out.isEmpty());
    }

    void silentDevice()
    {
        // A simulator that never answers; the read ends with exit code 1 and a message on stdout.
        Simulator sim({u"--silent=yes"_s});
        QVERIFY(!sim.path().isEmpty());
        const CliRun run = runCli({sim.port(), u"read"_s});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(MessageTexts(12)), qPrintable(run.out));
    }

    void certificatesWithPasswordFromEnvironment()
    {
        // The password is given only through the environment, never as an argument.
        const QString secret = u"Tajne-heslo-9431"_s;
        QProcessEnvironment pass;
        pass.insert(u"KASSONIC_P12_PASSWORD"_s, secret);
        QVERIFY(makeCertificates(m_dir.path(), secret));

        Simulator sim({u"--preset=fiscalised"_s});
        QVERIFY(!sim.path().isEmpty());
        // Paths as typed, relative to the working folder; they are remembered whole.
        const QStringList args{sim.port(), u"send-certificates"_s, u"--p12=client.p12"_s,
                               u"--server-cert=./server.pem"_s};
        // The working folder is the temporary folder, so the relative p12 and server certificate
        // paths resolve inside it.
        CliRun run = runCli(args, pass, m_dir.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY(run.out.contains(u"CZ1212121218"_s));
        // The password may not appear in the arguments, nor in stdout or stderr.
        QVERIFY(!args.join(u' ').contains(secret));
        QVERIFY(!run.out.contains(secret) && !run.err.contains(secret));

        // A wrong password: the extraction's failure text, exit 1, still no password anywhere.
        QProcessEnvironment wrong;
        wrong.insert(u"KASSONIC_P12_PASSWORD"_s, u"Spatne-heslo-5521"_s);
        // A wrong password gives exit code 1, and that password may not be echoed either.
        run = runCli(args, wrong, m_dir.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!run.out.contains(u"Spatne-heslo-5521"_s) && !run.err.contains(u"Spatne-heslo-5521"_s));

        // Neither password reached the journal, the settings or any other file of this test's folders.
        const QByteArray needles[] = {secret.toUtf8(), QByteArray("Spatne-heslo-5521")};
        const QString settings = platform::folders::settingsFile();
        QVERIFY2(QFile::exists(settings), qPrintable(settings));
        QStringList folders{platform::folders::userConfigFolder(), platform::folders::userDataFolder()};
        // Counting files proves the scan looked at something, so an empty or missing folder cannot
        // make the checks pass by default.
        int files = 0;
        for (const QString &folder : folders) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                ++files;
                const QByteArray content = readAll(file);
                for (const QByteArray &needle : needles)
                    QVERIFY2(!content.contains(needle), qPrintable(file));
            }
        }
        QVERIFY(files > 0);
        const QByteArray stored = readAll(settings);
        // The stored paths are absolute, built from the working folder, even though they were
        // typed as relative paths.
        QVERIFY2(stored.contains("\"LastUsedPemFile1\"=\"" + m_dir.filePath(u"client.p12"_s).toUtf8() + '"'),
                 stored.constData());
        QVERIFY2(stored.contains("\"LastUsedCertificateFile1\"=\"" + m_dir.filePath(u"server.pem"_s).toUtf8() + '"'),
                 stored.constData());
    }

    void fullDiskKeepsEveryFile()
    {
        // a template saved again, larger, where no file may grow: the old one stays as it was
        const QString path = m_dir.filePath(u"full.fsc"_s);
        QCOMPARE(runCli(QStringList{u"template"_s, u"save"_s, path} + fullTemplate()).exitCode, 0);
        const QByteArray oldTemplate = readAll(path);
        // The expected reason is the system's message for EFBIG, the error for a file that has
        // grown too large.
        const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
        // The fourth argument is the old template's size in bytes, and the larger save is expected
        // to fail with the EFBIG text and leave the old file unchanged.
        CliRun run = runCli(QStringList{u"template"_s, u"save"_s, path} + fullTemplate()
                             + QStringList{TaxNo + u"=CZ1234567890"_s, UnitNo + u"=123456"_s},
                         {}, {}, oldTemplate.size());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(path) && run.err.contains(reason), qPrintable(run.err));
        QCOMPARE(readAll(path), oldTemplate);

        // the chosen p12 file cannot be remembered: nothing is sent, the settings stay as they were
        const QString settings = platform::folders::settingsFile();
        // Makes sure the settings folder exists when there is no settings file yet, so the folder
        // listing below has a place to look.
        QVERIFY(!readAll(settings).isEmpty() || QDir().mkpath(QFileInfo(settings).absolutePath()));
        const QByteArray oldSettings = readAll(settings);
        Simulator sim({u"--preset=fiscalised"_s});
        QVERIFY(!sim.path().isEmpty());
        QProcessEnvironment pass;
        pass.insert(u"KASSONIC_P12_PASSWORD"_s, u"x"_s);
        // Here the limit is the settings file's size, or 1 if it is empty; the run must fail with
        // exit code 2 before sending anything.
        run = runCli({sim.port(), u"send-certificates"_s, u"--p12="_s + m_dir.filePath(u"never-remembered.p12"_s)},
                     pass, {}, qMax<qint64>(oldSettings.size(), 1));
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(u"settings not saved"_s) && run.err.contains(reason), qPrintable(run.err));
        QCOMPARE(readAll(settings), oldSettings);
        // Any file left with the .kassonic-tmp suffix would show that an unfinished write was not
        // cleaned up.
        const QStringList left =
            QDir(QFileInfo(settings).absolutePath()).entryList({u"*.kassonic-tmp"_s}, QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }

    void transferCutInTheKey()
    {
        // The device fails the certificate command once a dozen pieces of the key have arrived.
        const QString password = u"Klic-heslo-7731"_s;
        QTemporaryDir dir;
        QVERIFY(makeCertificates(dir.path(), password));
        CertificateRequest request;
        request.p12Path = dir.filePath(u"client.p12"_s);
        request.serverCertPath = dir.filePath(u"server.pem"_s);
        // The key is extracted here in the test's own process, so the same PEM text the program
        // will send is available to build the windows.
        const CertificateSet set = CertificateExtractor::extract(request, password);
        QVERIFY2(set.ok, qPrintable(set.message));
        const QStringList windows = keyWindows(set.KeyPem);
        // More than 1000 windows means the key's base64 text is long enough that it is sent in
        // many pieces.
        QVERIFY(windows.size() > 1000);

        // The app is started only to read the current model's checksum mode, so the simulated line
        // uses the same mode as the program.
        CKassonicApp app({u"kassonic"_s});
        QVERIFY(app.InitInstance());
        QString error;
        std::optional<SimOptions> options = SimOptions::parse({u"--preset=fiscalised"_s}, &error);
        QVERIFY2(options, qPrintable(error));
        options->state.checksumMode = app.CurrentModel.FirmPars.ChecksumMode;
        SimLine line;
        options->applyTo(line.device());
        // Pacing keeps the transfer at the line's speed, so the loop below can act while the key
        // is still being sent.
        line.setPacing(true);
        QVERIFY2(line.start(&error), qPrintable(error));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"KASSONIC_P12_PASSWORD"_s, password);
        QString seen;
        // One run with plain output and one with --json; the forced status and the received frames
        // are cleared before each run.
        for (const bool json : {false, true}) {
            line.device().clearForcedStatus();
            line.device().clearReceived();
            QProcess cli;
            cli.setProcessEnvironment(env);
            QStringList args{u"--port="_s + line.slavePath(), u"send-certificates"_s, u"--p12="_s + request.p12Path,
                             u"--server-cert="_s + request.serverCertPath};
            if (json)
                args.prepend(u"--json"_s);
            cli.start(Cli, args);
            // paced at the line speed, the transfer leaves time to cut it right after the 12th key piece
            auto keyPieces = [&line] {
                // Frames that start with "F3," are the key pieces, and the loop below counts them.
                const QList<SimReceived> frames = line.device().received();
                return std::count_if(frames.cbegin(), frames.cend(),
                                     [](const SimReceived &r) { return r.text.startsWith(u"F3,"_s); });
            };
            QDeadlineTimer deadline(60000);
            // Polls every millisecond until 12 pieces have arrived, the program ends, or 60
            // seconds pass.
            while (keyPieces() < 12 && !deadline.hasExpired() && cli.state() != QProcess::NotRunning)
                QThread::msleep(1);
            // Too few pieces means the transfer never got into the key; the test then fails with
            // the program's output.
            if (keyPieces() < 12) {
                cli.waitForFinished(120000);
                QFAIL(qPrintable(u"the transfer never reached the key: "_s + QString::fromUtf8(cli.readAll())
                                 + QString::fromUtf8(cli.readAllStandardError())));
            }
            SimForcedStatus failure;
            failure.errorByte = 45;
            // From now on the device fails the certificate command, which ends the transfer
            // partway through the key.
            line.device().setForcedStatus(protocol::Certificates, failure);
            QVERIFY(cli.waitForFinished(120000));
            QCOMPARE(cli.exitCode(), 1);
            const QString out = QString::fromUtf8(cli.readAllStandardOutput());
            const QString err = QString::fromUtf8(cli.readAllStandardError());
            seen += out + err;
            if (json) {
                // the run was cut inside the key, and its record says so without the piece
                const QJsonObject record = QJsonDocument::fromJson(out.toUtf8()).object().value(u"record"_s).toObject();
                QCOMPARE(record.value(u"LastCommand"_s).toInt(), protocol::Certificates);
                const QString data = record.value(u"CommandData"_s).toString();
                // After "F3," the data must be all asterisks. For example, "F3,****" has size 7
                // and four asterisks in mid(3), which is 7 minus 3.
                QVERIFY2(data.startsWith(u"F3,*"_s) && data.mid(3).count(u'*') == data.size() - 3, qPrintable(data));
            } else {
                QVERIFY2(out.contains(u"'0xC4' 'F3,****"_s), qPrintable(out));
            }
        }
        // Output from both runs is gathered in seen, so no 20-character run of the key may appear
        // in either.
        QVERIFY2(leakedWindow(seen, windows).isEmpty(), qPrintable(leakedWindow(seen, windows)));
        QVERIFY(!seen.contains(password));
        // nor in the journal, the settings or any other file the program keeps
        int files = 0;
        for (const QString &folder : {platform::folders::userConfigFolder(), platform::folders::userDataFolder()}) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                ++files;
                const QString content = QString::fromUtf8(readAll(file));
                // Every file in the config and data folders is checked for both the key windows
                // and the password.
                QVERIFY2(leakedWindow(content, windows).isEmpty() && !content.contains(password), qPrintable(file));
            }
        }
        // At least one file must have been scanned.
        QVERIFY(files > 0);
    }

private:
    // Shared by all tests in this class and removed when the test object is destroyed; test files
    // are named per test, so runs do not mix files.
    QTemporaryDir m_dir;
};

// The GUI-less main is enough because this class only starts processes and reads files.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
