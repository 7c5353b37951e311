#pragma once

#include "app/ProgramContext.h"
#include "catalogue/Ecr.h"
#include "platform/Config.h"
#include "protocol/CountryList.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>
#include <vector>

/** The start-up rules as pure functions. */
namespace startup {

/** The country page of a country code: its view id (base + layout), country number, code page. */
struct CountryPage
{
    QString code;
    int baseViewId = -1;
    int countryNumber = -1;
    int codePage = 0;
};

/** The page of a code of the country list (protocol/CountryList.h); baseViewId -1 for any other code. */
CountryPage countryPage(const QString &countryCode);
/** "6.0.12.5" -> "ver 6.0.1.25"; "ver " + digits when fewer than 4 digits; empty when unreadable. */
QString versionText(const QString &fileVersion);
/** "Build YYYY.MM.DD" of the file time (or "Build Nov 15 2016"), after versionText and a space. */
QString buildText(const QString &versionText, const QDateTime &lastWrite);
/**
 * The instance number 1..10 named by the arguments (the first one, the
 * program, is skipped; parameters starting with '-' are switches and
 * ignored); 0 when none. The highest number contained wins.
 */
int instanceFromArguments(const QStringList &arguments);
/** The country code of a "--country=XX" argument, or def. */
QString countryFromArguments(const QStringList &arguments, const QString &def);
/** The codes of the country list, in its order. */
QStringList listedCountries();
/**
 * Empty when value names a country of the list (two letters, either case);
 * otherwise the message for the user: that country is not available, and which are.
 */
QString countryRefusal(const QString &value);
/** countryRefusal of the first "--country=" argument naming no listed country; empty when none does. */
QString countryArgumentRefusal(const QStringList &arguments);
/** A Windows language number 0..65535 written in decimal; nullopt for anything else. */
std::optional<int> parseLanguageNumber(const QString &value);
/**
 * The number of a "--language=NUMBER" argument (a support call's choice of
 * language over the user's); the last valid one wins; nullopt when none.
 * An argument whose value is no language number is ignored and given back,
 * whole, in refused.
 */
std::optional<int> languageFromArguments(const QStringList &arguments, QString *refused = nullptr);
/** The page layout of a "--layout=N" argument (N 0..2) for this run, or def. */
int layoutFromArguments(const QStringList &arguments, int def);
/** The current directory as remembered: at most 260 characters, "/" added when longer than 3. */
QString rememberedDirectory(const QString &directory);

} // namespace startup

/** Start-up settings record, readable by every part of the program. */
struct Settings
{
    int LayoutIndex = 0;
    int CodePage = platform::codepage::Fallback; ///< device code page; the country's after start-up
    int ViewId = -1; ///< dialog template number of the live page (its row's base plus the layout); -1 when none
    int LocaleId = 1024;
    QString MakerName;
};

/**
 * The application object without its window: language, instance, folders,
 * registry keys, model in use and country page. One per process; the
 * accessor returns the object constructed last.
 */
class CKassonicApp
{
public:
    /**
     * Construction: settings start values, language (from --language=NUMBER,
     * else the user's locale) and its locale as the default locale, command
     * line, current directory.
     */
    explicit CKassonicApp(const QStringList &arguments);
    ~CKassonicApp();

    /** The start-up steps that need no window; false when start-up must fail. */
    bool InitInstance();

    static CKassonicApp *instance();

    /** Journal code of a settings value that could not be saved (full disk, store locked). */
    static constexpr int JournalSettingsNotSaved = 51;

    Settings settings;
    QString CountryCode;    ///< the build's CountryCode, or --country=XX of this run
    QString RegistryRoot;   ///< "Software\Velmora Technology\Kassonic"
    QString InstanceSuffix; ///< "" or "1".."10"
    QString InstanceKey;    ///< RegistryRoot + "\instance" + InstanceSuffix
    QString AppDataFolder;
    QString LogFolder;
    QString VersionText;
    QString BuildText;
    QString AppTitle;
    QString CurrentDirectory;
    int ApplicationLook = 214;
    std::atomic<int> DeviceIdle{1};

    int LanguageNumber = 1024; ///< the language number the tables were chosen from (--language or the user's)
    QString JournalPath;       ///< the error journal of this run; empty when logging is off
    std::vector<CEcr> Models;  ///< the catalogue entries of this build's country and maker
    CEcr CurrentModel;         ///< the model in use; all defaults when Models is empty
    /** The row of the live page (protocol/CountryList.h); null when CountryCode names none. */
    const CountryRow *Country = nullptr;

    /** Where this run's settings are: RegistryRoot and InstanceKey. */
    config::Place configPlace() const { return config::Place(RegistryRoot, InstanceKey); }
    /** What the device operations of this run are told about it. */
    ProgramContext context() const;

    /** Stores a test mode chosen by name as config::EcrTestType and applies it to the model in use. */
    void changeTestMode(const QString &testName);

private:
    void buildVersionTexts();
    void prepareFolders();
    void chooseCountryPage();
};
