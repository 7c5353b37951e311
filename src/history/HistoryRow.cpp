/*
 * Converts a history row to and from JSON, and renders rows as text columns and CSV. toJson is the
 * one source of column values: columnTexts walks columnNames() and reads each name as a key of the
 * object toJson builds, so every name there must be a key toJson writes. fromJson reads the same
 * keys back and falls to defaults for missing ones. sentJson and sentFromJson reuse those two
 * paths for the sent array alone. Fate names map both ways through one shared table.
 */
#include "history/HistoryRow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace history {

namespace {

QJsonValue optionalBool(const std::optional<bool> &value)
{
    // Null stands for a state that was not read, and toOptionalBool reads it back as empty.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

std::optional<bool> toOptionalBool(const QJsonValue &value)
{
    // Anything that is not a JSON boolean, including null or a missing key, becomes empty.
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

QString utcText(const QDateTime &time)
{
    // An invalid time is written as empty text, which fromString parses back as an invalid time.
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QJsonObject valueJson(const SentValue &v)
{
    // "written" repeats fate == Written as a plain flag beside the fate's name.
    QJsonObject o{{u"name"_s, v.name},
                  {u"value"_s, v.value},
                  {u"written"_s, v.fate == Fate::Written},
                  {u"fate"_s, SentValue::fateName(v.fate)}};
    // The key is left out when there are no captions; valueOf then reads an empty array and so no
    // captions.
    if (!v.captions.isEmpty())
        o.insert(u"captions"_s, QJsonArray::fromStringList(v.captions));
    // Only a refused value carries the device's error; for other fates valueOf reads 0 and empty
    // text.
    if (v.fate == Fate::Refused) {
        o.insert(u"device_error"_s, v.deviceError);
        o.insert(u"error"_s, v.error);
    }
    return o;
}

SentValue valueOf(const QJsonValue &v)
{
    SentValue s{.name = v[u"name"_s].toString(), .value = v[u"value"_s].toString()};
    // A missing or unrecognised name reads as Fate::Unknown.
    s.fate = SentValue::fateOf(v[u"fate"_s].toString());
    s.deviceError = v[u"device_error"_s].toInt();
    s.error = v[u"error"_s].toString();
    for (const QJsonValue &caption : v[u"captions"_s].toArray())
        s.captions.append(caption.toString());
    return s;
}

// One table serves both directions. The names are the stored text, so renaming one makes older
// rows read that fate as Unknown.
constexpr std::pair<Fate, const char16_t *> FateNames[] = {
    {Fate::Written, u"written"},  {Fate::Refused, u"refused"}, {Fate::Unanswered, u"unanswered"},
    {Fate::NotSent, u"not sent"}, {Fate::Unknown, u"unknown"},
};

} // namespace

QString SentValue::fateName(Fate fate)
{
    for (const auto &[f, name] : FateNames) {
        if (f == fate)
            return QString::fromUtf16(name);
    }
    // Reached only for a Fate that has no entry in the table.
    return u"unknown"_s;
}

Fate SentValue::fateOf(const QString &name)
{
    for (const auto &[f, text] : FateNames) {
        if (name == QStringView(text))
            return f;
    }
    return Fate::Unknown;
}

QString HistoryRow::outcome() const
{
    // settled is checked first, so an unsettled row reads "unknown" whatever ok says: settled
    // false with ok true gives "unknown".
    return !settled ? u"unknown"_s : ok ? u"ok"_s : u"failed"_s;
}

QList<SentValue> HistoryRow::written() const
{
    QList<SentValue> values;
    for (const SentValue &v : sent) {
        if (v.fate == Fate::Written)
            values.append(v);
    }
    return values;
}

QList<QString> kind::all()
{
    return {Read, Registration, Deregistration, Closure, PremisesData, CertificateTransfer, ClockSet};
}

// Each name is also a key of toJson's object; columnTexts looks values up by these names, and this
// order sets the CSV column order.
QList<QString> columnNames()
{
    return {u"id"_s,
            u"started"_s,
            u"ended"_s,
            u"pc_user"_s,
            u"host"_s,
            u"instance"_s,
            u"country"_s,
            u"layout"_s,
            u"operation"_s,
            u"model"_s,
            u"firmware"_s,
            u"serial"_s,
            u"fiscal_memory"_s,
            u"country_no"_s,
            u"fiscal_before"_s,
            u"fiscal_after"_s,
            u"clock_offset_s"_s,
            u"clock_ok"_s,
            u"sent"_s,
            u"result_code"_s,
            u"device_error"_s,
            u"result_text"_s,
            u"ok"_s,
            u"duration_ms"_s,
            u"trace_file"_s,
            u"trace"_s,
            u"outcome"_s,
            u"shared"_s};
}

QJsonObject HistoryRow::toJson() const
{
    QJsonArray values;
    for (const SentValue &v : sent)
        values.append(valueJson(v));
    // Integers go in as doubles, JSON's only number type; fromJson and columnTexts cast them back
    // to whole numbers.
    return QJsonObject{
        {u"id"_s, id},
        {u"started"_s, utcText(started)},
        {u"ended"_s, utcText(ended)},
        {u"pc_user"_s, pcUser},
        {u"host"_s, host},
        {u"instance"_s, instance},
        {u"country"_s, country},
        {u"layout"_s, layout},
        {u"operation"_s, operation},
        {u"model"_s, model},
        {u"firmware"_s, firmware},
        {u"serial"_s, serial},
        {u"fiscal_memory"_s, fiscalMemory},
        {u"country_no"_s, countryNo},
        {u"fiscal_before"_s, optionalBool(fiscalBefore)},
        {u"fiscal_after"_s, optionalBool(fiscalAfter)},
        {u"clock_offset_s"_s, clockOffset ? QJsonValue(double(*clockOffset)) : QJsonValue(QJsonValue::Null)},
        {u"clock_ok"_s, clockOk},
        {u"sent"_s, values},
        {u"result_code"_s, double(resultCode)},
        {u"device_error"_s, deviceError},
        {u"result_text"_s, resultText},
        {u"ok"_s, ok},
        {u"duration_ms"_s, double(durationMs)},
        {u"trace_file"_s, traceFile},
        {u"trace"_s, trace},
        {u"outcome"_s, outcome()},
        {u"shared"_s, shared},
    };
}

// Missing keys fall back to defaults. settled becomes false only when outcome is exactly
// "unknown", so a row without an outcome reads as settled.
HistoryRow HistoryRow::fromJson(const QJsonObject &o)
{
    HistoryRow row;
    row.id = o.value(u"id"_s).toString();
    row.started = QDateTime::fromString(o.value(u"started"_s).toString(), Qt::ISODateWithMs);
    row.ended = QDateTime::fromString(o.value(u"ended"_s).toString(), Qt::ISODateWithMs);
    row.pcUser = o.value(u"pc_user"_s).toString();
    row.host = o.value(u"host"_s).toString();
    row.instance = o.value(u"instance"_s).toString();
    row.country = o.value(u"country"_s).toString();
    row.layout = o.value(u"layout"_s).toInt();
    row.operation = o.value(u"operation"_s).toString();
    row.model = o.value(u"model"_s).toString();
    row.firmware = o.value(u"firmware"_s).toString();
    row.serial = o.value(u"serial"_s).toString();
    row.fiscalMemory = o.value(u"fiscal_memory"_s).toString();
    // -1 matches the struct's default for a country number that is absent or not a number.
    row.countryNo = o.value(u"country_no"_s).toInt(-1);
    row.fiscalBefore = toOptionalBool(o.value(u"fiscal_before"_s));
    row.fiscalAfter = toOptionalBool(o.value(u"fiscal_after"_s));
    const QJsonValue offset = o.value(u"clock_offset_s"_s);
    // A null or absent offset leaves clockOffset empty; a fractional value is truncated toward
    // zero.
    if (offset.isDouble())
        row.clockOffset = qint64(offset.toDouble());
    row.clockOk = o.value(u"clock_ok"_s).toBool();
    const QJsonArray values = o.value(u"sent"_s).toArray();
    for (const QJsonValue &v : values)
        row.sent.append(valueOf(v));
    row.resultCode = quint32(o.value(u"result_code"_s).toDouble());
    row.deviceError = o.value(u"device_error"_s).toInt();
    row.resultText = o.value(u"result_text"_s).toString();
    row.ok = o.value(u"ok"_s).toBool();
    // settled has no key of its own; it is derived from the outcome text that toJson writes.
    row.settled = o.value(u"outcome"_s).toString() != u"unknown"_s;
    row.durationMs = qint64(o.value(u"duration_ms"_s).toDouble());
    row.traceFile = o.value(u"trace_file"_s).toString();
    row.trace = o.value(u"trace"_s).toString();
    row.shared = o.value(u"shared"_s).toBool();
    return row;
}

QString HistoryRow::sentJson() const
{
    // The whole object is built and only its sent array is taken, so the text has the same
    // per-value form as toJson.
    return QString::fromUtf8(QJsonDocument(toJson().value(u"sent"_s).toArray()).toJson(QJsonDocument::Compact));
}

QList<SentValue> HistoryRow::sentFromJson(const QString &text)
{
    QJsonObject o;
    // The array is wrapped in an object so that fromJson's parsing of sent applies. Text that is
    // not a JSON array yields an empty array and so no values.
    o.insert(u"sent"_s, QJsonDocument::fromJson(text.toUtf8()).array());
    return fromJson(o).sent;
}

QList<QString> columnTexts(const HistoryRow &row)
{
    const QJsonObject o = row.toJson();
    QList<QString> texts;
    for (const QString &name : columnNames()) {
        const QJsonValue v = o.value(name);
        // Values are shown as "name=value (fate)" pairs joined by "; ", with the device error
        // after a refused fate, e.g. "0x5B=12 (refused 3)".
        if (name == u"sent"_s) {
            QStringList pairs;
            for (const SentValue &s : row.sent)
                pairs.append(s.name + u'=' + s.value + u" ("_s + SentValue::fateName(s.fate)
                             + (s.fate == Fate::Refused ? u" %1"_s.arg(s.deviceError) : QString()) + u')');
            texts.append(pairs.join(u"; "_s));
        } else if (v.isBool()) {
            texts.append(v.toBool() ? u"yes"_s : u"no"_s);
        } else if (v.isDouble()) {
            // Numbers are shown as whole integers, with no decimal part.
            texts.append(QString::number(qint64(v.toDouble())));
        } else {
            // Strings, and also nulls from optional values that were not read; a null gives empty
            // text.
            texts.append(v.toString());
        }
    }
    return texts;
}

QString csv(const QList<HistoryRow> &rows)
{
    const auto field = [](const QString &text) {
        // A field is quoted only when it holds a comma, a quote, CR or LF; inner quotes are
        // doubled, so a"b becomes "a""b".
        if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
            return text;
        return u'"' + QString(text).replace(u"\""_s, u"\"\""_s) + u'"';
    };
    // The header comes from columnNames(), and every line, header included, ends with CRLF.
    QString out = QStringList(columnNames()).join(u',') + u"\r\n"_s;
    for (const HistoryRow &row : rows) {
        QStringList fields;
        for (const QString &text : columnTexts(row))
            fields.append(field(text));
        out += fields.join(u',') + u"\r\n"_s;
    }
    return out;
}

} // namespace history
