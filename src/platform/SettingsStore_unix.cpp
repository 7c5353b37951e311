#include "platform/SettingsStore.h"

#include "platform/FileReplace.h"
#include "platform/Folders.h"
#include "platform/SettingsFile.h"

#include <QBuffer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::settingsstore {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/** The file's bytes; a missing file is empty and no error. On failure error says why. */
bool readFile(const QString &path, QByteArray *bytes, QString *error)
{
    bytes->clear();
    // O_NONBLOCK: a FIFO in the file's place is refused at once instead of waiting for a writer
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        *error = systemText(code);
        return code == ENOENT;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = filereplace::kindOfSpecialFile(st.st_mode) + QStringLiteral(", not a regular file");
        ::close(fd);
        return false;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = systemText(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes->append(buffer, n);
    }
    ::close(fd);
    return true;
}

Map parse(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Map map;
    settingsfile::read(buffer, map);
    return map;
}

/** The exclusive lock of the store, held while the object lives. */
class StoreLock
{
public:
    explicit StoreLock(const QString &file)
    {
        m_fd =
            ::open(QFile::encodeName(file + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = file + QStringLiteral(".lock: ") + systemText(errno);
            return;
        }
        QDeadlineTimer deadline(LockWaitMs);
        int pauseMs = 1;
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_error = file + QStringLiteral(".lock: ") + systemText(errno);
                break;
            }
            if (deadline.hasExpired()) {
                m_error = file + QStringLiteral(": locked by another running process");
                break;
            }
            QThread::msleep(pauseMs);
            pauseMs = std::min(pauseMs * 2, 10);
        }
        ::close(m_fd);
        m_fd = -1;
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing the last descriptor drops the lock
    }
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    bool held() const { return m_fd >= 0; }
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

/**
 * A damaged file is kept whole before a save drops the lines that could not be
 * read. The copy may hold a password: it is this user's only and never more open
 * than the original.
 */
void keepDamagedFile(const QString &file, const QByteArray &content)
{
    if (content.isEmpty() || settingsfile::isIntact(content))
        return;
    const QString copy =
        file + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFileInfo::exists(copy))
        return;
    struct stat original = {};
    const bool known = ::stat(QFile::encodeName(file).constData(), &original) == 0;
    if (filereplace::replace(copy, content, filereplace::Links::Replace, filereplace::Access::Private).ok() && known)
        ::chmod(QFile::encodeName(copy).constData(), original.st_mode & 0600);
}

} // namespace

Map read()
{
    QByteArray bytes;
    QString error;
    if (!readFile(folders::settingsFile(), &bytes, &error))
        return {};
    return parse(bytes);
}

QVariant value(const QString &key)
{
    return read().value(key);
}

Outcome update(const std::function<bool(Map &)> &change)
{
    Outcome outcome;
    const QString file = folders::settingsFile();
    auto fail = [&outcome](const QString &error) {
        outcome.ok = false;
        outcome.error = error;
        return outcome;
    };
    if (!folders::ensureFolder(QFileInfo(file).absolutePath()))
        return fail(QFileInfo(file).absolutePath() + QStringLiteral(": cannot create the folder"));

    const StoreLock lock(file);
    if (!lock.held())
        return fail(lock.error());
    filereplace::removeStrays(file);

    // What other processes saved up to now is the base of this change.
    QByteArray bytes;
    QString error;
    if (!readFile(file, &bytes, &error))
        return fail(file + QStringLiteral(": ") + error);
    Map map = parse(bytes);
    if (!change(map))
        return outcome;

    keepDamagedFile(file, bytes);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (!settingsfile::write(out, map))
        return fail(file + QStringLiteral(": the settings cannot be written"));
    const filereplace::Outcome written =
        filereplace::replace(file, out.data(), filereplace::Links::Follow, filereplace::Access::Private);
    if (!written.ok())
        return fail(written.describe());
    return outcome;
}

} // namespace platform::settingsstore
