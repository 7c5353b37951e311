/*
 * Builds the SQL for the operations table and maps a HistoryRow to and from its columns. The
 * Columns table drives createTable, insertColumns, upsertColumns and columnNames, so a column
 * added there appears in all four. bind binds by position, starting at tuple * columnCount(), so
 * it must bind values in exactly that column order. shared is not in Columns: callers add it
 * through extraColumns or alsoSet, and fromRecord reads it only when the record has it.
 */
#include "history/HistorySchema.h"

#include <QJsonObject>
#include <QVariant>

using namespace Qt::Literals::StringLiterals;

namespace history::schema {

namespace {

// A column's name and SQL type, which createTable joins as "name type".
struct Column
{
    const char16_t *name;
    const char16_t *type;
};

// Types both SQLite and PostgreSQL take; flags are 0/1 integers, times ISO 8601 UTC text (they sort as text).
constexpr Column Columns[] = {
    {u"id", u"TEXT PRIMARY KEY"},
    {u"started", u"TEXT NOT NULL"},
    {u"ended", u"TEXT NOT NULL"},
    {u"pc_user", u"TEXT"},
    {u"host", u"TEXT"},
    {u"instance", u"TEXT"},
    {u"country", u"TEXT"},
    {u"layout", u"INTEGER"},
    {u"operation", u"TEXT NOT NULL"},
    {u"model", u"TEXT"},
    {u"firmware", u"TEXT"},
    {u"serial", u"TEXT"},
    {u"fiscal_memory", u"TEXT"},
    {u"country_no", u"INTEGER"},
    {u"fiscal_before", u"INTEGER"},
    {u"fiscal_after", u"INTEGER"},
    {u"clock_offset_s", u"BIGINT"},
    {u"clock_ok", u"INTEGER"},
    {u"sent", u"TEXT"},
    {u"result_code", u"BIGINT"},
    {u"device_error", u"INTEGER"},
    {u"result_text", u"TEXT"},
    {u"ok", u"INTEGER"},
    {u"duration_ms", u"BIGINT"},
    {u"trace_file", u"TEXT"},
    {u"trace", u"TEXT"},
    {u"outcome", u"TEXT"},
};

// A null typed as Int binds SQL NULL for a state that was not read; flag() reads that back as
// empty.
QVariant optionalFlag(const std::optional<bool> &value)
{
    return value ? QVariant(int(*value)) : QVariant(QMetaType(QMetaType::Int));
}

std::optional<bool> flag(const QVariant &value)
{
    // Any nonzero integer reads as true.
    return value.isNull() ? std::nullopt : std::optional<bool>(value.toInt() != 0);
}

} // namespace

// extraColumns is appended as given after the fixed columns, e.g. "CREATE TABLE IF NOT EXISTS
// operations (id TEXT PRIMARY KEY, ..., outcome TEXT, <extra>)".
QString createTable(const QString &extraColumns, bool ifNotExists)
{
    QStringList columns;
    for (const Column &c : Columns)
        columns.append(QString::fromUtf16(c.name) + u' ' + QString::fromUtf16(c.type));
    if (!extraColumns.isEmpty())
        columns.append(extraColumns);
    return u"CREATE TABLE %1operations (%2)"_s.arg(ifNotExists ? u"IF NOT EXISTS "_s : QString(),
                                                   columns.join(u", "_s));
}

QStringList columnNames()
{
    QStringList names;
    for (const Column &c : Columns)
        names.append(QString::fromUtf16(c.name));
    return names;
}

// Every column except the key id is taken from the incoming row (excluded), and then alsoSet is
// added.
QString upsertColumns(int rows, const QString &alsoSet)
{
    QStringList sets;
    for (const Column &c : Columns) {
        const QString name = QString::fromUtf16(c.name);
        if (name != u"id"_s)
            sets.append(u"%1 = excluded.%1"_s.arg(name));
    }
    if (!alsoSet.isEmpty())
        sets.append(alsoSet);
    // Only a row whose outcome was not known yet gives way: a settled row is never overwritten.
    return insertColumns(rows)
           + u" ON CONFLICT (id) DO UPDATE SET %1 WHERE operations.outcome = 'unknown'"_s.arg(sets.join(u", "_s));
}

// One tuple of marks per row: the table has 27 columns, so rows = 2 gives two tuples and 54 values
// to bind.
QString insertColumns(int rows)
{
    QStringList names, marks;
    for (const Column &c : Columns) {
        names.append(QString::fromUtf16(c.name));
        marks.append(u"?"_s);
    }
    const QString one = u'(' + marks.join(u", "_s) + u')';
    QStringList tuples;
    for (int r = 0; r < rows; ++r)
        tuples.append(one);
    return u"INSERT INTO operations (%1) VALUES %2"_s.arg(names.join(u", "_s), tuples.join(u", "_s));
}

int columnCount()
{
    return int(std::size(Columns));
}

void bind(QSqlQuery &q, const HistoryRow &row, int tuple)
{
    const QJsonObject o = row.toJson();
    // The tuple's first position: tuple 1 starts at 27.
    int i = tuple * columnCount();
    q.bindValue(i++, row.id);
    // Times go through toJson so they are the same UTC ISO text as in JSON, which sorts correctly
    // as text.
    q.bindValue(i++, o.value(u"started"_s).toString());
    q.bindValue(i++, o.value(u"ended"_s).toString());
    q.bindValue(i++, row.pcUser);
    q.bindValue(i++, row.host);
    q.bindValue(i++, row.instance);
    q.bindValue(i++, row.country);
    q.bindValue(i++, row.layout);
    q.bindValue(i++, row.operation);
    q.bindValue(i++, row.model);
    q.bindValue(i++, row.firmware);
    q.bindValue(i++, row.serial);
    q.bindValue(i++, row.fiscalMemory);
    q.bindValue(i++, row.countryNo);
    q.bindValue(i++, optionalFlag(row.fiscalBefore));
    q.bindValue(i++, optionalFlag(row.fiscalAfter));
    q.bindValue(i++,
                row.clockOffset ? QVariant(qlonglong(*row.clockOffset)) : QVariant(QMetaType(QMetaType::LongLong)));
    q.bindValue(i++, int(row.clockOk));
    q.bindValue(i++, row.sentJson());
    // Widened to 64 bits so that the whole unsigned 32-bit range fits the BIGINT column.
    q.bindValue(i++, qlonglong(row.resultCode));
    q.bindValue(i++, row.deviceError);
    q.bindValue(i++, row.resultText);
    q.bindValue(i++, int(row.ok));
    q.bindValue(i++, qlonglong(row.durationMs));
    q.bindValue(i++, row.traceFile);
    q.bindValue(i++, row.trace);
    // The upsert's WHERE clause and fromRecord both compare this text with 'unknown'.
    q.bindValue(i++, row.outcome());
}

// Reads columns by name, so the record may hold them in any order.
HistoryRow fromRecord(const QSqlRecord &r)
{
    HistoryRow row;
    const auto text = [&r](const char16_t *name) { return r.value(QString::fromUtf16(name)).toString(); };
    row.id = text(u"id");
    row.started = QDateTime::fromString(text(u"started"), Qt::ISODateWithMs);
    row.ended = QDateTime::fromString(text(u"ended"), Qt::ISODateWithMs);
    row.pcUser = text(u"pc_user");
    row.host = text(u"host");
    row.instance = text(u"instance");
    row.country = text(u"country");
    row.layout = r.value(u"layout"_s).toInt();
    row.operation = text(u"operation");
    row.model = text(u"model");
    row.firmware = text(u"firmware");
    row.serial = text(u"serial");
    row.fiscalMemory = text(u"fiscal_memory");
    row.countryNo = r.value(u"country_no"_s).toInt();
    row.fiscalBefore = flag(r.value(u"fiscal_before"_s));
    row.fiscalAfter = flag(r.value(u"fiscal_after"_s));
    const QVariant offset = r.value(u"clock_offset_s"_s);
    if (!offset.isNull())
        row.clockOffset = offset.toLongLong();
    row.clockOk = r.value(u"clock_ok"_s).toInt() != 0;
    row.sent = HistoryRow::sentFromJson(text(u"sent"));
    row.resultCode = quint32(r.value(u"result_code"_s).toLongLong());
    row.deviceError = r.value(u"device_error"_s).toInt();
    row.resultText = text(u"result_text");
    row.ok = r.value(u"ok"_s).toInt() != 0;
    // settled is derived from the stored outcome text, as in HistoryRow::fromJson.
    row.settled = text(u"outcome") != u"unknown"_s;
    row.durationMs = r.value(u"duration_ms"_s).toLongLong();
    row.traceFile = text(u"trace_file");
    row.trace = text(u"trace");
    // Only a record with a shared column (the local file's extra column) sets it; otherwise the
    // row keeps false.
    if (r.contains(u"shared"_s))
        row.shared = r.value(u"shared"_s).toInt() != 0;
    return row;
}

} // namespace history::schema
