#include "platform/LockedAppend.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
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
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    if (!lockFile(out.handle(), waitMs))
        return false;
    struct stat before = {};
    const bool measured = ::fstat(out.handle(), &before) == 0;
    const bool written = out.write(bytes) == bytes.size() && out.flush();
    if (!written && measured)
        (void)::ftruncate(out.handle(), before.st_size);
    ::flock(out.handle(), LOCK_UN);
    out.close();
    return written;
}

} // namespace platform
