#include "platform/Folders.h"
#include "platform/FoldersParts.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform::folders {

QString xdgFolder(const char *variable, const QString &fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    // XDG: a relative path is invalid and must be ignored
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + u'/' + fallbackBelowHome);
}

QString userConfigFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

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
    // Files of an earlier version in another place move here once; until they can, they are used where they are.
    const QString earlier = earlierAppDataFolder();
    if (!earlier.isEmpty() && QFileInfo(earlier).isDir() && !QFileInfo::exists(folder) && !moveFolder(earlier, folder))
        return earlier;
    return ensureFolder(folder) ? folder : QString();
}

} // namespace platform::folders
