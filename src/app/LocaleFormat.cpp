/*
 * Turns dates, times and menu texts into display strings. Dates and times go through the locale
 * that platform::languageid::localeOf gives for a locale number, and times use that locale's long
 * format with its time-zone field cut out. Captions build on plainUiText and then drop the
 * accelerator mark.
 */
#include "app/LocaleFormat.h"

#include "platform/LanguageId.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace localeformat {

QString dateText(const QDate &date, int localeId)
{
    return platform::languageid::localeOf(localeId).toString(date, QLocale::ShortFormat);
}

QString withoutTimeZone(const QString &format)
{
    QString kept;
    bool quoted = false;
    // An apostrophe flips the quoted state and is always copied, so a 't' inside quoted literal
    // text stays.
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        kept += c;
    }
    // some locales put the zone in brackets: "H:mm:ss (t)", "APh:mm:ss [t]"
    kept.remove(QStringLiteral("()"));
    // Once the 't' is gone the brackets are empty: "H:mm:ss (t)" becomes "H:mm:ss ()", then
    // "H:mm:ss ", then "H:mm:ss" after the trim.
    kept.remove(QStringLiteral("[]"));
    return kept.trimmed();
}

QString timeText(const QTime &time, int localeId)
{
    const QLocale locale = platform::languageid::localeOf(localeId);
    return locale.toString(time, withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

QString plainUiText(const QString &text)
{
    QString t = text;
    // Everything from the first tab on is cut, so "&Open...\tCtrl+O" becomes "&Open...".
    const qsizetype tab = t.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        t.truncate(tab);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

QString captionText(const QString &text)
{
    QString t = plainUiText(text);
    // A mark in brackets after the words (the Chinese form) goes with its brackets.
    static const QRegularExpression bracketed(QStringLiteral("\\s*\\(&[^&)]\\)"));
    t.remove(bracketed);
    QString caption;
    // An '&' with a character after it is skipped and that character is copied as is, so "&&"
    // yields one "&". A lone '&' at the end is kept.
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i) == QLatin1Char('&') && i + 1 < t.size())
            ++i;
        caption += t.at(i);
    }
    return caption;
}

} // namespace localeformat
