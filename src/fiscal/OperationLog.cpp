/*
 * Keeps a per-day record of finished device operations: one tab-separated line per operation and a
 * trace block holding the decoded exchange, both in files named after the day the operation ended.
 * write builds the block and the line, appends both, then prunes files older than the kept days.
 * outcome and resultField give the result summary used in both places. shownResultText runs the
 * result text through the trace's redaction and folds it to one line, and newId makes the id that
 * ties a line to its block.
 */
#include "fiscal/OperationLog.h"

#include "app/Journal.h"
#include "devicelink/ExchangeTrace.h"
#include "platform/Config.h"
#include "platform/Folders.h"
#include "records/EcrPassport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

const QString OperationsPrefix = u"Operations "_s;
const QString TracePrefix = u"Trace "_s;
const QString DayFormat = u"yyyy-MM-dd"_s;
const QString TimeFormat = u"yyyy/MM/dd HH:mm:ss"_s;

// Shared by every log in the process and atomic, so concurrent newId calls still get distinct
// numbers.
std::atomic<int> g_counter{0};

/** One line of free text: line breaks become " | ". */
QString oneLine(QString text)
{
    // "\r\n" is replaced first; otherwise it would become two separators.
    text.replace(u"\r\n"_s, u" | "_s);
    text.replace(u'\r', u" | "_s);
    text.replace(u'\n', u" | "_s);
    // Trailing breaks leave trailing separators, which are cut: "a\n" becomes "a | " and then "a".
    while (text.endsWith(u" | "_s))
        text.chop(3);
    return text.trimmed();
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? u"-"_s : text;
}

} // namespace

QString OperationLog::outcome(const Entry &entry)
{
    if (entry.ok)
        return u"ok"_s;
    const CEcrPassport *r = entry.record;
    const std::uint32_t code = r ? r->ResultCode : 0;
    QString why;
    // The reasons are tried in priority order: the stopped and no-answer bits, then a device error
    // from the record, the fiscalisation error class, the status byte, the remaining result bits,
    // missing certificates or fiscalisation, and last the status names. A null record acts as code
    // 0 and status 0.
    if (code & ResultStopped)
        why = u"stopped"_s;
    else if (code & ResultNoAnswer)
        why = u"not answered"_s;
    else if (r && r->DeviceError != 0)
        why = u"device error %1"_s.arg(r->DeviceError);
    else if (r && r->Fiscalization.DeviceErrorClass != 0)
        why = u"device error %1"_s.arg(r->Fiscalization.DeviceErrorClass);
    else if (r && (r->StatusA >> 24) != 0)
        why = u"device error %1"_s.arg(r->StatusA >> 24); // the error byte of the status
    else if (code != 0)
        why = ExchangeTrace::resultNames(code);
    else if (r && r->Fiscalization.SendCertificates && !r->Fiscalization.CertificatesSent)
        why = u"certificates not sent"_s;
    else if (r && r->Fiscalization.FiscaliseMode && !r->Fiscalised)
        why = u"device not fiscalised"_s;
    else
        why = u"device status %1"_s.arg(ExchangeTrace::statusNames(r ? r->StatusA : 0, r ? r->StatusB : 0));
    return u"failed: "_s + why;
}

QString OperationLog::resultField(const Entry &entry)
{
    const std::uint32_t code = entry.record ? entry.record->ResultCode : 0;
    // The code is eight lowercase hex digits: 255 gives "result 0x000000ff (…)".
    return u"result 0x%1 (%2)"_s.arg(code, 8, 16, QLatin1Char('0')).arg(outcome(entry));
}

OperationLog::OperationLog(const QString &folder, const QString &instance, int keepDays)
    : m_folder(folder)
    , m_instance(instance)
    , m_keepDays(keepDays)
{
}

OperationLog OperationLog::forProgram(const ProgramContext &program)
{
    // The kept days come from the stored settings; an empty log folder turns writing off.
    return OperationLog(program.logFolder, program.instance, config::read(program.settings, config::LogKeepDays));
}

QString OperationLog::newId(const QDateTime &started)
{
    // Start time, process id and a per-process counter: the third id made by process 4120 ends in
    // "-4120-3".
    return u"%1-%2-%3"_s.arg(started.toString(u"yyyyMMdd-HHmmss"_s))
        .arg(QCoreApplication::applicationPid())
        .arg(++g_counter);
}

QString OperationLog::operationsFile(const QDate &day) const
{
    return QDir(m_folder).filePath(OperationsPrefix + day.toString(DayFormat) + u".txt"_s);
}

QString OperationLog::traceFile(const QDate &day) const
{
    return QDir(m_folder).filePath(TracePrefix + day.toString(DayFormat) + u".txt"_s);
}

/** The result text on one line, with the last exchange shown as the trace shows it. */
QString OperationLog::shownResultText(const QString &resultText, const CEcrPassport *record, const ExchangeTrace &trace)
{
    QString text = resultText;
    if (const CEcrPassport *r = record) {
        // The result text quotes the last answer (certificate pieces and secret parameters
        // in the command are masked by the worker already).
        const QString answer = trace.redactAnswer(r->LastCommand, r->ResponseData);
        if (answer != r->ResponseData)
            text.replace(r->ResponseData, answer);
    }
    return oneLine(text);
}

QString OperationLog::line(const Entry &entry, const ExchangeTrace &trace) const
{
    const CEcrPassport *r = entry.record;
    QStringList fields{
        entry.ended.toString(TimeFormat),
        u"instance "_s + instanceNumber(),
        u"port "_s + orDash(entry.port),
        u"serial "_s + orDash(r ? r->SerialNo : QString()),
        u"fiscal memory "_s + orDash(r ? r->FiscalMemoryNo : QString()),
        entry.operation,
        resultField(entry),
        resultText(entry, trace),
        u"trace "_s + entry.id,
    };
    // A TAB separates the fields: none may hold one.
    for (QString &field : fields)
        field.replace(u'\t', u' ');
    // The fields are joined in a fixed order, so the line can be split back at the tabs.
    return fields.join(u'\t');
}

QString OperationLog::write(const Entry &entry, const ExchangeTrace &trace) const
{
    // With no folder nothing is written, and the empty result reports no failure.
    if (m_folder.isEmpty())
        return QString();
    if (!platform::folders::ensureFolder(m_folder))
        return m_folder + u": the folder cannot be created"_s;
    const QDate day = entry.ended.date();

    // The header and the closing line both carry the entry's id, which the operations line repeats
    // as "trace <id>".
    QString block = u"=== %1  started %2  instance %3  %4  %5\n"_s.arg(
        entry.id, entry.started.toString(TimeFormat), instanceNumber(), entry.operation, orDash(entry.port));
    for (const QString &traceLine : trace.lines())
        block += traceLine + u'\n';
    block += u"=== end %1  %2  %3\n\n"_s.arg(entry.id, resultField(entry), resultText(entry, trace));

    // The block first, so that a line never names a trace that is not there.
    QString failed;
    // Only the first failure is kept; an errno of 0 is reported as EIO so that the reason is never
    // empty.
    const auto append = [&failed](const QString &file, const QByteArray &bytes) {
        if (!journal::appendToFile(file, bytes) && failed.isEmpty())
            failed = file + u": "_s + QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    };
    append(traceFile(day), block.toUtf8());
    append(operationsFile(day), (line(entry, trace) + u'\n').toUtf8());
    // Pruning runs after each write and measures from the day the operation ended.
    prune(day);
    return failed;
}

void OperationLog::prune(const QDate &today) const
{
    if (m_folder.isEmpty() || m_keepDays <= 0 || !today.isValid())
        return;
    // Example: with keepDays 7, the oldest kept day is today minus 6, so seven days including
    // today remain.
    const QDate oldestKept = today.addDays(-(m_keepDays - 1));
    // Only files named like these logs are considered; other files, and names whose date does not
    // parse, are left alone.
    static const QRegularExpression name(u"^(Operations|Trace) (\\d{4}-\\d{2}-\\d{2})\\.txt$"_s);
    const QDir dir(m_folder);
    const QStringList files = dir.entryList(QDir::Files);
    for (const QString &file : files) {
        const QRegularExpressionMatch m = name.match(file);
        if (!m.hasMatch())
            continue;
        const QDate day = QDate::fromString(m.captured(2), DayFormat);
        if (day.isValid() && day < oldestKept)
            QFile::remove(dir.filePath(file));
    }
}
