#pragma once

#include "devicelink/ExchangeClock.h"
#include "devicelink/PortDiscovery.h"
#include "platform/Config.h"
#include "platform/StopEvent.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class ICL_COMM;

/** One port of a device search and how far its probe has come. */
struct FinderPort
{
    enum class State {
        Waiting,  ///< not probed yet
        Probing,  ///< being probed at Speed, SecondsWaited without an answer
        Found,    ///< a device answered at Speed and was identified
        Silent,   ///< no device answered at any speed
        NoAccess, ///< this user may not open the port; Message says what would let them
        Failed,   ///< the port did not open, or the device answered but not its identification; Message says why
        Vanished, ///< the port went away during the search
        Stopped,  ///< the search was stopped before this probe ended
    };

    int ComNumber = 0; ///< 0 for a port the system does not list
    QString FriendlyName;
    QString Path;
    bool MakerUsb = false; ///< the maker's USB port: probed at 115200 first
    State state = State::Waiting;
    std::uint32_t Speed = 0;
    int SecondsWaited = 0;
    QString Model;
    QString SerialNo;
    QString FiscalMemoryNo;
    int CountryNo = -1;
    QString Message;

    /** True once the probe of this port has ended, however. */
    bool ended() const { return state != State::Waiting && state != State::Probing; }
    /** "COM3 (/dev/ttyUSB0)", or the path alone. */
    QString label() const;
    /** The state in a few words: "probing at 57600 baud, 3 s", "no access", "found" ... */
    QString stateText() const;
    /** "found", "silent", "no_access", ... for machine-readable output. */
    static QString stateName(State state);
};

/**
 * Searches several ports for a device at once: one probe per port on its
 * own thread (the speed probe of an operation, the port's remembered speed
 * first, then the identification), each reported on the finder's thread as it
 * moves on. A port that errors, vanishes or stays silent holds up no other.
 * stop() ends every probe within a second.
 */
class DeviceFinder : public QObject
{
    Q_OBJECT
public:
    /** What every probe of a search uses. */
    struct LinkSettings
    {
        int codePage = 1252;                           ///< the device's code page
        int checksumMode = 0;                          ///< the frame checksum of the model in use
        config::Place settings;                        ///< where the ports' remembered speeds are kept
        std::shared_ptr<ExchangeClock> clock;          ///< null: the real clock (tests: a fast one)
        std::function<void(ICL_COMM &link)> linkSetup; ///< timing knobs of tests and benchmarks
    };

    explicit DeviceFinder(LinkSettings settings, QObject *parent = nullptr);
    /** Stops a running search; its probes end on their own threads and report to no one. */
    ~DeviceFinder() override;

    /**
     * The PC's ports to search: every COM port the source lists (of a
     * Bluetooth pair only the second, as the port list shows them); a port
     * closed to this user is NoAccess with the reason.
     */
    static QList<FinderPort> listedPorts(const PortSource &source);
    /**
     * The port a user named (a path or COMn): the listed port it is, else a
     * plain port without a COM number (NoAccess when source says it is closed to this user).
     */
    static FinderPort namedPort(const QString &path, const QList<FinderPort> &listed, const PortSource &source);
    /** The network devices kept at place, as ports to probe. */
    static QList<FinderPort> networkPorts(const config::Place &place);

    /** Starts one probe per port that is Waiting (others are kept as they are); a running search is stopped first. */
    void start(const QList<FinderPort> &ports);
    /** Signals every probe to stop; each ends as Stopped (or as what it had found) within a second. */
    void stop();
    /** True from start() until every probe has ended. */
    bool isRunning() const { return m_running; }
    /** The ports of the search, in the order given. */
    const QList<FinderPort> &ports() const { return m_ports; }
    /** Indexes of the ports where a device was found, in the order they answered. */
    const QList<int> &found() const { return m_found; }
    /** True once stop() was called for the current search. */
    bool stopped() const { return m_stopped; }

signals:
    /** The port at index has moved on (state, speed, seconds or what was found). */
    void portChanged(int index);
    /** Every probe of the search has ended. */
    void finished();

private:
    struct Search;
    void update(int search, int index, const FinderPort &port);

    LinkSettings m_settings;
    std::shared_ptr<Search> m_search;
    QList<FinderPort> m_ports;
    QList<int> m_found;
    int m_searches = 0;
    bool m_running = false;
    bool m_stopped = false;
};
