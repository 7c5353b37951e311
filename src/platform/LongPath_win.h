#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <string>

namespace platform {

/**
 * path as the wide-character file functions take it past 260 characters:
 * absolute, with backslashes and the "\\?\" prefix ("\\?\UNC\" for a
 * share); device names ("\\.\COM5") and prefixed paths stay as they are.
 */
inline std::wstring longNativePath(const QString &path)
{
    if (path.startsWith(u"\\\\?\\") || path.startsWith(u"\\\\.\\") || path.startsWith(u"//./")
        || path.startsWith(u"//?/"))
        return QDir::toNativeSeparators(path).toStdWString();
    // "\\?\" turns off the system's own clean-up of the path: it is done here
    const QString full = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (full.startsWith(u"\\\\"))
        return (QStringLiteral("\\\\?\\UNC\\") + full.mid(2)).toStdWString();
    return (QStringLiteral("\\\\?\\") + full).toStdWString();
}

} // namespace platform
