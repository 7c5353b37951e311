#pragma once

#include "app/ProgramContext.h"
#include "platform/Config.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class CEcrPassport;
class ExchangeTrace;

/**
 * The record of every device operation, kept for the technician and for
 * support: one line per operation in "<log folder>/Operations YYYY-MM-DD.txt"
 * (time, instance, port, device serial and fiscal memory number, operation,
 * result code and text, the trace's id) and the decoded exchange trace of the
 * operation in "<log folder>/Trace YYYY-MM-DD.txt", as a block headed and
 * ended by the same id. A file is named after the day the operation ended;
 * files older than the kept number of days are removed. Passwords, keys and
 * certificate texts never reach either file: the trace has them replaced, and
 * the result text is passed through the same replacement.
 */
class OperationLog
{
public:
    /** The number of days kept when none is stored. */
    static constexpr int DefaultKeepDays = config::LogKeepDays.defaultValue;

    /** One finished operation. */
    struct Entry
    {
        QString id; ///< names the trace block; unique in the folder
        QDateTime started;
        QDateTime ended;
        QString operation;                    ///< "read", "fiscalise", "certificate transfer" ...
        QString port;                         ///< "COM3 (/dev/ttyUSB0)"
        const CEcrPassport *record = nullptr; ///< the final record
        QString resultText;                   ///< as the page shows it
        bool ok = false;                      ///< the operation succeeded (the exit status of kassonic-cli)
    };

    /** A log in folder (empty: nothing is written) for instance ("" is the first instance). */
    OperationLog(const QString &folder, const QString &instance, int keepDays = DefaultKeepDays);

    /** The log of a program run: its log folder and instance, the kept days stored; off without a folder. */
    static OperationLog forProgram(const ProgramContext &program);
    /** A new trace id: start time, process and a counter. */
    static QString newId(const QDateTime &started);

    QString folder() const { return m_folder; }
    int keepDays() const { return m_keepDays; }

    /**
     * Appends the operation's line and its trace block, then removes old files.
     * Returns why either could not be written (the system's reason); empty when both were.
     */
    QString write(const Entry &entry, const ExchangeTrace &trace) const;
    /**
     * How the operation ended, as its exit status says it: "ok", or "failed: " and
     * "device error N", "not answered", "stopped" or the names of the result bits.
     */
    static QString outcome(const Entry &entry);
    /** Removes operation logs and traces of days before today - keepDays + 1. */
    void prune(const QDate &today) const;

    /** The operation log and the trace file of a day. */
    QString operationsFile(const QDate &day) const;
    QString traceFile(const QDate &day) const;

    /** The operation line of an entry (no line end), secrets replaced through trace. */
    QString line(const Entry &entry, const ExchangeTrace &trace) const;

    /** A result text on one line, with the last exchange and every secret shown as the trace shows them. */
    static QString shownResultText(const QString &text, const CEcrPassport *record, const ExchangeTrace &trace);

private:
    static QString resultText(const Entry &entry, const ExchangeTrace &trace)
    {
        return shownResultText(entry.resultText, entry.record, trace);
    }
    static QString resultField(const Entry &entry);
    QString instanceNumber() const { return m_instance.isEmpty() ? QStringLiteral("0") : m_instance; }

    QString m_folder;
    QString m_instance;
    int m_keepDays;
};
