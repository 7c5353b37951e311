/*
 * Keeps one process-wide list of simulated ports and a table of plug and pull listeners in a
 * single mutex-guarded static, changed by register and unregister, which then call every listener
 * outside the lock. simulatedPorts merges that list with entries parsed from the environment
 * variable on each call, registered paths taking precedence. simulatedPortsEnvironment writes the
 * merged list back as "path,vid,pid[,serial[,description]]" entries, so parseSimulatedPorts in a
 * child process reads the same devices.
 */
#include "platform/PortSimulation.h"

#include "platform/PortInventory.h"

#include <QMap>
#include <QMutex>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// All shared state sits behind one mutex; nextId starts at 1 and only grows, so a removed
// listener's id is never handed out again.
struct SimulationState
{
    QMutex mutex;
    QList<SimulatedPort> ports;
    // A QMap returns values in ascending id order, so listeners are called in the order they were
    // added.
    QMap<int, std::function<void(bool, const SimulatedPort &)>> listeners;
    int nextId = 1;
};

SimulationState &state()
{
    // Built on first use; C++ makes this initialisation thread-safe.
    static SimulationState s;
    return s;
}

void notify(bool plugged, const SimulatedPort &port)
{
    // Listeners are copied under the lock and called without it, so a listener may register ports
    // or add and remove listeners without blocking on the mutex; a listener removed after the copy
    // is still called this once.
    QList<std::function<void(bool, const SimulatedPort &)>> listeners;
    {
        QMutexLocker lock(&state().mutex);
        listeners = state().listeners.values();
    }
    for (const auto &listener : listeners)
        listener(plugged, port);
}

} // namespace

void registerSimulatedPort(const SimulatedPort &port)
{
    {
        QMutexLocker lock(&state().mutex);
        auto &ports = state().ports;
        // Dropping any port on the same path keeps paths unique and moves a replaced port to the
        // end; the watchers then hear only a plug-in, with no pull-out for the old entry.
        ports.removeIf([&](const SimulatedPort &p) { return p.Path == port.Path; });
        ports.append(port);
    }
    notify(true, port);
}

bool unregisterSimulatedPort(const QString &path)
{
    SimulatedPort removed;
    bool found = false;
    {
        QMutexLocker lock(&state().mutex);
        auto &ports = state().ports;
        for (qsizetype i = 0; i < ports.size(); ++i) {
            if (ports[i].Path == path) {
                // Paths are unique after registerSimulatedPort, so at most one entry matches.
                removed = ports.takeAt(i);
                found = true;
                break;
            }
        }
    }
    if (found)
        notify(false, removed);
    return found;
}

QList<SimulatedPort> parseSimulatedPorts(const QString &text)
{
    QList<SimulatedPort> list;
    // Empty entries from ";;" or a trailing ';' are skipped.
    for (const QString &entry : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList f = entry.split(u',');
        if (f.size() < 3 || f[0].trimmed().isEmpty())
            continue;
        bool okV = false, okP = false;
        const uint vid = f[1].trimmed().toUInt(&okV, 16);
        const uint pid = f[2].trimmed().toUInt(&okP, 16);
        // Example: "/dev/pts/7,0483,5740,SIM0001" gives vendor 0x0483, product 0x5740 and serial
        // "SIM0001"; an id such as "10000" exceeds 16 bits and drops the entry.
        if (!okV || !okP || vid > 0xFFFF || pid > 0xFFFF)
            continue;
        SimulatedPort p;
        p.Path = f[0].trimmed();
        p.VendorId = quint16(vid);
        p.ProductId = quint16(pid);
        if (f.size() > 3)
            p.SerialNumber = f[3].trimmed();
        if (f.size() > 4)
            p.Description = f.mid(4).join(u',').trimmed();
        list.append(p);
    }
    return list;
}

QList<SimulatedPort> simulatedPorts()
{
    QList<SimulatedPort> list;
    {
        QMutexLocker lock(&state().mutex);
        list = state().ports;
    }
    // The variable is read on every call. Since parsed entries are appended to list as they go, a
    // path repeated in the variable keeps its first entry.
    const QString env = qEnvironmentVariable(SimulatedPortsVariable);
    for (const SimulatedPort &p : parseSimulatedPorts(env)) {
        const bool known =
            std::any_of(list.cbegin(), list.cend(), [&](const SimulatedPort &q) { return q.Path == p.Path; });
        if (!known)
            list.append(p);
    }
    return list;
}

QString simulatedPortsEnvironment()
{
    QStringList entries;
    for (const SimulatedPort &p : simulatedPorts()) {
        QString e = p.Path + u',' + usbIdText(p.VendorId) + u',' + usbIdText(p.ProductId);
        // ';' separates entries and ',' fields; neither may stand inside a field that is not last.
        QString serial = p.SerialNumber;
        // The serial is not the last field when a description follows, so both separators are
        // replaced; the description only needs ';' replaced, because parsing rejoins its commas.
        serial.replace(u';', u'_').replace(u',', u'_');
        QString description = p.Description;
        description.replace(u';', u'_');
        // An empty serial is still written before a description, as in "p,0483,5740,,Name", so the
        // description stays in the fifth field.
        if (!serial.isEmpty() || !description.isEmpty())
            e += u',' + serial;
        if (!description.isEmpty())
            e += u',' + description;
        entries.append(e);
    }
    return entries.join(u';');
}

int addSimulatedPortListener(std::function<void(bool, const SimulatedPort &)> listener)
{
    QMutexLocker lock(&state().mutex);
    const int id = state().nextId++;
    state().listeners.insert(id, std::move(listener));
    return id;
}

void removeSimulatedPortListener(int id)
{
    QMutexLocker lock(&state().mutex);
    // Removing an unknown id does nothing.
    state().listeners.remove(id);
}

} // namespace platform
