#include "history/HistoryRecorder.h"

#include "history/HistoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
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
int g_generation = 0; ///< changed with the test settings: connections made before are not used again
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

/**
 * The connection the main thread writes through, kept open for the program's
 * life: closing the last connection to the file checkpoints its log into it,
 * which a row per operation should not wait for. Other threads (a push) open
 * their own each time. Called with g_mutex held.
 */
class Writer
{
public:
    /** A store open on file; null with error set. */
    HistoryStore *store(const QString &file, QString *error)
    {
        const bool mainThread = QCoreApplication::instance()
                                && QThread::currentThread() == QCoreApplication::instance()->thread();
        // A file removed or replaced meanwhile, or other test settings, need a new connection.
        if (m_store && (m_file != file || m_generation != g_generation || !QFileInfo::exists(file) || !mainThread))
            m_store.reset();
        if (!m_store) {
            if (mainThread && !m_cleanupRegistered) {
                qAddPostRoutine([] { writer().m_store.reset(); });
                m_cleanupRegistered = true;
            }
            m_store = std::make_unique<HistoryStore>(file, busyTimeout());
            m_file = file;
            m_generation = g_generation;
            if (!openForWriting(*m_store)) {
                *error = m_store->error();
                m_store.reset();
                return nullptr;
            }
        }
        return m_store.get();
    }
    /** After a failed write the next one starts afresh. */
    void drop(bool keep)
    {
        const bool mainThread = QCoreApplication::instance()
                                && QThread::currentThread() == QCoreApplication::instance()->thread();
        if (!keep || !mainThread)
            m_store.reset();
    }
    static Writer &writer()
    {
        static Writer w;
        return w;
    }

private:
    std::unique_ptr<HistoryStore> m_store;
    QString m_file;
    int m_generation = -1;
    bool m_cleanupRegistered = false;
};

/** Writes rows through the writer's connection; false with error set. */
bool write(const QString &file, const QList<HistoryRow> &rows, QString *error)
{
    Writer &w = Writer::writer();
    HistoryStore *store = w.store(file, error);
    if (!store)
        return false;
    const bool written = store->insert(rows);
    if (!written)
        *error = store->error();
    w.drop(written);
    return written;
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
    ++g_generation;
}

void HistoryRecorder::setConnectionSetup(std::function<void(QSqlDatabase &)> setup)
{
    QMutexLocker lock(&g_mutex);
    g_connectionSetup = std::move(setup);
    ++g_generation;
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
    // Rows already in the file (written before their spool file could be removed) are not doubled.
    QString why;
    if (!write(file(), rows, &why)) {
        if (error)
            *error = why;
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
        if (write(file(), {row}, &why)) {
            outcome.stored = true;
            return outcome;
        }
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
