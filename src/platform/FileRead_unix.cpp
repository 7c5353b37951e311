/*
 * Opens the path non-blocking and runs fstat on the open descriptor, so the kind and size checked
 * belong to the file actually opened. A regular file within the limit goes to readOpened, which
 * takes the descriptor over and closes it; every earlier exit closes it here.
 */
#include "platform/FileRead.h"
#include "platform/FileReadParts.h"
#include "platform/FileReplace.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fileread {

Outcome read(const QString &path, Links links, qint64 maxBytes)
{
    Outcome out;
    // O_NONBLOCK: a FIFO is refused at once instead of waiting for a writer that never comes.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (links == Links::Refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        out.kind = Outcome::Kind::OpenFailed;
        out.reason = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.kind = Outcome::Kind::NotRegular;
        // If fstat fails, st stays zeroed, and mode 0 gives "not a regular file".
        out.reason = filereplace::kindOfSpecialFile(st.st_mode);
        return out;
    }
    // For example, a file of 2048 bytes with a maxBytes of 1024 is refused here without reading
    // any byte.
    if (st.st_size > maxBytes) {
        ::close(fd);
        out.kind = Outcome::Kind::TooLarge;
        return out;
    }
    // False means readOpened did not take over the descriptor, so it is still open and must be
    // closed here.
    if (!readOpened(fd, maxBytes, out))
        ::close(fd);
    return out;
}

} // namespace platform::fileread
