#pragma once

#include <QString>
#include <QVariant>

/**
 * The system side of Registry.h: one typed value of the per-user store. On
 * Windows that is the registry under HKEY_CURRENT_USER; on Linux the shared
 * settings file (SettingsStore.h), which keeps strings and numbers apart.
 */
namespace platform::registryvalue {

/** The value as a QString (string value) or an int (DWORD); invalid when missing or of another type. */
QVariant read(const QString &key, const QString &name);
/** Stores a QString or an int value, creating the key; empty on success, else what failed. */
QString write(const QString &key, const QString &name, const QVariant &value);

} // namespace platform::registryvalue
