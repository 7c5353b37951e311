// The history file: rows kept whole, searched, written once; a locked or full file spools the row.

#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;
using history::HistoryRecorder;
using history::HistoryRow;
using history::HistoryStore;

// Registers HistoryFilter with Qt's meta-type system so find_data can put it in a QTest data
// column and find can QFETCH it back.
Q_DECLARE_METATYPE(history::HistoryFilter)

namespace {

// Fills every field of a row, including a sent list with one value of each fate (written with a
// caption, refused with device error 633, not sent) and a result text with quotes and CR/LF, so a
// round trip through the store covers escaping and the nested list. Each call makes a fresh UUID
// id, so two calls never share an id.
HistoryRow sampleRow(const QString &serial, const QString &operation, const QDateTime &started,
                     const QString &country = u"CZ"_s)
{
    HistoryRow row;
    row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // ended is started plus 1500 ms, the same as durationMs; both are stored in UTC, so reading
    // back does not depend on the local zone.
    row.started = started.toUTC();
    row.ended = started.addMSecs(1500).toUTC();
    row.pcUser = u"tech"_s;
    row.host = u"pc-7"_s;
    row.instance = u"2"_s;
    row.country = country;
    row.layout = 1;
    row.operation = operation;
    row.model = u"KS-20"_s;
    row.firmware = u"1.05 12Mar24"_s;
    row.serial = serial;
    row.fiscalMemory = u"FM0815"_s;
    row.countryNo = 14;
    row.fiscalBefore = false;
    row.fiscalAfter = true;
    row.clockOffset = -3;
    row.clockOk = true;
    row.sent = {{u"0xC2 P1"_s, u"KASA-01"_s, {u"Cash register"_s}, history::Fate::Written},
                {u"0xC2 P9"_s, u"********"_s, {}, history::Fate::Refused, 633, u"Bad parameter"_s},
                {u"0xC2 P200"_s, QString(), {}, history::Fate::NotSent}};
    row.resultCode = 0x40;
    row.deviceError = 633;
    row.resultText = u"Chyba, \"quoted\"\r\nsecond line"_s;
    row.ok = false;
    row.durationMs = 1500;
    row.traceFile = u"/tmp/Trace 2026-12-16.txt"_s;
    row.trace = u"line one\nline two"_s;
    return row;
}

// Fixed UTC start that find_data offsets by whole days, so each filter bound can land exactly on a
// row's start.
const QDateTime Base = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);

/** Rows written by HISTORY_WRITER_ROWS rows of one process into HISTORY_WRITER_FOLDER. */
int runWriter()
{
    // Child-process body for twoInstancesWritingAtOnceLoseNothing: folder and row count come from
    // the environment the parent sets, and an unset or invalid count reads as 0 rows.
    const QString folder = qEnvironmentVariable("HISTORY_WRITER_FOLDER");
    const int rows = qEnvironmentVariableIntValue("HISTORY_WRITER_ROWS");
    HistoryRecorder recorder(folder);
    for (int i = 0; i < rows; ++i) {
        // The serial carries this process's pid, so the parent can tell the two writers apart; the
        // first row not stored ends the child with exit code 3, which the parent's exitCode check
        // catches.
        if (!recorder
                 .record(sampleRow(u"W%1"_s.arg(QCoreApplication::applicationPid()), history::kind::Read,
                                   QDateTime::currentDateTimeUtc()))
                 .stored)
            return 3;
    }
    // Reached only when every row was stored.
    return 0;
}

} // namespace

// Each test gets its own subfolder under one temporary folder, so the file, spool and set-aside
// folders start empty every time.
class TestHistoryStore : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // A fresh UUID-named folder per run, so rows from one test or data row never show up in
        // another's find.
        m_folder = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        // These settings are static on HistoryRecorder: a busy timeout or connection hook set by
        // one test would otherwise carry into the next.
        HistoryRecorder::setBusyTimeoutMs(0);
        HistoryRecorder::setConnectionSetup({});
    }

    void rowsComeBackWholeAndOnce()
    {
        HistoryStore store(HistoryStore::fileIn(m_folder));
        QVERIFY2(store.open(), qPrintable(store.error()));
        HistoryRow row = sampleRow(u"VT100234"_s, history::kind::Registration, Base);
        // Clearing two optional fields checks that an absent value comes back absent, not as 0 or
        // false.
        row.clockOffset.reset();
        row.fiscalBefore.reset();
        QVERIFY(store.insert(row));
        // A row written again (a spool flushed after its row reached the file) stays one row.
        QVERIFY(store.insert(row));
        // The id is the lookup key; the double insert above must still leave exactly this one row.
        const std::optional<HistoryRow> back = store.row(row.id);
        QVERIFY(back);
        QCOMPARE(back->sent, row.sent);
        // Comparing the JSON forms compares every field at once, including the cleared optionals
        // and the escaped result text.
        QCOMPARE(back->toJson(), row.toJson());
        // An empty filter matches every row, so a size of 1 shows the second insert added nothing.
        QCOMPARE(store.find({}).size(), 1);
        // The file is this user's alone, and its schema says which version wrote it. (On Windows
        // the user's profile folder keeps it private; Qt shows no group or other bits there.)
        const QFile::Permissions mode = QFile::permissions(store.file());
        QVERIFY(mode.testFlags(QFile::ReadOwner | QFile::WriteOwner));
#ifndef Q_OS_WIN
        QVERIFY(!(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
#endif
        QSqlQuery q(store.database());
        // user_version is SQLite's header integer; the store writes SchemaVersion there, and
        // aNewerSchemaIsNotTouched relies on reading it back.
        QVERIFY(q.exec(u"PRAGMA user_version"_s) && q.next());
        QCOMPARE(q.value(0).toInt(), HistoryStore::SchemaVersion);
        // WAL mode lets readers go on while another connection writes, which the spool and
        // two-instance tests lean on.
        QVERIFY(q.exec(u"PRAGMA journal_mode"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"wal"_s);
    }

    void aNewerSchemaIsNotTouched()
    {
        {
            // Kept in its own scope so this connection closes before the second store opens the
            // file.
            HistoryStore store(HistoryStore::fileIn(m_folder));
            QVERIFY(store.open());
            QSqlQuery q(store.database());
            // A version above SchemaVersion, as a later program would leave it.
            QVERIFY(q.exec(u"PRAGMA user_version = 99"_s));
        }
        HistoryStore store(HistoryStore::fileIn(m_folder));
        // Opening fails and the error names the cause instead of the file being read.
        QVERIFY(!store.open());
        QVERIFY2(store.error().contains(u"newer version"_s), qPrintable(store.error()));
    }

    // The four rows find inserts, in start order: A Read at Base, A Registration at Base+1d, B
    // Registration at Base+2d, C Closure in SI at Base+3d; every expected list is newest first.
    void find_data()
    {
        QTest::addColumn<history::HistoryFilter>("filter");
        QTest::addColumn<QStringList>("serials");
        history::HistoryFilter f;
        QTest::newRow("all, newest first") << f << QStringList{u"C"_s, u"B"_s, u"A"_s, u"A"_s};
        f.serial = u"A"_s;
        QTest::newRow("serial") << f << QStringList{u"A"_s, u"A"_s};
        // Reset between rows so each filter tests a single field.
        f = {};
        f.operation = history::kind::Registration;
        QTest::newRow("operation") << f << QStringList{u"B"_s, u"A"_s};
        f = {};
        f.country = u"SI"_s;
        QTest::newRow("country") << f << QStringList{u"C"_s};
        f = {};
        // since is inclusive: A's registration starts exactly at Base+1d and is kept.
        f.since = Base.addDays(1);
        f.until = Base.addDays(2).addSecs(1);
        QTest::newRow("since and until take their ends") << f << QStringList{u"B"_s, u"A"_s};
        // until is exclusive: with until exactly Base+2d, B's row at that moment drops out and
        // only A's remains.
        f.until = Base.addDays(2);
        QTest::newRow("until is before its moment") << f << QStringList{u"A"_s};
        // since and until stay set from above; A's Read row is at Base, before since, so no row
        // meets all four conditions.
        f.serial = u"A"_s;
        f.operation = history::kind::Read;
        QTest::newRow("everything at once") << f << QStringList{};
    }
    void find()
    {
        QFETCH(history::HistoryFilter, filter);
        HistoryStore store(HistoryStore::fileIn(m_folder));
        QVERIFY(store.insert({sampleRow(u"A"_s, history::kind::Read, Base),
                              sampleRow(u"A"_s, history::kind::Registration, Base.addDays(1)),
                              sampleRow(u"B"_s, history::kind::Registration, Base.addDays(2)),
                              sampleRow(u"C"_s, history::kind::Closure, Base.addDays(3), u"SI"_s)}));
        QStringList serials;
        for (const HistoryRow &row : store.find(filter))
            serials.append(row.serial);
        // QTEST compares against the "serials" column of the current data row.
        QTEST(serials, "serials");
    }

    void aFailedWriteWaitsInTheSpool_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("file locked by another instance") << false;
        QTest::newRow("disk full") << true;
    }
    void aFailedWriteWaitsInTheSpool()
    {
        QFETCH(bool, full);
        HistoryRecorder recorder(m_folder);
        const HistoryRow first = sampleRow(u"A"_s, history::kind::Read, Base);
        // A first row written normally, so the file exists for the second connection below.
        QVERIFY(recorder.record(first).stored);

        // A second connection to the same file plays another instance of the program.
        HistoryStore other(recorder.file());
        QVERIFY(other.open());
        QSqlQuery lock(other.database());
        if (full) {
            // Every page the file has is in use: the next row finds no room, as on a full disk.
            HistoryRecorder::setConnectionSetup([](QSqlDatabase &db) {
                QSqlQuery q(db);
                q.exec(u"PRAGMA page_count"_s);
                q.next();
                q.exec(u"PRAGMA max_page_count = %1"_s.arg(q.value(0).toInt()));
            });
        } else {
            // The recorder waits up to 200 ms for the lock, then gives up instead of stalling the
            // test.
            HistoryRecorder::setBusyTimeoutMs(200);
            // Holds the file's write lock until the ROLLBACK below.
            QVERIFY2(lock.exec(u"BEGIN EXCLUSIVE"_s), qPrintable(lock.lastError().text()));
        }
        HistoryRow second = sampleRow(u"B"_s, history::kind::Registration, Base.addSecs(60));
        second.trace = QString(20000, u'x'); // more than the free room of the pages there are
        // The row is not stored but spooled, the note names the cause, and the spool holds exactly
        // this one row.
        const history::RecordOutcome outcome = recorder.record(second);
        QVERIFY(!outcome.stored);
        QVERIFY(outcome.spooled);
        QVERIFY2(outcome.note.contains(full ? u"full"_s : u"locked"_s), qPrintable(outcome.note));
        QCOMPARE(recorder.spooledCount(), 1);

        // Lift the cap or release the lock before the next record, or the third row would fail the
        // same way.
        if (full)
            HistoryRecorder::setConnectionSetup({});
        else
            QVERIFY(lock.exec(u"ROLLBACK"_s));
        // The next operation's row brings the waiting one along.
        const HistoryRow third = sampleRow(u"C"_s, history::kind::Read, Base.addSecs(120));
        // Recording the third row also writes the waiting row; flushed counts the spooled rows
        // written.
        const history::RecordOutcome next = recorder.record(third);
        QVERIFY(next.stored);
        QCOMPARE(next.flushed, 1);
        QCOMPARE(recorder.spooledCount(), 0);
        QStringList ids;
        // Read through the connection opened earlier. Newest first gives third (+120 s), second
        // (+60 s), first: the spooled row keeps its own start, not the time it was flushed.
        for (const HistoryRow &row : other.find({}))
            ids.append(row.id);
        QCOMPARE(ids, (QStringList{third.id, second.id, first.id}));
    }

    void anOperationsEndReplacesItsUnknownRowOnly()
    {
        HistoryStore store(HistoryStore::fileIn(m_folder));
        HistoryRow intent = sampleRow(u"A"_s, history::kind::Registration, Base);
        // An unsettled row stands for an operation whose end is not known yet; unsettledCount
        // counts such rows.
        intent.settled = false;
        QVERIFY(store.insert(intent));
        QCOMPARE(store.unsettledCount(), 1);
        // Marked shared first, to see whether the settled replacement clears the mark.
        QVERIFY(store.markShared({intent.id}));
        HistoryRow end = intent;
        end.settled = true;
        end.ok = true;
        end.resultText = u"done"_s;
        // Same id, now settled: it replaces the unsettled row instead of being dropped as a
        // repeat, unlike the repeat in rowsComeBackWholeAndOnce.
        QVERIFY(store.insert(end));
        std::optional<HistoryRow> back = store.row(intent.id);
        QVERIFY(back);
        QCOMPARE(back->outcome(), u"ok"_s);
        QCOMPARE(back->resultText, u"done"_s);
        QVERIFY(!back->shared); // the server has the unknown row: the end goes there too
        QCOMPARE(store.unsettledCount(), 0);
        // A settled row is never overwritten, by a late start row least of all.
        QVERIFY(store.insert(intent));
        // The late unsettled row left the settled outcome in place.
        QCOMPARE(store.row(intent.id)->outcome(), u"ok"_s);
        // Still one row for the id.
        QCOMPARE(store.find({}).size(), 1);
    }

    // Spool contents that cannot be read back as a row: empty, cut-off JSON, an object lacking a
    // row's fields, and an array.
    void aDamagedSpoolFileIsSetAsideAndHoldsNothingBack_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut") << QByteArray("{\"id\":\"7f0c1e52-aaaa");
        QTest::newRow("not a row") << QByteArray("{\"id\":\"x\"}");
        QTest::newRow("an array") << QByteArray("[1,2]");
    }
    void aDamagedSpoolFileIsSetAsideAndHoldsNothingBack()
    {
        QFETCH(QByteArray, content);
        HistoryRecorder recorder(m_folder);
        // One good row waits in the spool beside the damaged file.
        HistoryRecorder::setBusyTimeoutMs(100);
        const HistoryRow waiting = sampleRow(u"W"_s, history::kind::Read, Base);
        {
            HistoryStore other(recorder.file());
            QVERIFY(other.open());
            QSqlQuery lock(other.database());
            QVERIFY(lock.exec(u"BEGIN EXCLUSIVE"_s));
            // While the other connection holds the exclusive lock, the good row can only go to the
            // spool.
            QVERIFY(recorder.record(waiting).spooled);
            QVERIFY(lock.exec(u"ROLLBACK"_s));
        }
        // Written straight into the spool folder beside the waiting row; spooledCount counts it
        // too, giving 2.
        QFile damaged(QDir(recorder.spoolFolder()).filePath(u"0damaged.json"_s));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(content);
        damaged.close();
        QCOMPARE(recorder.spooledCount(), 2);

        const HistoryRow next = sampleRow(u"N"_s, history::kind::Read, Base.addSecs(60));
        // Recording stores the new row, flushes the one good spooled row and moves the damaged
        // file to the set-aside folder, which the note names; the spool ends empty.
        const history::RecordOutcome outcome = recorder.record(next);
        QVERIFY(outcome.stored);
        QCOMPARE(outcome.flushed, 1);
        QCOMPARE(outcome.setAside.size(), 1);
        QVERIFY2(outcome.note.contains(recorder.setAsideFolder()), qPrintable(outcome.note));
        QCOMPARE(recorder.spooledCount(), 0);
        QCOMPARE(recorder.setAsideCount(), 1);
        HistoryStore store(recorder.file());
        // The file holds the flushed row and the new one; the damaged file added nothing.
        QCOMPARE(store.find({}).size(), 2);
        // Set aside as it was: nothing of it lost.
        QFile kept(outcome.setAside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
    }

    // Folder runs everywhere; the symbolic link and FIFO cases use POSIX-only means.
    void theFileIsNeverReachedThroughALink_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << u"folder"_s;
#ifndef Q_OS_WIN
        QTest::newRow("link to a file") << u"link"_s;
        QTest::newRow("FIFO") << u"fifo"_s;
#endif
    }
    void theFileIsNeverReachedThroughALink()
    {
        QFETCH(QString, kind);
        // The folder must exist before anything can be made at the store's file path inside it.
        QVERIFY(QDir().mkpath(m_folder));
        const QString file = HistoryStore::fileIn(m_folder);
        // The link target lies outside m_folder, so its mode can be checked apart from the store's
        // own files.
        const QString target = m_dir.filePath(u"victim-"_s + kind);
        if (kind == u"link"_s) {
            QFile victim(target);
            QVERIFY(victim.open(QIODevice::WriteOnly));
            victim.close();
            // Group and other read bits on the target: a store that changed modes through the link
            // would show up as a changed value at the comparison below.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            QVERIFY(QFile::link(target, file));
        } else if (kind == u"folder"_s) {
            // A directory sits at the very path the file should take.
            QVERIFY(QDir().mkpath(file));
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                            | QFile::ExeOther);
        } else {
            // mkfifo -m 644 makes a named pipe at the file path.
            QCOMPARE(QProcess::execute(u"mkfifo"_s, {u"-m"_s, u"644"_s, file}), 0);
        }
        // The mode of what lies behind the path: the link's target, or the folder or FIFO itself.
        const QFile::Permissions before = QFile::permissions(kind == u"link"_s ? target : file);
        HistoryStore store(file);
        QVERIFY(!store.open());
        QVERIFY2(store.error().contains(kind == u"link"_s ? u"symbolic link"_s : u"not a regular file"_s),
                 qPrintable(store.error()));
        // Mode unchanged: refusing the path left what it points at as it was.
        QCOMPARE(QFile::permissions(kind == u"link"_s ? target : file), before);
        // The row goes to the spool instead and says so.
        const history::RecordOutcome outcome =
            HistoryRecorder(m_folder).record(sampleRow(u"L"_s, history::kind::Read, Base));
        QVERIFY(outcome.spooled);
    }

    void twoInstancesWritingAtOnceLoseNothing()
    {
        // Rows per writer process.
        constexpr int Rows = 150;
        QList<QProcess *> writers;
        for (int i = 0; i < 2; ++i) {
            // The child is this same test binary; main sees HISTORY_WRITER_FOLDER in its
            // environment and runs runWriter instead of the tests.
            auto *p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"HISTORY_WRITER_FOLDER"_s, m_folder);
            env.insert(u"HISTORY_WRITER_ROWS"_s, QString::number(Rows));
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {});
            writers.append(p);
        }
        for (QProcess *p : writers) {
            // Up to 120 s per writer; a nonzero exit code means some row was not stored.
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitCode(), 0);
        }
        HistoryStore store(HistoryStore::fileIn(m_folder));
        const QList<HistoryRow> rows = store.find({});
        // 2 × 150 = 300 rows: every row of both writers reached the file.
        QCOMPARE(rows.size(), 2 * Rows);
        QSet<QString> writersSeen;
        for (const HistoryRow &row : rows)
            writersSeen.insert(row.serial);
        // Two serials, one per writer pid.
        QCOMPARE(writersSeen.size(), 2);
        // No row is left waiting in the spool either.
        QCOMPARE(HistoryRecorder(m_folder).spooledCount(), 0);
    }

private:
    // One temporary folder for the whole test object, removed with it; m_folder points to a fresh
    // subfolder per test.
    QTemporaryDir m_dir;
    QString m_folder;
};

int main(int argc, char *argv[])
{
    // Decided before any test object exists, so the writer child runs no tests.
    if (qEnvironmentVariableIsSet("HISTORY_WRITER_FOLDER")) {
        QCoreApplication app(argc, argv);
        return runWriter();
    }
    // Own main instead of QTEST_MAIN, so the same binary can also serve as the writer child.
    QCoreApplication app(argc, argv);
    TestHistoryStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_historystore.moc"
