#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class CEcr;

/** Production-test settings of the maker's factory tester for one model. */
class CTestMode
{
public:
    CTestMode() = default;
    CTestMode(const CTestMode &) = default;
    CTestMode &operator=(const CTestMode &) = default;
    virtual ~CTestMode() = default;

    bool operator==(const CTestMode &) const = default;

    /** True when the status bar shows its test-mode panes. */
    bool showsStatusPanes() const { return Settings[0] > 0 || Settings[7] != 0; }

    int FirstSetting = 1;
    std::array<bool, 3> Switches{};
    std::array<int, 9> Settings{};
    int TestType = 2; ///< key of the test-mode table; stored as config::EcrTestType
    QString TestName;
};

namespace testmodes {

/** The 31 test-mode names, indexed by TestType. */
const QStringList &names();
/** The 28 test-mode records, in table order. */
const std::vector<CTestMode> &table();
/** Look-up by name: the TestType of the first record named name; -1 for empty or unknown. */
int lookup(const QString &name);
/**
 * The names offered for a model: its assigned modes whose first setting does
 * not exceed settingsLevel, each once; else the processor's standard mode.
 */
QStringList testNames(const CEcr &model, int settingsLevel = 0);

} // namespace testmodes

/**
 * Copies the table record whose TestType equals the entry's into the entry's
 * test mode; with refreshNames every record's name is set from the name table
 * first. An unknown TestType leaves the entry as it is.
 */
void ApplyTestMode(bool refreshNames, CEcr &entry);
