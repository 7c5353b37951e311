/*
 * Implements a QSettings format that stores registry-style values as a typed text file. Keys are
 * registry paths with '/' between components and the value name last, '%' and '/' escaped inside
 * components; write groups values under "[path]" headers with quoted names and either quoted
 * strings or "dword:" hex numbers, and parse reverses this line by line. parse also counts lines
 * it cannot read, which read ignores and isIntact uses to tell a whole file from a damaged one.
 */
#include "platform/SettingsFile.h"

#include <QIODevice>
#include <QStringList>

namespace platform::settingsfile {

namespace {

// '%' is escaped before '/' and decoded after it, so every component round-trips: "%2F" encodes to
// "%252F", which decoding turns back into "%2F".
QString encodeComponent(const QString &component)
{
    QString out = component;
    out.replace(u'%', QStringLiteral("%25"));
    out.replace(u'/', QStringLiteral("%2F"));
    return out;
}

QString decodeComponent(const QString &component)
{
    QString out = component;
    out.replace(QStringLiteral("%2F"), QStringLiteral("/"), Qt::CaseInsensitive);
    out.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return out;
}

/** "a\b\\c" -> "a/b/c" with each component encoded; empty components dropped. */
QString encodePath(const QString &registryKey)
{
    QStringList parts;
    // Empty parts are dropped, so "a\\\\b\\" gives "a/b".
    for (const QString &part : registryKey.split(u'\\', Qt::SkipEmptyParts))
        parts.append(encodeComponent(part));
    return parts.join(u'/');
}

QString quote(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate without its partner has no UTF-8 form: keep it as an escape,
        // or the next save would replace it and the value would change.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (c.isSurrogate()) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            continue;
        }
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

/** Reads a quoted text starting at pos (at the opening quote); false when malformed. */
bool unquote(const QString &line, qsizetype &pos, QString &out)
{
    if (pos >= line.size() || line.at(pos) != u'"')
        return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line.at(pos);
        if (c == u'"') {
            ++pos;
            return true;
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size())
            return false;
        switch (line.at(pos).unicode()) {
        case u'\\': out += u'\\'; break;
        case u'"': out += u'"'; break;
        case u'r': out += u'\r'; break;
        case u'n': out += u'\n'; break;
        case u't': out += u'\t'; break;
        case u'u': {
            if (pos + 4 >= line.size())
                return false;
            bool ok = false;
            const ushort code = line.mid(pos + 1, 4).toUShort(&ok, 16);
            if (!ok)
                return false;
            out += QChar(code);
            pos += 4;
            break;
        }
        default: return false;
        }
    }
    return false; // no closing quote: a truncated line
}

bool parseValueLine(const QString &line, QString &name, QVariant &value)
{
    qsizetype pos = 0;
    // A value needs a non-empty name followed directly by '='.
    if (!unquote(line, pos, name) || name.isEmpty())
        return false;
    if (pos >= line.size() || line.at(pos) != u'=')
        return false;
    ++pos;
    if (pos < line.size() && line.at(pos) == u'"') {
        QString text;
        // A quoted value must end the line; any text after the closing quote makes the line
        // damaged.
        if (!unquote(line, pos, text) || pos != line.size())
            return false;
        value = text;
        return true;
    }
    static const QString dwordPrefix = QStringLiteral("dword:");
    if (!line.mid(pos).startsWith(dwordPrefix))
        return false;
    const QString digits = line.mid(pos + dwordPrefix.size());
    // Exactly eight hex digits are taken: "dword:00000001" gives 1 and "dword:ffffffff" gives -1
    // through the int cast.
    if (digits.size() != 8)
        return false;
    bool ok = false;
    const uint number = digits.toUInt(&ok, 16);
    if (!ok)
        return false;
    value = int(number);
    return true;
}

} // namespace

QString settingsKey(const QString &registryKey, const QString &name)
{
    const QString path = encodePath(registryKey);
    const QString encodedName = encodeComponent(name);
    // A key with no path components gives the encoded name alone.
    return path.isEmpty() ? encodedName : path + u'/' + encodedName;
}

namespace {

/** Parses content into map; returns the number of lines that could not be read. */
int parse(const QByteArray &bytes, QSettings::SettingsMap &map)
{
    // Invalid UTF-8 bytes are replaced here; the comparison after the loop counts that as damage.
    const QString content = QString::fromUtf8(bytes);
    QString section;
    bool sectionOk = false;
    int damaged = 0;
    // A trailing '\r' is dropped below, so files with CRLF line ends read the same.
    for (QString line : content.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            // "[]" and a header of only backslashes, whose path encodes to empty, both count as
            // damaged and make the following values damaged too.
            sectionOk = line.endsWith(u']') && line.size() > 2;
            section = sectionOk ? encodePath(line.mid(1, line.size() - 2)) : QString();
            sectionOk = sectionOk && !section.isEmpty();
            if (!sectionOk)
                ++damaged;
            continue;
        }
        if (!sectionOk) {
            ++damaged; // values of a damaged section header are not trusted
            continue;
        }
        QString name;
        QVariant value;
        // The name is encoded again so the map key matches what settingsKey forms for the same
        // value.
        if (parseValueLine(line, name, value))
            map.insert(section + u'/' + encodeComponent(name), value);
        else
            ++damaged;
    }
    // bytes that are not UTF-8 were replaced while decoding
    if (content.toUtf8() != bytes)
        ++damaged;
    return damaged;
}

} // namespace

bool read(QIODevice &device, QSettings::SettingsMap &map)
{
    // Damage never fails a read; the readable values are kept and isIntact reports the damage
    // separately.
    parse(device.readAll(), map);
    return true;
}

bool isIntact(const QByteArray &content)
{
    QSettings::SettingsMap map;
    return parse(content, map) == 0;
}

bool write(QIODevice &device, const QSettings::SettingsMap &map)
{
    QString out = QStringLiteral("; Kassonic settings\n");
    QString currentSection;
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &key = it.key();
        const qsizetype slash = key.lastIndexOf(u'/');
        // A key without '/' or starting with one has no section and is not written.
        if (slash <= 0)
            continue; // a value needs a key
        const QString section = key.left(slash);
        const QString name = decodeComponent(key.mid(slash + 1));
        QString valueText;
        const QVariant &value = it.value();
        switch (value.typeId()) {
        case QMetaType::QString: valueText = quote(value.toString()); break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            // Every integer type is cut to 32 bits: -1 becomes "dword:ffffffff".
            valueText = QStringLiteral("dword:%1").arg(quint32(value.toLongLong()), 8, 16, QLatin1Char('0'));
            break;
        default: continue;
        }
        // A header is written each time the section differs from the previous value's, so one
        // section may appear more than once; parse merges such repeats into one map.
        if (first || section != currentSection) {
            QStringList parts;
            for (const QString &part : section.split(u'/'))
                parts.append(decodeComponent(part));
            out += QStringLiteral("\n[") + parts.join(u'\\') + QStringLiteral("]\n");
            currentSection = section;
            first = false;
        }
        out += quote(name) + u'=' + valueText + u'\n';
    }
    return device.write(out.toUtf8()) >= 0;
}

QSettings::Format format()
{
    // The static registers the format once per process, under the "conf" extension with
    // case-sensitive keys.
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("conf"), &read, &write, Qt::CaseSensitive);
    return registered;
}

} // namespace platform::settingsfile
