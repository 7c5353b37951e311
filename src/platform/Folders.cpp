#include "platform/Folders.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#endif

namespace platform::folders {

namespace {

QString xdgFolder(const char *variable, const QString &fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    // XDG: a relative path is invalid and must be ignored
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + u'/' + fallbackBelowHome);
}

} // namespace

QString userConfigFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

#ifdef _WIN32
namespace {

/** A folder of the known-folder API ("/" separators); empty when the system has none. */
QString knownFolder(const KNOWNFOLDERID &id)
{
    wchar_t *path = nullptr;
    QString folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)) && path)
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    ::CoTaskMemFree(path);
    return folder;
}

} // namespace

QString userDataFolder()
{
    // The roaming application-data folder, as Windows programs keep their files.
    return knownFolder(FOLDERID_RoamingAppData);
}
#else
QString userDataFolder()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}
#endif

QString settingsFile()
{
    return userConfigFolder() + u'/' + QString::fromUtf16(ApplicationName) + QStringLiteral("/registry.conf");
}

QString logFolder(const QString &appDataFolder)
{
    if (appDataFolder.isEmpty())
        return {};
    return appDataFolder + QStringLiteral("/Log Files");
}

QString journalFile(const QString &logFolder, const QDate &day)
{
    if (logFolder.isEmpty() || !day.isValid())
        return {};
    return logFolder + QStringLiteral("/Errors ") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
}

bool ensureFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    if (info.exists())
        return info.isDir();
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !ensureFolder(parent))
        return false;
    // settings, logs and working files live here: this user's only
    QDir().mkdir(info.absoluteFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QFileInfo(folder).isDir();
}

QString ensureAppDataFolder()
{
    const QString base = userDataFolder();
    if (!ensureFolder(base))
        return {};
    const QString folder = base + u'/' + QString::fromUtf16(ApplicationName);
    return ensureFolder(folder) ? folder : QString();
}

} // namespace platform::folders
