#include "history/ServerPush.h"

#include "history/HistorySettings.h"
#include "history/HistoryRecorder.h"
#include "history/HistorySchema.h"
#include "history/HistoryStore.h"

#include <QDeadlineTimer>
#include <QMutex>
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

/** Rows inserted by one statement. */
constexpr int PushBatch = 200;

QMutex g_mutex;
QWaitCondition g_idle;
bool g_running = false;
bool g_again = false;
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

void runPushes(QString folder, ServerSettings server)
{
    for (;;) {
        ServerPush::push(folder, server);
        QMutexLocker lock(&g_mutex);
        if (!g_again) {
            g_running = false;
            g_idle.wakeAll();
            return;
        }
        g_again = false;
        folder = g_againFolder;
        server = g_againServer;
    }
}

} // namespace

std::optional<ServerSettings> ServerSettings::parse(const QString &text, QString *error)
{
    ServerSettings s;
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    for (const QString &word : words) {
        const qsizetype eq = word.indexOf(u'=');
        const QString key = eq < 0 ? word : word.left(eq);
        const QString value = eq < 0 ? QString() : word.mid(eq + 1);
        if (key == u"password"_s) {
            *error = u"the history server setting holds a password; it is not used from there: put it in ~/.pgpass "
                     "(or the file PGPASSFILE names) and remove it from the setting"_s;
            return std::nullopt;
        }
        if (key == u"host"_s) {
            s.host = value;
        } else if (key == u"port"_s) {
            bool ok = false;
            s.port = value.toInt(&ok);
            if (!ok || s.port < 1 || s.port > 65535) {
                *error = u"the history server setting has no valid port: '%1'"_s.arg(value);
                return std::nullopt;
            }
        } else if (key == u"dbname"_s) {
            s.database = value;
        } else if (key == u"user"_s) {
            s.user = value;
        } else if (key == u"sslmode"_s) {
            s.sslMode = value;
        } else {
            *error = u"the history server setting has an unknown keyword '%1' (host, port, dbname, user, "
                     "sslmode)"_s.arg(key);
            return std::nullopt;
        }
    }
    if (s.host.isEmpty() || s.database.isEmpty()) {
        *error = u"the history server setting needs host=... and dbname=..."_s;
        return std::nullopt;
    }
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

PushResult ServerPush::push(const QString &dataFolder, const ServerSettings &server)
{
    PushResult result;
    // Rows waiting in the spool go into the file first, so that they are shared too.
    HistoryRecorder(dataFolder).flushSpool();
    HistoryStore store(HistoryStore::fileIn(dataFolder));
    if (!store.open()) {
        result.error = store.error();
        return result;
    }
    const QList<HistoryRow> rows = store.pending();
    if (!store.error().isEmpty()) {
        result.error = store.error();
        return result;
    }
    if (rows.isEmpty()) {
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
    QSqlQuery q(db);
    // The server's notices ("already exists, skipping") are no news to the user.
    q.exec(u"SET client_min_messages = warning"_s);
    if (!q.exec(schema::createTable(u"pushed_at TIMESTAMPTZ NOT NULL DEFAULT now()"_s, true))) {
        result.error = u"%1: %2"_s.arg(name, q.lastError().text().trimmed());
        return result;
    }
    if (!db.transaction()) {
        result.error = u"%1: %2"_s.arg(name, db.lastError().text().trimmed());
        return result;
    }
    // Many rows to a statement: a push waits for the server once per batch, not once per row.
    QStringList ids;
    for (qsizetype from = 0; from < rows.size(); from += PushBatch) {
        const int count = int(qMin<qsizetype>(PushBatch, rows.size() - from));
        q.prepare(schema::insertColumns(count) + u" ON CONFLICT (id) DO NOTHING"_s);
        for (int r = 0; r < count; ++r)
            schema::bind(q, rows[from + r], r);
        if (!q.exec()) {
            result.error = u"%1: %2"_s.arg(name, q.lastError().text().trimmed());
            db.rollback();
            return result;
        }
        result.newOnServer += qMax(0, q.numRowsAffected());
        for (int r = 0; r < count; ++r)
            ids.append(rows[from + r].id);
    }
    if (!db.commit()) {
        result.error = u"%1: %2"_s.arg(name, db.lastError().text().trimmed());
        db.rollback();
        return result;
    }
    // Should this fail, the next push sends the rows again and the server skips them.
    if (!store.markShared(ids)) {
        result.error = store.error();
        return result;
    }
    result.ok = true;
    result.pushed = int(ids.size());
    return result;
}

void ServerPush::afterOperation(const QString &dataFolder, const config::Place &place)
{
    QString error;
    const std::optional<ServerSettings> server = ServerSettings::stored(place, &error);
    if (!server || dataFolder.isEmpty())
        return;
    QMutexLocker lock(&g_mutex);
    if (g_running) {
        g_again = true;
        g_againFolder = dataFolder;
        g_againServer = *server;
        return;
    }
    g_running = true;
    std::thread(runPushes, dataFolder, *server).detach();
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
