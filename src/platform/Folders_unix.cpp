/*
 * Linux side of the folder lookups: data goes under $XDG_DATA_HOME or ~/.local/share, and there is
 * no earlier folder to move.
 */
#include "platform/Folders.h"
#include "platform/FoldersParts.h"

namespace platform::folders {

QString userDataFolder()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString earlierAppDataFolder()
{
    return QString();
}

bool moveFolder(const QString &, const QString &)
{
    return false;
}

} // namespace platform::folders
