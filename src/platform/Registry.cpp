#include "platform/Registry.h"

#include "platform/Folders.h"
#include "platform/SettingsFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace {

std::unique_ptr<QSettings> openStore()
{
    const QString file = platform::folders::settingsFile();
    platform::folders::ensureFolder(QFileInfo(file).absolutePath());
    return std::make_unique<QSettings>(file, platform::settingsfile::format());
}

bool hasArguments(const QString &key, const QString &name)
{
    return !key.isEmpty() && !name.isEmpty();
}

/** A fresh view of the shared file: a QSettings object re-reads it when another process changed it. */
QVariant readValue(const QString &key, const QString &name)
{
    auto store = openStore();
    return store->value(platform::settingsfile::settingsKey(key, name));
}

/**
 * A save rewrites the whole file and drops lines that could not be read.
 * Before the first save over a damaged file, keep it whole beside the store
 * ("registry.conf.damaged-YYYYMMDD-HHMMSS"), so nothing the user had is lost.
 */
void keepDamagedFile()
{
    const QString file = platform::folders::settingsFile();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = in.readAll();
    in.close();
    if (content.isEmpty() || platform::settingsfile::isIntact(content))
        return;
    const QString copy = file + QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QFile out(copy);
    if (out.exists() || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    out.write(content);
}

bool writeValue(const QString &key, const QString &name, const QVariant &value)
{
    if (!hasArguments(key, name))
        return false;
    keepDamagedFile();
    auto store = openStore();
    store->setValue(platform::settingsfile::settingsKey(key, name), value);
    // sync takes the file's lock, merges what other instances wrote meanwhile and saves atomically
    store->sync();
    return store->status() == QSettings::NoError;
}

} // namespace

QString ReadRegString(const QString &key, const QString &name, const QString &def)
{
    if (!hasArguments(key, name))
        return QString();
    const QVariant value = readValue(key, name);
    if (value.typeId() != QMetaType::QString)
        return def;
    return value.toString();
}

int ReadRegDword(int def, const QString &name, const QString &key)
{
    if (!hasArguments(key, name))
        return def;
    const QVariant value = readValue(key, name);
    if (value.typeId() != QMetaType::Int)
        return def;
    return value.toInt();
}

bool WriteRegString(const QString &key, const QString &name, const QString &text)
{
    return writeValue(key, name, QVariant(text));
}

bool WriteRegDword(const QString &key, const QString &name, int value)
{
    return writeValue(key, name, QVariant(value));
}
