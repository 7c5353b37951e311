/*
 * Stores each registry value under one key of the shared settings file, formed from key path and
 * name by settingsKey; reads take that single key, and writes go through the store's locked
 * update.
 */
#include "platform/RegistryValue.h"

#include "platform/SettingsFile.h"
#include "platform/SettingsStore.h"

namespace platform::registryvalue {

QVariant read(const QString &key, const QString &name)
{
    return settingsstore::value(settingsfile::settingsKey(key, name));
}

QString write(const QString &key, const QString &name, const QVariant &value)
{
    const QString settingsKey = settingsfile::settingsKey(key, name);
    const auto outcome = settingsstore::update([&](settingsstore::Map &map) {
        const auto it = map.constFind(settingsKey);
        // Returning false leaves the file unwritten when nothing changes; the type check keeps a
        // string and a number apart, so writing the number 1 over the string "1" still saves.
        if (it != map.constEnd() && it->typeId() == value.typeId() && *it == value)
            return false;
        map.insert(settingsKey, value);
        return true;
    });
    return outcome.ok ? QString() : outcome.error;
}

} // namespace platform::registryvalue
