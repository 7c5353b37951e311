/*
 * Holds the replacement steps shared by both platforms: choosing the file actually written, making
 * and recognising temporary names, turning an outcome into text, and clearing temporary files left
 * by dead processes. temporaryName builds target.pid-random plus the suffix, and isTemporaryOf
 * parses exactly that form back. This lets removeStrays recover the owning pid and skip the files
 * of this process or of any process that still runs.
 */
#include "platform/FileReplace.h"
#include "platform/FileReplaceParts.h"

#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace platform::filereplace {

const QString TemporarySuffix = QStringLiteral(".kassonic-tmp");

QString targetOf(const QString &path, Links links)
{
    if (links == Links::Follow) {
        const QFileInfo info(path);
        if (info.isSymLink()) {
            // An empty link target falls back to the path itself, so the link is then replaced.
            const QString target = info.symLinkTarget();
            if (!target.isEmpty())
                return target;
        }
    }
    return path;
}

QString temporaryName(const QString &targetName, qint64 pid)
{
    // The random part is a 32-bit number as 8 zero-padded hex digits. For notes.txt and pid 4242
    // this gives notes.txt.4242-0a1b2c3d followed by the suffix.
    return targetName + u'.' + QString::number(pid) + u'-'
           + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')) + TemporarySuffix;
}

QString Outcome::systemText() const
{
    if (error == 0)
        return QString();
    // A refusal text, such as why a FIFO was refused, is preferred over the system's text for the
    // error number.
    return refusal.isEmpty() ? systemErrorText(unsigned(error)) : refusal;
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
    // For notes.txt.4242-0a1b2c3d plus the suffix, middle is 4242-0a1b2c3d.
    const QString middle = fileName.mid(prefix.size(), fileName.size() - prefix.size() - TemporarySuffix.size());
    const qsizetype dash = middle.indexOf(u'-');
    // A dash first means there is no pid, and a dash last means there is no random part; both are
    // rejected.
    if (dash <= 0 || dash == middle.size() - 1)
        return false;
    bool ok = false;
    const qint64 number = middle.left(dash).toLongLong(&ok);
    // Non-numeric pids and pids of zero or less are rejected, so 4242 is the only accepted form in
    // the example.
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
    // The wildcard only narrows the list; isTemporaryOf checks the exact form, and hidden entries
    // are listed too.
    const QStringList candidates =
        folder.entryList({name + QStringLiteral(".*") + TemporarySuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : candidates) {
        qint64 pid = 0;
        // This process's own temporary files are skipped, since it may be writing one of them
        // right now.
        if (!isTemporaryOf(entry, name, &pid) || pid == thisProcess())
            continue;
        // a process that still runs may be about to rename its file
        if (processRuns(pid))
            continue;
        if (QFile::remove(folder.filePath(entry)))
            ++removed;
    }
    return removed;
}

} // namespace platform::filereplace
