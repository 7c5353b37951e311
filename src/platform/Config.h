#pragma once

#include <QString>

#include <array>

/**
 * Every persisted setting of the program, written once: its value name, the
 * key it lives under and its default. Callers read and write a setting through
 * its entry here (config::read(place, config::EcrId)), never through a
 * name of their own; the names are the ones earlier versions stored, so a
 * user's settings carry over.
 */
namespace config {

/** The key a setting lives under. */
enum class Scope {
    Program,       ///< "Software\<maker>\<program>", shared by the program's instances
    Instance,      ///< the program's key + "\instance" + the instance number ("" for none)
    PortChoice,    ///< the instance's key + "\ComPortSettings"
    VoltageLimits, ///< the program's key + "\voltage limits"
    Shared,        ///< "Settings", the same for every program and instance
    PortNumbers,   ///< "Software\Kassonic\COM Name Arbiter", the COM numbers of every program on this PC
    PortSpeeds,    ///< the port choice's key + "\LineSpeeds": one value per port, named by its path
};

/** A number (DWORD) setting. */
struct Number
{
    Scope scope;
    QLatin1StringView name;
    int defaultValue;
};

/** A text (string) setting. */
struct Text
{
    Scope scope;
    QLatin1StringView name;
    QLatin1StringView defaultValue;
};

// The program's look, and the tab shown last.
inline constexpr Number ApplicationLook{Scope::Program, QLatin1StringView("ApplicationLook"), 214};
inline constexpr Number LastActiveMainTab{Scope::Program, QLatin1StringView("LastActiveMainTab"), 0};

// The model in use and its test mode; the programmer's command-line tool the test modes use.
inline constexpr Number EcrId{Scope::Instance, QLatin1StringView("EcrID"), 1};
inline constexpr Number EcrTestType{Scope::Instance, QLatin1StringView("EcrTestType"), 2};
#ifdef Q_OS_WIN
inline constexpr Text ProgrammerPath{Scope::Instance, QLatin1StringView("ST-LINK_CLI_Path"),
                                     QLatin1StringView("C:\\Program Files\\STMicroelectronics\\STM32 ST-LINK "
                                                       "Utility\\ST-LINK Utility\\ST-LINK_CLI.exe")};
#else
// the utility has no standard install place here; the user browses for it
inline constexpr Text ProgrammerPath{Scope::Instance, QLatin1StringView("ST-LINK_CLI_Path"), QLatin1StringView()};
#endif

// The main window's placement: normal rectangle (right and bottom exclusive) and show state.
inline constexpr Number WindowFlags{Scope::Instance, QLatin1StringView("WNDSTATUS_FLAG"), 0};
inline constexpr Number WindowShowState{Scope::Instance, QLatin1StringView("WNDSTATUS_SHOWCMD"), 1};
inline constexpr Number WindowLeft{Scope::Instance, QLatin1StringView("WNDSTATUS_LEFT"), 0};
inline constexpr Number WindowTop{Scope::Instance, QLatin1StringView("WNDSTATUS_TOP"), 0};
inline constexpr Number WindowRight{Scope::Instance, QLatin1StringView("WNDSTATUS_RIGHT"), 0};
inline constexpr Number WindowBottom{Scope::Instance, QLatin1StringView("WNDSTATUS_BOTTOM"), 0};

// The port chosen in the COM port dialog, and its line speed mode.
inline constexpr Number ComNumber{Scope::PortChoice, QLatin1StringView("Com-RealNumber"), 0};
inline constexpr Text ComFullName{Scope::PortChoice, QLatin1StringView("Com-FullName"), QLatin1StringView()};
inline constexpr Text ComFriendlyName{Scope::PortChoice, QLatin1StringView("Com-FriendlyName"), QLatin1StringView()};
inline constexpr Number ComSpeedMode{Scope::PortChoice, QLatin1StringView("SpeedCharMode"), 1};
/** The devices on the network offered beside the serial ports: tcp://HOST:PORT or rfc2217://HOST:PORT, ';' between. */
inline constexpr Text NetworkDevices{Scope::PortChoice, QLatin1StringView("NetworkDevices"), QLatin1StringView()};

/** A number setting kept once per port: the value's name is the port's path. */
struct PortNumber
{
    Scope scope;
    int defaultValue;
};

// The line speed the device on a port answered at last, probed first next time; 0: none.
inline constexpr PortNumber PortLineSpeed{Scope::PortSpeeds, 0};

/** The tester's twenty voltage limits in edit order: ten of the first model, then ten of the second. */
inline constexpr std::array<Number, 20> VoltageLimits{{
    {Scope::VoltageLimits, QLatin1StringView("VBandgapMin"), 1770},
    {Scope::VoltageLimits, QLatin1StringView("VBandgapMax"), 1892},
    {Scope::VoltageLimits, QLatin1StringView("VAC220_1Min"), 0},
    {Scope::VoltageLimits, QLatin1StringView("VAC220_1Max"), 156},
    {Scope::VoltageLimits, QLatin1StringView("VAC220_2Min"), 2180},
    {Scope::VoltageLimits, QLatin1StringView("VAC220_2Max"), 2492},
    {Scope::VoltageLimits, QLatin1StringView("VBATT_1Min"), 0},
    {Scope::VoltageLimits, QLatin1StringView("VBATT_1Max"), 69},
    {Scope::VoltageLimits, QLatin1StringView("VBATT_2Min"), 1041},
    {Scope::VoltageLimits, QLatin1StringView("VBATT_2Max"), 1249},
    {Scope::VoltageLimits, QLatin1StringView("MVBandgapMin"), 1703},
    {Scope::VoltageLimits, QLatin1StringView("MVBandgapMax"), 1899},
    {Scope::VoltageLimits, QLatin1StringView("MVAC220_1Min"), 0},
    {Scope::VoltageLimits, QLatin1StringView("MVAC220_1Max"), 156},
    {Scope::VoltageLimits, QLatin1StringView("MVAC220_2Min"), 2211},
    {Scope::VoltageLimits, QLatin1StringView("MVAC220_2Max"), 2540},
    {Scope::VoltageLimits, QLatin1StringView("MVBATT_1Min"), 0},
    {Scope::VoltageLimits, QLatin1StringView("MVBATT_1Max"), 180},
    {Scope::VoltageLimits, QLatin1StringView("MVBATT_2Min"), 2662},
    {Scope::VoltageLimits, QLatin1StringView("MVBATT_2Max"), 3221},
}};

// Days the operation logs are kept; the files chosen last; the p12 password offered first.
inline constexpr Number LogKeepDays{Scope::Shared, QLatin1StringView("LogKeepDays"), 30};
inline constexpr Text LastTemplateFile{Scope::Shared, QLatin1StringView("LastUsedFiscFile"), QLatin1StringView()};
inline constexpr Text LastP12File{Scope::Shared, QLatin1StringView("LastUsedPemFile1"), QLatin1StringView()};
inline constexpr Text LastServerCertificateFile{Scope::Shared, QLatin1StringView("LastUsedCertificateFile1"),
                                                QLatin1StringView()};
inline constexpr Text DefaultP12Password{Scope::Shared, QLatin1StringView("DefaultP12Password"), QLatin1StringView()};

/** The COM number table: "<number>=<identity>" entries (platform/PortNumbering.h). */
inline constexpr Text ComNumberTable{Scope::PortNumbers, QLatin1StringView("Assignments"), QLatin1StringView()};

/**
 * The keys of one program instance: where the Program, Instance, PortChoice
 * and VoltageLimits scopes are. Default-constructed it has none, and those
 * settings read as their defaults and are not written.
 */
class Place
{
public:
    Place() = default;
    /** programKey "Software\<maker>\<program>"; instanceKey normally programKey + "\instance" + number. */
    Place(const QString &programKey, const QString &instanceKey);
    /** The place of a program run: "Software\<makerName>\<programName>" and its "\instance<instanceSuffix>". */
    static Place ofProgram(const QString &makerName, const QString &programName, const QString &instanceSuffix);

    QString programKey() const { return m_programKey; }
    QString instanceKey() const { return m_instanceKey; }
    /** The registry key of a scope; empty when this place has none. */
    QString key(Scope scope) const;

private:
    QString m_programKey;
    QString m_instanceKey;
};

/** The stored number, or the setting's default when missing, not a number, or the place has no such key. */
int read(const Place &place, const Number &setting);
/** The same with a default of the caller's (one that depends on the running program). */
int read(const Place &place, const Number &setting, int defaultValue);
/** The stored text, or the setting's default when missing or not a text; empty when the place has no such key. */
QString read(const Place &place, const Text &setting);
/** Stores a number; false when it could not be stored (the failure is reported as platform/Registry.h says). */
bool write(const Place &place, const Number &setting, int value);
/** Stores a text; false when it could not be stored. */
bool write(const Place &place, const Text &setting, const QString &value);
/** The number stored for port, or the setting's default. */
int read(const Place &place, const PortNumber &setting, const QString &port);
/** Stores a number for port; false when it could not be stored. */
bool write(const Place &place, const PortNumber &setting, const QString &port, int value);

} // namespace config
