#include "LocaleFormat.h"

#include "platform/LanguageId.h"

#include <QDate>
#include <QTime>

namespace localeformat {

QString dateText(const QDate &date, int localeId)
{
    return platform::languageid::localeOf(localeId).toString(date, QLocale::ShortFormat);
}

QString timeText(const QTime &time, int localeId)
{
    const QLocale locale = platform::languageid::localeOf(localeId);
    QString format = locale.timeFormat(QLocale::LongFormat);
    // The long form may name the time zone ("t", "tttt"); a clock shows the time alone.
    format.remove(QLatin1Char('t'));
    return locale.toString(time, format.trimmed());
}

QString plainUiText(const QString &text)
{
    QString t = text;
    const qsizetype tab = t.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        t.truncate(tab);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

} // namespace localeformat
