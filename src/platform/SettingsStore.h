#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <functional>

namespace platform {

/**
 * The settings file shared by every instance of the program
 * (folders::settingsFile(), format of settingsfile).
 *
 * A change is a read-modify-write of the whole file under an exclusive lock
 * (flock on "<file>.lock"): the file is read again inside the lock, the
 * change is applied to what is on disk now, and the result replaces the file
 * in one rename (filereplace). So no writer loses another's value, and a full
 * disk or a killed writer leaves the old file whole. The kernel drops the lock
 * of a process that dies, so a killed writer never blocks the next one.
 * Reading needs no lock: a reader sees either the old file or the new one.
 */
namespace settingsstore {

using Map = QSettings::SettingsMap;

/** How long a writer waits for the lock held by another live process. */
inline constexpr int LockWaitMs = 20000;

/** The whole store as it is on disk now; empty when the file is missing or unreadable. */
Map read();
/** One value (key as settingsfile::settingsKey forms it); invalid when missing. */
QVariant value(const QString &key);

/** How a change ended. */
struct Outcome
{
    bool ok = true;
    QString error; ///< on failure: the file and the system's text, e.g. "<file>: No space left on device"
};

/**
 * Applies change to the store's current content under the lock and saves the
 * result. change returns false when it changed nothing; then nothing is
 * written. A file that cannot be read (other than missing) is never
 * overwritten. A damaged file is kept whole beside the store
 * ("<file>.damaged-YYYYMMDD-HHMMSS") before the first save over it.
 */
Outcome update(const std::function<bool(Map &)> &change);

} // namespace settingsstore
} // namespace platform
