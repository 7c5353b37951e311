#pragma once

#include "history/HistoryRow.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace history {

/** How the row of an operation fared. */
struct RecordOutcome
{
    bool stored = false;  ///< in the history file now, on disk
    bool spooled = false; ///< on disk in the spool folder, written with the next record
    int flushed = 0;      ///< rows of earlier operations written from the spool on the way
    QStringList setAside; ///< damaged spool files moved aside on the way
    /** For the result text when the row is not in the file, or files were set aside: what happened, in words. */
    QString note;

    /** Kept nowhere: the file and the spool both failed. */
    bool lost() const { return !stored && !spooled; }
};

/** What writing the spool into the file did. */
struct SpoolFlush
{
    int written = 0;      ///< rows now in the file
    int waiting = 0;      ///< rows still in the spool (the file could not take them now)
    QStringList setAside; ///< damaged files moved to the set-aside folder, as they are named there
    QString error;        ///< why rows still wait; empty when none does
};

/**
 * Writes each operation's row into the history file of a data folder,
 * durably. A row that cannot be written (full disk, a file locked past the
 * busy time-out) is kept in a small spool folder beside it, one file per row
 * written whole and synced before it is named, and written before the next
 * row; a row neither can take is reported as lost. A damaged spool file is
 * moved to a set-aside folder and never holds back the rows after it.
 */
class HistoryRecorder
{
public:
    explicit HistoryRecorder(const QString &dataFolder);

    /** Writes what the spool holds, then row (a row of the same id whose outcome was unknown is replaced). */
    RecordOutcome record(const HistoryRow &row);
    /** Writes what the spool holds, row by row. */
    SpoolFlush flushSpool();
    /** Rows in the spool waiting to be written. */
    int spooledCount() const;
    /** Damaged spool files set aside. */
    int setAsideCount() const;

    QString file() const;
    QString spoolFolder() const;
    QString setAsideFolder() const;

    /** Tests: the busy time-out of the next connections (0: the store's default). */
    static void setBusyTimeoutMs(int ms);
    /** Tests: called with every connection opened for writing (to set a page limit: a full disk). */
    static void setConnectionSetup(std::function<void(QSqlDatabase &)> setup);

private:
    /** Keeps row in the spool; the reason when it cannot. */
    QString spool(const HistoryRow &row);
    /** Moves a spool file to the set-aside folder; its new path, empty when it could not be moved. */
    QString setAside(const QString &name);

    QString m_dataFolder;
};

} // namespace history
