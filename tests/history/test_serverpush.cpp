// The team's server: a real PostgreSQL cluster started for this test. Rows are pushed once, whatever
// fails between, and two PCs pushing to one server make the union of their rows.

#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "history/ServerPush.h"
#include "support/PgCluster.h"
#include "support/ThrottledProxy.h"

#include <QElapsedTimer>

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;
using namespace history;

namespace {

// A fresh id and the current time per call; the single sent value is the serial, so rows are told
// apart by serial on the server.
HistoryRow row(const QString &serial)
{
    HistoryRow r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.started = QDateTime::currentDateTimeUtc();
    r.ended = r.started.addSecs(2);
    r.operation = kind::Registration;
    r.country = u"CZ"_s;
    r.serial = serial;
    r.sent = {{u"0xC2 P1"_s, serial}};
    r.fiscalBefore = false;
    r.fiscalAfter = true;
    r.ok = true;
    return r;
}

} // namespace

class TestServerPush : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The package is installed by scripts/setup: a server that cannot run is a failure, not a skip.
        QVERIFY2(m_server.missing().isEmpty(), qPrintable(m_server.missing()));
        // Starts the cluster once for all tests; cleanupTestCase stops it.
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QString error;
        // The cluster's connection text is parsed the way the program parses its setting.
        const std::optional<ServerSettings> settings = ServerSettings::parse(m_server.setting(), &error);
        QVERIFY2(settings, qPrintable(error));
        m_settings = *settings;
        QVERIFY(m_dir.isValid());
    }
    // Stopping must succeed too, or the run fails.
    void cleanupTestCase() { QVERIFY2(m_server.stop(), qPrintable(m_server.error())); }

    void settingsRefuseAPassword_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");
        // Every line carries "geheim", so the check below can show no error repeats a secret;
        // refusal is a fragment the error must contain.
        QTest::newRow("password") << u"host=h dbname=d password=geheim"_s << u"~/.pgpass"_s;
        QTest::newRow("password file") << u"host=h dbname=d passfile=/geheim"_s << u"holds passfile"_s;
        QTest::newRow("option separator") << u"host=h dbname=d sslmode=disable;password=geheim"_s << u"holds ;"_s;
        QTest::newRow("quoted value") << u"host=h dbname='d password=geheim'"_s << u"value of dbname"_s;
        QTest::newRow("URI with a password") << u"postgresql://u:geheim@h/d"_s << u"URI"_s;
        QTest::newRow("word without keyword") << u"host=h dbname=d geheim"_s << u"not keyword=value"_s;
        QTest::newRow("unknown keyword") << u"host=h dbname=d options=-cgeheim"_s << u"unknown keyword 'options'"_s;
        QTest::newRow("keyword twice") << u"host=h dbname=d host=geheim"_s << u"names host twice"_s;
        QTest::newRow("no database") << u"host=h"_s << u"dbname"_s;
        QTest::newRow("bad port") << u"host=h dbname=d port=0"_s << u"port"_s;
        QTest::newRow("bad sslmode") << u"host=h dbname=d sslmode=geheim"_s << u"sslmode"_s;
    }
    void settingsRefuseAPassword()
    {
        QFETCH(QString, text);
        QString error;
        QVERIFY(!ServerSettings::parse(text, &error));
        QFETCH(QString, refusal);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        // Each refusal names the setting it came from.
        QVERIFY2(error.contains(u"HistoryServer"_s), qPrintable(error));
        QVERIFY(!error.contains(u"geheim"_s));
    }

    void concurrentFirstPushesMakeOneTable()
    {
        // A database without the table: both PCs find it missing and make it at once.
        m_server.sql(u"CREATE DATABASE firsts"_s);
        // The database answers before any push is tried.
        QVERIFY2(m_server.sql(u"SELECT 1"_s, u"firsts"_s) == u"1"_s, qPrintable(m_server.error()));
        QString error;
        const std::optional<ServerSettings> fresh = ServerSettings::parse(m_server.setting(u"firsts"_s), &error);
        QVERIFY2(fresh, qPrintable(error));
        const QString first = m_dir.filePath(u"first-a"_s), second = m_dir.filePath(u"first-b"_s);
        // Three local rows in each of two folders, six in all.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(HistoryRecorder(first).record(row(u"FA%1"_s.arg(i))).stored);
            QVERIFY(HistoryRecorder(second).record(row(u"FB%1"_s.arg(i))).stored);
        }
        std::optional<PushResult> a;
        // One push runs on a second thread while the main thread pushes the other folder, so both
        // find the table missing together.
        QThread *t = QThread::create([&] { a = ServerPush::push(first, *fresh); });
        t->start();
        const PushResult b = ServerPush::push(second, *fresh);
        QVERIFY(t->wait(60000));
        delete t;
        QVERIFY2(a && a->ok && b.ok, qPrintable((a ? a->error : QString()) + u" / "_s + b.error));
        // Count and distinct ids both 6: no row lost, none doubled.
        QCOMPARE(m_server.sql(u"SELECT count(*), count(DISTINCT id) FROM operations"_s, u"firsts"_s), u"6|6"_s);
    }

    void aServerThatDoesNotKeepRowsIsNoShare_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<QString>("said");
        // Each case gets its own database; prepare starting with "PUSH; " means a push of ours
        // makes the table first and the rest of the SQL changes it afterwards.
        QTest::newRow("a table of another shape")
            << u"shape"_s << u"CREATE TABLE operations (id INTEGER PRIMARY KEY, note TEXT)"_s
            << u"another shape (it lacks the columns started"_s;
        QTest::newRow("no unique id") << u"nokey"_s << u"PUSH; ALTER TABLE operations DROP CONSTRAINT operations_pkey"_s
                                      << u"not a unique key"_s;
        QTest::newRow("a rule that drops inserts")
            << u"rule"_s << u"PUSH; CREATE RULE drop_all AS ON INSERT TO operations DO INSTEAD NOTHING"_s
            << u"did not keep 1 of 1 rows"_s;
    }
    void aServerThatDoesNotKeepRowsIsNoShare()
    {
        QFETCH(QString, database);
        QFETCH(QString, prepare);
        m_server.sql(u"CREATE DATABASE "_s + database);
        QVERIFY2(m_server.sql(u"SELECT 1"_s, database) == u"1"_s, qPrintable(m_server.error()));
        QString error;
        const std::optional<ServerSettings> settings = ServerSettings::parse(m_server.setting(database), &error);
        QVERIFY2(settings, qPrintable(error));
        const QString folder = m_dir.filePath(database);
        if (prepare.startsWith(u"PUSH; "_s)) {
            // The table made by a push of ours, then changed on the server.
            QVERIFY(HistoryRecorder(folder).record(row(u"FIRST"_s)).stored);
            QVERIFY(ServerPush::push(folder, *settings).ok);
            // Drops the 6-character "PUSH; " prefix, leaving only the SQL to run.
            prepare = prepare.mid(6);
        }
        m_server.sql(prepare, database);
        QVERIFY2(m_server.error().isEmpty(), qPrintable(m_server.error()));
        // The row that must fail to reach the changed server.
        QVERIFY(HistoryRecorder(folder).record(row(u"LATER"_s)).stored);
        const PushResult pushed = ServerPush::push(folder, *settings);
        QVERIFY(!pushed.ok);
        QFETCH(QString, said);
        QVERIFY2(pushed.error.contains(said), qPrintable(pushed.error));
        // Nothing counts as pushed; the pending count of 1 is this LATER row, since FIRST was
        // already shared in the push cases.
        QCOMPARE(pushed.pushed, 0);
        // The row stays to be shared: nothing counts as shared that the server does not hold.
        QCOMPARE(HistoryStore(HistoryStore::fileIn(folder)).pendingCount(), 1);
    }

    void aSlowServerDrainsTheBacklogStepByStep()
    {
        // 2,001 rows behind a 250 KB/s line; each push may take a second before it is told to stop.
        const QString folder = m_dir.filePath(u"slow"_s);
        // 2,001 rows with 600-character traces: about 1,200,600 bytes of trace alone, about 4.7 s
        // at 250 KB/s, longer than one push's second, so several rounds are needed.
        QList<HistoryRow> rows;
        for (int i = 0; i < 2001; ++i) {
            HistoryRow r = row(u"SL%1"_s.arg(i));
            r.trace = QString(600, u't');
            rows.append(r);
        }
        HistoryStore store(HistoryStore::fileIn(folder));
        QVERIFY(store.insert(rows));
        // Forwards to the server's port at 250 × 1024 bytes per second.
        testsupport::ThrottledProxy proxy(m_server.port(), 250 * 1024);
        QVERIFY(proxy.port() > 0);
        ServerSettings slow = m_settings;
        slow.port = proxy.port();
        QList<int> left;
        // At most 40 rounds, ending early once nothing is pending.
        for (int round = 0; round < 40 && store.pendingCount() > 0; ++round) {
            std::atomic<bool> stop{false};
            // Sets the stop flag after one second; the push is handed its address.
            std::thread timer([&stop] {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                stop = true;
            });
            QElapsedTimer took;
            took.start();
            const PushResult pushed = ServerPush::push(folder, slow, &stop);
            timer.join();
            // Told to stop, a push ends with the batch under way: about a second on this line.
            QVERIFY2(took.elapsed() < 1000 + 3000, qPrintable(QString::number(took.elapsed())));
            // Being told to stop is not an error.
            QVERIFY2(pushed.error.isEmpty(), qPrintable(pushed.error));
            left.append(store.pendingCount());
        }
        QStringList shown;
        for (int n : left)
            shown.append(QString::number(n));
        qInfo("rows left after each push: %s", qPrintable(shown.join(u' ')));
        // More than two rounds: the backlog went over in batches.
        QVERIFY(left.size() > 2); // step by step, not in one go
        QCOMPARE(left.last(), 0);
        // Count and distinct ids both 2001: every row once, none lost or doubled across the
        // stopped rounds.
        QCOMPARE(m_server.sql(u"SELECT count(*), count(DISTINCT id) FROM operations WHERE serial LIKE 'SL%'"_s),
                 u"2001|2001"_s);
    }

    void aStalledServerCostsItsConnectionTimeOut()
    {
        const QString folder = m_dir.filePath(u"stalled"_s);
        QVERIFY(HistoryRecorder(folder).record(row(u"ST1"_s)).stored);
        // A rate of 0 for the stalled case.
        testsupport::ThrottledProxy proxy(m_server.port(), 0);
        ServerSettings stalled = m_settings;
        stalled.port = proxy.port();
        QElapsedTimer took;
        took.start();
        const PushResult pushed = ServerPush::push(folder, stalled);
        QVERIFY(!pushed.ok);
        // The failed push ends within the connect timeout plus one second.
        QVERIFY2(took.elapsed() < (ServerPush::ConnectTimeoutSeconds + 1) * 1000,
                 qPrintable(QString::number(took.elapsed())));
        // The row stays pending for a later push.
        QCOMPARE(HistoryStore(HistoryStore::fileIn(folder)).pendingCount(), 1);
    }

    void pushedOnceAcrossAnOutage()
    {
        const QString folder = m_dir.filePath(u"outage"_s);
        HistoryRecorder recorder(folder);
        QVERIFY(recorder.record(row(u"VT1"_s)).stored);
        PushResult pushed = ServerPush::push(folder, m_settings);
        QVERIFY2(pushed.ok, qPrintable(pushed.error));
        QCOMPARE(pushed.pushed, 1);

        // The server goes away; the next operation is recorded locally and waits.
        QVERIFY2(m_server.stop(), qPrintable(m_server.error()));
        QVERIFY(recorder.record(row(u"VT2"_s)).stored);
        pushed = ServerPush::push(folder, m_settings);
        QVERIFY(!pushed.ok);
        // The error names the address it could not reach.
        QVERIFY2(pushed.error.contains(u"127.0.0.1"_s), qPrintable(pushed.error));
        HistoryStore store(HistoryStore::fileIn(folder));
        QCOMPARE(store.pendingCount(), 1);

        // startServer brings the same cluster back.
        QVERIFY2(m_server.startServer(), qPrintable(m_server.error()));
        pushed = ServerPush::push(folder, m_settings);
        QVERIFY2(pushed.ok, qPrintable(pushed.error));
        QCOMPARE(pushed.pushed, 1);
        // newOnServer 1: VT2 had never reached the server.
        QCOMPARE(pushed.newOnServer, 1);
        QCOMPARE(store.pendingCount(), 0);
        // Nothing left to push; each row is on the server once.
        QCOMPARE(ServerPush::push(folder, m_settings).pushed, 0);
        // LIKE 'VT_' matches VT plus one character, so only this test's two rows are counted.
        QCOMPARE(
            m_server.sql(u"SELECT string_agg(serial, ',' ORDER BY serial) FROM operations WHERE serial LIKE 'VT_'"_s),
            u"VT1,VT2"_s);
    }

    void aPushRepeatedAfterItsMarkIsLostDoublesNothing()
    {
        const QString folder = m_dir.filePath(u"repeat"_s);
        HistoryRecorder recorder(folder);
        const HistoryRow r = row(u"REP1"_s);
        QVERIFY(recorder.record(r).stored);
        QVERIFY(ServerPush::push(folder, m_settings).ok);
        // As if the local mark had not been written after the server's commit.
        HistoryStore store(HistoryStore::fileIn(folder));
        QVERIFY(store.open());
        QSqlQuery q(store.database());
        // Clears the shared mark on every local row, so the next push sends the row again.
        QVERIFY(q.exec(u"UPDATE operations SET shared = 0"_s));
        const PushResult again = ServerPush::push(folder, m_settings);
        QVERIFY(again.ok);
        QCOMPARE(again.pushed, 1);
        // Sent again, but the server already held it: none new.
        QCOMPARE(again.newOnServer, 0);
        // Still one row with this id on the server.
        QCOMPARE(m_server.sql(u"SELECT count(*) FROM operations WHERE id = '%1'"_s.arg(r.id)), u"1"_s);
    }

    void twoPcsMakeTheUnion()
    {
        const QString first = m_dir.filePath(u"home-a"_s), second = m_dir.filePath(u"home-b"_s);
        for (int i = 0; i < 5; ++i) {
            QVERIFY(HistoryRecorder(first).record(row(u"UA%1"_s.arg(i))).stored);
            QVERIFY(HistoryRecorder(second).record(row(u"UB%1"_s.arg(i))).stored);
        }
        // Both push at once, then both again.
        for (int round = 0; round < 2; ++round) {
            std::optional<PushResult> a;
            QThread *t = QThread::create([&] { a = ServerPush::push(first, m_settings); });
            t->start();
            const PushResult b = ServerPush::push(second, m_settings);
            QVERIFY(t->wait(60000));
            delete t;
            QVERIFY2(a && a->ok && b.ok, qPrintable((a ? a->error : QString()) + b.error));
            // The first round pushes all 10 rows between the two folders; the second finds nothing
            // left.
            QCOMPARE(a->pushed + b.pushed, round == 0 ? 10 : 0);
        }
        QCOMPARE(m_server.sql(u"SELECT count(*), count(DISTINCT id) FROM operations WHERE serial LIKE 'U%'"_s),
                 u"10|10"_s);
    }

private:
    // One cluster shared by all tests; those using its default database filter by serial prefix
    // (SL%, VT_, U%) to count only their own rows.
    testsupport::PgCluster m_server;
    ServerSettings m_settings;
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestServerPush)
#include "test_serverpush.moc"
