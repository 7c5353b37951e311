#include "app/Journal.h"

#include "platform/LockedAppend.h"

#include <QDateTime>
#include <QMutex>

namespace {

QMutex g_pathMutex;
QString g_path;

/** How long a writer waits for another instance that is writing its own line. */
constexpr int LockWaitMs = 2000;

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
    // Another instance may be writing its line right now: wait for it
    // instead of losing ours.
    return platform::appendLocked(file, bytes, LockWaitMs);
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
