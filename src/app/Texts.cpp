#include "app/Texts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadWriteLock>
#include <QStringList>

#include <array>
#include <initializer_list>
#include <vector>

namespace texts {

namespace {

constexpr int TableCount = 7;

struct TableInfo
{
    const char *name;
    int size;
};

constexpr std::array<TableInfo, TableCount> Tables{{
    {"UiTexts", 205},
    {"MessageTexts", 40},
    {"DeviceErrorTexts", 36},
    {"ProtocolTexts", 5},
    {"StatusByteTexts", 128},
    {"ConfirmTexts", 11},
    {"SpeedTexts", 4},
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
    QStringList entries = fallback;
    while (entries.size() < info.size)
        entries.append(QString());
    const QJsonValue value = file.value(QLatin1String(info.name));
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size() && i < info.size; ++i)
            if (array.at(i).isString())
                entries[i] = array.at(i).toString();
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool ok = false;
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
    return t >= 0 && t < TableCount ? Tables[t].size : 0;
}

QString get(Table table, int index)
{
    const int t = slot(table);
    if (t < 0 || t >= TableCount || index < 0 || index >= Tables[t].size)
        return {};
    State &s = state();
    QReadLocker locker(&s.lock);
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

int selectLanguage(int languageNumber)
{
    const auto in = [languageNumber](std::initializer_list<int> numbers) {
        for (const int n : numbers)
            if (n == languageNumber)
                return true;
        return false;
    };

    int locale = 1024;
    const char *file = nullptr;
    std::vector<Table> tables;

    if (in({4, 1028, 2052, 3076, 4100})) {
        locale = (languageNumber == 3076 || languageNumber == 4100) ? languageNumber : 2052;
        file = "zh";
        tables = {Ui, Message, Protocol};
    } else if (languageNumber == 1026) {
        locale = 1026;
        file = "bg";
        tables = {Ui, Message, DeviceError, Protocol, Confirm, Speed};
    } else if (languageNumber == 1029) {
        locale = 1029;
        file = "cs";
        tables = {Ui, Message, DeviceError, Confirm};
    } else if (in({1031, 2055, 3079})) {
        locale = languageNumber;
    } else if (languageNumber == 1032) {
        locale = 1032;
        file = "el";
        tables = {Confirm};
    } else if (languageNumber == 1045) {
        locale = 1045;
        file = "pl";
        tables = {Ui, Message, DeviceError, Protocol, StatusByte, Speed};
    } else if (in({1049, 1087, 1088, 2115})) {
        locale = languageNumber == 2115 ? 2073 : 1049;
        file = "ru";
        tables = {Ui, Message, DeviceError, Protocol, Confirm, Speed};
    } else if (languageNumber == 1060) {
        locale = 1060;
        file = "sl";
        tables = {Confirm};
    } else if (in({1071, 1079})) {
        locale = languageNumber;
    } else if (in({2058, 3082, 4106, 5130, 6154, 7178, 8202, 9226, 10250, 11274, 12298, 13322,
                   14346, 15370, 16394, 17418, 18442, 19466, 20490})) {
        locale = languageNumber == 3082 ? 1034 : languageNumber;
        file = "es";
        tables = {Ui, Message, DeviceError, Protocol, Confirm, StatusByte, Speed};
    }

    State &s = state();
    QWriteLocker locker(&s.lock);
    for (int t = 0; t < TableCount; ++t) {
        s.current[t] = s.english[t];
        s.languages[t] = QStringLiteral("en");
    }
    if (file)
        switchTables(s, QLatin1String(file), tables);
    return locale;
}

} // namespace texts
