/*
 * Keeps one process-wide, mutex-guarded set of port keys: begin adds a port, end removes it,
 * pending tests membership.
 */
#include "devicelink/LongBusyMemory.h"

#include "devicelink/LineSpeedMemory.h"

#include <QSet>
#include <mutex>

namespace longbusy {

namespace {

std::mutex g_mutex;
QSet<QString> g_ports;

} // namespace

void begin(const QString &path)
{
    // The key is resolved before locking, so differently written paths to one device node share a
    // single entry.
    const QString key = LineSpeedMemory::portKey(path);
    std::lock_guard lock(g_mutex);
    g_ports.insert(key);
}

void end(const QString &path)
{
    const QString key = LineSpeedMemory::portKey(path);
    std::lock_guard lock(g_mutex);
    g_ports.remove(key);
}

bool pending(const QString &path)
{
    const QString key = LineSpeedMemory::portKey(path);
    std::lock_guard lock(g_mutex);
    return g_ports.contains(key);
}

} // namespace longbusy
