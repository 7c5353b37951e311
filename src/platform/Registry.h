#pragma once

#include <QString>

#include <functional>

/**
 * The persisted settings store: the per-user registry tree of the program
 * (HKEY_CURRENT_USER on Windows). Keys are paths with '\' separators such as
 * "Software\Velmora Technology\Kassonic\instance3\ComPortSettings".
 * Values are typed: a string (REG_SZ) and a number (DWORD) are kept apart, so
 * reading a number as a string gives the default, and the reverse.
 * Every call reads and writes the shared store, so instances running side by
 * side see each other's values and lose none: on Windows the registry itself,
 * on Linux a file (platform/SettingsStore.h, platform/RegistryValue.h).
 */

/** The string value, or def when key or value is missing or not a string. */
QString ReadRegString(const QString &key, const QString &name, const QString &def = QString());
/** The DWORD value, or def when key or value is missing, not a number, or an argument is empty. */
int ReadRegDword(const QString &key, const QString &name, int def);
/** Stores text as a string value, creating the key; false when it cannot be stored. */
bool WriteRegString(const QString &key, const QString &name, const QString &text);
/** Stores value as a DWORD value, creating the key; false when it cannot be stored. */
bool WriteRegDword(const QString &key, const QString &name, int value);

/** The last failed settings write of this process ("<file>: No space left on device"); empty when none failed. */
QString LastRegError();
/** Forgets the last failure. */
void ClearRegError();
/** Tells listener of every failed settings write with its text (the journal, a command line's stderr). */
void SetRegFailureListener(std::function<void(const QString &)> listener);
/** Reports a failed settings change made outside the four writers above (the COM number table). */
void ReportRegFailure(const QString &error);
