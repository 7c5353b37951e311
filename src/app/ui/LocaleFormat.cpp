#include "LocaleFormat.h"

#include <QDate>
#include <QTime>

namespace localeformat {

QLocale localeForId(int localeId)
{
    struct Entry
    {
        int id;
        QLocale::Language language;
        QLocale::Territory territory;
    };
    // The locale numbers the language choice can store.
    static const Entry table[] = {
        {1026, QLocale::Bulgarian, QLocale::Bulgaria},
        {1029, QLocale::Czech, QLocale::CzechRepublic},
        {1031, QLocale::German, QLocale::Germany},
        {2055, QLocale::German, QLocale::Switzerland},
        {3079, QLocale::German, QLocale::Austria},
        {1032, QLocale::Greek, QLocale::Greece},
        {1033, QLocale::English, QLocale::UnitedStates},
        {1034, QLocale::Spanish, QLocale::Spain},
        {3082, QLocale::Spanish, QLocale::Spain},
        {2058, QLocale::Spanish, QLocale::Mexico},
        {4106, QLocale::Spanish, QLocale::Guatemala},
        {5130, QLocale::Spanish, QLocale::CostaRica},
        {6154, QLocale::Spanish, QLocale::Panama},
        {7178, QLocale::Spanish, QLocale::DominicanRepublic},
        {8202, QLocale::Spanish, QLocale::Venezuela},
        {9226, QLocale::Spanish, QLocale::Colombia},
        {10250, QLocale::Spanish, QLocale::Peru},
        {11274, QLocale::Spanish, QLocale::Argentina},
        {12298, QLocale::Spanish, QLocale::Ecuador},
        {13322, QLocale::Spanish, QLocale::Chile},
        {14346, QLocale::Spanish, QLocale::Uruguay},
        {15370, QLocale::Spanish, QLocale::Paraguay},
        {16394, QLocale::Spanish, QLocale::Bolivia},
        {17418, QLocale::Spanish, QLocale::ElSalvador},
        {18442, QLocale::Spanish, QLocale::Honduras},
        {19466, QLocale::Spanish, QLocale::Nicaragua},
        {20490, QLocale::Spanish, QLocale::PuertoRico},
        {1045, QLocale::Polish, QLocale::Poland},
        {1049, QLocale::Russian, QLocale::Russia},
        {2073, QLocale::Russian, QLocale::Moldova},
        {1060, QLocale::Slovenian, QLocale::Slovenia},
        {1071, QLocale::Macedonian, QLocale::Macedonia},
        {1079, QLocale::Georgian, QLocale::Georgia},
        {2052, QLocale::Chinese, QLocale::China},
        {3076, QLocale::Chinese, QLocale::HongKong},
        {4100, QLocale::Chinese, QLocale::Singapore},
    };
    for (const Entry &e : table) {
        if (e.id == localeId)
            return QLocale(e.language, e.territory);
    }
    return QLocale();
}

QString dateText(const QDate &date, int localeId)
{
    return localeForId(localeId).toString(date, QLocale::ShortFormat);
}

QString timeText(const QTime &time, int localeId)
{
    const QLocale locale = localeForId(localeId);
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
