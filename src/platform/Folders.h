#pragma once

#include <QDate>
#include <QString>

namespace platform {

/**
 * Where the program keeps its files on this system: on Linux the settings
 * store under $XDG_CONFIG_HOME and the application data under $XDG_DATA_HOME;
 * on Windows the settings are in the registry and the application data in
 * the local application-data folder of the known-folder API (moved there once
 * from the roaming one, where earlier versions kept it).
 */
namespace folders {

/** The application name that forms the folder names. */
inline constexpr char16_t ApplicationName[] = u"Kassonic";

/** The user's configuration folder ($XDG_CONFIG_HOME, default ~/.config). */
QString userConfigFolder();
/** The user's application-data folder ($XDG_DATA_HOME, default ~/.local/share; on Windows the local one, %LOCALAPPDATA%). */
QString userDataFolder();
/** The file of the persisted settings: <config>/Kassonic/registry.conf. */
QString settingsFile();
/** The log folder "<appData>/Log Files" of an application-data folder. */
QString logFolder(const QString &appDataFolder);
/** The journal file of a day: "<logFolder>/Errors YYYY-MM-DD.txt". */
QString journalFile(const QString &logFolder, const QDate &day);
/**
 * Creates the application-data folder "<userDataFolder>/Kassonic" (and the
 * user's data folder first when missing); empty when it cannot be made. On
 * Windows an earlier version's folder in the roaming profile is moved there
 * first, whole; while it cannot be (a file held open), it is the one returned.
 */
QString ensureAppDataFolder();
/** Creates folder (and missing parents) for this user only (0700); true when it exists afterwards as a folder. */
bool ensureFolder(const QString &folder);

} // namespace folders
} // namespace platform
