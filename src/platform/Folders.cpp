#include "platform/Folders.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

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

QString userDataFolder()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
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
    QFileInfo info(folder);
    if (info.exists())
        return info.isDir();
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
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
