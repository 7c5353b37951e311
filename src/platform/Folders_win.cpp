#include "platform/Folders.h"
#include "platform/FoldersParts.h"
#include "platform/LongPath_win.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <shlobj.h>
#include <windows.h>

namespace platform::folders {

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

/** Copies the tree from into the new folder to; false at the first file or folder that fails. */
bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString target = to + u'/' + QDir(from).relativeFilePath(entry.filePath());
        const bool copied = entry.isDir() ? QDir().mkpath(target) : QFile::copy(entry.filePath(), target);
        if (!copied)
            return false;
    }
    return true;
}

} // namespace

QString userDataFolder()
{
    // The local application-data folder: the history database and the traces stay on this PC, never on a
    // roaming or redirected profile (a database's write-ahead log is not safe on a network share).
    return knownFolder(FOLDERID_LocalAppData);
}

QString earlierAppDataFolder()
{
    const QString roaming = knownFolder(FOLDERID_RoamingAppData);
    return roaming.isEmpty() ? QString() : roaming + u'/' + QString::fromUtf16(ApplicationName);
}

bool moveFolder(const QString &from, const QString &to)
{
    // One rename on the same volume: all or nothing. A file another program holds open makes it fail,
    // and then nothing has moved.
    if (::MoveFileExW(longNativePath(from).c_str(), longNativePath(to).c_str(), 0))
        return true;
    if (::GetLastError() != ERROR_NOT_SAME_DEVICE)
        return false;
    // A redirected roaming folder is on another volume: a full copy under another name, then its final
    // name, and only then the old folder goes.
    const QString partial = to + QStringLiteral(".moving");
    QDir(partial).removeRecursively();
    if (!copyTree(from, partial) || !QDir().rename(partial, to)) {
        QDir(partial).removeRecursively();
        return false;
    }
    QDir(from).removeRecursively();
    return true;
}

} // namespace platform::folders
