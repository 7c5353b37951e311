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
#include <utility>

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

QString kindOfSpecialFile(unsigned mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return QStringLiteral("a folder");
    case S_IFIFO: return QStringLiteral("a FIFO (named pipe)");
    case S_IFCHR: return QStringLiteral("a character device");
    case S_IFBLK: return QStringLiteral("a block device");
    case S_IFSOCK: return QStringLiteral("a socket");
    case S_IFLNK: return QStringLiteral("a symbolic link");
    default: return QStringLiteral("not a regular file");
    }
}

namespace {

/** errno and text of a refused target; error 0 when it may be written. */
std::pair<int, QString> refusalOf(const QString &target, Links links)
{
    struct stat st = {};
    const QByteArray name = encoded(target);
    const int found = links == Links::Follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st);
    if (found != 0) {
        // a missing file is created; a dangling link is followed to its missing target
        if (errno == ENOENT)
            return {0, QString()};
        return {errno, QString()};
    }
    if (S_ISLNK(st.st_mode))
        return {0, QString()}; // a link is replaced, never written through
    if (S_ISDIR(st.st_mode))
        return {EISDIR, QString()};
    if (!S_ISREG(st.st_mode))
        return {EINVAL, kindOfSpecialFile(st.st_mode) + QStringLiteral(", not a regular file")};
    if (::access(name.constData(), W_OK) != 0)
        return {errno, QString()};
    // a file nobody may write was made read-only on purpose, also for a user whom the system lets through
    if ((st.st_mode & 0222) == 0)
        return {EACCES, QStringLiteral("the file is read-only")};
    return {0, QString()};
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

Outcome replace(const QString &path, QByteArrayView bytes, Links links, Access access)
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
    // A device, a FIFO or a read-only file is never swapped for a regular file.
    if (const auto [error, text] = refusalOf(target, links); error != 0) {
        outcome.error = error;
        outcome.refusal = text;
        outcome.createFailed = true;
        return outcome;
    }
    removeStrays(target);

    int fd = -1;
    QByteArray temporary;
    for (int attempt = 0; fd < 0; ++attempt) {
        const QString name = temporaryName(info.fileName(), thisProcess());
        temporary = encoded(folder + u'/' + name);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    access == Access::Private ? 0600 : 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 16)) {
            outcome.error = errno;
            outcome.createFailed = true;
            return outcome;
        }
    }

    // the new file keeps the permissions the user gave the old one; a private one never widens
    struct stat old = {};
    if (access == Access::Private)
        ::fchmod(fd, 0600);
    else if (::lstat(encoded(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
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
