#pragma once

#include "history/HistoryRow.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QSqlQuery;

namespace history {

/** Which rows a search returns; an empty member does not filter. */
struct HistoryFilter
{
    QString serial;
    QString country;
    QString operation;
    QDateTime since;          ///< started at or after
    QDateTime until;          ///< started before
    bool pendingOnly = false; ///< only rows not yet on the team's server
    int limit = 0;            ///< at most this many, newest first; 0: all
};

/**
 * The history database of one PC user: an SQLite file in write-ahead-log
 * mode, so that a reader never waits for a writer and several instances may
 * write one after another, each waiting up to a busy time-out for the other.
 * The schema carries a version and is brought up to date on opening. One
 * object is one connection, for the thread that made it.
 */
class HistoryStore
{
public:
    static constexpr int DefaultBusyTimeoutMs = 5000;
    /** The schema this build writes. */
    static constexpr int SchemaVersion = 2;

    explicit HistoryStore(const QString &file, int busyTimeoutMs = DefaultBusyTimeoutMs);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    /**
     * Makes folder (0700) when missing; a link or anything but a folder in its
     * place is refused, never followed nor chmodded: the reason, empty when done.
     */
    static QString ensurePrivateFolder(const QString &folder);
    /** The history file in a data folder. */
    static QString fileIn(const QString &dataFolder);

    /** Opens (creating the file private to this user) and migrates; false with error() set. */
    bool open();
    QString error() const { return m_error; }
    QString file() const { return m_file; }

    /**
     * Writes a row, durably (the disk has it when this returns). A row whose id
     * is there already is left as it is (a retried write doubles nothing),
     * unless its outcome was unknown: the operation's end replaces it.
     */
    bool insert(const HistoryRow &row);
    /** Writes rows in one transaction. */
    bool insert(const QList<HistoryRow> &rows);
    /** SQLite's number of the last failed write ("19": a constraint); empty after a failure of another kind. */
    QString lastErrorCode() const { return m_lastErrorCode; }
    QList<HistoryRow> find(const HistoryFilter &filter);
    std::optional<HistoryRow> row(const QString &id);
    /** Rows not yet on the team's server, oldest first. */
    QList<HistoryRow> pending(int limit = 0);
    int pendingCount();
    /** Rows whose outcome is unknown (an operation that did not reach its end). */
    int unsettledCount();

    /** The last push to the team's server: when it ended, and why it failed (empty: it went well). */
    struct PushNote
    {
        QDateTime at;
        QString error;
    };
    /** Keeps how the last push ended. */
    bool notePush(const QDateTime &at, const QString &error);
    std::optional<PushNote> lastPush();

    /** Marks rows as on the team's server. */
    bool markShared(const QStringList &ids);

    /** The connection (tests set limits on it). */
    QSqlDatabase database() const { return m_db; }

private:
    bool migrate();
    /** Runs sql count times in one transaction, bind setting its values; false (nothing kept) at the first failure. */
    bool writeEach(const QString &sql, qsizetype count, const std::function<void(QSqlQuery &, qsizetype)> &bind);
    bool fail(const QString &what, const QString &why);

    QString m_file;
    int m_busyTimeoutMs;
    QString m_connection;
    QSqlDatabase m_db;
    QString m_error;
    QString m_lastErrorCode;
};

} // namespace history
