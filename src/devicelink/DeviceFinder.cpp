/*
 * Searches ports for a device in parallel. start() launches one detached thread per Waiting port,
 * and each thread runs probePort. probePort reports every change through a callback that posts a
 * queued update() to the finder's thread. The shared Search record ties those threads to the
 * finder: its mutex guards owner, which a new search or the destructor clears, and its number lets
 * update() drop reports of an earlier search. update() replaces the port's entry, records found
 * ports, emits portChanged, and emits finished once every probe has ended. The static helpers
 * build the port lists that start() takes.
 */
#include "devicelink/DeviceFinder.h"

#include "devicelink/IclComm.h"
#include "devicelink/LineSpeedMemory.h"
#include "devicelink/NetworkPort.h"
#include "devicelink/SpeedProbe.h"
#include "devicelink/WorkerSteps.h"
#include "platform/PortEnumerator.h"

#include <QFileInfo>
#include <QMetaObject>

#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

/** One search: its probes' stop events and the finder they report to (null once it is gone). */
struct DeviceFinder::Search
{
    // Held by each probe's report while it reads owner and posts the call, and by the finder while
    // it clears owner, so no call is posted to a finder that is being cleared.
    std::mutex mutex;
    DeviceFinder *owner = nullptr;
    // One stop event per probe started; stop() sets them all.
    QList<platform::StopEventPtr> stops;
    int number = 0;  ///< tells this search's reports from an earlier one's
    int pending = 0; ///< probes not ended yet; touched on the finder's thread only
};

namespace {

using Report = std::function<void(const FinderPort &port)>;

/** The probe of one port on its own thread: speed probe, identification, one report per change. */
void probePort(FinderPort port, const DeviceFinder::LinkSettings &settings, const platform::StopEventPtr &stop,
               const Report &report)
{
    using State = FinderPort::State;
    // The same resolved node is used both for the vanish test and for the network-name test.
    const QString node = platform::resolvePortPath(port.Path);
    // as the port layer sees a port: a COM port is no file to QFileInfo
    // (a device on the network has no node: it is gone only as a connection is, which the probe reports)
    const bool network = NetworkPort::isNetworkName(node);
    // A network port never counts as gone here, so for it only the probe's own outcome can end the
    // search of that port.
    auto gone = [&node, network] { return !network && !platform::portExists(node); };
    if (gone()) {
        port.state = State::Vanished;
        report(port);
        return;
    }

    // The friendly name is upper-cased here, so the Bluetooth test below ignores case.
    PortSettings portSettings;
    portSettings.FullName = port.Path;
    portSettings.FriendlyName = port.FriendlyName.toUpper();
    portSettings.ComNumber = port.ComNumber;
    portSettings.IsUsbVcp = port.MakerUsb;
    portSettings.IsBluetooth = portSettings.FriendlyName.contains(u"BLUETOOTH"_s);
    portSettings.ChecksumMode = settings.checksumMode;
    portSettings.StopEvent = stop;
    // A port the system does not list (named for this search only) leaves no speed behind.
    const LineSpeedMemory memory =
        port.ComNumber >= 1 ? LineSpeedMemory(settings.settings, port.Path) : LineSpeedMemory();
    const std::uint32_t remembered = memory.remembered();
    // The maker's USB port and checksum mode 1 start from 115200, others from 9600.
    // speedprobe::order combines this with the remembered speed, and its first entry becomes the
    // opening baud rate.
    const std::uint32_t first = port.MakerUsb || settings.checksumMode == 1 ? 115200 : 9600;
    const QList<std::uint32_t> speeds = speedprobe::order(remembered, first);
    portSettings.BaudRate = speeds.first();

    ICL_COMM link(portSettings, settings.codePage, settings.clock);
    if (settings.linkSetup)
        settings.linkSetup(link);
    bool vanished = false;
    // The link calls this as its WaitNotice with the seconds waited without an answer. Each call
    // reports Probing at the link's current baud. If the port is found gone, it instead sets this
    // probe's stop event once, so the link gives up.
    auto probing = [&](int seconds) {
        // A port that went away ends its own probe, not the others'.
        if (!vanished && gone()) {
            vanished = true;
            stop->set();
            return;
        }
        port.state = State::Probing;
        port.Speed = link.Port.BaudRate;
        port.SecondsWaited = seconds;
        report(port);
    };
    link.WaitNotice = probing;
    // Reports Probing before the port opens and checks once more that the port still exists.
    probing(0);

    bool answered = false;
    bool identified = false;
    CEcrPassport record;
    if (!vanished && link.Open()) {
        WorkerSteps steps(link, record, nullptr);
        // The callback reports Probing again with the waited seconds reset, while speedprobe::run
        // works through the speeds.
        answered = speedprobe::run(steps, link, speeds, remembered, memory, [&] { probing(0); });
        identified = answered && steps.identify();
        link.Close();
    }

    port.Speed = link.Port.BaudRate;
    // The order of these tests decides the outcome. Identification wins even over a stop. A
    // vanished port reads Vanished, not Stopped, although its own stop event was set. The
    // remaining failures are then told apart by port fault, port error and last result.
    if (identified) {
        memory.answered(link.Port.BaudRate);
        port.state = State::Found;
        port.Model = record.Model;
        port.SerialNo = record.SerialNo;
        port.FiscalMemoryNo = record.FiscalMemoryNo;
        port.CountryNo = record.CountryNo;
    } else if (vanished || gone()) {
        port.state = State::Vanished;
    } else if (stop->isSet()) {
        port.state = State::Stopped;
    } else if (link.Port.Fault == NetworkFault::Silent && !answered) {
        // a server that passed nothing back is a silent port: the device behind it did not answer
        port.state = State::Silent;
        port.Message = link.Port.PortError;
    } else if (!link.Port.PortError.isEmpty() && !answered) {
        port.state = State::Failed;
        port.Message = link.Port.PortError;
    } else if (answered) {
        // The device answered at some speed, but identify() failed. The last result goes into the
        // message as eight hex digits.
        port.state = State::Failed;
        port.Message = u"answered at %1 baud, but not its identification (result 0x%2)"_s.arg(port.Speed)
                           .arg(link.LastResult, 8, 16, QLatin1Char('0'));
    } else if (link.LastResult == ResultNoAnswer) {
        // No port error and the result says no answer: Silent, with no message.
        port.state = State::Silent;
    } else {
        port.state = State::Failed;
        port.Message = u"no device answer (result 0x%1)"_s.arg(link.LastResult, 8, 16, QLatin1Char('0'));
    }
    // The final report clears SecondsWaited, so the ended state shows no waiting time.
    port.SecondsWaited = 0;
    report(port);
}

} // namespace

QString FinderPort::label() const
{
    // Example: ComNumber 3 with Path "/dev/ttyUSB0" gives "COM3 (/dev/ttyUSB0)"; ComNumber 0 gives
    // the path alone.
    return ComNumber >= 1 ? u"COM%1 (%2)"_s.arg(ComNumber).arg(Path) : Path;
}

QString FinderPort::stateName(State state)
{
    switch (state) {
    case State::Waiting: return u"waiting"_s;
    case State::Probing: return u"probing"_s;
    case State::Found: return u"found"_s;
    case State::Silent: return u"silent"_s;
    case State::NoAccess: return u"no_access"_s;
    case State::Failed: return u"failed"_s;
    case State::Vanished: return u"vanished"_s;
    case State::Stopped: return u"stopped"_s;
    }
    // Reached only for a value outside the enum.
    return {};
}

QString FinderPort::stateText() const
{
    switch (state) {
    case State::Waiting: return u"waiting"_s;
    case State::Probing:
        // Example: Speed 57600 and SecondsWaited 3 give "probing at 57600 baud, no answer for 3
        // s".
        return SecondsWaited > 0 ? u"probing at %1 baud, no answer for %2 s"_s.arg(Speed).arg(SecondsWaited)
                                 : u"probing at %1 baud"_s.arg(Speed);
    case State::Found: return u"device at %1 baud"_s.arg(Speed);
    case State::Silent: return u"no device answered"_s;
    case State::NoAccess: return u"no access"_s;
    case State::Failed: return u"failed: "_s + Message;
    case State::Vanished: return u"the port went away"_s;
    case State::Stopped: return u"stopped"_s;
    }
    return {};
}

DeviceFinder::DeviceFinder(LinkSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
}

DeviceFinder::~DeviceFinder()
{
    // Stopping first makes the running probes wind down, even though none of them will reach this
    // object again.
    stop();
    if (m_search) {
        // Reports still on their way find no receiver; queued ones go with this object.
        std::lock_guard lock(m_search->mutex);
        m_search->owner = nullptr;
    }
}

QList<FinderPort> DeviceFinder::networkPorts(const config::Place &place)
{
    PortList list;
    // PortList keeps parallel lists, so index i picks matching entries from each.
    PortDiscovery::appendNetworkDevices(place, list);
    QList<FinderPort> ports;
    for (qsizetype i = 0; i < list.size(); ++i) {
        FinderPort port;
        port.ComNumber = list.ComNumbers[i];
        port.FriendlyName = list.FriendlyNames[i];
        port.Path = list.Paths[i];
        ports.append(port);
    }
    return ports;
}

QList<FinderPort> DeviceFinder::listedPorts(const PortSource &source)
{
    QList<FinderPort> ports;
    const platform::PortInventory inv = source.inventory ? source.inventory() : platform::PortInventory();
    // Counts Bluetooth ports in inventory order. With BluetoothInPairs, the 1st, 3rd, ... are
    // skipped and the 2nd, 4th, ... are kept.
    int bluetoothSeen = 0;
    for (const platform::PortDevice &dev : inv.Ports) {
        const int number = PortDiscovery::comNumberOfPortName(dev.PortName);
        // A name without a COM number is not searched.
        if (number == 0)
            continue;
        if (dev.FriendlyName.toUpper().contains(u"BLUETOOTH"_s)) {
            // Each Bluetooth serial device brings an incoming and an outgoing port; the second is ours.
            ++bluetoothSeen;
            if (inv.BluetoothInPairs && bluetoothSeen % 2 == 1)
                continue;
        }
        FinderPort port;
        port.ComNumber = number;
        port.FriendlyName = dev.FriendlyName;
        port.Path = dev.Path;
        const QString id = dev.HardwareId.toUpper();
        port.MakerUsb =
            id.contains(platform::MakerUsbPort.vendorText()) && id.contains(platform::MakerUsbPort.productText());
        // A non-empty reason makes the port NoAccess. start() then leaves it unprobed, because it
        // is no longer Waiting.
        if (source.accessProblem) {
            port.Message = source.accessProblem(dev.Path);
            if (!port.Message.isEmpty())
                port.state = FinderPort::State::NoAccess;
        }
        ports.append(port);
    }
    return ports;
}

FinderPort DeviceFinder::namedPort(const QString &path, const QList<FinderPort> &listed, const PortSource &source)
{
    const QString node = platform::resolvePortPath(path);
    // Matches a listed port by exact path or by the same canonical file, so a link to a device
    // node finds its port. The canonical path is empty for a node that is no existing file, and
    // then only the exact test applies.
    const QString canonical = QFileInfo(node).canonicalFilePath();
    for (const FinderPort &port : listed) {
        if (port.Path == node || (!canonical.isEmpty() && QFileInfo(port.Path).canonicalFilePath() == canonical))
            return port;
    }
    FinderPort port;
    port.Path = node;
    port.FriendlyName = node;
    // A COM port named as Windows names it ("\\.\COM5") carries its number, listed or not.
    if (const int number = node.startsWith(u"\\\\.\\"_s) ? PortDiscovery::comNumberOfPortName(node.mid(4)) : 0) {
        port.ComNumber = number;
        port.FriendlyName = PortDiscovery::unlistedPortName(number);
    }
    if (source.accessProblem) {
        port.Message = source.accessProblem(node);
        if (!port.Message.isEmpty())
            port.state = FinderPort::State::NoAccess;
    }
    return port;
}

void DeviceFinder::start(const QList<FinderPort> &ports)
{
    // Stops the old search and detaches it from this finder under its mutex. Its late reports are
    // then dropped, even before the new number would reject them.
    stop();
    if (m_search) {
        std::lock_guard lock(m_search->mutex);
        m_search->owner = nullptr;
    }
    m_search = std::make_shared<Search>();
    m_search->owner = this;
    m_search->number = ++m_searches;
    m_ports = ports;
    m_found.clear();
    m_stopped = false;
    m_running = true;

    // Only Waiting ports get a probe. The captured index ties each report to its own slot in
    // m_ports.
    for (int index = 0; index < m_ports.size(); ++index) {
        if (m_ports[index].state != FinderPort::State::Waiting)
            continue;
        auto stopEvent = std::make_shared<platform::StopEvent>();
        m_search->stops.append(stopEvent);
        ++m_search->pending;
        // The report owns a share of the Search, so the probe thread can still lock it after the
        // finder is gone. It posts the port with the search number to this thread.
        Report report = [search = m_search, index](const FinderPort &port) {
            std::lock_guard lock(search->mutex);
            if (DeviceFinder *owner = search->owner) {
                const int number = search->number;
                QMetaObject::invokeMethod(
                    owner, [owner, number, index, port] { owner->update(number, index, port); }, Qt::QueuedConnection);
            }
        };
        // The thread takes its own copies of the port and the settings, so it does not depend on
        // m_ports or m_settings while it runs.
        std::thread(probePort, m_ports[index], m_settings, stopEvent, std::move(report)).detach();
    }
    // With no probe to wait for, finished is queued, so receivers see it after start() returns
    // rather than inside it.
    if (m_search->pending == 0) {
        m_running = false;
        QMetaObject::invokeMethod(this, &DeviceFinder::finished, Qt::QueuedConnection);
    }
}

void DeviceFinder::stop()
{
    // Does nothing outside a running search, so m_stopped marks only a stop that hit running
    // probes.
    if (!m_search || !m_running)
        return;
    m_stopped = true;
    for (const platform::StopEventPtr &stop : std::as_const(m_search->stops))
        stop->set();
}

void DeviceFinder::update(int search, int index, const FinderPort &port)
{
    // A report of an earlier search is of no interest.
    if (!m_search || search != m_search->number || index < 0 || index >= m_ports.size() || m_ports[index].ended())
        return;
    m_ports[index] = port;
    if (port.state == FinderPort::State::Found)
        m_found.append(index);
    emit portChanged(index);
    // pending falls only on a report that ends a probe. When it reaches zero, the search is over
    // and finished is emitted on this thread.
    if (port.ended() && --m_search->pending == 0) {
        m_running = false;
        emit finished();
    }
}
