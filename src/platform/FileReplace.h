#pragma once

#include <QByteArrayView>
#include <QString>

namespace platform {

/**
 * Replacing a file's whole content so that nothing is lost when the disk is
 * full, a write fails or the process is killed half-way: the bytes go to a
 * temporary file beside the target ("<name>.<pid>-<random>.kassonic-tmp"),
 * every write, the flush to disk and the close are checked, and only then
 * does a rename (on Windows a write-through move) put it in the target's place. On any failure the old file stays
 * byte for byte as it was and the temporary file is removed.
 */
namespace filereplace {

/** What to do when the target is a symbolic link. */
enum class Links {
    Follow, ///< replace the file the link points to (a user's linked template)
    Replace ///< replace the link itself, never write through it (working files)
};

/** How a replacement ended. */
struct Outcome
{
    int error = 0;             ///< the system's error number of the failed step (errno; Win32 on Windows); 0 on success
    bool createFailed = false; ///< no file could be created beside the target (nothing was written)
    QString path;              ///< the file that was to be written

    bool ok() const { return error == 0; }
    /** The system's text for the error ("No space left on device"); empty on success. */
    QString systemText() const;
    /** "<path>: <system text>"; empty on success. */
    QString describe() const;
};

/** Writes bytes as the new content of path (created when missing, keeping an old file's permissions). */
Outcome replace(const QString &path, QByteArrayView bytes, Links links = Links::Follow);

/**
 * Removes the temporary files of path left behind by processes of this
 * program that are gone (killed between writing and renaming). Files of
 * processes that still run are left alone. Returns how many were removed.
 */
int removeStrays(const QString &path);

/** True when fileName is a temporary file of this program for a file named targetName. */
bool isTemporaryOf(const QString &fileName, const QString &targetName, qint64 *pid = nullptr);

} // namespace filereplace
} // namespace platform
