#include "platform/FileReplace.h"
#include "platform/FileReplaceParts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::filereplace {

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool writeAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

/** The folder's entry of the renamed file reaches the disk too; file systems that cannot say so are fine. */
void syncFolder(const QString &folder)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

qint64 thisProcess()
{
    return qint64(::getpid());
}

bool processRuns(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

Outcome replace(const QString &path, QByteArrayView bytes, Links links)
{
    Outcome outcome;
    outcome.path = path;
    if (path.isEmpty()) {
        outcome.error = ENOENT;
        outcome.createFailed = true;
        return outcome;
    }
    const QString target = targetOf(path, links);
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    removeStrays(target);

    int fd = -1;
    QByteArray temporary;
    for (int attempt = 0; fd < 0; ++attempt) {
        const QString name = temporaryName(info.fileName(), thisProcess());
        temporary = encoded(folder + u'/' + name);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 16)) {
            outcome.error = errno;
            outcome.createFailed = true;
            return outcome;
        }
    }

    // the new file keeps the permissions the user gave the old one
    struct stat old = {};
    if (::lstat(encoded(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);

    bool done = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = done ? 0 : errno;
    if (::close(fd) != 0 && done) {
        done = false;
        error = errno;
    }
    if (done && ::rename(temporary.constData(), encoded(target).constData()) != 0) {
        done = false;
        error = errno;
    }
    if (!done) {
        ::unlink(temporary.constData());
        outcome.error = error ? error : EIO;
        return outcome;
    }
    syncFolder(folder);
    return outcome;
}

} // namespace platform::filereplace
