#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::filereplace {

namespace {

const QString TemporarySuffix = QStringLiteral(".kassonic-tmp");

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

/** The file a replacement writes: the link's target when links are followed. */
QString targetOf(const QString &path, Links links)
{
    if (links == Links::Follow) {
        const QFileInfo info(path);
        if (info.isSymLink()) {
            const QString target = info.symLinkTarget();
            if (!target.isEmpty())
                return target;
        }
    }
    return path;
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

QString Outcome::systemText() const
{
    return error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

QString Outcome::describe() const
{
    return error == 0 ? QString() : path + QStringLiteral(": ") + systemText();
}

bool isTemporaryOf(const QString &fileName, const QString &targetName, qint64 *pid)
{
    const QString prefix = targetName + u'.';
    if (!fileName.startsWith(prefix) || !fileName.endsWith(TemporarySuffix))
        return false;
    const QString middle = fileName.mid(prefix.size(), fileName.size() - prefix.size() - TemporarySuffix.size());
    const qsizetype dash = middle.indexOf(u'-');
    if (dash <= 0 || dash == middle.size() - 1)
        return false;
    bool ok = false;
    const qint64 number = middle.left(dash).toLongLong(&ok);
    if (!ok || number <= 0)
        return false;
    if (pid)
        *pid = number;
    return true;
}

int removeStrays(const QString &path)
{
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    const QString name = target.fileName();
    int removed = 0;
    const QStringList candidates =
        folder.entryList({name + QStringLiteral(".*") + TemporarySuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : candidates) {
        qint64 pid = 0;
        if (!isTemporaryOf(entry, name, &pid) || pid == ::getpid())
            continue;
        // a process that still runs may be about to rename its file
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (::unlink(encoded(folder.filePath(entry)).constData()) == 0)
            ++removed;
    }
    return removed;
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
        const QString name = info.fileName() + u'.' + QString::number(qint64(::getpid())) + u'-'
                             + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                             + TemporarySuffix;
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
