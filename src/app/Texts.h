#pragma once

#include <QString>
#include <QStringList>

#include <vector>

/**
 * The language text tables. Entries are addressed by number as in the
 * program's tables; English is the reference and the fallback. Each language
 * is one data file under resources/texts/.
 */
namespace texts {

enum class Table { Ui, Message, DeviceError, Protocol, StatusByte, Confirm, Speed };

/** Every table, in the order of Table. */
inline constexpr Table AllTables[] = {Table::Ui,         Table::Message, Table::DeviceError, Table::Protocol,
                                      Table::StatusByte, Table::Confirm, Table::Speed};

/** Number of entries of a table (UiTexts 205, MessageTexts 40, ...). */
int size(Table table);
/** Name of a table as the data files write it ("UiTexts", ...). */
QString name(Table table);
/** Entry of the table in the chosen language; empty when out of range. */
QString get(Table table, int index);
/** What a Windows language number chooses. */
struct LanguageChoice
{
    int localeId = 1024;       ///< the locale number to store (1024: the user's default locale)
    QString language;          ///< language file ("cs", "zh", ...); empty: English throughout
    std::vector<Table> tables; ///< the tables that switch to that language; the rest stay English
};

/** The language rule: locale number, language and switched tables of a Windows language number. */
LanguageChoice choose(int languageNumber);
/**
 * Chooses the language from a Windows language number, switching only the
 * tables that language has; returns the locale number to store.
 */
int selectLanguage(int languageNumber);
/**
 * The entries a language file gives for a table, without the English fallback:
 * size(table) texts, empty where the file gives none.
 */
QStringList ownEntries(const QString &language, Table table);
/** Language code ("en", "es", ...) whose texts the table currently holds. */
QString language(Table table);

/** Entry numbers of UiTexts that the program's texts name but do not number. */
namespace ui {
inline constexpr int SelectedTestMode = 176; ///< "Selected Test Mode"
inline constexpr int TestModes = 177;        ///< "Test Modes"
inline constexpr int TesterLimits = 178;     ///< "Tester Limits"
inline constexpr int Mode = 179;             ///< "Mode"
inline constexpr int Browse = 180;           ///< "Browse"
inline constexpr int DefaultSettings = 181;  ///< "Default settings"
inline constexpr int SelectComPort = 182;    ///< "Please, select COM port"
inline constexpr int ExtraSpeed = 183;       ///< "Extra Speed"
inline constexpr int Cancel = 32;            ///< "Cancel"
} // namespace ui

} // namespace texts

inline QString UiTexts(int i)
{
    return texts::get(texts::Table::Ui, i);
}
inline QString MessageTexts(int i)
{
    return texts::get(texts::Table::Message, i);
}
inline QString DeviceErrorTexts(int i)
{
    return texts::get(texts::Table::DeviceError, i);
}
inline QString ProtocolTexts(int i)
{
    return texts::get(texts::Table::Protocol, i);
}
inline QString StatusByteTexts(int i)
{
    return texts::get(texts::Table::StatusByte, i);
}
inline QString ConfirmTexts(int i)
{
    return texts::get(texts::Table::Confirm, i);
}
inline QString SpeedTexts(int i)
{
    return texts::get(texts::Table::Speed, i);
}
