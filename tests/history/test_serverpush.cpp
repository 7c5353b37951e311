// The team's server: a real PostgreSQL cluster started for this test. Rows are pushed once, whatever
// fails between, and two PCs pushing to one server make the union of their rows.

#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "history/ServerPush.h"
#include "support/PgCluster.h"

#include <QTemporaryDir>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;
using namespace history;

namespace {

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
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QString error;
        const std::optional<ServerSettings> settings = ServerSettings::parse(m_server.setting(), &error);
        QVERIFY2(settings, qPrintable(error));
        m_settings = *settings;
        QVERIFY(m_dir.isValid());
    }
    void cleanupTestCase() { QVERIFY2(m_server.stop(), qPrintable(m_server.error())); }

    void settingsRefuseAPassword_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("password") << u"host=h dbname=d password=geheim"_s << u"~/.pgpass"_s;
        QTest::newRow("unknown keyword") << u"host=h dbname=d passfile=/x"_s << u"unknown keyword"_s;
        QTest::newRow("no database") << u"host=h"_s << u"dbname"_s;
        QTest::newRow("bad port") << u"host=h dbname=d port=0"_s << u"port"_s;
    }
    void settingsRefuseAPassword()
    {
        QFETCH(QString, text);
        QString error;
        QVERIFY(!ServerSettings::parse(text, &error));
        QFETCH(QString, refusal);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QVERIFY(!error.contains(u"geheim"_s));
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
        QVERIFY2(pushed.error.contains(u"127.0.0.1"_s), qPrintable(pushed.error));
        HistoryStore store(HistoryStore::fileIn(folder));
        QCOMPARE(store.pendingCount(), 1);

        QVERIFY2(m_server.startServer(), qPrintable(m_server.error()));
        pushed = ServerPush::push(folder, m_settings);
        QVERIFY2(pushed.ok, qPrintable(pushed.error));
        QCOMPARE(pushed.pushed, 1);
        QCOMPARE(pushed.newOnServer, 1);
        QCOMPARE(store.pendingCount(), 0);
        // Nothing left to push; each row is on the server once.
        QCOMPARE(ServerPush::push(folder, m_settings).pushed, 0);
        QCOMPARE(m_server.sql(u"SELECT string_agg(serial, ',' ORDER BY serial) FROM operations WHERE serial LIKE 'VT_'"_s),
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
        QVERIFY(q.exec(u"UPDATE operations SET shared = 0"_s));
        const PushResult again = ServerPush::push(folder, m_settings);
        QVERIFY(again.ok);
        QCOMPARE(again.pushed, 1);
        QCOMPARE(again.newOnServer, 0);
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
            QCOMPARE(a->pushed + b.pushed, round == 0 ? 10 : 0);
        }
        QCOMPARE(m_server.sql(u"SELECT count(*), count(DISTINCT id) FROM operations WHERE serial LIKE 'U%'"_s),
                 u"10|10"_s);
    }

private:
    testsupport::PgCluster m_server;
    ServerSettings m_settings;
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestServerPush)
#include "test_serverpush.moc"
