#include "history/HistoryRecorder.h"

#include "history/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace history {

namespace {

QMutex g_mutex;
int g_busyTimeoutMs = 0;
std::function<void(QSqlDatabase &)> g_connectionSetup;
/** Rows neither the file nor the spool folder could take (both on a full disk): kept for the next write. */
QList<HistoryRow> g_unwritten;

const QString SpoolSuffix = u".json"_s;

int busyTimeout()
{
    return g_busyTimeoutMs > 0 ? g_busyTimeoutMs : HistoryStore::DefaultBusyTimeoutMs;
}

/** The store of a write, with the test set-up applied. */
bool openForWriting(HistoryStore &store)
{
    if (!store.open())
        return false;
    if (g_connectionSetup) {
        QSqlDatabase db = store.database();
        g_connectionSetup(db);
    }
    return true;
}

} // namespace

HistoryRecorder::HistoryRecorder(const QString &dataFolder)
    : m_dataFolder(dataFolder)
{
}

void HistoryRecorder::setBusyTimeoutMs(int ms)
{
    QMutexLocker lock(&g_mutex);
    g_busyTimeoutMs = ms;
}

void HistoryRecorder::setConnectionSetup(std::function<void(QSqlDatabase &)> setup)
{
    QMutexLocker lock(&g_mutex);
    g_connectionSetup = std::move(setup);
}

QString HistoryRecorder::file() const
{
    return HistoryStore::fileIn(m_dataFolder);
}

QString HistoryRecorder::spoolFolder() const
{
    return QDir(m_dataFolder).filePath(u"history-spool"_s);
}

int HistoryRecorder::spooledCount() const
{
    QMutexLocker lock(&g_mutex);
    return int(QDir(spoolFolder()).entryList({u"*"_s + SpoolSuffix}, QDir::Files).size() + g_unwritten.size());
}

bool HistoryRecorder::spool(const HistoryRow &row)
{
    const QString folder = spoolFolder();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile file(QDir(folder).filePath(row.id + SpoolSuffix));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(row.toJson()).toJson(QJsonDocument::Compact));
    return file.commit();
}

int HistoryRecorder::flushSpool(QString *error)
{
    QMutexLocker lock(&g_mutex);
    const QDir folder(spoolFolder());
    const QStringList names = folder.entryList({u"*"_s + SpoolSuffix}, QDir::Files, QDir::Name);
    if (names.isEmpty() && g_unwritten.isEmpty())
        return 0;
    QList<HistoryRow> rows = g_unwritten;
    for (const QString &name : names) {
        QFile f(folder.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            rows.append(HistoryRow::fromJson(QJsonDocument::fromJson(f.readAll()).object()));
    }
    HistoryStore store(file(), busyTimeout());
    // Rows already in the file (written before their spool file could be removed) are not doubled.
    if (!openForWriting(store) || !store.insert(rows)) {
        if (error)
            *error = store.error();
        return -1;
    }
    g_unwritten.clear();
    for (const QString &name : names)
        QFile::remove(folder.filePath(name));
    return int(rows.size());
}

RecordOutcome HistoryRecorder::record(const HistoryRow &row)
{
    RecordOutcome outcome;
    QString why;
    const int flushed = flushSpool(&why);
    if (flushed >= 0) {
        outcome.flushed = flushed;
        QMutexLocker lock(&g_mutex);
        HistoryStore store(file(), busyTimeout());
        if (openForWriting(store) && store.insert(row)) {
            outcome.stored = true;
            return outcome;
        }
        why = store.error();
    }
    QMutexLocker lock(&g_mutex);
    const bool inFolder = spool(row);
    if (!inFolder)
        g_unwritten.append(row);
    outcome.spooled = true;
    outcome.note = inFolder ? u"The service history could not record this operation yet (%1); it is kept in %2 and "
                              "recorded with the next operation."_s.arg(why, spoolFolder())
                            : u"The service history could not record this operation yet (%1), nor keep it in %2; it is "
                              "kept by this program run and recorded with the next operation."_s.arg(why,
                                                                                                     spoolFolder());
    return outcome;
}

} // namespace history
