/*
 * Turns locale names into Windows language numbers, and Windows locale numbers back into QLocale
 * values, both through the table Languages. fromLocaleName reduces a name to language, script and
 * territory and handles a few script cases itself. Otherwise it takes an exact territory row
 * before the language's default row. userDefault applies it to the locale environment, and
 * localeOf searches the same table by number.
 */
#include "platform/LanguageId.h"

#include <QLocale>

#include <string_view>

namespace platform::languageid {

namespace {

struct LanguageEntry
{
    std::string_view language;  ///< ISO 639 code, lower case
    std::string_view territory; ///< ISO 3166 code, upper case; empty: any territory
    // Several rows share a number: en_US and bare en are both 1033. localeOf takes the first row
    // that has it.
    int langId;
};

// Windows language numbers. The first row of a language without a territory
// is its default; rows with a territory come first so they win.
constexpr LanguageEntry Languages[] = {
    {"en", "US", 1033},  {"en", "GB", 2057},  {"en", "AU", 3081},  {"en", "CA", 4105},  {"en", "NZ", 5129},
    {"en", "IE", 6153},  {"en", "ZA", 7177},  {"en", "IN", 16393}, {"en", "", 1033},    {"es", "ES", 3082},
    {"es", "MX", 2058},  {"es", "GT", 4106},  {"es", "CR", 5130},  {"es", "PA", 6154},  {"es", "DO", 7178},
    {"es", "VE", 8202},  {"es", "CO", 9226},  {"es", "PE", 10250}, {"es", "AR", 11274}, {"es", "EC", 12298},
    {"es", "CL", 13322}, {"es", "UY", 14346}, {"es", "PY", 15370}, {"es", "BO", 16394}, {"es", "SV", 17418},
    {"es", "HN", 18442}, {"es", "NI", 19466}, {"es", "PR", 20490}, {"es", "US", 21514}, {"es", "419", 58378},
    {"es", "", 3082},    {"de", "DE", 1031},  {"de", "CH", 2055},  {"de", "AT", 3079},  {"de", "LU", 4103},
    {"de", "LI", 5127},  {"de", "", 1031},    {"zh", "TW", 1028},  {"zh", "CN", 2052},  {"zh", "HK", 3076},
    {"zh", "SG", 4100},  {"zh", "MO", 5124},  {"zh", "", 2052},    {"ru", "RU", 1049},  {"ru", "MD", 2073},
    {"ru", "", 1049},    {"bg", "BG", 1026},  {"bg", "", 1026},    {"cs", "CZ", 1029},  {"cs", "", 1029},
    {"el", "GR", 1032},  {"el", "", 1032},    {"pl", "PL", 1045},  {"pl", "", 1045},    {"sl", "SI", 1060},
    {"sl", "", 1060},    {"mk", "MK", 1071},  {"mk", "", 1071},    {"ka", "GE", 1079},  {"ka", "", 1079},
    {"kk", "KZ", 1087},  {"kk", "", 1087},    {"ky", "KG", 1088},  {"ky", "", 1088},    {"uz", "UZ", 1091},
    {"uz", "", 1091},    {"fr", "BE", 2060},  {"fr", "CA", 3084},  {"fr", "CH", 4108},  {"fr", "", 1036},
    {"it", "CH", 2064},  {"it", "", 1040},    {"pt", "PT", 2070},  {"pt", "", 1046},    {"sk", "", 1051},
    {"hu", "", 1038},    {"ro", "", 1048},    {"tr", "", 1055},    {"uk", "UA", 1058},  {"uk", "", 1058},
    {"hr", "", 1050},    {"sr", "", 2074},    {"nl", "", 1043},    {"sv", "", 1053},    {"fi", "", 1035},
    {"da", "", 1030},    {"nb", "", 1044},    {"lt", "", 1063},    {"lv", "", 1062},    {"et", "", 1061},
    {"be", "BY", 1059},  {"be", "", 1059},    {"sq", "", 1052},
};

// These numbers are handled outside the table: 2115 and 4 have no row, and 1034 becomes 3082
// before the table is searched.
constexpr int UzbekCyrillic = 2115;
constexpr int ChineseSimplified = 4;
constexpr int ChineseTraditional = 1028;
constexpr int SpanishTraditionalSort = 1034;
constexpr int SpanishModernSort = 3082;

} // namespace

int fromLocaleName(const QString &localeName)
{
    QString name = localeName.trimmed();
    QString modifier;
    // The modifier is cut before the encoding, so "uz_UZ.UTF-8@cyrillic" keeps the modifier
    // "cyrillic" and is split as "uz_UZ".
    if (const qsizetype at = name.indexOf(u'@'); at >= 0) {
        modifier = name.mid(at + 1).toLower();
        name.truncate(at);
    }
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0)
        name.truncate(dot);
    name.replace(u'-', u'_');
    const QStringList parts = name.split(u'_', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return 0;
    const QByteArray language = parts.first().toLower().toLatin1();
    QByteArray territory;
    QString script;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // A four-letter part is a script and any other part is the territory, the last one
        // winning. "es_419" therefore gives territory "419" and 58378.
        if (parts.at(i).size() == 4)
            script = parts.at(i).toLower(); // e.g. zh_Hant_TW, uz_Cyrl
        else
            territory = parts.at(i).toUpper().toLatin1();
    }
    if (language == "uz" && (modifier == QStringLiteral("cyrillic") || script == QStringLiteral("cyrl")))
        return UzbekCyrillic;
    // A script alone decides Chinese only without a territory, so "zh_Hant_TW" goes to the table
    // through TW.
    if (language == "zh" && territory.isEmpty() && script == QStringLiteral("hant"))
        return ChineseTraditional;
    if (language == "zh" && territory.isEmpty() && script == QStringLiteral("hans"))
        return ChineseSimplified;
    // A matching territory returns at once, wherever its row stands. Otherwise the first
    // territory-less row of the language is kept: "fr_LU" gives 1036, and an unknown language such
    // as "C" gives 0.
    int fallback = 0;
    for (const LanguageEntry &entry : Languages) {
        if (entry.language != std::string_view(language.constData(), size_t(language.size())))
            continue;
        if (entry.territory.empty()) {
            if (fallback == 0)
                fallback = entry.langId;
        } else if (entry.territory == std::string_view(territory.constData(), size_t(territory.size()))) {
            return entry.langId;
        }
    }
    return fallback;
}

int userDefault()
{
    // POSIX precedence for messages: LC_ALL, then LC_MESSAGES, then LANG
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // The first non-empty variable decides even when unknown: LC_ALL=C gives 0 and so 1033,
        // without LANG being read.
        const QString value = qEnvironmentVariable(variable);
        if (value.isEmpty())
            continue;
        const int id = fromLocaleName(value);
        return id != 0 ? id : 1033;
    }
    const int id = fromLocaleName(QLocale::system().name());
    return id != 0 ? id : 1033;
}

QLocale localeOf(int localeId)
{
    if (localeId == SpanishTraditionalSort)
        localeId = SpanishModernSort; // the same language and country, an older collation
    // Uzbek Cyrillic and Simplified Chinese under 4 are built from Qt's enums, as no row carries
    // those numbers.
    if (localeId == UzbekCyrillic)
        return QLocale(QLocale::Uzbek, QLocale::CyrillicScript, QLocale::Uzbekistan);
    if (localeId == ChineseSimplified)
        return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    // The first row with the number gives the name, with its territory when it has one: 1033 finds
    // en_US first. A number with no row, 1024 included, gives the system locale.
    for (const LanguageEntry &entry : Languages) {
        if (entry.langId != localeId)
            continue;
        QString name = QString::fromLatin1(entry.language.data(), qsizetype(entry.language.size()));
        if (!entry.territory.empty())
            name += u'_' + QString::fromLatin1(entry.territory.data(), qsizetype(entry.territory.size()));
        return QLocale(name);
    }
    return QLocale::system();
}

} // namespace platform::languageid
