#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

/**
 * Reading a whole file that a person or this program named, safely: a FIFO
 * without a writer is refused at once instead of waiting for ever, a folder,
 * device or socket is refused by its kind, a file larger than asked for is
 * refused before it is read, and working files are never read through a link
 * planted under their name.
 */
namespace fileread {

/** What to do when the path is a symbolic link. */
enum class Links {
    Follow, ///< read the file the link points to (a user's linked template)
    Refuse  ///< refuse the link itself (this program's own working files)
};

/** How a read ended. */
struct Outcome
{
    enum class Kind {
        Ok,
        OpenFailed, ///< missing, not permitted, a link where none may be; reason is the system's text
        NotRegular, ///< a folder, FIFO, device or socket; reason names the kind ("a FIFO (named pipe)")
        TooLarge,   ///< larger than the caller's limit; nothing was read
        ReadFailed  ///< opened, then a read failed; reason is the system's text
    };
    Kind kind = Kind::Ok;
    QByteArray bytes;
    QString reason;

    bool ok() const { return kind == Kind::Ok; }
};

/** The whole content of path, when it is a regular file of at most maxBytes. */
Outcome read(const QString &path, Links links, qint64 maxBytes);

} // namespace fileread
} // namespace platform
