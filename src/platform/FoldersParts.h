#pragma once

#include <QString>

/** What the Linux and the Windows folders share (Folders.h). */
namespace platform::folders {

/** The XDG folder of variable, else fallbackBelowHome under the home folder. */
QString xdgFolder(const char *variable, const QString &fallbackBelowHome);
/** Where an earlier version kept the application data ("<folder>/Kassonic"); empty when nowhere else. */
QString earlierAppDataFolder();
/** Moves folder from to the new folder to (not yet there) whole; false, with from as it was, when it cannot. */
bool moveFolder(const QString &from, const QString &to);

} // namespace platform::folders
