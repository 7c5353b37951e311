/*
 * Holds the factory tester's constant tables: the mode records, the name for each TestType, and
 * the modes each model name offers. It builds the record and name lists from them once, on first
 * use. lookup turns a shown name back into its TestType, testNames builds the list a model offers
 * at a settings level, and ApplyTestMode copies one record into a catalogue entry by its TestType.
 * Records take their names from the name list by TestType, so the name table must stay indexed by
 * TestType.
 */
#include "catalogue/TestMode.h"

#include "catalogue/Ecr.h"

#include <QMutex>

namespace testmodes {

namespace {

struct ModeRow
{
    int testType;
    int firstSetting;
    bool switches[3];
    int settings[9];
};

// The factory tester's modes. A first setting above 0 marks a mode kept for
// the production line only; settings[0] > 0 or settings[7] != 0 shows the
// tester panes of the status bar.
constexpr ModeRow ModeRows[] = {
    {0, 0, {false, false, false}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {1, 0, {true, true, true}, {3, 1, 1, 1, 1, 1, 1, 1, 0}},
    {2, 0, {true, false, false}, {0, 1, 0, 0, 0, 0, 0, 0, 0}},
    {3, 0, {false, false, false}, {0, 0, 1, 0, 0, 0, 0, 0, 0}},
    {4, 0, {false, false, false}, {0, 0, 0, 1, 0, 0, 0, 0, 0}},
    {5, 0, {false, true, false}, {0, 0, 0, 0, 1, 0, 0, 0, 0}},
    {6, 0, {false, false, true}, {1, 0, 0, 0, 0, 1, 0, 0, 0}},
    {7, 0, {false, false, false}, {0, 0, 0, 0, 0, 0, 1, 0, 0}},
    {8, 0, {false, false, false}, {0, 0, 0, 0, 0, 0, 0, 1, 0}},
    {9, 0, {false, false, false}, {0, 0, 0, 0, 0, 0, 0, 1, 1}},
    {10, 0, {true, false, false}, {0, 2, 0, 0, 0, 0, 0, 0, 0}},
    {11, 0, {false, false, false}, {0, 0, 0, 0, 0, 0, 0, 0, 2}},
    {12, 1, {true, true, false}, {2, 0, 0, 0, 0, 0, 0, 0, 0}},
    {13, 1, {false, false, false}, {0, 0, 0, 0, 0, 0, 0, 0, 3}},
    {14, 2, {true, true, true}, {5, 1, 1, 1, 1, 1, 1, 1, 1}},
    {15, 0, {false, true, false}, {0, 0, 0, 0, 0, 0, 0, 0, 4}},
    {16, 0, {false, true, false}, {0, 0, 0, 0, 0, 0, 0, 0, 5}},
    {17, 0, {false, false, true}, {0, 0, 0, 0, 0, 2, 0, 0, 0}},
    {18, 0, {false, false, true}, {0, 0, 0, 0, 0, 3, 0, 0, 0}},
    {19, 0, {false, true, false}, {0, 0, 0, 0, 0, 0, 0, 0, 6}},
    {20, 0, {false, true, false}, {0, 0, 0, 0, 0, 0, 0, 0, 7}},
    {21, 0, {true, false, false}, {0, 1, 0, 0, 0, 0, 0, 0, 0}},
    {22, 1, {true, true, false}, {2, 0, 0, 0, 0, 0, 0, 0, 0}},
    {23, 1, {false, false, false}, {0, 0, 0, 0, 0, 0, 0, 0, 8}},
    {24, 0, {false, false, false}, {1, 0, 0, 0, 0, 0, 0, 2, 0}},
    {25, 0, {false, true, false}, {0, 0, 0, 0, 0, 0, 0, 0, 9}},
    {26, 0, {false, true, false}, {0, 0, 0, 0, 0, 0, 0, 0, 10}},
    {27, 0, {false, false, false}, {2, 0, 0, 0, 0, 0, 0, 3, 0}},
};
// The name table runs to TestType 30 while the records stop at 27, and the assertions tie each
// table to the counts the header and comments state.
static_assert(std::size(ModeRows) == 28);

// Names by TestType; 28-30 name procedures that have no record of their own.
constexpr const char *NameTexts[] = {
    "",
    "Full Factory Test",
    "Standard Test LPC",
    "Keyboard Test",
    "Display Test",
    "Printer Mechanism Test",
    "Fiscal Memory Test",
    "Real-Time Clock Calibration",
    "Power Supply Check",
    "Battery Check",
    "Serial Interface Loopback",
    "Drawer Port Test",
    "Flash Programming LPC",
    "EEPROM Initialisation",
    "Burn-In Cycle",
    "Modem Test",
    "SIM Card Test",
    "Electronic Journal Test",
    "SD Card Test",
    "Bluetooth Module Test",
    "USB Port Test",
    "Standard Test STM32",
    "Flash Programming STM32",
    "Option Bytes Setup",
    "Voltage Limits Test",
    "Scale Port Test",
    "Barcode Scanner Port Test",
    "Final Assembly Check",
    "Service Repair Test",
    "Quick Test",
    "Packing Check",
};
static_assert(std::size(NameTexts) == 31);

struct Assignment
{
    const char *modelName;
    int testType;
};

// Which modes the tester offers for each model, in the order offered.
constexpr Assignment Assignments[] = {
    {"Corvina S", 21},    {"Corvina S", 1},     {"Corvina S", 3},    {"Corvina S", 4},    {"Corvina S", 5},
    {"Corvina S", 6},     {"Corvina S", 8},     {"Corvina S", 9},    {"Corvina S", 22},   {"Corvina S", 24},
    {"Corvina S", 27},    {"Corvina S", 21},    {"Corvina M", 21},   {"Corvina M", 1},    {"Corvina M", 3},
    {"Corvina M", 4},     {"Corvina M", 5},     {"Corvina M", 6},    {"Corvina M", 15},   {"Corvina M", 16},
    {"Corvina M", 22},    {"Corvina M", 23},    {"Corvina M", 24},   {"Corvina M", 28},   {"Alba 200", 2},
    {"Alba 200", 1},      {"Alba 200", 3},      {"Alba 200", 5},     {"Alba 200", 7},     {"Alba 200", 10},
    {"Alba 200", 12},     {"Alba 200", 0},      {"Alba 300", 2},     {"Alba 300", 11},    {"Alba 300", 17},
    {"Alba 300", 18},     {"Tessaro T1", 2},    {"Tessaro T1", 4},   {"Tessaro T1", 25},  {"Lumen FP-10", 2},
    {"Lumen FP-10", 5},   {"Lumen FP-10", 10},  {"Lumen FP-10", 26}, {"Orsa Mini", 21},   {"Orsa Mini", 19},
    {"Orsa Mini", 20},    {"Orsa Mini", 9},     {"Orsa Mini", 29},   {"Tessaro T2", 2},   {"Tessaro T2", 3},
    {"Tessaro T2", 14},   {"Alba 200 BG", 2},   {"Alba 200 BG", 7},  {"Alba 200 BG", 11}, {"Corvina S BT", 21},
    {"Corvina S BT", 19}, {"Corvina S BT", 27}, {"Lumen FP-30", 12}, {"Lumen FP-30", 13}, {"Factory Jig", 14},
    {"Factory Jig", 22},  {"Factory Jig", 23},  {"Factory Jig", 12}, {"Factory Jig", 13}, {"Factory Jig", 30},
    {"Factory Jig", 29},  {"Alba 200", 27},     {"Corvina S", 30},   {"Alba 300", 27},
};
static_assert(std::size(Assignments) == 69);

struct Table
{
    QStringList names;
    std::vector<CTestMode> records;

    Table()
    {
        for (const char *text : NameTexts)
            names.append(QString::fromLatin1(text));
        for (const ModeRow &row : ModeRows) {
            CTestMode mode;
            mode.TestType = row.testType;
            mode.FirstSetting = row.firstSetting;
            // The row's C arrays are copied element by element into the record's std::array
            // members, as the two types do not assign to each other.
            for (size_t i = 0; i < 3; ++i)
                mode.Switches[i] = row.switches[i];
            for (size_t i = 0; i < 9; ++i)
                mode.Settings[i] = row.settings[i];
            // QStringList::value returns an empty string for an index outside the list, so a
            // TestType beyond the name table would give a record without a name.
            mode.TestName = names.value(row.testType);
            records.push_back(mode);
        }
    }
};

const Table &theTable()
{
    // Built on the first call of any function below and kept for the program's lifetime.
    static const Table table;
    return table;
}

} // namespace

const QStringList &names()
{
    return theTable().names;
}

const std::vector<CTestMode> &table()
{
    return theTable().records;
}

int lookup(const QString &name)
{
    // Record 0 carries the empty name, so without this check an empty name would find TestType 0.
    if (name.isEmpty())
        return -1;
    for (const CTestMode &mode : table())
        if (mode.TestName == name)
            return mode.TestType;
    return -1;
}

QStringList testNames(const CEcr &model, int settingsLevel)
{
    QStringList result;
    const QString &modelName = model.FirmPars.ModelName;
    // Assignments are walked in table order, so the result keeps the order the tester offers. For
    // each assignment only the first record of that TestType counts, and the break ends the search
    // there. A TestType without a record, such as 28 to 30, adds nothing; type 0 adds nothing
    // because its name is empty; a type listed twice for a model appears once.
    for (const Assignment &assignment : Assignments) {
        if (modelName != QLatin1String(assignment.modelName))
            continue;
        for (const CTestMode &mode : table()) {
            if (mode.TestType != assignment.testType)
                continue;
            // Example: Corvina S at level 0 gives 21, 1, 3, 4, 5, 6, 8, 9, 24 and 27. Type 22 is
            // dropped for its first setting 1, the second 21 as a duplicate, and 30 for having no
            // record.
            if (mode.FirstSetting <= settingsLevel && !mode.TestName.isEmpty() && !result.contains(mode.TestName))
                result.append(mode.TestName);
            break;
        }
    }
    if (!result.isEmpty())
        return result;
    // With no assigned mode left, the processor decides: type 2 for one processor name, type 21
    // for the other; any other processor name, an empty one included, leaves the list empty.
    const QString &cpu = model.FirmPars.CpuName;
    for (const CTestMode &mode : table()) {
        if ((mode.TestType == 2 && cpu == QLatin1String("LPC2210"))
            || (mode.TestType == 21 && cpu == QLatin1String("STM32F103"))) {
            if (!mode.TestName.isEmpty())
                result.append(mode.TestName);
            break;
        }
    }
    return result;
}

} // namespace testmodes

void ApplyTestMode(bool refreshNames, CEcr &entry)
{
    // The records carry their names from the constant name table already, so
    // a refresh has nothing left to change; the copy is what matters here.
    Q_UNUSED(refreshNames);
    // The search stops at the first record of the entry's TestType; the table holds each TestType
    // from 0 to 27 once, in order.
    for (const CTestMode &mode : testmodes::table()) {
        if (mode.TestType == entry.TestMode.TestType) {
            entry.TestMode = mode;
            return;
        }
    }
}
