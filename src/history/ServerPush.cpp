#include "history/ServerPush.h"

#include "history/HistoryRecorder.h"
#include "history/HistorySchema.h"
#include "history/HistorySettings.h"
#include "history/HistoryStore.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace history {

namespace {

std::atomic<int> g_connections{0};

/** Rows sent and committed together, at most (27 values each: well within a statement's 65,535). */
constexpr int PushBatch = 1000;
/**
 * About the text one batch carries: it starts at a second's worth of a slow
 * (250 KB/s) line, grows while batches go quickly and shrinks when one is slow,
 * so that a stop waits for little and a fast server gets few round trips.
 */
constexpr qsizetype FirstBatchBytes = 192 * 1024;
constexpr qsizetype MinBatchBytes = 32 * 1024;
constexpr qsizetype MaxBatchBytes = 4 * 1024 * 1024;
/** The advisory lock that makes one PC at a time create the table. */
constexpr qint64 TableLockKey = 0x4B61737348;

std::atomic<bool> g_stop{false};

QMutex g_mutex;
QWaitCondition g_idle;
bool g_running = false;
bool g_again = false;
QString g_runningFolder;
QString g_againFolder;
ServerSettings g_againServer;

/** One PostgreSQL connection for the lifetime of the object. */
class ServerConnection
{
public:
    explicit ServerConnection(const ServerSettings &server)
        : m_name(u"history-server-%1"_s.arg(++g_connections))
    {
        m_db = QSqlDatabase::addDatabase(u"QPSQL"_s, m_name);
        m_db.setHostName(server.host);
        m_db.setPort(server.port);
        m_db.setDatabaseName(server.database);
        m_db.setUserName(server.user);
        QString options = u"connect_timeout=%1"_s.arg(ServerPush::ConnectTimeoutSeconds);
        if (!server.sslMode.isEmpty())
            options += u";sslmode="_s + server.sslMode;
        m_db.setConnectOptions(options);
    }
    ~ServerConnection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase &db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

QString serverName(const ServerSettings &server)
{
    return u"%1@%2:%3/%4"_s.arg(server.user, server.host).arg(server.port).arg(server.database);
}

/** Keeps how a background push ended, for the window and kassonic-cli history. */
void notePush(const QString &folder, const QString &error)
{
    HistoryStore store(HistoryStore::fileIn(folder));
    store.notePush(QDateTime::currentDateTimeUtc(), error);
}

void runPushes(QString folder, ServerSettings server)
{
    for (;;) {
        const PushResult result = ServerPush::push(folder, server, &g_stop);
        if (!g_stop.load())
            notePush(folder, result.ok ? QString() : result.error);
        QMutexLocker lock(&g_mutex);
        if (!g_again) {
            g_running = false;
            g_idle.wakeAll();
            return;
        }
        g_again = false;
        folder = g_againFolder;
        g_runningFolder = folder;
        server = g_againServer;
    }
}

} // namespace

std::optional<ServerSettings> ServerSettings::parse(const QString &text, QString *error)
{
    static const QRegularExpression keyword(u"^[a-z_]+$"_s);
    static const QStringList sslModes{u"disable"_s, u"allow"_s,     u"prefer"_s,
                                      u"require"_s, u"verify-ca"_s, u"verify-full"_s};
    const auto refuse = [error](const QString &why) {
        *error = u"the setting HistoryServer %1"_s.arg(why);
        return std::nullopt;
    };
    ServerSettings s;
    QStringList seen;
    // Nothing of the setting is echoed but the keywords this program knows: a word may hold a password.
    for (const QString &word : text.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts)) {
        const qsizetype eq = word.indexOf(u'=');
        if (word.contains(u"://"_s))
            return refuse(u"holds a URI; it takes only host=... port=... dbname=... user=... sslmode=..."_s);
        const QString key = eq < 0 ? QString() : word.left(eq);
        const QString value = eq < 0 ? QString() : word.mid(eq + 1);
        if (eq < 0 || !keyword.match(key).hasMatch())
            return refuse(u"holds a word that is not keyword=value"_s);
        if (key == u"password"_s || key == u"passfile"_s)
            return refuse(u"holds %1; a password is not taken from there: put it in ~/.pgpass (or the file "
                          "PGPASSFILE names) and remove it from the setting"_s.arg(key));
        static const QStringList known{u"host"_s, u"port"_s, u"dbname"_s, u"user"_s, u"sslmode"_s};
        if (!known.contains(key))
            return refuse(u"has the unknown keyword '%1' (it takes host, port, dbname, user, sslmode)"_s.arg(key));
        if (seen.contains(key))
            return refuse(u"names %1 twice"_s.arg(key));
        seen.append(key);
        // The driver joins its options with ';' and libpq reads quotes and backslashes: none may slip in.
        if (value.isEmpty() || value.contains(u';') || value.contains(u'=') || value.contains(u'\'')
            || value.contains(u'\\') || value.contains(u'"'))
            return refuse(u"has a value of %1 that is empty or holds ; = ' \" or \\"_s.arg(key));
        if (key == u"host"_s) {
            s.host = value;
        } else if (key == u"port"_s) {
            bool ok = false;
            s.port = value.toInt(&ok);
            if (!ok || s.port < 1 || s.port > 65535)
                return refuse(u"has no valid port: '%1'"_s.arg(value));
        } else if (key == u"dbname"_s) {
            s.database = value;
        } else if (key == u"user"_s) {
            s.user = value;
        } else if (sslModes.contains(value)) {
            s.sslMode = value;
        } else {
            return refuse(u"has an sslmode that is none of %1"_s.arg(sslModes.join(u", "_s)));
        }
    }
    if (s.host.isEmpty() || s.database.isEmpty())
        return refuse(u"needs host=... and dbname=..."_s);
    return s;
}

std::optional<ServerSettings> ServerSettings::stored(const config::Place &place, QString *error)
{
    error->clear();
    const QString text = config::read(place, config::HistoryServer).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return parse(text, error);
}

namespace {

/** The rows of the next batch: at most PushBatch, and about budget bytes of text, at least one. */
QList<HistoryRow> nextBatch(const QList<HistoryRow> &pending, qsizetype budget)
{
    QList<HistoryRow> batch;
    qsizetype bytes = 0;
    for (const HistoryRow &row : pending) {
        const qsizetype size = row.trace.size() + row.resultText.size() + row.sentJson().size() + 512;
        if (!batch.isEmpty() && bytes + size > budget)
            break;
        batch.append(row);
        bytes += size;
    }
    return batch;
}

/** Makes the table when missing (one PC at a time) and checks that it is ours; the reason when it is not. */
QString prepareTable(QSqlDatabase &db, const QString &name)
{
    QSqlQuery q(db);
    // The server's notices ("already exists, skipping") are no news to the user.
    q.exec(u"SET client_min_messages = warning"_s);
    const auto failed = [&](const QSqlError &error) {
        db.rollback();
        return u"%1: %2"_s.arg(name, error.text().trimmed());
    };
    if (!db.transaction())
        return failed(db.lastError());
    // Two PCs making the table at once would collide in the catalogue: the second waits for the first.
    if (!q.exec(u"SELECT pg_advisory_xact_lock(%1)"_s.arg(TableLockKey))
        || !q.exec(schema::createTable(u"pushed_at TIMESTAMPTZ NOT NULL DEFAULT now()"_s, true))
        || !q.exec(u"ALTER TABLE operations ADD COLUMN IF NOT EXISTS outcome TEXT"_s))
        return failed(q.lastError());
    if (!db.commit())
        return failed(db.lastError());
    QStringList missing = schema::columnNames();
    if (!q.exec(u"SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() AND "
                "table_name = 'operations'"_s))
        return failed(q.lastError());
    while (q.next())
        missing.removeAll(q.value(0).toString());
    if (!missing.isEmpty())
        return u"%1: the table operations there has another shape (it lacks the columns %2); nothing is pushed "
               "into it"_s.arg(name, missing.join(u", "_s));
    if (!q.exec(u"SELECT count(*) FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = "
                "i.indkey[0] WHERE i.indrelid = 'operations'::regclass AND i.indisunique AND i.indnkeyatts = 1 AND "
                "a.attname = 'id'"_s)
        || !q.next())
        return failed(q.lastError());
    if (q.value(0).toInt() == 0)
        return u"%1: the table operations there has another shape (its id is not a unique key); nothing is pushed "
               "into it"_s.arg(name);
    return {};
}

} // namespace

PushResult ServerPush::push(const QString &dataFolder, const ServerSettings &server, const std::atomic<bool> *stop)
{
    PushResult result;
    // Rows waiting in the spool go into the file first, so that they are shared too.
    HistoryRecorder(dataFolder).flushSpool();
    HistoryStore store(HistoryStore::fileIn(dataFolder));
    if (!store.open()) {
        result.error = store.error();
        return result;
    }
    QList<HistoryRow> pending = store.pending(PushBatch);
    if (!store.error().isEmpty()) {
        result.error = store.error();
        return result;
    }
    if (pending.isEmpty()) {
        result.ok = true;
        return result;
    }
    if (!QSqlDatabase::isDriverAvailable(u"QPSQL"_s)) {
        result.error = u"the PostgreSQL driver of Qt SQL is not installed"_s;
        return result;
    }
    ServerConnection connection(server);
    QSqlDatabase &db = connection.db();
    const QString name = serverName(server);
    if (!db.open()) {
        result.error = u"%1: %2"_s.arg(name, db.lastError().text().trimmed());
        return result;
    }
    if (const QString refusal = prepareTable(db, name); !refusal.isEmpty()) {
        result.error = refusal;
        return result;
    }
    QSqlQuery q(db);
    const auto serverFailure = [&](const QSqlError &error) {
        result.error = u"%1: %2"_s.arg(name, error.text().trimmed());
        db.rollback();
        return result;
    };
    // Batch by batch, each committed and marked alone: a slow server drains the backlog step by step.
    qsizetype budget = FirstBatchBytes;
    while (!pending.isEmpty()) {
        if (stop && stop->load())
            return result;
        QElapsedTimer took;
        took.start();
        const QList<HistoryRow> batch = nextBatch(pending, budget);
        const int count = int(batch.size());
        if (!db.transaction())
            return serverFailure(db.lastError());
        q.prepare(schema::upsertColumns(count, u"pushed_at = now()"_s));
        for (int r = 0; r < count; ++r)
            schema::bind(q, batch[r], r);
        if (!q.exec())
            return serverFailure(q.lastError());
        const int changed = qMax(0, q.numRowsAffected());
        // Shared means the server holds the row: asked, not assumed from the insert.
        QStringList marks, ids;
        for (const HistoryRow &row : batch) {
            marks.append(u"?"_s);
            ids.append(row.id);
        }
        q.prepare(u"SELECT id FROM operations WHERE id IN (%1)"_s.arg(marks.join(u", "_s)));
        for (int r = 0; r < count; ++r)
            q.bindValue(r, ids[r]);
        if (!q.exec())
            return serverFailure(q.lastError());
        QStringList held;
        while (q.next())
            held.append(q.value(0).toString());
        if (!db.commit())
            return serverFailure(db.lastError());
        // Should this fail, the next push sends the rows again and the server keeps them once.
        if (!store.markShared(held)) {
            result.error = store.error();
            return result;
        }
        result.pushed += int(held.size());
        result.newOnServer += changed;
        if (took.elapsed() < 300)
            budget = qMin(budget * 2, MaxBatchBytes);
        else if (took.elapsed() > 1500)
            budget = qMax(budget / 2, MinBatchBytes);
        if (held.size() < ids.size()) {
            result.error = u"%1: the server did not keep %2 of %3 rows sent (a rule or trigger on its table "
                           "operations?); they stay not shared"_s.arg(name)
                               .arg(ids.size() - held.size())
                               .arg(ids.size());
            return result;
        }
        pending = store.pending(PushBatch);
        if (!store.error().isEmpty()) {
            result.error = store.error();
            return result;
        }
    }
    result.ok = true;
    return result;
}

void ServerPush::afterOperation(const QString &dataFolder, const config::Place &place)
{
    QString error;
    const std::optional<ServerSettings> server = ServerSettings::stored(place, &error);
    if (dataFolder.isEmpty())
        return;
    if (!server) {
        // A setting that cannot be used is a failed push too, and said where pushes are shown.
        if (!error.isEmpty())
            notePush(dataFolder, error);
        return;
    }
    QMutexLocker lock(&g_mutex);
    g_stop = false;
    if (g_running) {
        g_again = true;
        g_againFolder = dataFolder;
        g_againServer = *server;
        return;
    }
    g_running = true;
    g_runningFolder = dataFolder;
    std::thread(runPushes, dataFolder, *server).detach();
}

void ServerPush::stopBackground()
{
    g_stop = true;
}

void ServerPush::abandonBackground()
{
    g_stop = true;
    QString folder;
    {
        QMutexLocker lock(&g_mutex);
        if (!g_running)
            return;
        folder = g_runningFolder;
    }
    notePush(folder, u"the push did not end within the connection time-out (%1 s): the server is slow or does not "
                     "answer; the rows not shared yet go with the next operation"_s.arg(ConnectTimeoutSeconds));
}

bool ServerPush::waitIdle(int ms)
{
    QMutexLocker lock(&g_mutex);
    QDeadlineTimer deadline(ms);
    while (g_running) {
        if (!g_idle.wait(&g_mutex, deadline))
            return !g_running;
    }
    return true;
}

} // namespace history
