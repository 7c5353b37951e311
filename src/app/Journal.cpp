#include "app/Journal.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex g_pathMutex;
QString g_path;

/** How long a writer waits for another instance that is writing its own line. */
constexpr int LockWaitMs = 2000;
constexpr int LockRetryMs = 5;

/** Exclusive lock on an open file, retried for a short bounded time. */
bool lockFile(int fd)
{
    QDeadlineTimer deadline(LockWaitMs);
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

namespace journal {

void setPath(const QString &path)
{
    QMutexLocker locker(&g_pathMutex);
    g_path = path;
}

QString path()
{
    QMutexLocker locker(&g_pathMutex);
    return g_path;
}

bool appendToFile(const QString &file, const QByteArray &bytes)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // Another instance may be writing its line right now: wait for it
    // instead of losing ours.
    if (!lockFile(out.handle()))
        return false;
    struct stat before = {};
    const bool measured = ::fstat(out.handle(), &before) == 0;
    const bool written = out.write(bytes) == bytes.size() && out.flush();
    // A full disk may take half a line: cut the file back to the lines it had.
    if (!written && measured)
        (void)::ftruncate(out.handle(), before.st_size);
    ::flock(out.handle(), LOCK_UN);
    out.close();
    return written;
}

} // namespace journal

bool SaveToLog(const QString &text, int journal)
{
    if (journal != 0 || text.isEmpty())
        return false;
    const QString file = journal::path();
    if (file.isEmpty())
        return false;
    try {
        QString line;
        const QDateTime now = QDateTime::currentDateTime();
        if (now.isValid())
            line = now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) + u'\t';
        // One entry, one line: line breaks inside a message become " | ".
        QString entry = text;
        entry.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
        entry.replace(u'\r', QStringLiteral(" | "));
        entry.replace(u'\n', QStringLiteral(" | "));
        line += entry;
        line += QStringLiteral("\r\n");
        return journal::appendToFile(file, line.toUtf8());
    } catch (...) {
        return false;
    }
}

QString LogException(const std::exception &e, int code)
{
    const QString entry = QStringLiteral("Err%1: ").arg(code) + QString::fromUtf8(e.what()).left(255);
    SaveToLog(entry);
    return entry;
}

QString LogError(const QString &text, int code)
{
    QString entry = QStringLiteral("Err%1").arg(code);
    if (!text.isEmpty())
        entry += u' ' + text;
    SaveToLog(entry);
    return entry;
}
