/*
 * Turns the command line, the build's constants and the program file's time into the start-up
 * state of the application object. The startup namespace holds pure functions for the instance,
 * country, language and layout arguments, the version and build texts and the country lookup, and
 * CKassonicApp calls them in a fixed order. The constructor sets language, locale, instance
 * suffix, country code, layout and directory from the arguments. InitInstance then builds the
 * version texts, prepares folders and the journal path, picks the model and test mode from the
 * stored settings, and chooses the country page last, because its view id adds the layout index
 * the constructor set. A file-level pointer holds the object constructed last.
 */
#include "app/KassonicApp.h"

#include "app/Journal.h"
#include "app/StartOptions.h"
#include "app/Texts.h"
#include "catalogue/Catalogue.h"
#include "catalogue/TestMode.h"
#include "platform/Config.h"
#include "platform/Folders.h"
#include "platform/LanguageId.h"
#include "platform/Registry.h"
#include "protocol/CountryList.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <csignal>
#include <stdexcept>

namespace startup {

namespace {

// rememberedDirectory keeps at most MaxPath - 1 characters, that is 259.
constexpr int MaxPath = 260;

} // namespace

CountryPage countryPage(const QString &countryCode)
{
    // A code missing from the list gets view id and country number -1 and code page 0.
    if (const CountryRow *row = countrylist::find(countryCode))
        return {countryCode, row->baseViewId, row->countryNumber, row->codePage()};
    return {countryCode, -1, -1, 0};
}

QString versionText(const QString &fileVersion)
{
    // Needs exactly four dot-separated parts, each a decimal up to 0xffff; otherwise the text is
    // empty.
    const QStringList parts = fileVersion.split(u'.');
    if (parts.size() != 4)
        return {};
    QString digits;
    for (const QString &part : parts) {
        bool ok = false;
        const uint number = part.toUInt(&ok);
        if (!ok || number > 0xffff)
            return {};
        digits += QString::number(number);
    }
    if (digits.size() < 4)
        return QStringLiteral("ver ") + digits;
    return QStringLiteral("ver %1.%2.%3.%4").arg(digits.at(0), digits.at(1), digits.at(2), digits.mid(3));
}

QString buildText(const QString &versionText, const QDateTime &lastWrite)
{
    QString build;
    if (lastWrite.isValid()) {
        // The date is taken in local time, and month and day are padded to two digits.
        const QDate day = lastWrite.toLocalTime().date();
        build = QStringLiteral("Build %1.%2.%3")
                    .arg(day.year(), 2, 10, QLatin1Char('0'))
                    .arg(day.month(), 2, 10, QLatin1Char('0'))
                    .arg(day.day(), 2, 10, QLatin1Char('0'));
    } else {
        // Used when the program file's time is unknown, e.g. when the file could not be found.
        build = QStringLiteral("Build Nov 15 2016");
    }
    if (!versionText.isEmpty())
        build = versionText + u' ' + build;
    return build;
}

int instanceFromArguments(const QStringList &arguments)
{
    int instance = 0;
    // Starts at 1 to skip the program path. The counter rises from 1 to 10 and each match
    // overwrites, so "instance10" gives 10 even though it also contains "instance1", and a later
    // matching argument overwrites an earlier one.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.startsWith(u'-'))
            continue;
        for (int n = 1; n <= 10; ++n)
            if (argument.contains(QStringLiteral("instance%1").arg(n)))
                instance = n;
    }
    return instance;
}

QString countryFromArguments(const QStringList &arguments, const QString &def)
{
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{2}$"));
    QString code = def;
    // The last two-letter value wins and is upper-cased; other values are skipped here without a
    // message, and countryArgumentRefusal reports them.
    for (const QString &value : optiontable::values(CountryOption, arguments.mid(1))) {
        if (letters.match(value).hasMatch())
            code = value.toUpper();
    }
    return code;
}

QStringList listedCountries()
{
    QStringList codes;
    for (const CountryRow &row : countrylist::rows())
        codes << QString(row.code);
    return codes;
}

QString countryRefusal(const QString &value)
{
    // Two ASCII letters first: upper-casing other characters can make two letters out of anything.
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{2}$"));
    const QStringList codes = listedCountries();
    // Matching ASCII letters before calling toUpper keeps only plain two-letter codes from
    // reaching the list check.
    if (letters.match(value).hasMatch() && codes.contains(value.toUpper()))
        return QString();
    return QStringLiteral("the country '%1' is not available (available: %2)").arg(value, codes.join(u", "));
}

QString countryArgumentRefusal(const QStringList &arguments)
{
    // Only the first refused value is reported.
    for (const QString &value : optiontable::values(CountryOption, arguments.mid(1))) {
        if (const QString refusal = countryRefusal(value); !refusal.isEmpty())
            return refusal;
    }
    return QString();
}

std::optional<int> parseLanguageNumber(const QString &value)
{
    // At most five characters, all decimal digits, so toInt cannot overflow; signs and spaces are
    // rejected, and "65536" fails the range check below.
    if (value.isEmpty() || value.size() > 5)
        return std::nullopt;
    for (const QChar c : value)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int number = value.toInt();
    if (number > 0xFFFF)
        return std::nullopt;
    return number;
}

std::optional<int> languageFromArguments(const QStringList &arguments, QString *refused)
{
    std::optional<int> language;
    // The last valid number wins, and refused keeps only the last invalid argument.
    for (const QString &value : optiontable::values(LanguageOption, arguments.mid(1))) {
        if (const std::optional<int> number = parseLanguageNumber(value))
            language = number;
        else if (refused)
            *refused = QStringLiteral("--%1=%2").arg(QString(LanguageOption.name), value);
    }
    return language;
}

int layoutFromArguments(const QStringList &arguments, int def)
{
    // Only a single digit 0, 1 or 2 is accepted; anything else keeps def.
    static const QRegularExpression digit(QStringLiteral("^[0-2]$"));
    int layout = def;
    for (const QString &value : optiontable::values(LayoutOption, arguments.mid(1))) {
        if (digit.match(value).hasMatch())
            layout = value.toInt();
    }
    return layout;
}

QString rememberedDirectory(const QString &directory)
{
    // A slash is added only past three characters, e.g. "/home" becomes "/home/", while "C:/"
    // stays as it is.
    QString remembered = directory.left(MaxPath - 1);
    if (remembered.size() > 3 && !remembered.endsWith(u'/'))
        remembered += u'/';
    return remembered;
}

} // namespace startup

namespace {

CKassonicApp *g_instance = nullptr;

QString executablePath()
{
    // Before a QCoreApplication exists, the path comes from the /proc/self/exe link.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

} // namespace

CKassonicApp::CKassonicApp(const QStringList &arguments)
{
    g_instance = this;
    // A file-size limit makes a write fail, as a full disk does, instead of ending the program
    // unheard (perhaps after a registration and before its log line).
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    settings.LocaleId = 1024;
    LanguageNumber = startup::languageFromArguments(arguments).value_or(platform::languageid::userDefault());
    settings.LocaleId = texts::selectLanguage(LanguageNumber);
    // Dates, times and numbers follow the chosen locale everywhere, the worker's clock question included.
    QLocale::setDefault(platform::languageid::localeOf(settings.LocaleId));
    AppTitle = UiTexts(texts::ui::AppName);

    const int number = startup::instanceFromArguments(arguments);
    InstanceSuffix = number > 0 ? QString::number(number) : QString();
    CountryCode = startup::countryFromArguments(arguments, QStringLiteral(KASSONIC_COUNTRY_CODE));
    settings.LayoutIndex = startup::layoutFromArguments(arguments, settings.LayoutIndex);
    CurrentDirectory = startup::rememberedDirectory(QDir::currentPath());
}

CKassonicApp::~CKassonicApp()
{
    // Clears the pointer only while it still points here, so destroying an older object leaves the
    // newer one reachable.
    if (g_instance == this)
        g_instance = nullptr;
}

CKassonicApp *CKassonicApp::instance()
{
    return g_instance;
}

void CKassonicApp::buildVersionTexts()
{
    try {
        VersionText = startup::versionText(QStringLiteral(KASSONIC_VERSION));
        const QFileInfo program(executablePath());
        // A missing program file passes an invalid time, so buildText falls back to its fixed
        // text.
        BuildText = startup::buildText(VersionText, program.exists() ? program.lastModified() : QDateTime());
    } catch (const std::exception &e) {
        // Runs before prepareFolders sets the journal path, so these entries are written only if a
        // path was already set; otherwise SaveToLog returns false.
        LogException(e, 49);
    } catch (...) {
        LogError(QString(), 50);
    }
}

void CKassonicApp::prepareFolders()
{
    AppDataFolder = platform::folders::ensureAppDataFolder();
    // Cleared first, so a failed folder step leaves both empty and journal::setPath below turns
    // the journal off.
    LogFolder.clear();
    JournalPath.clear();
    if (!AppDataFolder.isEmpty()) {
        const QString logs = platform::folders::logFolder(AppDataFolder);
        if (platform::folders::ensureFolder(logs)) {
            LogFolder = logs;
            JournalPath = platform::folders::journalFile(logs, QDate::currentDate());
        }
    }
    // a journal that cannot be prepared is skipped: nothing is ever written
    journal::setPath(JournalPath);
    // a settings value that could not be saved leaves its line in the journal
    SetRegFailureListener([](const QString &error) { LogError(error, JournalSettingsNotSaved); });
}

void CKassonicApp::chooseCountryPage()
{
    // Country stays null for an unlisted code, and a negative base leaves ViewId and CodePage at
    // their current values.
    Country = countrylist::find(CountryCode);
    if (!Country || Country->baseViewId < 0)
        return;
    // For example, base 300 with layout 2 gives view 302.
    settings.ViewId = Country->baseViewId + settings.LayoutIndex;
    settings.CodePage = Country->codePage();
}

bool CKassonicApp::InitInstance()
{
    buildVersionTexts();
    prepareFolders();

    settings.MakerName = catalogue::MakerName;
    Models = catalogue::filter(catalogue::builtInRows(), CountryCode, settings.MakerName);

    const config::Place place = config::Place::ofProgram(
        catalogue::MakerName, QString::fromUtf16(platform::folders::ApplicationName), InstanceSuffix);
    RegistryRoot = place.programKey();
    InstanceKey = place.instanceKey();

    // The model is chosen among the already filtered Models using the stored EcrId.
    CurrentModel = catalogue::modelInUse(Models, config::read(place, config::EcrId), CountryCode);
    CurrentModel.TestMode.TestType = config::read(place, config::EcrTestType);
    ApplyTestMode(true, CurrentModel);

    // each layout has its own default look
    ApplicationLook =
        config::read(place, config::ApplicationLook, config::ApplicationLook.defaultValue + settings.LayoutIndex);
    // Runs last because it reads LayoutIndex, which the constructor took from --layout.
    chooseCountryPage();
    return true;
}

ProgramContext CKassonicApp::context() const
{
    ProgramContext context;
    context.settings = configPlace();
    context.instance = InstanceSuffix;
    context.logFolder = LogFolder;
    context.workingFolder = CurrentDirectory;
    context.codePage = settings.CodePage;
    context.checksumMode = CurrentModel.FirmPars.ChecksumMode;
    context.appTitle = AppTitle;
    // Both country flags stay false unless a row was found and a view id was set.
    const bool live = Country && settings.ViewId >= 0;
    context.tanzanianView = live && Country->traErrorClasses;
    context.kazakhView = live && Country->masksInspectorPassword;
    context.localeId = settings.LocaleId;
    context.layoutIndex = settings.LayoutIndex;
    return context;
}

void CKassonicApp::changeTestMode(const QString &testName)
{
    // The number is stored before it is applied, so the stored setting and the model in use carry
    // the same test type.
    const int testType = testmodes::lookup(testName);
    config::write(configPlace(), config::EcrTestType, testType);
    // an unknown mode must not keep showing the previous mode's name and settings
    CurrentModel.TestMode = CTestMode();
    CurrentModel.TestMode.TestType = testType;
    ApplyTestMode(false, CurrentModel);
}
