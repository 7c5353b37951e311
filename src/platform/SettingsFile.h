#pragma once

#include <QSettings>
#include <QString>

class QIODevice;

namespace platform {

/**
 * The typed text file behind the settings store, in the spirit of a registry
 * export:
 *
 *     [Software\Velmora Technology\Kassonic\instance3]
 *     "EcrID"=dword:00000001
 *     "Com-FullName"="/dev/ttyACM0"
 *
 * Strings and DWORDs stay apart. Inside QSettings a value's key is the
 * registry key path with '/' separators followed by the value name; '/' and
 * '%' inside a path component or name are written as %2F and %25.
 */
namespace settingsfile {

/** The QSettings format of this file, registered once. */
QSettings::Format format();
/** Parses the file; unreadable lines are skipped, so this never fails. */
bool read(QIODevice &device, QSettings::SettingsMap &map);
/** True when every line of the file content parses (comments and blank lines count as parsed). */
bool isIntact(const QByteArray &content);
/** Writes every string and integer value of map; other types are left out. */
bool write(QIODevice &device, const QSettings::SettingsMap &map);
/** The QSettings key of a value: registry key path (with '\') and value name. */
QString settingsKey(const QString &registryKey, const QString &name);

} // namespace settingsfile
} // namespace platform
