/*
 * Holds eight text tables in one shared state built on first use. English is read from the
 * ":/texts/en.json" resource, and every table's current entries start as a copy of it.
 * selectLanguage resets all tables to English under the write lock, then overlays only the tables
 * that choose lists and the language file contains, entry by entry, so anything the file lacks
 * stays English. get and language read under the read lock, so lookups see either the old language
 * or the new one and never a mix. ownEntries reads a file without the English fallback.
 */
#include "app/Texts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadWriteLock>
#include <QStringList>

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace texts {

namespace {

// slot casts a Table straight to an index, so this count and the order of Tables must follow the
// enum Table.
constexpr int TableCount = 8;

struct TableInfo
{
    const char *name;
    // The length every table is padded to. File entries at or past it are ignored.
    int size;
};

constexpr std::array<TableInfo, TableCount> Tables{{
    {"UiTexts", 343},
    {"MessageTexts", 40},
    {"DeviceErrorTexts", 36},
    {"ProtocolTexts", 5},
    {"StatusByteTexts", 128},
    {"ConfirmTexts", 11},
    {"SpeedTexts", 4},
    {"NetworkTexts", 15},
}};

int slot(Table table)
{
    return static_cast<int>(table);
}

/**
 * Reads one table of a language file. A table is either an array (index =
 * position) or an object keyed by entry number; entries it lacks come from
 * fallback.
 */
QStringList readTable(const QJsonObject &file, const TableInfo &info, const QStringList &fallback)
{
    // Starting from the fallback and padding with empty strings keeps the indexed writes below in
    // range. An empty fallback gives size empty strings.
    QStringList entries = fallback;
    while (entries.size() < info.size)
        entries.append(QString());
    const QJsonValue value = file.value(QLatin1String(info.name));
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // Array items past size, and items that are not strings (for example a null at position
        // 3), leave the fallback text in place.
        for (qsizetype i = 0; i < array.size() && i < info.size; ++i)
            if (array.at(i).isString())
                entries[i] = array.at(i).toString();
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool ok = false;
            // Keys that are not integers, such as "x", fail toInt and are skipped. The key "5"
            // sets entry 5.
            const int index = it.key().toInt(&ok);
            if (ok && index >= 0 && index < info.size && it.value().isString())
                entries[index] = it.value().toString();
        }
    }
    return entries;
}

QJsonObject loadFile(const QString &language)
{
    QFile file(QStringLiteral(":/texts/%1.json").arg(language));
    // A missing resource gives an empty object, and so does unparsable JSON, whose null document
    // has no object. Either way readTable keeps its fallback.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

struct State
{
    QReadWriteLock lock;
    std::array<QStringList, TableCount> english;
    std::array<QStringList, TableCount> current;
    std::array<QString, TableCount> languages;

    State()
    {
        const QJsonObject file = loadFile(QStringLiteral("en"));
        for (int t = 0; t < TableCount; ++t) {
            english[t] = readTable(file, Tables[t], {});
            current[t] = english[t];
            languages[t] = QStringLiteral("en");
        }
    }
};

State &state()
{
    // A function-local static is initialised once, on first call, and that initialisation is
    // thread-safe, so English is loaded lazily.
    static State instance;
    return instance;
}

using enum Table;

/** Switches the given tables to a language file, entry by entry over English. */
void switchTables(State &s, const QString &language, const std::vector<Table> &tables)
{
    const QJsonObject file = loadFile(language);
    for (const Table table : tables) {
        const int t = slot(table);
        // A table that the file lacks, including every table when the file is missing, keeps the
        // English text and "en" that selectLanguage set just before.
        if (file.contains(QLatin1String(Tables[t].name))) {
            s.current[t] = readTable(file, Tables[t], s.english[t]);
            s.languages[t] = language;
        }
    }
}

} // namespace

int size(Table table)
{
    const int t = slot(table);
    // The bounds check covers a Table made from an out-of-range integer.
    return t >= 0 && t < TableCount ? Tables[t].size : 0;
}

QString get(Table table, int index)
{
    const int t = slot(table);
    if (t < 0 || t >= TableCount || index < 0 || index >= Tables[t].size)
        return {};
    State &s = state();
    QReadLocker locker(&s.lock);
    // value returns an empty string if the list is shorter than index.
    return s.current[t].value(index);
}

QString language(Table table)
{
    const int t = slot(table);
    if (t < 0 || t >= TableCount)
        return {};
    State &s = state();
    QReadLocker locker(&s.lock);
    return s.languages[t];
}

namespace {

/** The Windows language numbers the program knows, by the language file they choose. */
struct LanguageNumbers
{
    const char *name;          ///< as the help names them
    std::vector<int> numbers;  ///< the first is the one the help names first
    const char *language;      ///< language file; empty: English throughout
    std::vector<Table> tables; ///< the tables that switch
};

const std::vector<LanguageNumbers> &knownNumbers()
{
    static const std::vector<LanguageNumbers> known{
        {"Czech", {1029}, "cs", {Ui, Message, DeviceError, Confirm, Network}},
        {"Bulgarian", {1026}, "bg", {Ui, Message, DeviceError, Protocol, Confirm, Speed, Network}},
        {"Polish", {1045}, "pl", {Ui, Message, DeviceError, Protocol, StatusByte, Speed, Network}},
        {"Russian", {1049, 1087, 1088, 2115}, "ru", {Ui, Message, DeviceError, Protocol, Confirm, Speed, Network}},
        {"Spanish",
         {3082, 2058, 4106, 5130, 6154, 7178, 8202, 9226, 10250, 11274, 12298, 13322, 14346, 15370, 16394, 17418, 18442,
          19466, 20490},
         "es",
         {Ui, Message, DeviceError, Protocol, Confirm, StatusByte, Speed, Network}},
        {"Chinese", {2052, 1028, 3076, 4100, 4}, "zh", {Ui, Message, Protocol, Network}},
        {"Greek", {1032}, "el", {Confirm}},
        {"Slovenian", {1060}, "sl", {Confirm}},
        {"English texts, own dates", {1031, 2055, 3079, 1071, 1079}, "", {}},
    };
    return known;
}

} // namespace

LanguageChoice choose(int languageNumber)
{
    for (const LanguageNumbers &group : knownNumbers()) {
        // The first group that lists the number wins.
        if (std::find(group.numbers.begin(), group.numbers.end(), languageNumber) == group.numbers.end())
            continue;
        const QString language = QString::fromLatin1(group.language);
        // The locale whose dates a number gets, where it is not its own.
        int localeId = languageNumber;
        // For example, 1028 gets 2052, while 3076 and 4100 keep their own. Russian 1087 gets 1049
        // and 2115 gets 2073. Spanish 3082 gets 1034. Czech 1029, or 1031 in the English-texts
        // group, keeps its own number.
        if (language == u"zh"_s && languageNumber != 3076 && languageNumber != 4100)
            localeId = 2052;
        else if (language == u"ru"_s)
            localeId = languageNumber == 2115 ? 2073 : 1049;
        else if (languageNumber == 3082)
            localeId = 1034;
        return {localeId, language, group.tables};
    }
    // Unknown numbers give the default choice: locale 1024, empty language and no tables, so every
    // table stays English.
    return {};
}

QString languageNumbersText()
{
    QStringList groups;
    for (const LanguageNumbers &group : knownNumbers()) {
        QStringList numbers;
        for (const int n : group.numbers)
            numbers << QString::number(n);
        // Each group reads like "1049, 1087, 1088, 2115 Russian"; the groups are joined with "; ".
        groups << numbers.join(u", "_s) + u' ' + QString::fromLatin1(group.name);
    }
    return groups.join(u"; "_s) + u"; any other (1033 English, ...): English"_s;
}

int selectLanguage(int languageNumber)
{
    const LanguageChoice choice = choose(languageNumber);
    State &s = state();
    QWriteLocker locker(&s.lock);
    // Every table is reset first, so a table the new language does not switch loses any text from
    // an earlier language. Holding the write lock throughout, including while the file loads,
    // keeps readers from seeing a half-made switch.
    for (int t = 0; t < TableCount; ++t) {
        s.current[t] = s.english[t];
        s.languages[t] = QStringLiteral("en");
    }
    if (!choice.language.isEmpty())
        switchTables(s, choice.language, choice.tables);
    return choice.localeId;
}

QStringList ownEntries(const QString &language, Table table)
{
    const int t = slot(table);
    if (t < 0 || t >= TableCount)
        return {};
    // With no fallback, entries the file lacks are empty, and a missing file gives size empty
    // strings.
    return readTable(loadFile(language), Tables[t], {});
}

QString name(Table table)
{
    const int t = slot(table);
    // Uses the same bounds rule as size.
    return t >= 0 && t < TableCount ? QLatin1String(Tables[t].name) : QString();
}

} // namespace texts
