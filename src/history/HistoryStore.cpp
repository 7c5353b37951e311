/*
 * Keeps one user's operations history in an SQLite file through Qt SQL. open() makes the file
 * private to the user, switches it to write-ahead logging with full sync, and calls migrate() to
 * bring the schema to SchemaVersion. Every public read or write calls open() first, so callers
 * need not open explicitly, and a second call returns at once. Writes go through writeEach, which
 * runs one prepared statement per item inside a single transaction, so a batch is kept whole or
 * not at all. Failures go through fail(), which records the error as "file: reason".
 */
#include "history/HistoryStore.h"

#include "history/HistorySchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/Folders.h"

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace history {

namespace {

// Qt SQL keys connections by name, so each store takes the next number here for its own name (the
// first is "history-1"). The counter is atomic so that stores made on different threads never
// share a name.
std::atomic<int> g_connections{0};

QString utcText(const QDateTime &time)
{
    // Every stored time is turned to UTC first, so times from different zones compare correctly as
    // text: 14:00 at UTC+2 is kept as 12:00 with a Z.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

/**
 * The file exists afterwards, readable and writable by this user alone, in a
 * folder of this user alone. Nothing is followed through a link nor chmodded
 * that is not what it should be: the reason is returned instead (empty: done).
 */
QString makePrivateFile(const QString &file)
{
    const QFileInfo info(file);
    // The folder is checked before the file, so a linked folder is refused before anything is
    // created inside it.
    if (const QString refusal = HistoryStore::ensurePrivateFolder(info.absolutePath()); !refusal.isEmpty())
        return refusal;
    if (info.isSymLink())
        return u"the file is a symbolic link; the history is kept only in a regular file"_s;
    if (info.exists() && !info.isFile())
        return u"it is not a regular file"_s;
    if (!info.exists()) {
        QFile f(file);
        // NewOnly fails when the file appeared after the check, for instance made by another
        // instance; the file is then checked again rather than the open being reported as a
        // failure.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // A fresh QFileInfo is needed because info still holds the state from before the open
            // attempt.
            const QFileInfo now(file);
            if (!now.exists())
                return u"the file cannot be created (%1)"_s.arg(f.errorString());
            if (now.isSymLink() || !now.isFile())
                return u"it is not a regular file"_s;
        }
    }
    // Permissions are set on an existing file too, so a file with wider rights is narrowed to
    // owner read and write on every open.
    if (!QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner))
        return u"its permissions cannot be set"_s;
    return {};
}

} // namespace

QString HistoryStore::ensurePrivateFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink())
        return u"%1 is a symbolic link; the history is kept only in a real folder"_s.arg(folder);
    if (info.exists() && !info.isDir())
        return u"%1 is not a folder"_s.arg(folder);
    if (!platform::folders::ensureFolder(folder))
        return u"the folder %1 cannot be created"_s.arg(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return {};
}

// Nothing on disk is touched here; the file is first made or opened by open().
HistoryStore::HistoryStore(const QString &file, int busyTimeoutMs)
    : m_file(file)
    , m_busyTimeoutMs(busyTimeoutMs)
    , m_connection(u"history-%1"_s.arg(++g_connections))
{
}

HistoryStore::~HistoryStore()
{
    // Only a store that reached addDatabase holds a valid handle. m_db is emptied before
    // removeDatabase, because Qt warns about a connection that is still in use while a handle to
    // it remains.
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

QString HistoryStore::fileIn(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(u"history.sqlite"_s);
}

// Always returns false, so a caller can return its result directly.
bool HistoryStore::fail(const QString &what, const QString &why)
{
    m_error = u"%1: %2"_s.arg(what, why);
    return false;
}

bool HistoryStore::open()
{
    if (m_db.isOpen())
        return true;
    if (!QSqlDatabase::isDriverAvailable(u"QSQLITE"_s))
        return fail(m_file, u"the SQLite driver of Qt SQL is not installed"_s);
    if (const QString refusal = makePrivateFile(m_file); !refusal.isEmpty())
        return fail(m_file, refusal);
    m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
    m_db.setDatabaseName(m_file);
    // Another instance holding the write lock is waited for up to this time before a statement
    // fails as busy.
    m_db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(m_busyTimeoutMs));
    if (!m_db.open())
        return fail(m_file, m_db.lastError().text());
    QSqlQuery q(m_db);
    if (!q.exec(u"PRAGMA journal_mode=WAL"_s))
        return fail(m_file, q.lastError().text());
    // A row reported as kept must survive a power cut too: every commit waits for the disk (well under a
    // millisecond on the write-ahead log).
    if (!q.exec(u"PRAGMA synchronous=FULL"_s))
        return fail(m_file, q.lastError().text());
    q.finish(); // an unfinished statement would keep the migration from committing
    return migrate();
}

bool HistoryStore::migrate()
{
    QSqlQuery q(m_db);
    // SQLite reports user_version 0 for a new file. It is read outside a transaction, so a file
    // that is already current opens without taking the write lock.
    if (!q.exec(u"PRAGMA user_version"_s) || !q.next())
        return fail(m_file, q.lastError().text());
    const int version = q.value(0).toInt();
    q.finish();
    if (version == SchemaVersion)
        return true;
    if (version > SchemaVersion)
        return fail(m_file,
                    u"written by a newer version (schema %1, this program knows %2)"_s.arg(version).arg(SchemaVersion));
    // Each step takes the file one version further; a later version appends its step here. The first
    // makes the table as this build knows it, so a later step adds only what a table of its own lacks.
    const QList<QStringList> steps = {
        {schema::createTable(u"shared INTEGER NOT NULL DEFAULT 0"_s, false),
         u"CREATE INDEX operations_serial ON operations (serial, started)"_s,
         u"CREATE INDEX operations_started ON operations (started)"_s,
         u"CREATE INDEX operations_pending ON operations (shared) WHERE shared = 0"_s},
        {u"ALTER TABLE operations ADD COLUMN outcome TEXT"_s,
         u"UPDATE operations SET outcome = CASE ok WHEN 1 THEN 'ok' ELSE 'failed' END WHERE outcome IS NULL"_s,
         u"CREATE TABLE push_state (id INTEGER PRIMARY KEY CHECK (id = 1), at TEXT, error TEXT)"_s},
    };
    // Exclusive, so that two instances opening a new file migrate it once.
    if (!q.exec(u"BEGIN IMMEDIATE"_s))
        return fail(m_file, q.lastError().text());
    // The error text is taken before finish and ROLLBACK, which could replace it.
    const auto abandon = [this, &q] {
        const QString why = q.lastError().text();
        q.finish();
        QSqlQuery(m_db).exec(u"ROLLBACK"_s);
        return fail(m_file, why);
    };
    // The version is read again under the lock, because another instance may have migrated between
    // the first read and BEGIN IMMEDIATE. In that case found equals SchemaVersion and no step
    // runs.
    if (!q.exec(u"PRAGMA user_version"_s) || !q.next())
        return abandon();
    const int found = q.value(0).toInt();
    q.finish();
    // steps[v] takes the file from version v to v+1. A file at version 1 runs only steps[1]; a new
    // file at 0 runs steps[0] and then the rest of steps[1].
    for (int v = found; v < SchemaVersion; ++v) {
        for (const QString &sql : steps[v]) {
            if (v > 0 && found == 0 && sql.startsWith(u"ALTER TABLE operations ADD COLUMN"_s))
                continue; // made with the column by the first step
            if (!q.exec(sql))
                return abandon();
        }
    }
    // The version is set inside the same transaction as the steps, so a file never claims a
    // version whose steps were not kept.
    if (!q.exec(u"PRAGMA user_version = %1"_s.arg(SchemaVersion)) || !q.exec(u"COMMIT"_s))
        return abandon();
    return true;
}

bool HistoryStore::insert(const HistoryRow &row)
{
    return insert(QList<HistoryRow>{row});
}

bool HistoryStore::insert(const QList<HistoryRow> &rows)
{
    // Each row is bound to the same one-row statement and run in turn, all within writeEach's
    // single transaction.
    return writeEach(schema::upsertColumns(1, u"shared = 0"_s), rows.size(),
                     [&rows](QSqlQuery &q, qsizetype i) { schema::bind(q, rows[i]); });
}

bool HistoryStore::writeEach(const QString &sql, qsizetype count,
                             const std::function<void(QSqlQuery &, qsizetype)> &bind)
{
    if (!open())
        return false;
    // Cleared here so that a failure which is not a statement error leaves it empty.
    m_lastErrorCode.clear();
    if (!m_db.transaction())
        return fail(m_file, m_db.lastError().text());
    QSqlQuery q(m_db);
    q.prepare(sql);
    for (qsizetype i = 0; i < count; ++i) {
        bind(q, i);
        if (!q.exec()) {
            const QString why = q.lastError().text();
            // Taken before rollback, which could replace the query's last error.
            m_lastErrorCode = q.lastError().nativeErrorCode();
            m_db.rollback();
            return fail(m_file, why);
        }
    }
    if (!m_db.commit()) {
        const QString why = m_db.lastError().text();
        // The transaction is rolled back so the connection is not left inside an open transaction
        // after a failed commit.
        m_db.rollback();
        return fail(m_file, why);
    }
    return true;
}

QList<HistoryRow> HistoryStore::find(const HistoryFilter &filter)
{
    QList<HistoryRow> rows;
    if (!open())
        return rows;
    QStringList where;
    QVariantList values;
    // An empty filter value adds no condition, and each condition's value is appended in the same
    // order as its placeholder.
    const auto equal = [&](const char16_t *column, const QString &value) {
        if (value.isEmpty())
            return;
        where.append(QString::fromUtf16(column) + u" = ?"_s);
        values.append(value);
    };
    equal(u"serial", filter.serial);
    equal(u"country", filter.country);
    equal(u"operation", filter.operation);
    // Times are kept as ISO 8601 UTC text with milliseconds, so text order is time order.
    if (filter.since.isValid()) {
        where.append(u"started >= ?"_s);
        // since is inclusive and until exclusive: a range from 10:00 to 11:00 takes a row started
        // at 10:00:00.000 but not one started at 11:00:00.000.
        values.append(utcText(filter.since));
    }
    if (filter.until.isValid()) {
        where.append(u"started < ?"_s);
        values.append(utcText(filter.until));
    }
    if (filter.pendingOnly)
        where.append(u"shared = 0"_s);
    QString sql = u"SELECT * FROM operations"_s;
    if (!where.isEmpty())
        sql += u" WHERE "_s + where.join(u" AND "_s);
    // Rows with the same start time are ordered by id, so repeated searches return them in the
    // same order.
    sql += u" ORDER BY started DESC, id"_s;
    if (filter.limit > 0)
        sql += u" LIMIT %1"_s.arg(filter.limit);
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec()) {
        // Returns an empty list like a search with no hits; the failure shows only through
        // error().
        fail(m_file, q.lastError().text());
        return rows;
    }
    while (q.next())
        rows.append(schema::fromRecord(q.record()));
    return rows;
}

std::optional<HistoryRow> HistoryStore::row(const QString &id)
{
    if (!open())
        return std::nullopt;
    QSqlQuery q(m_db);
    q.prepare(u"SELECT * FROM operations WHERE id = ?"_s);
    q.bindValue(0, id);
    // A missing row and a failed query both give nullopt.
    if (!q.exec() || !q.next())
        return std::nullopt;
    return schema::fromRecord(q.record());
}

QList<HistoryRow> HistoryStore::pending(int limit)
{
    QList<HistoryRow> rows;
    if (!open())
        return rows;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // Oldest first, so rows reach the server in the order their operations started.
    QString sql = u"SELECT * FROM operations WHERE shared = 0 ORDER BY started, id"_s;
    if (limit > 0)
        sql += u" LIMIT %1"_s.arg(limit);
    if (!q.exec(sql)) {
        fail(m_file, q.lastError().text());
        return rows;
    }
    while (q.next())
        rows.append(schema::fromRecord(q.record()));
    return rows;
}

int HistoryStore::pendingCount()
{
    // -1 tells a failure apart from zero rows.
    if (!open())
        return -1;
    QSqlQuery q(m_db);
    if (!q.exec(u"SELECT count(*) FROM operations WHERE shared = 0"_s) || !q.next())
        return -1;
    return q.value(0).toInt();
}

int HistoryStore::unsettledCount()
{
    if (!open())
        return -1;
    QSqlQuery q(m_db);
    if (!q.exec(u"SELECT count(*) FROM operations WHERE outcome = 'unknown'"_s) || !q.next())
        return -1;
    return q.value(0).toInt();
}

bool HistoryStore::notePush(const QDateTime &at, const QString &error)
{
    if (!open())
        return false;
    QSqlQuery q(m_db);
    // The CHECK on id keeps the table to one row, which this upsert overwrites on every push.
    q.prepare(u"INSERT INTO push_state (id, at, error) VALUES (1, ?, ?) ON CONFLICT (id) DO UPDATE SET at = "
              "excluded.at, error = excluded.error"_s);
    q.bindValue(0, utcText(at));
    q.bindValue(1, error);
    if (!q.exec())
        return fail(m_file, q.lastError().text());
    return true;
}

std::optional<HistoryStore::PushNote> HistoryStore::lastPush()
{
    if (!open())
        return std::nullopt;
    QSqlQuery q(m_db);
    if (!q.exec(u"SELECT at, error FROM push_state WHERE id = 1"_s) || !q.next())
        return std::nullopt;
    // The time is read back in the same format utcText wrote it.
    return PushNote{.at = QDateTime::fromString(q.value(0).toString(), Qt::ISODateWithMs),
                    .error = q.value(1).toString()};
}

bool HistoryStore::markShared(const QStringList &ids)
{
    // An id that is not in the file updates nothing and is not counted as a failure.
    return writeEach(u"UPDATE operations SET shared = 1 WHERE id = ?"_s, ids.size(),
                     [&ids](QSqlQuery &q, qsizetype i) { q.bindValue(0, ids[i]); });
}

} // namespace history
