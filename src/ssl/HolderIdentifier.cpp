#include "HolderIdentifier.h"

namespace {

/** The value after the marker found at or after from, up to the next '/'; end receives that '/'. */
bool valueAt(const QString &line, const QString &marker, qsizetype from, QString *value, qsizetype *end)
{
    const qsizetype start = line.indexOf(marker, from);
    if (start < 0)
        return false;
    const qsizetype valueStart = start + marker.size();
    const qsizetype slash = line.indexOf(QLatin1Char('/'), valueStart);
    if (slash < 0)
        return false;
    *value = line.mid(valueStart, slash - valueStart);
    *end = slash;
    return true;
}

bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

namespace holder {

QString czechIdentifier(const QString &subjectLine)
{
    // Only the first "CN=" counts: when it is the last component, the identifier stays empty.
    QString value;
    qsizetype end = 0;
    if (!valueAt(subjectLine, QStringLiteral("CN="), 0, &value, &end))
        return QString();
    return value;
}

QString slovenianIdentifier(const QString &subjectLine)
{
    const QString marker = QStringLiteral("OU=");
    QString first;
    qsizetype end = 0;
    if (!valueAt(subjectLine, marker, 0, &first, &end))
        return QString();
    if (allDigits(first))
        return first;
    QString second;
    qsizetype secondEnd = 0;
    if (valueAt(subjectLine, marker, end, &second, &secondEnd))
        return allDigits(second) ? second : QString();
    return first;
}

} // namespace holder
