#pragma once

#include "devicelink/PortSettings.h"
#include "devicelink/TelnetStream.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QTcpSocket;

/**
 * A device behind a serial server on the network, named tcp://HOST:PORT (the
 * raw byte stream; the line speed is the server's) or rfc2217://HOST:PORT
 * (Telnet with COM Port Control: the speed is set on the server's port and
 * its buffers purged at open). One connection per open: each operation
 * connects and closes, so a server or device that restarted is reached again
 * by the next one. Every wait watches the stop event; failures are kept in
 * PortSettings::Fault and PortError.
 */
class NetworkPort
{
public:
    enum class Kind { Raw, Rfc2217 };
    struct Address
    {
        Kind kind = Kind::Raw;
        QString host;
        std::uint16_t port = 0;
    };

    static constexpr int ConnectLimitMs = 5000;     ///< most time a connection (name lookup included) may take
    static constexpr int NegotiationLimitMs = 3000; ///< most time the server may take to confirm the speed
    static constexpr int RoundTripLimitMs = 1000;   ///< most round trip added to a wait
    static constexpr int SliceMs = 20;              ///< how often a wait looks at the stop event
    static constexpr int WriteLimitMs = 5000;       ///< most time one write may wait

    /** True when name starts with tcp:// or rfc2217:// (any case). */
    static bool isNetworkName(const QString &name);
    /** The address a name gives; none when it is no network name or its host or port is missing or wrong. */
    static std::optional<Address> parse(const QString &name);
    /** True when host is this machine (a loopback name or address). */
    static bool isLocalHost(const QString &host);

    NetworkPort();
    ~NetworkPort();
    NetworkPort(const NetworkPort &) = delete;
    NetworkPort &operator=(const NetworkPort &) = delete;

    /** Connects to settings.FullName at settings.BaudRate; false with Fault and PortError set. */
    bool open(PortSettings &settings);
    /** Closes the connection, if any. */
    void close();
    /** Writes all bytes; false when the connection failed, the stop event fired or the write limit passed. */
    bool write(QByteArrayView bytes, PortSettings &settings);
    /**
     * Waits up to waitMs for data, then takes what has arrived, up to
     * maxBytes; the rest stays for the next call.
     */
    int read(char *buffer, int maxBytes, int waitMs, PortSettings &settings);
    /** Throws away the data that has arrived; returns how many bytes went. */
    int discard(PortSettings &settings);

    /** Round trip measured at the last open, bounded by RoundTripLimitMs. */
    int roundTripMs() const { return m_roundTripMs; }
    /** True once the connection broke after it was made. */
    bool lost() const { return m_lost; }

private:
    bool connectTo(const Address &address, PortSettings &settings);
    bool negotiate(PortSettings &settings);
    /** Moves what the socket holds into m_data, answering Telnet negotiation. */
    void pull();
    /**
     * Waits up to ms for more data bytes (or, with speedReply, for the server's
     * confirmation of the speed); false on stop, time-out or a broken connection.
     */
    bool waitForBytes(int ms, PortSettings &settings, bool speedReply = false);
    bool sendRaw(const QByteArray &bytes, PortSettings &settings);
    void markLost(PortSettings &settings);

    std::unique_ptr<QTcpSocket> m_socket;
    Kind m_kind = Kind::Raw;
    QString m_label;
    TelnetStream m_telnet;
    QByteArray m_data; ///< data bytes received and not read yet
    bool m_received = false;
    bool m_lost = false;
    int m_roundTripMs = 0;
};
