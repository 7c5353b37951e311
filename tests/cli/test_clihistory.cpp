// The service history through kassonic-cli: every operation leaves one row with what it did,
// the row survives a locked or full history file, and history, protocol and their exports.

#include "app/KassonicApp.h"
#include "simulator/SimCountry.h"
#include "simulator/SimLine.h"
#include "protocol/Protocol.h"
#include "support/CliProcess.h"
#include "support/OpenSsl.h"
#include "support/SimulatedPort.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using testsupport::CliRun;

namespace {

const QString KzPassword = u"58213907"_s;
const QString P12Password = u"Tajne-heslo-9431"_s;

/** The Czech template keys and a complete template for the device KASA-01 / FM778899. */
const QStringList CzTemplate{u"Sériové číslo pokladny=KASA-01"_s, u"Fiskální paměť No=FM778899"_s,
                             u"Daňové identifikační číslo=CZ12345678"_s, u"Číslo pokladny na provozovně=12"_s,
                             u"Identifikační číslo provozovny=7"_s};

} // namespace

class TestCliHistory : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    int m_checksumMode = 0;

    QString dataFolder() const { return m_home.filePath(u"data/Kassonic"_s); }
    QString historyFile() const { return dataFolder() + u"/history.sqlite"_s; }

    CliRun runCli(const QStringList &args, const QProcessEnvironment &extra = {}, qint64 fileSizeLimit = 0)
    {
        QProcessEnvironment env = extra;
        const QString home = m_home.path();
        for (const auto &[name, dir] : {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/config"},
                                        {"XDG_DATA_HOME", "/data"}, {"TMPDIR", "/tmp"}}) {
            QDir().mkpath(home + QLatin1StringView(dir));
            env.insert(QLatin1StringView(name), home + QLatin1StringView(dir));
        }
        return testsupport::runCli(args, env, home, fileSizeLimit);
    }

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
        const CliRun run = runCli(QStringList{u"history"_s, u"--json"_s} + args);
        if (run.exitCode != 0)
            qWarning("%s", qPrintable(run.err));
        return QJsonDocument::fromJson(run.out.toUtf8()).object().value(u"rows"_s).toArray();
    }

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
        for (const QJsonValue &v : row.value(u"sent"_s).toArray())
            values.append(v[u"name"_s].toString() + u'=' + v[u"value"_s].toString());
        return values;
    }

    /** The files of the history holding a secret of this test (as bytes: the password, a piece of the key). */
    QStringList historyLeaks() const
    {
        QList<QByteArray> needles{KzPassword.toLatin1(), P12Password.toLatin1()};
        for (const QString &line : QString::fromLatin1(testsupport::readFile(m_home.filePath(u"key.pem"_s))).split(u'\n')) {
            if (!line.startsWith(u"-----"_s) && line.size() >= 20)
                needles.append(line.left(20).toLatin1());
        }
        QStringList leaks;
        QDirIterator it(dataFolder(), {u"history*"_s}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QByteArray bytes = testsupport::readFile(it.next());
            for (const QByteArray &needle : needles) {
                if (bytes.contains(needle))
                    leaks.append(it.filePath() + u": "_s + QString::fromLatin1(needle));
            }
        }
        return leaks;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // A client certificate with its key in a p12 file, and a server certificate.
        bool ok = true;
        const QString dir = m_home.path();
        testsupport::openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s,
                              dir + u"/key.pem"_s, u"-out"_s, dir + u"/client.pem"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                              u"/CN=CZ1212121218/O=Test"_s},
                             &ok);
        QVERIFY(ok);
        testsupport::openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s,
                              dir + u"/server.key"_s, u"-out"_s, dir + u"/server.pem"_s, u"-days"_s, u"2"_s,
                              u"-subj"_s, u"/CN=server"_s},
                             &ok);
        QVERIFY(ok);
        testsupport::openssl({u"pkcs12"_s, u"-export"_s, u"-in"_s, dir + u"/client.pem"_s, u"-inkey"_s,
                              dir + u"/key.pem"_s, u"-out"_s, dir + u"/client.p12"_s, u"-passout"_s,
                              u"pass:"_s + P12Password},
                             &ok);
        QVERIFY(ok);
        CKassonicApp app({u"kassonic-cli"_s});
        QVERIFY(app.InitInstance());
        m_checksumMode = app.CurrentModel.FirmPars.ChecksumMode;
    }

    void init() { QVERIFY(QDir(dataFolder()).removeRecursively()); }

    void everyOperationLeavesOneRow_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("fiscalisedBefore");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("sentValues");
        QTest::addColumn<QString>("fiscalAfter");
        const QStringList registration{u"0xC2 P0=1"_s, u"0xC2 P1=KASA-01"_s};
        QTest::newRow("read") << u"read"_s << true << QStringList{u"--sync-clock=no"_s, u"read"_s} << true
                              << QStringList{} << u"true"_s;
        QTest::newRow("clock set") << u"clock set"_s << true << QStringList{u"--sync-clock=yes"_s, u"read"_s} << true
                                   << QStringList{} << u"true"_s;
        QTest::newRow("registration") << u"registration"_s << false
                                      << QStringList{u"--sync-clock=no"_s, u"fiscalise"_s, u"TEMPLATE"_s,
                                                     u"--operation=0"_s}
                                      << true << registration << u"true"_s;
        QTest::newRow("deregistration") << u"deregistration"_s << true
                                        << QStringList{u"--sync-clock=no"_s, u"fiscalise"_s, u"TEMPLATE"_s,
                                                       u"--operation=1"_s}
                                        << true << QStringList{u"0xC2 P0=3"_s, u"0xC2 P1=KASA-01"_s}
                                        << u"false"_s;
        QTest::newRow("refused parameter") << u"registration"_s << false
                                           << QStringList{u"--sync-clock=no"_s, u"fiscalise"_s, u"TEMPLATE"_s,
                                                          u"--operation=0"_s}
                                           << false << registration << u"false"_s;
        QTest::newRow("silent device") << u"read"_s << true << QStringList{u"read"_s} << false << QStringList{}
                                       << u"null"_s;
    }
    void everyOperationLeavesOneRow()
    {
        QFETCH(QString, operation);
        QFETCH(bool, fiscalisedBefore);
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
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
        args.replaceInStrings(u"TEMPLATE"_s, czTemplate());
        const CliRun run = runCli(QStringList{u"--port="_s + line.slavePath()} + args);
        QVERIFY2((run.exitCode == 0) == ok, qPrintable(run.out + run.err));

        const QJsonArray rows = history();
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.first().toObject();
        QCOMPARE(row.value(u"operation"_s).toString(), operation);
        QCOMPARE(row.value(u"ok"_s).toBool(), ok);
        QCOMPARE(row.value(u"country"_s).toString(), u"CZ"_s);
        QVERIFY(!row.value(u"host"_s).toString().isEmpty());
        QVERIFY(row.value(u"ended"_s).toString() >= row.value(u"started"_s).toString());
        QVERIFY(row.value(u"started"_s).toString().endsWith(u'Z'));
        QVERIFY(row.value(u"duration_ms"_s).toInteger() >= 0);
        QVERIFY(row.value(u"trace"_s).toString().contains(line.slavePath()));
        QVERIFY(row.value(u"trace_file"_s).toString().contains(u"Trace "_s));
        // What the page says is what the row says.
        QVERIFY2(run.out.contains(row.value(u"result_text"_s).toString().section(u" | "_s, 0, 0)),
                 qPrintable(row.value(u"result_text"_s).toString()));
        QFETCH(QStringList, sentValues);
        for (const QString &value : sentValues)
            QVERIFY2(sent(row).contains(value), qPrintable(sent(row).join(u"; "_s)));
        if (sentValues.isEmpty())
            QVERIFY(sent(row).isEmpty());
        // The parameters on record are those the device received (all of them, up to a refusal).
        QStringList received;
        for (const QString &data : testsupport::receivedTexts(line.device(), protocol::Parameter))
            received.append(u"0xC2 "_s + (data.contains(u',') ? QString(data).replace(data.indexOf(u','), 1, u"="_s)
                                                              : data + u'='));
        QStringList recorded = sent(row).filter(u"0xC2 "_s);
        if (!ok)
            recorded = recorded.mid(0, received.size());
        QCOMPARE(recorded, received);
        QFETCH(QString, fiscalAfter);
        QCOMPARE(row.value(u"fiscal_after"_s).toVariant().toString(), fiscalAfter == u"null"_s ? QString() : fiscalAfter);
        if (tag == u"silent device"_s) {
            QVERIFY(row.value(u"serial"_s).toString().isEmpty());
            QVERIFY(row.value(u"fiscal_before"_s).isNull());
            QVERIFY(row.value(u"clock_offset_s"_s).isNull());
            QVERIFY(row.value(u"result_code"_s).toInteger() != 0);
            return;
        }
        QCOMPARE(row.value(u"serial"_s).toString(), u"KASA-01"_s);
        QCOMPARE(row.value(u"fiscal_memory"_s).toString(), u"FM778899"_s);
        QCOMPARE(row.value(u"model"_s).toString(), u"KS-20"_s);
        QVERIFY(!row.value(u"firmware"_s).toString().isEmpty());
        QCOMPARE(row.value(u"fiscal_before"_s).toBool(), fiscalisedBefore);
        QVERIFY(!row.value(u"clock_offset_s"_s).isNull());
        if (tag == u"clock set"_s)
            QVERIFY(qAbs(row.value(u"clock_offset_s"_s).toInteger()) < 5);
        if (tag == u"refused parameter"_s) {
            QCOMPARE(row.value(u"device_error"_s).toInt(), 633);
            QVERIFY(row.value(u"result_text"_s).toString().contains(u"633"_s));
        }
    }

    void otherKinds_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("fiscalisedBefore");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("sentValue");
        const QStringList send{u"--sync-clock=no"_s, u"fiscalise"_s, u"TEMPLATE"_s};
        QTest::newRow("premises data") << u"SI"_s << false << (send + QStringList{u"--operation=0"_s})
                                       << u"premises data"_s << u"0xC2 P4=PP1"_s;
        QTest::newRow("closure") << u"SI"_s << true << (send + QStringList{u"--operation=1"_s}) << u"closure"_s
                                 << u"0xC2 P0=3"_s;
        QTest::newRow("certificate transfer")
            << u"CZ"_s << true
            << QStringList{u"--sync-clock=no"_s, u"send-certificates"_s, u"--p12=client.p12"_s,
                           u"--server-cert=server.pem"_s}
            << u"certificate transfer"_s << u"private key=********"_s;
    }
    void otherKinds()
    {
        QFETCH(QString, country);
        QFETCH(bool, fiscalisedBefore);
        QFETCH(QStringList, args);
        SimLine line;
        QVERIFY(startDevice(line, country, fiscalisedBefore));
        const QString path = m_home.filePath(u"si.fsc"_s);
        QCOMPARE(runCli({u"--country=SI"_s, u"template"_s, u"save"_s, path, u"Serial No=10300234"_s,
                         u"Fiscal memory No=50300234"_s, u"Davčna številka / Tax No=12345678"_s,
                         u"Business premises mark=PP1"_s, u"Electronic device mark=BL2"_s,
                         u"Movable business premises=0"_s, u"Cadastral No=1234"_s,
                         u"Številka stavbe / Building No=567"_s, u"Part of the building No=8"_s,
                         u"Ulica / Street=Čopova ulica"_s, u"Hišna številka / House No=14"_s,
                         u"House No Addition=a"_s, u"Naselje / Town=Šentjur"_s, u"Pošta / Post office=Žalec"_s,
                         u"Poštna številka / Postcode=3310"_s, u"Validity=2026-01-15"_s})
                     .exitCode,
                 0);
        args.replaceInStrings(u"TEMPLATE"_s, path);
        QProcessEnvironment env;
        env.insert(u"KASSONIC_P12_PASSWORD"_s, P12Password);
        const CliRun run = runCli(QStringList{u"--country="_s + country, u"--port="_s + line.slavePath()} + args, env);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QJsonArray rows = history();
        QCOMPARE(rows.size(), 1);
        QTEST(rows.first()[u"operation"_s].toString(), "operation");
        QCOMPARE(rows.first()[u"country"_s].toString(), country);
        QFETCH(QString, sentValue);
        QVERIFY2(sent(rows.first().toObject()).contains(sentValue), qPrintable(sent(rows.first().toObject()).join(u"; "_s)));
        QVERIFY(historyLeaks().isEmpty());
    }

    void noSecretReachesTheHistory()
    {
        SimLine line;
        QVERIFY(startDevice(line, u"KZ"_s, false));
        const QString path = m_home.filePath(u"kz.fsc"_s);
        QCOMPARE(runCli({u"--country=KZ"_s, u"--layout=1"_s, u"template"_s, u"save"_s, path,
                         u"Заводской номер машины / ЗНМ=010100234567"_s,
                         u"Индивидуальный идентификационный номер / ИИН=123456789012"_s,
                         u"Регистрационный номер машины / РНМ=010100077777"_s,
                         u"Системный идентификатор KKM=12345"_s, u"Регистрационный номер КГД=600400"_s})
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
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first()[u"operation"_s].toString(), u"registration"_s);
        QCOMPARE(rows.last()[u"operation"_s].toString(), u"read"_s);
        QVERIFY2(sent(rows.first().toObject()).contains(u"0xC2 P7=********"_s),
                 qPrintable(sent(rows.first().toObject()).join(u"; "_s)));
        // The bytes of the history's files, the log of their writes included.
        QVERIFY(QFile::exists(historyFile()));
        const QStringList leaks = historyLeaks();
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
        QVERIFY(!runCli({u"history"_s, u"--csv"_s}).out.contains(KzPassword));
    }

    void aLockedOrFullHistoryKeepsTheResult_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("locked by another program") << false;
        QTest::newRow("no room for the file to grow") << true;
    }
    void aLockedOrFullHistoryKeepsTheResult()
    {
        QFETCH(bool, full);
        SimLine line;
        QVERIFY(startDevice(line, u"CZ"_s, true));
        const QStringList read{u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"--json"_s, u"read"_s};
        // The file exists with one row.
        QCOMPARE(runCli(read).exitCode, 0);
        QCOMPARE(history().size(), 1);

        CliRun run;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"lock"_s);
            db.setDatabaseName(historyFile());
            QVERIFY(db.open());
            QSqlQuery lock(db);
            if (!full)
                QVERIFY2(lock.exec(u"BEGIN EXCLUSIVE"_s), qPrintable(lock.lastError().text()));
            // A file size limit lets the history's files grow by no page, as on a full disk.
            run = runCli(read, {}, full ? QFileInfo(historyFile()).size() : 0);
            if (!full)
                QVERIFY(lock.exec(u"ROLLBACK"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"lock"_s);
        // The operation's result is the device's, told apart from where its row is.
        QCOMPARE(run.exitCode, 0);
        const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(json.value(u"ok"_s).toBool(), true);
        const QString text = json.value(u"status_text"_s).toString();
        QVERIFY2(text.contains(u"The service history could not record this operation yet"_s), qPrintable(text));
        QVERIFY2(text.contains(u"history-spool"_s), qPrintable(text));

        // Written when the history is next used; nothing lost, nothing doubled.
        QCOMPARE(history().size(), 2);
        QCOMPARE(runCli(read).exitCode, 0);
        const QJsonArray rows = history();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(QDir(dataFolder() + u"/history-spool"_s).entryList(QDir::Files).size(), 0);
    }

    void findExportAndProtocol()
    {
        SimLine line;
        QVERIFY(startDevice(line, u"CZ"_s, false));
        line.device().setSerialNo(u"KASA-01"_s);
        line.device().setFiscalMemoryNo(u"FM778899"_s);
        QCOMPARE(runCli({u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"read"_s}).exitCode, 0);
        QCOMPARE(runCli({u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"fiscalise"_s, czTemplate(),
                         u"--operation=0"_s})
                     .exitCode,
                 0);
        line.device().setSerialNo(u"OTHER-9"_s);
        QCOMPARE(runCli({u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"read"_s}).exitCode, 0);

        QCOMPARE(history({u"--serial=KASA-01"_s}).size(), 2);
        QCOMPARE(history({u"--operation=registration"_s}).size(), 1);
        QCOMPARE(history({u"--country=SI"_s}).size(), 0);
        QCOMPARE(history({u"--since=2000-01-01"_s, u"--until=2000-12-31"_s}).size(), 0);
        QCOMPARE(history({u"--until="_s + QDate::currentDate().toString(Qt::ISODate)}).size(), 3);
        CliRun bad = runCli({u"history"_s, u"--operation=repair"_s});
        QCOMPARE(bad.exitCode, 2);
        QVERIFY(bad.err.contains(u"clock set"_s));
        QCOMPARE(runCli({u"history"_s, u"--since=yesterday"_s}).exitCode, 2);

        // CSV: a header, a line per row, quoted where a field holds a comma, quote or line break.
        const CliRun csv = runCli({u"history"_s, u"--csv"_s, u"--serial=KASA-01"_s});
        QCOMPARE(csv.exitCode, 0);
        const QStringList lines = csv.out.split(u"\r\n"_s, Qt::SkipEmptyParts);
        QVERIFY2(lines.first().startsWith(u"id,started,ended,pc_user,host,instance,country,layout,operation,"_s),
                 qPrintable(lines.first()));
        QVERIFY(csv.out.contains(u"0xC2 P1=KASA-01"_s));

        // The protocol of the registration, read back.
        const QString id = history({u"--operation=registration"_s}).first()[u"id"_s].toString();
        const QString pdf = m_home.filePath(u"protocol.pdf"_s);
        CliRun run = runCli({u"protocol"_s, id, u"-o"_s, pdf});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QProcess text;
        text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
        QVERIFY(text.waitForFinished(30000));
        QCOMPARE(text.exitCode(), 0);
        // The font draws "ff", "fi" and "fl" as ligatures, which pdftotext gives back as one character.
        const QString content = QString::fromUtf8(text.readAllStandardOutput())
                                    .replace(QChar(0xFB00), u"ff"_s)
                                    .replace(QChar(0xFB01), u"fi"_s)
                                    .replace(QChar(0xFB02), u"fl"_s);
        for (const QString &needle : {u"Servisní protokol"_s, u"KASA-01"_s, u"FM778899"_s, u"CZ12345678"_s,
                                      u"registrace"_s, u"Podpis technika"_s, u"Podpis majitele"_s, id})
            QVERIFY2(content.contains(needle), qPrintable(needle + u"\n"_s + content));
        QCOMPARE(runCli({u"protocol"_s, u"no-such-id"_s, u"-o"_s, pdf}).exitCode, 2);
        QCOMPARE(runCli({u"protocol"_s, id, u"-o"_s, u"/dev/null"_s}).exitCode, 1);
    }
};

QTEST_GUILESS_MAIN(TestCliHistory)
#include "test_clihistory.moc"
