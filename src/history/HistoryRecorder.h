#pragma once

#include "history/HistoryRow.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace history {

/** How the row of an operation fared. */
struct RecordOutcome
{
    bool stored = false;  ///< in the history file now
    bool spooled = false; ///< waiting in the spool folder (or, failing that, in memory) for the next write
    int flushed = 0;      ///< rows of earlier operations written from the spool on the way
    /** For the result text when the row is not in the file: what failed and what happens to the row. */
    QString note;
};

/**
 * Writes each operation's row into the history file of a data folder. A row
 * that cannot be written (full disk, a file locked past the busy time-out) is
 * kept in a small spool folder beside it and written before the next row, so
 * the history loses nothing and the operation's own result stays as it was.
 */
class HistoryRecorder
{
public:
    explicit HistoryRecorder(const QString &dataFolder);

    /** Writes what the spool holds, then row. */
    RecordOutcome record(const HistoryRow &row);
    /** Writes what the spool holds; the number written, -1 with error set when the file cannot take them. */
    int flushSpool(QString *error = nullptr);
    /** Rows in the spool (and held in memory) waiting to be written. */
    int spooledCount() const;

    QString file() const;
    QString spoolFolder() const;

    /** Tests: the busy time-out of the next connections (0: the store's default). */
    static void setBusyTimeoutMs(int ms);
    /** Tests: called with every connection opened for writing (to set a page limit: a full disk). */
    static void setConnectionSetup(std::function<void(QSqlDatabase &)> setup);

private:
    bool spool(const HistoryRow &row);

    QString m_dataFolder;
};

} // namespace history
