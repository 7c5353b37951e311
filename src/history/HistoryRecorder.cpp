#include "history/HistoryRecorder.h"

#include "history/HistoryStore.h"
#include "platform/FileReplace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace history {

namespace {

QMutex g_mutex;
int g_busyTimeoutMs = 0;
std::function<void(QSqlDatabase &)> g_connectionSetup;
int g_generation = 0; ///< changed with the test settings: connections made before are not used again
const QString SpoolSuffix = u".json"_s;
const QString SetAsideName = u"set-aside"_s;

/** SQLite's numbers of a row the file will never take, however often it is tried: too big, a constraint, a type. */
bool neverFits(const QString &code)
{
    return code == u"18"_s || code == u"19"_s || code == u"20"_s;
}

/** The row a spool file holds; nothing when it is damaged (cut, empty, not a row). */
std::optional<HistoryRow> spooledRow(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const HistoryRow row = HistoryRow::fromJson(doc.object());
    if (row.id.isEmpty() || row.id.contains(u'/') || !row.started.isValid() || !row.ended.isValid()
        || !kind::all().contains(row.operation))
        return std::nullopt;
    return row;
}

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
        const bool mainThread =
            QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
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
        const bool mainThread =
            QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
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

/** SQLite's number of the last failed write through write(). */
QString g_lastErrorCode;

/** Writes rows through the writer's connection; false with error set. */
bool write(const QString &file, const QList<HistoryRow> &rows, QString *error)
{
    Writer &w = Writer::writer();
    g_lastErrorCode.clear();
    HistoryStore *store = w.store(file, error);
    if (!store)
        return false;
    const bool written = store->insert(rows);
    g_lastErrorCode = written ? QString() : store->lastErrorCode();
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

QString HistoryRecorder::setAsideFolder() const
{
    return QDir(spoolFolder()).filePath(SetAsideName);
}

int HistoryRecorder::spooledCount() const
{
    QMutexLocker lock(&g_mutex);
    return int(QDir(spoolFolder()).entryList({u"*"_s + SpoolSuffix}, QDir::Files | QDir::NoSymLinks).size());
}

int HistoryRecorder::setAsideCount() const
{
    QMutexLocker lock(&g_mutex);
    return int(QDir(setAsideFolder()).entryList(QDir::Files | QDir::NoSymLinks).size());
}

QString HistoryRecorder::spool(const HistoryRow &row)
{
    const QString folder = spoolFolder();
    if (const QString refusal = HistoryStore::ensurePrivateFolder(folder); !refusal.isEmpty())
        return refusal;
    // Written whole and on disk before its name appears; a link in its place is replaced, never followed.
    const platform::filereplace::Outcome written = platform::filereplace::replace(
        QDir(folder).filePath(row.id + SpoolSuffix), QJsonDocument(row.toJson()).toJson(QJsonDocument::Compact),
        platform::filereplace::Links::Replace, platform::filereplace::Access::Private);
    return written.ok() ? QString() : written.describe();
}

QString HistoryRecorder::setAside(const QString &name)
{
    const QString from = QDir(spoolFolder()).filePath(name);
    if (!HistoryStore::ensurePrivateFolder(setAsideFolder()).isEmpty())
        return {};
    QString to = QDir(setAsideFolder()).filePath(name);
    for (int n = 2; QFileInfo::exists(to) || QFileInfo(to).isSymLink(); ++n)
        to = QDir(setAsideFolder()).filePath(u"%1.%2"_s.arg(name).arg(n));
    return QFile::rename(from, to) ? to : QString();
}

SpoolFlush HistoryRecorder::flushSpool()
{
    QMutexLocker lock(&g_mutex);
    SpoolFlush result;
    const QDir folder(spoolFolder());
    if (QFileInfo(folder.path()).isSymLink()) {
        result.error = u"%1 is a symbolic link; its files are not read"_s.arg(folder.path());
        return result;
    }
    const QStringList names = folder.entryList({u"*"_s + SpoolSuffix}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    // Each row alone: one that cannot be written never holds back the others.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString path = folder.filePath(names[i]);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            result.error = u"%1: %2"_s.arg(path, f.errorString());
            ++result.waiting;
            continue;
        }
        const std::optional<HistoryRow> row = spooledRow(f.readAll());
        f.close();
        QString why;
        if (row && write(file(), {*row}, &why)) {
            if (!QFile::remove(path))
                ++result.waiting; // written; the next flush finds it in the file and doubles nothing
            ++result.written;
            continue;
        }
        if (row && !neverFits(g_lastErrorCode)) {
            // The file cannot take rows now (locked, full): the rest wait with this one.
            result.error = why;
            result.waiting += int(names.size() - i);
            break;
        }
        const QString movedTo = setAside(names[i]);
        result.setAside.append(movedTo.isEmpty() ? path : movedTo);
        if (movedTo.isEmpty()) {
            ++result.waiting;
            result.error = u"%1 is damaged and could not be set aside"_s.arg(path);
        }
    }
    return result;
}

RecordOutcome HistoryRecorder::record(const HistoryRow &row)
{
    RecordOutcome outcome;
    const SpoolFlush flushed = flushSpool();
    outcome.flushed = flushed.written;
    outcome.setAside = flushed.setAside;
    QMutexLocker lock(&g_mutex);
    QString why;
    if (write(file(), {row}, &why)) {
        outcome.stored = true;
        // A row kept in the spool before (the start of this operation) is in the file now.
        QFile::remove(QDir(spoolFolder()).filePath(row.id + SpoolSuffix));
    } else if (const QString spoolFailure = spool(row); spoolFailure.isEmpty()) {
        outcome.spooled = true;
        outcome.note = u"The service history could not record this operation yet (%1); its row is kept in %2 and "
                       "recorded with the next operation."_s.arg(why, spoolFolder());
    } else {
        outcome.note = u"The service history could not record this operation (%1), nor keep its row in %2 (%3): "
                       "the row is lost."_s.arg(why, spoolFolder(), spoolFailure);
    }
    if (!outcome.setAside.isEmpty())
        outcome.note += (outcome.note.isEmpty() ? QString() : u"\r\n"_s)
                        + u"Damaged rows waiting in the service history's spool were set aside: %1"_s.arg(
                            outcome.setAside.join(u", "_s));
    return outcome;
}

} // namespace history
