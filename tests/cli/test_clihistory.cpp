// The service history through kassonic-cli: every operation leaves one row with what it did,
// the row survives a locked or full history file, and history, protocol and their exports.

#include "app/KassonicApp.h"
#include "history/HistorySettings.h"
#include "history/HistoryStore.h"
#include "protocol/Protocol.h"
#include "simulator/SimCountry.h"
#include "simulator/SimLine.h"
#include "support/CliProcess.h"
#include "support/CountryTemplates.h"
#include "support/OpenSsl.h"
#include "support/PgCluster.h"
#include "support/SimulatedPort.h"
#include "support/ThrottledProxy.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>

using namespace Qt::Literals::StringLiterals;
using testsupport::CliRun;

namespace {

// Given to the Kazakh runs in KASSONIC_KZ_PASSWORD. historyLeaks searches for its bytes in the
// history files.
const QString KzPassword = u"58213907"_s;
// Protects client.p12 when initTestCase exports it, and is passed to send-certificates in
// KASSONIC_P12_PASSWORD. historyLeaks searches for it too.
const QString P12Password = u"Tajne-heslo-9431"_s;

/** The Czech template keys and a complete template for the device KASA-01 / FM778899. */
const QStringList CzTemplate{u"Sériové číslo pokladny=KASA-01"_s, u"Fiskální paměť No=FM778899"_s,
                             u"Daňové identifikační číslo=CZ12345678"_s, u"Číslo pokladny na provozovně=12"_s,
                             u"Identifikační číslo provozovny=7"_s};

} // namespace

// Drives kassonic-cli as a process inside a private home and reads the history back through
// "history --json". init empties the data folder before each test function and each data row, so
// the row counts start from an empty history.
class TestCliHistory : public QObject
{
    Q_OBJECT

private:
    // Serves as HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR for the runs. It also holds the
    // certificates, templates and PDFs.
    QTemporaryDir m_home;
    // Read from the application's current model in initTestCase, so the simulated devices frame
    // their replies the way the CLI expects.
    int m_checksumMode = 0;

    // XDG_DATA_HOME points at home/data, so this is where the CLI's data folder is expected.
    QString dataFolder() const { return m_home.filePath(u"data/Kassonic"_s); }
    QString historyFile() const { return dataFolder() + u"/history.sqlite"_s; }

    // Creates the home subfolders before each run and adds them to the caller's environment. A
    // fileSizeLimit of 0 is what callers pass for no limit; the full-disk rows pass -1 for "ulimit
    // -f 0" and 1024 for "ulimit -f 1".
    CliRun runCli(const QStringList &args, const QProcessEnvironment &extra = {}, qint64 fileSizeLimit = 0)
    {
        QProcessEnvironment env = extra;
        const QString home = m_home.path();
        // The empty suffix makes HOME the temporary folder itself.
        for (const auto &[name, dir] :
             {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/config"}, {"XDG_DATA_HOME", "/data"}, {"TMPDIR", "/tmp"}}) {
            // mkpath leaves existing folders alone, so this can run before every CLI call.
            QDir().mkpath(home + QLatin1StringView(dir));
            env.insert(QLatin1StringView(name), home + QLatin1StringView(dir));
        }
        return testsupport::runCli(args, env, home, fileSizeLimit);
    }

    // Returns false only when the line fails to start. The device state is set for the country and
    // the fiscal flag, and the checksum mode for the model in use.
    bool startDevice(SimLine &line, const QString &country, bool fiscalised)
    {
        if (!line.start())
            return false;
        line.device().setState(simcountry::deviceState(country, fiscalised));
        line.device().setChecksumMode(m_checksumMode);
        return true;
    }

    /** The rows kassonic-cli history --json prints for args, newest first. */
    QJsonArray history(const QStringList &args = {})
    {
        // A failed run prints nothing usable to stdout. The warning keeps its stderr, and the
        // parse below then yields an empty array, because fromJson returns a null document for
        // non-JSON text.
        const CliRun run = runCli(QStringList{u"history"_s, u"--json"_s} + args);
        if (run.exitCode != 0)
            qWarning("%s", qPrintable(run.err));
        return QJsonDocument::fromJson(run.out.toUtf8()).object().value(u"rows"_s).toArray();
    }

    // Saves the Czech template once per test function into m_home. init clears only the data
    // folder, so later rows reuse the file. The save's exit code is not checked here.
    QString czTemplate()
    {
        const QString path = m_home.filePath(u"cz.fsc"_s);
        if (!QFile::exists(path))
            runCli(QStringList{u"template"_s, u"save"_s, path} + CzTemplate);
        return path;
    }

    /** The sent values of a row as "name=value". */
    static QStringList sent(const QJsonObject &row)
    {
        QStringList values;
        // Each entry becomes name and value joined by '='; {"name":"0xC2 P1","value":"KASA-01"}
        // gives "0xC2 P1=KASA-01".
        for (const QJsonValue &v : row.value(u"sent"_s).toArray())
            values.append(v[u"name"_s].toString() + u'=' + v[u"value"_s].toString());
        return values;
    }

    /** The 0xC2 values a row says the device took, as their data texts ("P1,KASA-01", "P200"). */
    static QStringList writtenParameters(const QJsonObject &row)
    {
        QStringList values;
        for (const QJsonValue &v : row.value(u"sent"_s).toArray()) {
            const QString name = v[u"name"_s].toString();
            // Only entries marked written whose name starts with "0xC2 " count. mid(5) drops that
            // prefix, and a comma plus the value is appended only when the value is not empty:
            // "0xC2 P1"/"KASA-01" gives "P1,KASA-01", and "0xC2 P200"/"" gives "P200". This is the
            // same form receivedTexts gives.
            if (v[u"written"_s].toBool() && name.startsWith(u"0xC2 "_s))
                values.append(name.mid(5)
                              + (v[u"value"_s].toString().isEmpty() ? QString() : u',' + v[u"value"_s].toString()));
        }
        return values;
    }

    /** The 0xC2 commands the trace shows acknowledged: answered, and no device error. */
    static QStringList acknowledgedInTrace(const QString &trace)
    {
        // Group 1 is the quoted data of a 0xC2 exchange answered with result 0x00000000. Group 2
        // is the rest of the line, so a device error reported after that result can still reject
        // the line.
        static const QRegularExpression exchange(
            u"cmd 0xC2 \"([^\"]*)\"  -> .*result 0x00000000 \\(answered\\)(.*)$"_s);
        QStringList values;
        // The trace is matched line by line. The pattern's "$" ends at each line, not at the end
        // of the trace.
        for (const QString &line : trace.split(u'\n')) {
            const QRegularExpressionMatch m = exchange.match(line);
            if (m.hasMatch() && !m.captured(2).contains(u"device error"_s))
                values.append(m.captured(1));
        }
        return values;
    }

    /** The files of the history holding a secret of this test (as bytes: the password, a piece of the key). */
    QStringList historyLeaks() const
    {
        // The two passwords as bytes, plus the first 20 characters of each base64 line of key.pem.
        // The "-----" armour lines and short lines are skipped, so each key needle is a real slice
        // of the key.
        QList<QByteArray> needles{KzPassword.toLatin1(), P12Password.toLatin1()};
        for (const QString &line :
             QString::fromLatin1(testsupport::readFile(m_home.filePath(u"key.pem"_s))).split(u'\n')) {
            if (!line.startsWith(u"-----"_s) && line.size() >= 20)
                needles.append(line.left(20).toLatin1());
        }
        QStringList leaks;
        // Covers every file named "history*" under the data folder, hidden ones and subfolders
        // included, so the spool and any side files of the database are searched as raw bytes too.
        QDirIterator it(dataFolder(), {u"history*"_s}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QByteArray bytes = testsupport::readFile(it.next());
            for (const QByteArray &needle : needles) {
                // One entry per file and needle found, so a single file can be reported more than
                // once.
                if (bytes.contains(needle))
                    leaks.append(it.filePath() + u": "_s + QString::fromLatin1(needle));
            }
        }
        return leaks;
    }

private slots:
    // Creates a self-signed client certificate and key, a self-signed server certificate, and a
    // password-protected p12 bundling the client pair. It then starts the application once to
    // learn the checksum mode.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // A client certificate with its key in a p12 file, and a server certificate.
        bool ok = true;
        const QString dir = m_home.path();
        // -nodes writes key.pem unencrypted, which lets historyLeaks read slices of the key from
        // it.
        testsupport::openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s,
                              dir + u"/key.pem"_s, u"-out"_s, dir + u"/client.pem"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                              u"/CN=CZ1212121218/O=Test"_s},
                             &ok);
        QVERIFY(ok);
        testsupport::openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s,
                              dir + u"/server.key"_s, u"-out"_s, dir + u"/server.pem"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                              u"/CN=server"_s},
                             &ok);
        QVERIFY(ok);
        // The p12 is encrypted with P12Password, so a run can open it only with the password from
        // the environment.
        testsupport::openssl({u"pkcs12"_s, u"-export"_s, u"-in"_s, dir + u"/client.pem"_s, u"-inkey"_s,
                              dir + u"/key.pem"_s, u"-out"_s, dir + u"/client.p12"_s, u"-passout"_s,
                              u"pass:"_s + P12Password},
                             &ok);
        QVERIFY(ok);
        // Built inside the test process only to read the current model's firmware parameters.
        CKassonicApp app({u"kassonic-cli"_s});
        QVERIFY(app.InitInstance());
        m_checksumMode = app.CurrentModel.FirmPars.ChecksumMode;
    }

    // removeRecursively also returns true when the folder does not exist yet, so the first test
    // passes this check too.
    void init() { QVERIFY(QDir(dataFolder()).removeRecursively()); }

    void everyOperationLeavesOneRow_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("fiscalisedBefore");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("sentValues");
        QTest::addColumn<QString>("fiscalAfter");
        // The first two parameters that both registration rows must show among the sent values.
        const QStringList registration{u"0xC2 P0=1"_s, u"0xC2 P1=KASA-01"_s};
        // A plain read of a fiscalised device: it sends no values, and the fiscal state afterwards
        // is recorded as true.
        QTest::newRow("read") << u"read"_s << true << QStringList{u"--sync-clock=no"_s, u"read"_s} << true
                              << QStringList{} << u"true"_s;
        // --sync-clock=yes on a read is recorded as "clock set". The body puts the device clock
        // 240 s off for this row.
        QTest::newRow("clock set") << u"clock set"_s << true << QStringList{u"--sync-clock=yes"_s, u"read"_s} << true
                                   << QStringList{} << u"true"_s;
        QTest::newRow("registration") << u"registration"_s << false
                                      << QStringList{u"--sync-clock=no"_s, u"fiscalise"_s, u"TEMPLATE"_s,
                                                     u"--operation=0"_s}
                                      << true << registration << u"true"_s;
        // Deregistration sends P0=3 first, and the device is recorded as no longer fiscalised
        // afterwards.
        QTest::newRow("deregistration") << u"deregistration"_s << true
                                        << QStringList{u"--sync-clock=no"_s, u"fiscalise"_s, u"TEMPLATE"_s,
                                                       u"--operation=1"_s}
                                        << true << QStringList{u"0xC2 P0=3"_s, u"0xC2 P1=KASA-01"_s} << u"false"_s;
        // The body makes the device refuse P3 with error 633. The run fails, the device stays
        // unfiscalised, and P0 and P1 are still listed as sent.
        QTest::newRow("refused parameter")
            << u"registration"_s << false
            << QStringList{u"--sync-clock=no"_s, u"fiscalise"_s, u"TEMPLATE"_s, u"--operation=0"_s} << false
            << registration << u"false"_s;
        // A device that answers nothing: the read fails, and "null" stands for a fiscal_after that
        // is not set.
        QTest::newRow("silent device") << u"read"_s << true << QStringList{u"read"_s} << false << QStringList{}
                                       << u"null"_s;
    }
    void everyOperationLeavesOneRow()
    {
        QFETCH(QString, operation);
        QFETCH(bool, fiscalisedBefore);
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        // The data tag selects the extra device setup below, so renaming a row changes what it
        // tests.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        SimLine line;
        QVERIFY(startDevice(line, u"CZ"_s, fiscalisedBefore));
        line.device().setSerialNo(u"KASA-01"_s);
        line.device().setFiscalMemoryNo(u"FM778899"_s);
        if (tag == u"clock set"_s)
            line.device().setClockOffsetSecs(240);
        if (tag == u"refused parameter"_s)
            line.device().setParameterError(3, 633);
        if (tag == u"silent device"_s) {
            SimFaults faults;
            faults.silent = true;
            line.device().setFaults(faults);
        }
        // "TEMPLATE" in the row's arguments is replaced by the saved Czech template's path.
        args.replaceInStrings(u"TEMPLATE"_s, czTemplate());
        const CliRun run = runCli(QStringList{u"--port="_s + line.slavePath()} + args);
        // Exit code 0 must coincide exactly with the row's ok flag.
        QVERIFY2((run.exitCode == 0) == ok, qPrintable(run.out + run.err));

        const QJsonArray rows = history();
        // Exactly one row per operation, whatever its outcome.
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.first().toObject();
        QCOMPARE(row.value(u"operation"_s).toString(), operation);
        QCOMPARE(row.value(u"ok"_s).toBool(), ok);
        QCOMPARE(row.value(u"country"_s).toString(), u"CZ"_s);
        QVERIFY(!row.value(u"host"_s).toString().isEmpty());
        // Both times are ISO strings ending in Z, so comparing the strings orders them by time.
        QVERIFY(row.value(u"ended"_s).toString() >= row.value(u"started"_s).toString());
        QVERIFY(row.value(u"started"_s).toString().endsWith(u'Z'));
        QVERIFY(row.value(u"duration_ms"_s).toInteger() >= 0);
        // The row's trace names the serial port it used.
        QVERIFY(row.value(u"trace"_s).toString().contains(line.slavePath()));
        QVERIFY(row.value(u"trace_file"_s).toString().contains(u"Trace "_s));
        // What the page says is what the row says.
        QVERIFY2(run.out.contains(row.value(u"result_text"_s).toString().section(u" | "_s, 0, 0)),
                 qPrintable(row.value(u"result_text"_s).toString()));
        QFETCH(QStringList, sentValues);
        // Each expected value must be among the sent values. A row that expects none must list
        // nothing sent.
        for (const QString &value : sentValues)
            QVERIFY2(sent(row).contains(value), qPrintable(sent(row).join(u"; "_s)));
        if (sentValues.isEmpty())
            QVERIFY(sent(row).isEmpty());
        // The parameters on record are those the device received (all of them, up to a refusal).
        QStringList received;
        // Turns each data text the device received into the row's form: "P1,KASA-01" becomes "0xC2
        // P1=KASA-01", and "P200" becomes "0xC2 P200=".
        for (const QString &data : testsupport::receivedTexts(line.device(), protocol::Parameter))
            received.append(
                u"0xC2 "_s
                + (data.contains(u',') ? QString(data).replace(data.indexOf(u','), 1, u"="_s) : data + u'='));
        QStringList recorded;
        // Applies the same conversion to the parameters the row marks written, so the two lists
        // compare directly.
        for (const QString &data : writtenParameters(row))
            recorded.append(
                u"0xC2 "_s
                + (data.contains(u',') ? QString(data).replace(data.indexOf(u','), 1, u"="_s) : data + u'='));
        // The device lists the refused parameter among those it received, but it took nothing from
        // it. A silent device received nothing, so there is nothing to drop.
        if (!ok && !received.isEmpty())
            received.removeLast(); // the refused one
        QCOMPARE(recorded, received);
        QFETCH(QString, fiscalAfter);
        // A JSON null converts to a null QVariant and so to an empty string, which is what the
        // "null" rows compare against.
        QCOMPARE(row.value(u"fiscal_after"_s).toVariant().toString(),
                 fiscalAfter == u"null"_s ? QString() : fiscalAfter);
        // A silent device never identified itself. Serial, fiscal state before and clock offset
        // stay empty or null, the result code is nonzero, and the identity checks below are
        // skipped.
        if (tag == u"silent device"_s) {
            QVERIFY(row.value(u"serial"_s).toString().isEmpty());
            QVERIFY(row.value(u"fiscal_before"_s).isNull());
            QVERIFY(row.value(u"clock_offset_s"_s).isNull());
            QVERIFY(row.value(u"result_code"_s).toInteger() != 0);
            return;
        }
        QCOMPARE(row.value(u"serial"_s).toString(), u"KASA-01"_s);
        QCOMPARE(row.value(u"fiscal_memory"_s).toString(), u"FM778899"_s);
        // The model name the simulated device reports when identified.
        QCOMPARE(row.value(u"model"_s).toString(), u"KS-20"_s);
        QVERIFY(!row.value(u"firmware"_s).toString().isEmpty());
        QCOMPARE(row.value(u"fiscal_before"_s).toBool(), fiscalisedBefore);
        QVERIFY(!row.value(u"clock_offset_s"_s).isNull());
        // The device started 240 s off. After the set, the recorded offset must be under 5 s
        // either way.
        if (tag == u"clock set"_s)
            QVERIFY(qAbs(row.value(u"clock_offset_s"_s).toInteger()) < 5);
        if (tag == u"refused parameter"_s) {
            // The refused parameter's error 633 is stored in its own field and also appears in the
            // result text.
            QCOMPARE(row.value(u"device_error"_s).toInt(), 633);
            QVERIFY(row.value(u"result_text"_s).toString().contains(u"633"_s));
        }
    }

    // Each row makes a Czech registration fail at a different point and states the exit code and
    // outcome the row must record.
    void theRowSaysWhatTheDeviceTook_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("success") << u"none"_s << 0 << u"ok"_s;
        // The device's fiscal memory differs from the form's. Without --yes the run declines with
        // exit 2 and writes nothing.
        QTest::newRow("declined at the device question") << u"other device"_s << 2 << u"failed"_s;
        // The device refuses one parameter with error 633, and the run ends with exit 1.
        QTest::newRow("refused at P3") << u"P3"_s << 1 << u"failed"_s;
        QTest::newRow("refused at P6") << u"P6"_s << 1 << u"failed"_s;
        // The device leaves P200 unanswered while answering every parameter before it.
        QTest::newRow("silent at P200") << u"silent P200"_s << 1 << u"failed"_s;
    }
    void theRowSaysWhatTheDeviceTook()
    {
        QFETCH(QString, fault);
        SimLine line;
        QVERIFY(startDevice(line, u"CZ"_s, false));
        line.device().setSerialNo(u"KASA-01"_s);
        // Another fiscal memory than the form's: the device question, which the run answers No.
        line.device().setFiscalMemoryNo(fault == u"other device"_s ? u"FM000001"_s : u"FM778899"_s);
        // mid(1) turns "P3" into 3, the index of the parameter the device refuses.
        if (fault == u"P3"_s || fault == u"P6"_s)
            line.device().setParameterError(fault.mid(1).toInt(), 633);
        if (fault == u"silent P200"_s) {
            SimFaults faults;
            // Only a parameter command whose data starts with "P200" is met with silence.
            faults.command = protocol::Parameter;
            faults.dataPrefix = u"P200"_s;
            faults.silent = true;
            line.device().setFaults(faults);
        }
        const CliRun run = runCli(
            {u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"fiscalise"_s, czTemplate(), u"--operation=0"_s});
        // QTEST compares against the row's column of the same name.
        QTEST(run.exitCode, "exitCode");
        const QJsonArray rows = history();
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.first().toObject();
        QTEST(row.value(u"outcome"_s).toString(), "outcome");
        // Written on record is exactly what the device acknowledged, in the trace and on its side.
        const QStringList written = writtenParameters(row);
        // Order matters. What the row marks written must equal, entry for entry, the 0xC2
        // exchanges the stored trace shows acknowledged without a device error.
        QCOMPARE(written, acknowledgedInTrace(row.value(u"trace"_s).toString()));
        // The device's own list of received data texts, in arrival order.
        QStringList took = testsupport::receivedTexts(line.device(), protocol::Parameter);
        if (fault.startsWith(u'P'))
            took.removeLast(); // refused
        if (fault == u"silent P200"_s)
            took.removeAll(u"P200"_s); // never answered, however often it went out
        // Keeps first occurrences, so a parameter the device received twice counts once and the
        // order still matches the written list.
        took.removeDuplicates();
        QCOMPARE(written, took);
        // Every other value says what became of it.
        for (const QJsonValue &v : row.value(u"sent"_s).toArray()) {
            const QString fate = v[u"fate"_s].toString();
            // The written flag is true exactly when the fate is "written". The fate must be one of
            // four words, and only a refused value carries error 633.
            QVERIFY2(v[u"written"_s].toBool() == (fate == u"written"_s), qPrintable(fate));
            QVERIFY2(QStringList({u"written"_s, u"refused"_s, u"unanswered"_s, u"not sent"_s}).contains(fate),
                     qPrintable(fate));
            if (fate == u"refused"_s)
                QCOMPARE(v[u"device_error"_s].toInt(), 633);
        }
        // A run declined at the device question wrote nothing.
        if (fault == u"other device"_s)
            QVERIFY(written.isEmpty());
        if (fault == u"silent P200"_s) {
            // The unanswered P200 is the last sent entry, and its fate is "unanswered", not
            // "refused".
            const QJsonArray sent = row.value(u"sent"_s).toArray();
            QCOMPARE(sent.last()[u"name"_s].toString(), u"0xC2 P200"_s);
            QCOMPARE(sent.last()[u"fate"_s].toString(), u"unanswered"_s);
        }

        // The protocol lists under its written values only these.
        const QString pdf = m_home.filePath(u"took.pdf"_s);
        // The protocol is produced from the stored row by its id. pdftotext -layout writes the
        // text to stdout ("-").
        QCOMPARE(runCli({u"protocol"_s, row.value(u"id"_s).toString(), u"-o"_s, pdf}).exitCode, 0);
        QProcess text;
        text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
        QVERIFY(text.waitForFinished(30000));
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        // The written section runs from the heading "Zapsané hodnoty" to "Nezapsané hodnoty". When
        // that second heading is missing, it runs to "Výsledek" instead.
        const qsizetype from = content.indexOf(u"Zapsané hodnoty"_s);
        const qsizetype to = content.indexOf(u"Nezapsané hodnoty"_s);
        QVERIFY2(from >= 0, qPrintable(content));
        const QString section = content.mid(from, (to < 0 ? content.indexOf(u"Výsledek"_s) : to) - from);
        for (const QJsonValue &v : row.value(u"sent"_s).toArray()) {
            const QString value = v[u"value"_s].toString();
            if (value.size() < 4)
                continue; // short values ("1") also stand in other words
            // A value of four or more characters appears in the written section exactly when the
            // row marks it written.
            QVERIFY2(section.contains(value) == v[u"written"_s].toBool(), qPrintable(value + u"\n"_s + section));
        }
    }

    // Operations other than the Czech ones, each with a value its row must list as sent.
    void otherKinds_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("fiscalisedBefore");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("sentValue");
        const QStringList send{u"--sync-clock=no"_s, u"fiscalise"_s, u"TEMPLATE"_s};
        // A Slovenian registration is recorded as "premises data", and P4 carries the premises
        // mark.
        QTest::newRow("premises data") << u"SI"_s << false << (send + QStringList{u"--operation=0"_s})
                                       << u"premises data"_s << u"0xC2 P4=PP1"_s;
        // On a fiscalised Slovenian device, --operation=1 is recorded as "closure" and sends P0=3.
        QTest::newRow("closure") << u"SI"_s << true << (send + QStringList{u"--operation=1"_s}) << u"closure"_s
                                 << u"0xC2 P0=3"_s;
        // send-certificates with the p12 and server certificate made in initTestCase. The private
        // key is listed only masked.
        QTest::newRow("certificate transfer") << u"CZ"_s << true
                                              << QStringList{u"--sync-clock=no"_s, u"send-certificates"_s,
                                                             u"--p12=client.p12"_s, u"--server-cert=server.pem"_s}
                                              << u"certificate transfer"_s << u"private key=********"_s;
    }
    void otherKinds()
    {
        QFETCH(QString, country);
        QFETCH(bool, fiscalisedBefore);
        QFETCH(QStringList, args);
        SimLine line;
        QVERIFY(startDevice(line, country, fiscalisedBefore));
        // The Slovenian template is saved on every row, including the CZ row that does not use it.
        const QString path = m_home.filePath(u"si.fsc"_s);
        QCOMPARE(runCli(QStringList{u"--country=SI"_s, u"template"_s, u"save"_s, path} + testsupport::fixedSiTemplate())
                     .exitCode,
                 0);
        args.replaceInStrings(u"TEMPLATE"_s, path);
        QProcessEnvironment env;
        env.insert(u"KASSONIC_P12_PASSWORD"_s, P12Password);
        // The row's country comes first, so the page and the simulated device agree.
        const CliRun run = runCli(QStringList{u"--country="_s + country, u"--port="_s + line.slavePath()} + args, env);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QJsonArray rows = history();
        QCOMPARE(rows.size(), 1);
        QTEST(rows.first()[u"operation"_s].toString(), "operation");
        QCOMPARE(rows.first()[u"country"_s].toString(), country);
        QFETCH(QString, sentValue);
        QVERIFY2(sent(rows.first().toObject()).contains(sentValue),
                 qPrintable(sent(rows.first().toObject()).join(u"; "_s)));
        // No password or key slice may reach any history file, whatever the operation.
        QVERIFY(historyLeaks().isEmpty());
    }

    // A Kazakh layout-1 registration that carries the password as P7. Neither the database, its
    // side files nor the CSV export may hold the password's bytes.
    void noSecretReachesTheHistory()
    {
        SimLine line;
        QVERIFY(startDevice(line, u"KZ"_s, false));
        const QString path = m_home.filePath(u"kz.fsc"_s);
        // Saved with --layout=1, matching the run below.
        QCOMPARE(runCli({u"--country=KZ"_s, u"--layout=1"_s, u"template"_s, u"save"_s, path,
                         u"Заводской номер машины / ЗНМ=010100234567"_s,
                         u"Индивидуальный идентификационный номер / ИИН=123456789012"_s,
                         u"Регистрационный номер машины / РНМ=010100077777"_s, u"Системный идентификатор KKM=12345"_s,
                         u"Регистрационный номер КГД=600400"_s})
                     .exitCode,
                 0);
        QProcessEnvironment env;
        env.insert(u"KASSONIC_KZ_PASSWORD"_s, KzPassword);
        const CliRun run = runCli({u"--country=KZ"_s, u"--layout=1"_s, u"--port="_s + line.slavePath(),
                                   u"--sync-clock=no"_s, u"fiscalise"_s, path, u"--yes"_s},
                                  env);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        // The page reads the device before its confirmation: two operations, two rows.
        const QJsonArray rows = history();
        // Newest first: the registration, then the read the page makes before its confirmation.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first()[u"operation"_s].toString(), u"registration"_s);
        QCOMPARE(rows.last()[u"operation"_s].toString(), u"read"_s);
        // P7 is recorded only as asterisks.
        QVERIFY2(sent(rows.first().toObject()).contains(u"0xC2 P7=********"_s),
                 qPrintable(sent(rows.first().toObject()).join(u"; "_s)));
        // The bytes of the history's files, the log of their writes included.
        QVERIFY(QFile::exists(historyFile()));
        const QStringList leaks = historyLeaks();
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
        // The CSV export must not print the password either.
        QVERIFY(!runCli({u"history"_s, u"--csv"_s}).out.contains(KzPassword));
    }

    // Two ways the history file can refuse a write: a lock held by another connection, or no room
    // for the file to grow.
    void aLockedOrFullHistoryKeepsTheResult_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("locked by another program") << false;
        QTest::newRow("no room for the file to grow") << true;
    }
    // The operation must still succeed and report where its row waits. The next use of the history
    // must write that row exactly once and leave the spool empty.
    void aLockedOrFullHistoryKeepsTheResult()
    {
        QFETCH(bool, full);
        SimLine line;
        QVERIFY(startDevice(line, u"CZ"_s, true));
        // --json makes the run's result parseable for the status checks below.
        const QStringList read{u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"--json"_s, u"read"_s};
        // The file exists with one row.
        QCOMPARE(runCli(read).exitCode, 0);
        // One row written normally, so the file exists and the lock and the size limit have
        // something to act on.
        QCOMPARE(history().size(), 1);

        // Declared outside the block so the result outlives the database connection, which must be
        // gone before removeDatabase.
        CliRun run;
        {
            // A separate connection name, so it can be removed later without touching a default
            // connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"lock"_s);
            db.setDatabaseName(historyFile());
            QVERIFY(db.open());
            QSqlQuery lock(db);
            // BEGIN EXCLUSIVE holds SQLite's write lock for the whole run, so the CLI cannot write
            // its row.
            if (!full)
                QVERIFY2(lock.exec(u"BEGIN EXCLUSIVE"_s), qPrintable(lock.lastError().text()));
            // A file size limit lets the history's files grow by no page, as on a full disk.
            run = runCli(read, {}, full ? QFileInfo(historyFile()).size() : 0);
            // The lock is released only after the run has returned.
            if (!full)
                QVERIFY(lock.exec(u"ROLLBACK"_s));
            db.close();
        }
        // Called after the block ends, so no QSqlDatabase copy of "lock" is still alive when it is
        // removed.
        QSqlDatabase::removeDatabase(u"lock"_s);
        // The operation's result is the device's, told apart from where its row is.
        QCOMPARE(run.exitCode, 0);
        // The device's result and ok come through unchanged. The status text adds that the row
        // waits in history-spool.
        const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(json.value(u"ok"_s).toBool(), true);
        const QString text = json.value(u"status_text"_s).toString();
        QVERIFY2(text.contains(u"The service history could not record this operation yet"_s), qPrintable(text));
        QVERIFY2(text.contains(u"history-spool"_s), qPrintable(text));

        // Written when the history is next used; nothing lost, nothing doubled.
        QCOMPARE(history().size(), 2);
        // Another read brings the count to three, and the spool must then be empty: the waiting
        // row was written once and not again.
        QCOMPARE(runCli(read).exitCode, 0);
        const QJsonArray rows = history();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(QDir(dataFolder() + u"/history-spool"_s).entryList(QDir::Files).size(), 0);
    }

    // Limits so tight that neither the database nor the spool can keep the row, for a read and for
    // a registration.
    void aFullDiskNeverPassesForKept_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("registration");
        QTest::newRow("ulimit -f 0, read") << qint64(-1) << false;
        QTest::newRow("ulimit -f 1, read") << qint64(1024) << false;
        QTest::newRow("ulimit -f 0, registration") << qint64(-1) << true;
        QTest::newRow("ulimit -f 1, registration") << qint64(1024) << true;
    }
    // The run must say the row is lost, never that it was kept. A registration must stop before
    // P200, and later unlimited runs must work normally.
    void aFullDiskNeverPassesForKept()
    {
        QFETCH(qint64, limit);
        QFETCH(bool, registration);
        SimLine line;
        // Fiscalised for the read rows, unfiscalised for the registration rows, so the
        // registration can proceed up to its first irreversible step.
        QVERIFY(startDevice(line, u"CZ"_s, !registration));
        line.device().setSerialNo(u"KASA-01"_s);
        line.device().setFiscalMemoryNo(u"FM778899"_s);
        const QString templ = czTemplate();
        QStringList args{u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"--json"_s};
        args += registration ? QStringList{u"fiscalise"_s, templ, u"--operation=0"_s} : QStringList{u"read"_s};
        const CliRun run = runCli(args, {}, limit);
        // The status text is taken from the JSON result on stdout.
        const QString text = QJsonDocument::fromJson(run.out.toUtf8()).object().value(u"status_text"_s).toString();
        // Nothing could keep the row: said in words, never "kept".
        QVERIFY2(!text.contains(u"kept in"_s), qPrintable(text));
        // A registration that cannot be recorded stops before P200: the device never receives it,
        // and the run exits 1.
        if (registration) {
            // Nothing that cannot be undone goes out when the operation cannot be put on record first.
            QVERIFY2(text.contains(u"nothing that cannot be undone was sent"_s), qPrintable(text + run.err));
            QVERIFY(!testsupport::receivedTexts(line.device(), protocol::Parameter).contains(u"P200"_s));
            QCOMPARE(run.exitCode, 1);
        } else {
            QCOMPARE(run.exitCode, 0); // the device's result stands
        }
        // In both cases the row is reported lost, and no spool file stays behind to be replayed
        // later.
        QVERIFY2(text.contains(u"the row is lost"_s), qPrintable(text));
        QCOMPARE(QDir(dataFolder() + u"/history-spool"_s).entryList(QDir::Files).size(), 0);

        // Nothing it left behind blocks the next operations.
        for (int i = 0; i < 2; ++i) {
            // Runs without a limit: each must succeed and say nothing about the service history.
            const CliRun next = runCli({u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"--json"_s, u"read"_s});
            QCOMPARE(next.exitCode, 0);
            QVERIFY2(!next.out.contains(u"service history"_s), qPrintable(next.out));
        }
        // The plain listing after the two later reads is expected to hold exactly two line breaks.
        const CliRun listed = runCli({u"history"_s});
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(listed.out.count(u'\n'), 2);
    }

    // Kills a registration with SIGKILL at a random moment. In each round where P200 reached the
    // device, a registration row ending with P200 must already exist.
    void aKillAtAnyPointLeavesTheRegistrationsRow()
    {
        SimLine line;
        QVERIFY(startDevice(line, u"CZ"_s, false));
        line.device().setSerialNo(u"KASA-01"_s);
        line.device().setFiscalMemoryNo(u"FM778899"_s);
        SimFaults faults;
        // Each registration keeps the device busy for half a second, which widens the window in
        // which a kill can land.
        faults.registrationBusySeconds = 0.5;
        line.device().setFaults(faults);
        const QString templ = czTemplate();
        // QProcess is used directly here, so the home redirection runCli would add is applied by
        // hand on top of the system environment.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, dir] :
             {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/config"}, {"XDG_DATA_HOME", "/data"}, {"TMPDIR", "/tmp"}})
            env.insert(QLatin1StringView(name), m_home.path() + QLatin1StringView(dir));
        // A fixed seed makes the kill delays repeat from run to run.
        QRandomGenerator random(38);
        int took = 0;
        for (int round = 0; round < 20; ++round) {
            // Each round starts from an unfiscalised device with an empty list of received
            // commands.
            line.device().setFiscalised(false);
            line.device().clearReceived();
            QProcess cli;
            cli.setProcessEnvironment(env);
            cli.start(testsupport::Cli, {u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"fiscalise"_s, templ,
                                         u"--operation=0"_s});
            QVERIFY(cli.waitForStarted());
            const int delay = random.bounded(100, 1800);
            // A run still going after the delay is killed with SIGKILL, which the process cannot
            // catch, so it gets no chance to finish its row.
            if (!cli.waitForFinished(delay)) {
                ::kill(pid_t(cli.processId()), SIGKILL);
                QVERIFY(cli.waitForFinished(10000));
            }
            // Let a command the device was busy with come to its end.
            QTest::qWait(700);
            // Rounds killed before P200 reached the device prove nothing here and are skipped.
            if (!testsupport::receivedTexts(line.device(), protocol::Parameter).contains(u"P200"_s))
                continue;
            ++took;
            const QJsonArray rows = history({u"--operation=registration"_s});
            // Any recorded outcome is accepted as long as the row lists P200 as its last sent
            // entry.
            const bool found = std::any_of(rows.begin(), rows.end(), [](const QJsonValue &r) {
                return QStringList({u"ok"_s, u"unknown"_s, u"failed"_s}).contains(r[u"outcome"_s].toString())
                       && r[u"sent"_s].toArray().last()[u"name"_s].toString() == u"0xC2 P200"_s;
            });
            QVERIFY2(found, qPrintable(u"round %1, killed after %2 ms"_s.arg(round).arg(delay)));
            // Each round's row is looked up in an empty history, so an earlier round cannot
            // satisfy a later one.
            QVERIFY(QDir(dataFolder()).removeRecursively());
        }
        // How many of the 20 rounds reached P200 depends on the timing of the kills.
        qInfo("%d of 20 registrations reached the device before the kill; each has its row", took);
        // At least one round must have reached P200, or the test proved nothing.
        QVERIFY(took > 0);
        // And the history goes on.
        QCOMPARE(runCli({u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"read"_s}).exitCode, 0);
        QCOMPARE(runCli({u"history"_s}).exitCode, 0);
    }

    // Filters run against six fixed rows. Each expected string lists the matching serials newest
    // first; for exit 2 it is a piece of the refusal text.
    void queriesMeanWhatTheySay_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("serials"); // newest first; for exit 2, a word of the refusal
        // Until 05:00 takes T0459 (04:59:59.999) and T0500 (05:00:00.500) but not T050030
        // (05:00:30.999), plus D16 from the day before.
        QTest::newRow("until a minute") << QStringList{u"--until=2026-12-17T05:00"_s} << 0 << u"T0500,T0459,D16"_s;
        // A bound given to the second covers that whole second, so 05:00:30.999 is included.
        QTest::newRow("until a second") << QStringList{u"--until=2026-12-17T05:00:30"_s} << 0
                                        << u"T050030,T0500,T0459,D16"_s;
        // Since 05:00:30 includes T050030 at 05:00:30.999 and everything after it, through D18 at
        // midnight.
        QTest::newRow("since a second") << QStringList{u"--since=2026-12-17T05:00:30"_s} << 0 << u"D18,T0552,T050030"_s;
        // The same date as both bounds gives the four rows of that local day. D16 (23:59:59 the
        // day before) and D18 (00:00 the day after) are left out.
        QTest::newRow("a day is a local day")
            << QStringList{u"--since=2026-12-17"_s, u"--until=2026-12-17"_s} << 0 << u"T0552,T050030,T0500,T0459"_s;
        // A space may stand in for T: since 05:52 gives T0552 (05:52:10) and D18.
        QTest::newRow("space for T") << QStringList{u"--since=2026-12-17 05:52"_s} << 0 << u"D18,T0552"_s;
        // GLOBAL= is turned into --country before "history". KZ matches only D18.
        QTest::newRow("global country") << QStringList{u"GLOBAL=KZ"_s} << 0 << u"D18"_s;
        // A --country after "history" overrides the global one, so only the CZ rows are listed.
        QTest::newRow("own country over the global one")
            << QStringList{u"GLOBAL=KZ"_s, u"--country=CZ"_s} << 0 << u"T0552,T050030,T0500,T0459,D16"_s;
        // Each malformed bound is refused with exit 2, and stderr must quote the bad text.
        for (const QString &bad : {u"2026-12-17T99:99"_s, u"2026-12-17T05"_s, u"2026-02-30"_s, u"2026-12-17T05:00Z"_s,
                                   u"17.12.2026"_s, u"2026-12-17T05:00:00.5"_s, u"2026-12-17x"_s})
            QTest::addRow("refused %s", qPrintable(bad)) << QStringList{u"--until="_s + bad} << 2 << bad;
        // An empty serial, country or operation is refused by name.
        QTest::newRow("empty serial") << QStringList{u"--serial="_s} << 2 << u"--serial needs a value"_s;
        QTest::newRow("empty country") << QStringList{u"--country="_s} << 2 << u"--country needs a value"_s;
        QTest::newRow("empty operation") << QStringList{u"--operation="_s} << 2 << u"--operation needs a value"_s;
    }
    // Writes the fixture rows directly through HistoryStore. The CLI then filters them by time and
    // country.
    void queriesMeanWhatTheySay()
    {
        {
            // Scoped so the store is closed before the CLI opens the same file.
            history::HistoryStore store(dataFolder() + u"/history.sqlite"_s);
            QList<history::HistoryRow> rows;
            // Each fixture is a one-second read. Its local time is converted to UTC, which makes
            // the day and minute bounds local.
            const auto add = [&rows](const QString &serial, const QDateTime &local, const QString &country) {
                history::HistoryRow r;
                r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                r.started = local.toUTC();
                r.ended = r.started.addSecs(1);
                r.operation = history::kind::Read;
                r.serial = serial;
                r.country = country;
                rows.append(r);
            };
            const QDate day(2026, 12, 17);
            // The times sit just around the bounds the rows test: the last second of the day
            // before, 04:59:59.999, 05:00:00.500, 05:00:30.999, and midnight of the day after.
            add(u"D16"_s, QDateTime(day.addDays(-1), QTime(23, 59, 59)), u"CZ"_s);
            add(u"T0459"_s, QDateTime(day, QTime(4, 59, 59, 999)), u"CZ"_s);
            add(u"T0500"_s, QDateTime(day, QTime(5, 0, 0, 500)), u"CZ"_s);
            add(u"T050030"_s, QDateTime(day, QTime(5, 0, 30, 999)), u"CZ"_s);
            add(u"T0552"_s, QDateTime(day, QTime(5, 52, 10)), u"CZ"_s);
            add(u"D18"_s, QDateTime(day.addDays(1), QTime(0, 0)), u"KZ"_s);
            // On failure the store's own error text is shown.
            QVERIFY2(store.insert(rows), qPrintable(store.error()));
        }
        QFETCH(QStringList, args);
        QStringList global;
        // GLOBAL= arguments become --country options placed before "history" and are removed from
        // the list after it.
        for (const QString &arg : args.filter(u"GLOBAL="_s)) {
            global.append(u"--country="_s + arg.mid(7));
            args.removeOne(arg);
        }
        const CliRun run = runCli(global + QStringList{u"--json"_s, u"history"_s} + args);
        QTEST(run.exitCode, "exitCode");
        QFETCH(QString, serials);
        // For refusals, the serials column holds the text that must appear in stderr.
        if (run.exitCode == 2) {
            QVERIFY2(run.err.contains(serials), qPrintable(run.err));
            return;
        }
        QStringList listed;
        // The listed serials in output order, compared as one comma-joined string.
        for (const QJsonValue &r : QJsonDocument::fromJson(run.out.toUtf8()).object().value(u"rows"_s).toArray())
            listed.append(r[u"serial"_s].toString());
        QCOMPARE(listed.join(u','), serials);
    }

    // Local rows waiting to be shared with a PostgreSQL server, pushed through a proxy that stalls
    // and then one that is slow. No read may wait on the push, and the backlog must drain over
    // several runs without duplicates.
    void aSlowOrStalledServerHoldsNoOperation()
    {
        // Starts a local PostgreSQL cluster. On failure its error is shown.
        testsupport::PgCluster server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        // 2,001 rows wait to be shared.
        {
            // 2,001 rows with 600-character traces, timed an hour and more in the past, all
            // waiting to be shared.
            history::HistoryStore store(historyFile());
            QList<history::HistoryRow> rows;
            for (int i = 0; i < 2001; ++i) {
                history::HistoryRow r;
                r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                r.started = QDateTime::currentDateTimeUtc().addSecs(-3600 - i);
                r.ended = r.started.addSecs(1);
                r.operation = history::kind::Read;
                r.serial = u"BACK%1"_s.arg(i);
                r.trace = QString(600, u't');
                rows.append(r);
            }
            QVERIFY2(store.insert(rows), qPrintable(store.error()));
        }
        SimLine line;
        QVERIFY(startDevice(line, u"CZ"_s, true));
        const QStringList read{u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"read"_s};
        // The time of one read before any server is configured is the baseline for the bounds
        // below.
        QElapsedTimer alone;
        alone.start();
        QCOMPARE(runCli(read).exitCode, 0);
        const qint64 readMs = alone.elapsed();

        // Points the test process's own HOME and XDG variables at m_home, so the settings written
        // here are the ones the runs read. Port 0 writes an empty server setting.
        const auto useServer = [this](int port) {
            // The settings of the runs below: the test's own process writes them where the runs read them.
            for (const auto &[name, dir] :
                 {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/config"}, {"XDG_DATA_HOME", "/data"}})
                qputenv(name, (m_home.path() + QLatin1StringView(dir)).toLocal8Bit());
            CKassonicApp app({u"kassonic-cli"_s});
            return app.InitInstance()
                   && config::write(app.context().settings, config::HistoryServer,
                                    port == 0 ? QString()
                                              : u"host=127.0.0.1 port=%1 dbname=postgres user=%2"_s.arg(port).arg(
                                                  QLatin1StringView(testsupport::PgCluster::User)));
        };
        // The number of local rows not yet shared with the server.
        const auto pending = [this] { return history::HistoryStore(historyFile()).pendingCount(); };
        // A stalled server: each operation ends within its own time and the connection time-out.
        {
            // A rate of 0 makes the proxy accept the connection and pass nothing on.
            testsupport::ThrottledProxy stalled(server.port(), 0);
            QVERIFY(useServer(stalled.port()));
            for (int i = 0; i < 2; ++i) {
                QElapsedTimer took;
                took.start();
                QCOMPARE(runCli(read).exitCode, 0);
                qInfo("stalled server: read took %lld ms (alone %lld ms)", took.elapsed(), readMs);
                // Each read must end within 4.5 s of the baseline.
                QVERIFY2(took.elapsed() < readMs + 3000 + 1500, qPrintable(QString::number(took.elapsed())));
            }
            // A stalled server takes nothing, so the whole backlog is still waiting.
            QVERIFY(pending() >= 2001);
            // The failed push is said by history.
            const CliRun listed = runCli({u"history"_s, u"--pending"_s});
            // history --pending reports the failed push on stderr.
            QVERIFY2(listed.err.contains(u"the last push to the team's server failed"_s), qPrintable(listed.err));
        }
        // A slow one (250 KB/s): each operation still ends in time, and the backlog drains run by run.
        testsupport::ThrottledProxy slow(server.port(), 250 * 1024);
        QVERIFY(useServer(slow.port()));
        QList<int> left;
        // Up to 30 reads, stopping once the backlog is empty. Each must stay within the same
        // bound, and the remaining count is noted after every read.
        for (int i = 0; i < 30 && pending() > 0; ++i) {
            QElapsedTimer took;
            took.start();
            QCOMPARE(runCli(read).exitCode, 0);
            QVERIFY2(took.elapsed() < readMs + 3000 + 1500, qPrintable(QString::number(took.elapsed())));
            left.append(pending());
        }
        QStringList shown;
        for (int n : left)
            shown.append(QString::number(n));
        qInfo("slow server: rows not shared after each read: %s", qPrintable(shown.join(u' ')));
        // The backlog must be fully shared, and more than one read must have been needed.
        QCOMPARE(pending(), 0);
        QVERIFY(left.size() > 1);
        // The server holds as many rows as the local history and no id twice, so nothing was
        // pushed twice.
        QCOMPARE(server.sql(u"SELECT count(*), count(DISTINCT id) FROM operations"_s),
                 u"%1|%1"_s.arg(history({}).size()));
        QVERIFY(useServer(0)); // the tests after this one share with nobody
    }

    // Three operations give rows to filter, export as CSV, and turn into a protocol PDF.
    void findExportAndProtocol()
    {
        SimLine line;
        QVERIFY(startDevice(line, u"CZ"_s, false));
        line.device().setSerialNo(u"KASA-01"_s);
        line.device().setFiscalMemoryNo(u"FM778899"_s);
        // A read and a registration of KASA-01, then a read after the device's serial was changed
        // to OTHER-9.
        QCOMPARE(runCli({u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"read"_s}).exitCode, 0);
        QCOMPARE(runCli({u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"fiscalise"_s, czTemplate(),
                         u"--operation=0"_s})
                     .exitCode,
                 0);
        line.device().setSerialNo(u"OTHER-9"_s);
        QCOMPARE(runCli({u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"read"_s}).exitCode, 0);

        // Two of the three rows belong to KASA-01, and only one is a registration.
        QCOMPARE(history({u"--serial=KASA-01"_s}).size(), 2);
        QCOMPARE(history({u"--operation=registration"_s}).size(), 1);
        QCOMPARE(history({u"--country=SI"_s}).size(), 0);
        // A range with no operations in it gives an empty list.
        QCOMPARE(history({u"--since=2000-01-01"_s, u"--until=2000-12-31"_s}).size(), 0);
        // A date alone as --until covers the whole of today, so all three rows are listed.
        QCOMPARE(history({u"--until="_s + QDate::currentDate().toString(Qt::ISODate)}).size(), 3);
        // An unknown operation is refused with exit 2, and the message lists the valid names, such
        // as "clock set".
        CliRun bad = runCli({u"history"_s, u"--operation=repair"_s});
        QCOMPARE(bad.exitCode, 2);
        QVERIFY(bad.err.contains(u"clock set"_s));
        // A bound that is not a date is refused.
        QCOMPARE(runCli({u"history"_s, u"--since=yesterday"_s}).exitCode, 2);

        // CSV: a header, a line per row, quoted where a field holds a comma, quote or line break.
        const CliRun csv = runCli({u"history"_s, u"--csv"_s, u"--serial=KASA-01"_s});
        QCOMPARE(csv.exitCode, 0);
        // Lines end in CRLF. Empty pieces are dropped, so the trailing line break adds no empty
        // line.
        const QStringList lines = csv.out.split(u"\r\n"_s, Qt::SkipEmptyParts);
        // The header must begin with these columns in this order.
        QVERIFY2(lines.first().startsWith(u"id,started,ended,pc_user,host,instance,country,layout,operation,"_s),
                 qPrintable(lines.first()));
        // The sent values appear in the CSV as "name=value".
        QVERIFY(csv.out.contains(u"0xC2 P1=KASA-01"_s));

        // The protocol of the registration, read back.
        const QString id = history({u"--operation=registration"_s}).first()[u"id"_s].toString();
        const QString pdf = m_home.filePath(u"protocol.pdf"_s);
        // The protocol of the registration row, written to a PDF.
        CliRun run = runCli({u"protocol"_s, id, u"-o"_s, pdf});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QProcess text;
        text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
        QVERIFY(text.waitForFinished(30000));
        // pdftotext must succeed, or the text checks below would be looking at empty text.
        QCOMPARE(text.exitCode(), 0);
        // The font draws "ff", "fi" and "fl" as ligatures, which pdftotext gives back as one character.
        const QString content = QString::fromUtf8(text.readAllStandardOutput())
                                    .replace(QChar(0xFB00), u"ff"_s)
                                    .replace(QChar(0xFB01), u"fi"_s)
                                    .replace(QChar(0xFB02), u"fl"_s);
        // The heading, the device and tax numbers, the operation, both signature lines and the row
        // id must all appear in the text.
        for (const QString &needle : {u"Servisní protokol"_s, u"KASA-01"_s, u"FM778899"_s, u"CZ12345678"_s,
                                      u"registrace"_s, u"Podpis technika"_s, u"Podpis majitele"_s, id})
            QVERIFY2(content.contains(needle), qPrintable(needle + u"\n"_s + content));
        // An unknown id is refused with exit 2.
        QCOMPARE(runCli({u"protocol"_s, u"no-such-id"_s, u"-o"_s, pdf}).exitCode, 2);
        // Writing to /dev/null is expected to end with exit code 1, apart from the exit 2 for an
        // unknown id.
        QCOMPARE(runCli({u"protocol"_s, id, u"-o"_s, u"/dev/null"_s}).exitCode, 1);
    }
};

// Runs the test without a GUI application object.
QTEST_GUILESS_MAIN(TestCliHistory)
#include "test_clihistory.moc"
