#include "platform/LockedAppend.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int LockRetryMs = 5;

/** Exclusive lock on an open file, retried for a short bounded time. */
bool lockFile(int fd, int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(LockRetryMs);
    }
}

} // namespace

bool appendLocked(const QString &file, const QByteArray &bytes, int waitMs)
{
    // This user's only; a FIFO put in its place must neither block nor take the line.
    const int fd =
        ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat before = {};
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    if (!lockFile(fd, waitMs)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    (void)::fstat(fd, &before);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            break;
        }
        done += n;
    }
    const bool written = done == bytes.size();
    const int error = written ? 0 : errno;
    // A full disk or a size limit may take half a line: cut the file back to the lines it had.
    if (!written)
        (void)::ftruncate(fd, before.st_size);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    errno = error;
    return written;
}

} // namespace platform
