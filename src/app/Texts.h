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
// The device pane, Stop, the simulated device and the program's own messages.
inline constexpr int Device = 184;               ///< "Device"
inline constexpr int Model = 185;                ///< "Model"
inline constexpr int Firmware = 186;             ///< "Firmware"
inline constexpr int SerialNumber = 187;         ///< "Serial number"
inline constexpr int FiscalMemoryNumber = 188;   ///< "Fiscal memory number"
inline constexpr int FiscalState = 189;          ///< "Fiscal state"
inline constexpr int DeviceClock = 190;          ///< "Device clock"
inline constexpr int Port = 191;                 ///< "Port"
inline constexpr int DidNotAnswer = 192;         ///< "did not answer"
inline constexpr int NotRead = 193;              ///< "not read"
inline constexpr int Stop = 194;                 ///< "Stop"
inline constexpr int StopTooltip = 195;          ///< "Stop the running operation"
inline constexpr int SimulatedDevice = 196;      ///< "SIMULATED DEVICE"
inline constexpr int SimulatedBar = 197;         ///< "SIMULATED DEVICE (%1) — no real fiscal device is connected"
inline constexpr int NoFileManager = 198;        ///< "No file manager could be started. The log files are in:\n%1"
inline constexpr int NothingSentNo = 199;        ///< "Nothing was sent: the device does not match the form, ..."
inline constexpr int TemplateHoldsNothing = 200; ///< "The file holds no field of this page (...)"
inline constexpr int ClockInStep = 201;          ///< "in step with the PC clock"
inline constexpr int ClockAhead = 202;           ///< "%1 ahead of the PC clock"
inline constexpr int ClockBehind = 203;          ///< "%1 behind the PC clock"
inline constexpr int Country = 204;              ///< "Country"
inline constexpr int History = 205;              ///< "History"
inline constexpr int Cancel = 32;                ///< "Cancel"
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
