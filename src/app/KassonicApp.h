#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

/** Start-up settings record, readable by every part of the program. */
struct Settings
{
    int LayoutIndex = 0;
    int CodePage = 1252;        ///< device code page; the country's after start-up
    int ViewIdCZ = -1;          ///< dialog template number of each page; -1 when not live
    int ViewIdGR = -1;
    int ViewIdKZ = -1;
    int ViewIdPA = -1;
    int ViewIdSI = -1;
    int ViewIdTZ = -1;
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
    /** Construction: settings start values, language, command line, current directory. */
    explicit CKassonicApp(const QStringList &arguments);
    ~CKassonicApp();

    /** The start-up steps that need no window; false when start-up must fail. */
    bool InitInstance();

    static CKassonicApp *instance();

    Settings settings;
    QString CountryCode;        ///< the build's CountryCode, or --country=XX of this run
    QString RegistryRoot;       ///< "Software\Velmora Technology\Kassonic"
    QString InstanceSuffix;     ///< "" or "1".."10"
    QString InstanceKey;        ///< RegistryRoot + "\instance" + InstanceSuffix
    QString AppDataFolder;
    QString LogFolder;
    QString VersionText;
    QString BuildText;
    QString AppTitle;
    QString CurrentDirectory;
    int ApplicationLook = 214;
    std::atomic<int> DeviceIdle{1};
};
