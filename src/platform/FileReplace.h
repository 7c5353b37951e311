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

/** Who may read the file written. */
enum class Access {
    Kept,   ///< a new file as the umask allows; a replaced file keeps its permissions
    Private ///< this user only (0600), whatever the old file allowed: settings, working files
};

/** How a replacement ended. */
struct Outcome
{
    int error = 0;             ///< the system's error number of the failed step (errno; Win32 on Windows); 0 on success
    bool createFailed = false; ///< no file could be created beside the target (nothing was written)
    QString path;              ///< the file that was to be written
    QString refusal;           ///< why the target itself was refused ("a FIFO"); empty when it was not

    bool ok() const { return error == 0; }
    /** The system's text for the error ("No space left on device"); empty on success. */
    QString systemText() const;
    /** "<path>: <system text>"; empty on success. */
    QString describe() const;
};

/**
 * Writes bytes as the new content of path (created when missing). An existing
 * target is replaced only when it is a regular file this user may write: a
 * directory, FIFO, device or socket (also behind a link that is followed) and a
 * read-only file are refused as a failed create, nothing written.
 */
Outcome replace(const QString &path, QByteArrayView bytes, Links links = Links::Follow, Access access = Access::Kept);

/** The kind of a file that is not a regular one: "a FIFO (named pipe)", "a character device" ... */
QString kindOfSpecialFile(unsigned mode);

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
