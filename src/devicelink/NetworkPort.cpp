/*
 * Carries device bytes over a TCP connection to a serial server, either as a raw stream or wrapped
 * in Telnet for rfc2217 names. open parses the name and connects with one blocking wait. For
 * rfc2217 it then sends the opening negotiation and waits until the server confirms the line
 * speed. Socket bytes pass through pull into m_data, unwrapped by the TelnetStream, whose replies
 * go straight back. read and discard take from m_data. Waits are cut into SliceMs slices so the
 * stop event is seen, and markLost records a broken connection once in PortSettings.
 */
#include "devicelink/NetworkPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

/**
 * A socket needs its thread's event dispatcher even when only its blocking
 * waits are used; a worker thread that was not started by Qt gets one here.
 */
void ensureDispatcher()
{
    // The flag is per thread, so each thread builds its QEventLoop at most once; without an
    // application instance nothing happens and the flag stays unset, so a later call tries again.
    thread_local bool done = false;
    if (done || !QCoreApplication::instance())
        return;
    QEventLoop loop;
    done = true;
}

bool stopSet(const PortSettings &settings)
{
    // With no stop event at all, nothing ever counts as stopped.
    return settings.StopEvent && settings.StopEvent->isSet();
}

/** The English text of a fault; the result texts give it in the user's language. */
QString faultText(NetworkFault fault, const QString &label, const QString &detail)
{
    // Faults without a case of their own, None included, return detail unchanged.
    switch (fault) {
    case NetworkFault::Refused: return u"The network device %1 refused the connection."_s.arg(label);
    case NetworkFault::UnknownHost: return u"The host of the network device %1 is unknown."_s.arg(label);
    case NetworkFault::NoConnect: return u"The network device %1 could not be reached (%2)."_s.arg(label, detail);
    case NetworkFault::Reset:
        return u"The connection to the network device %1 broke during the operation."_s.arg(label);
    case NetworkFault::Silent:
        return u"The network device %1 accepted the connection but passed no bytes back."_s.arg(label);
    default: return detail;
    }
}

} // namespace

bool NetworkPort::isNetworkName(const QString &name)
{
    return name.startsWith(u"tcp://"_s, Qt::CaseInsensitive) || name.startsWith(u"rfc2217://"_s, Qt::CaseInsensitive);
}

std::optional<NetworkPort::Address> NetworkPort::parse(const QString &name)
{
    if (!isNetworkName(name))
        return std::nullopt;
    const QUrl url(name.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 || !url.userInfo().isEmpty()
        || !(url.path().isEmpty() || url.path() == u"/"_s) || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    Address address;
    // After isNetworkName, every scheme other than rfc2217 is tcp, so it becomes Raw.
    address.kind = url.scheme().compare(u"rfc2217"_s, Qt::CaseInsensitive) == 0 ? Kind::Rfc2217 : Kind::Raw;
    address.host = url.host();
    address.port = std::uint16_t(url.port());
    return address;
}

bool NetworkPort::isLocalHost(const QString &host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

NetworkPort::NetworkPort() = default;

NetworkPort::~NetworkPort()
{
    close();
}

bool NetworkPort::open(PortSettings &settings)
{
    // Each open starts from nothing, so bytes, flags and Telnet state from an earlier connection
    // cannot leak into this one.
    close();
    settings.Fault = NetworkFault::None;
    m_data.clear();
    m_received = false;
    m_lost = false;
    m_roundTripMs = 0;
    m_telnet = TelnetStream();
    const std::optional<Address> address = parse(settings.FullName);
    if (!address) {
        settings.PortError =
            u"%1: not a network address (tcp://HOST:PORT or rfc2217://HOST:PORT)"_s.arg(settings.FullName);
        return false;
    }
    m_kind = address->kind;
    m_label = settings.FullName;
    // connectTo has already set the fault and dropped the socket on failure; only a failed
    // negotiation still holds a connected socket, which is closed here.
    if (!connectTo(*address, settings))
        return false;
    if (m_kind == Kind::Rfc2217 && !negotiate(settings)) {
        close();
        return false;
    }
    return true;
}

bool NetworkPort::connectTo(const Address &address, PortSettings &settings)
{
    ensureDispatcher();
    m_socket = std::make_unique<QTcpSocket>();
    QElapsedTimer timer;
    timer.start();
    m_socket->connectToHost(address.host, address.port);
    // The wait cannot be cut into slices (a timed-out wait abandons the attempt), so Stop waits for it.
    if (!m_socket->waitForConnected(ConnectLimitMs)) {
        NetworkFault fault = NetworkFault::NoConnect;
        switch (m_socket->error()) {
        case QAbstractSocket::ConnectionRefusedError: fault = NetworkFault::Refused; break;
        case QAbstractSocket::HostNotFoundError: fault = NetworkFault::UnknownHost; break;
        default: break;
        }
        settings.Fault = fault;
        settings.PortError = faultText(fault, m_label, m_socket->errorString());
        m_socket.reset();
        return false;
    }
    // The connect time stands in for a round trip and is capped; a 1500 ms connect gives 1000.
    m_roundTripMs = std::min(int(timer.elapsed()), RoundTripLimitMs);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A server that vanished without a word is found out even while nothing is sent.
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    return true;
}

bool NetworkPort::negotiate(PortSettings &settings)
{
    QElapsedTimer timer;
    timer.start();
    if (!sendRaw(m_telnet.opening(settings.BaudRate), settings))
        return false;
    // The speed is only set once the server says so; until then the probe would talk at the wrong speed.
    while (m_telnet.confirmedBaud() == 0) {
        const int left = NegotiationLimitMs - int(timer.elapsed());
        // With speedReply, waitForBytes returns as soon as the confirmation arrives, even when no
        // data bytes came; the loop ends on confirmation or when the 3000 ms are used up.
        if (left <= 0 || stopSet(settings) || !waitForBytes(left, settings, true)) {
            if (stopSet(settings)) {
                settings.PortError = u"Stopped by user"_s;
                return false;
            }
            // A Reset already recorded by markLost is kept; otherwise NoConnect or Silent is
            // chosen by whether the server said anything at all.
            if (settings.Fault == NetworkFault::None) {
                settings.Fault = m_telnet.serverSpoke() ? NetworkFault::NoConnect : NetworkFault::Silent;
                settings.PortError = faultText(
                    settings.Fault, m_label, u"the server did not confirm the line speed %1"_s.arg(settings.BaudRate));
            }
            return false;
        }
    }
    // For rfc2217 the negotiation time replaces the connect time as the round trip.
    m_roundTripMs = std::min(int(timer.elapsed()), RoundTripLimitMs);
    // What the device sent before the purge is not an answer to anything of ours.
    m_data.clear();
    return true;
}

void NetworkPort::close()
{
    if (!m_socket)
        return;
    // A graceful disconnect gets up to 200 ms, then abort drops whatever is left; afterwards
    // m_socket is null, so read and discard return 0.
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->waitForDisconnected(200);
    m_socket->abort();
    m_socket.reset();
}

void NetworkPort::markLost(PortSettings &settings)
{
    // Only the first loss is recorded, so PortError keeps the socket's first error text.
    if (m_lost)
        return;
    m_lost = true;
    settings.Fault = NetworkFault::Reset;
    settings.PortError = faultText(NetworkFault::Reset, m_label, m_socket ? m_socket->errorString() : QString());
}

void NetworkPort::pull()
{
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    // In Telnet mode, feed splits data bytes into m_data from negotiation, and the reply is
    // written without waiting for it to be sent.
    if (m_kind == Kind::Raw) {
        m_data += bytes;
        return;
    }
    QByteArray reply;
    m_telnet.feed(bytes, m_data, reply);
    if (!reply.isEmpty())
        m_socket->write(reply);
}

bool NetworkPort::waitForBytes(int ms, PortSettings &settings, bool speedReply)
{
    if (!m_socket)
        return false;
    QElapsedTimer timer;
    timer.start();
    // Success needs m_data to grow past its size at entry; data already buffered before the call
    // does not count.
    const qsizetype before = m_data.size();
    for (;;) {
        if (m_socket->bytesAvailable() > 0)
            pull();
        if (m_data.size() > before || (speedReply && m_telnet.confirmedBaud() != 0))
            return true;
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            markLost(settings);
            return false;
        }
        const int left = ms - int(timer.elapsed());
        if (left <= 0 || stopSet(settings))
            return false;
        // A slice that ends empty is a loss only when the socket has also left ConnectedState;
        // otherwise the loop checks the time left and the stop event again.
        if (!m_socket->waitForReadyRead(std::min(left, SliceMs)) && m_socket->bytesAvailable() == 0
            && m_socket->state() != QAbstractSocket::ConnectedState) {
            markLost(settings);
            return false;
        }
    }
}

bool NetworkPort::sendRaw(const QByteArray &bytes, PortSettings &settings)
{
    if (!m_socket || m_lost || m_socket->state() != QAbstractSocket::ConnectedState) {
        markLost(settings);
        return false;
    }
    // A short write counts as a broken connection.
    if (m_socket->write(bytes) != bytes.size()) {
        markLost(settings);
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (m_socket->bytesToWrite() > 0) {
        // Stop or the write limit returns false without marking a loss, so Fault stays as it was.
        if (stopSet(settings) || timer.elapsed() > WriteLimitMs)
            return false;
        if (!m_socket->waitForBytesWritten(SliceMs) && m_socket->state() != QAbstractSocket::ConnectedState) {
            markLost(settings);
            return false;
        }
    }
    return true;
}

bool NetworkPort::write(QByteArrayView bytes, PortSettings &settings)
{
    if (stopSet(settings))
        return false;
    // rfc2217 data goes through TelnetStream::escape; raw data is sent as given.
    return sendRaw(m_kind == Kind::Rfc2217 ? TelnetStream::escape(bytes) : bytes.toByteArray(), settings);
}

int NetworkPort::read(char *buffer, int maxBytes, int waitMs, PortSettings &settings)
{
    if (!m_socket)
        return 0;
    if (m_socket->bytesAvailable() > 0)
        pull();
    // Sleeping waitMs keeps a caller's polling loop at its usual pace instead of returning at once
    // again and again.
    if (m_data.isEmpty() && m_lost) {
        // A broken connection counts as a silent wait, without spinning.
        if (settings.StopEvent)
            settings.StopEvent->wait(waitMs);
        else
            QThread::msleep(unsigned(waitMs));
        return 0;
    }
    if (m_data.isEmpty() && !waitForBytes(waitMs, settings)) {
        // Silent is set only when nothing was ever received on this connection and no other fault
        // is recorded; the first bytes received clear it again.
        if (!m_received && !m_lost && settings.Fault == NetworkFault::None) {
            // Nothing at all has come over this connection: say so beside "no answer".
            settings.Fault = NetworkFault::Silent;
            settings.PortError = faultText(NetworkFault::Silent, m_label, QString());
        }
        return 0;
    }
    // Example: with 10 bytes buffered and maxBytes 4, 4 are copied and 6 stay for the next call.
    const int n = int(std::min<qsizetype>(m_data.size(), maxBytes));
    std::memcpy(buffer, m_data.constData(), size_t(n));
    m_data.remove(0, n);
    if (n > 0 && !m_received) {
        m_received = true;
        if (settings.Fault == NetworkFault::Silent) {
            settings.Fault = NetworkFault::None;
            settings.PortError.clear();
        }
    }
    return n;
}

int NetworkPort::discard(PortSettings &settings)
{
    if (!m_socket)
        return 0;
    if (m_socket->bytesAvailable() > 0)
        pull();
    // A dead connection is recorded even when the caller only discards.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        markLost(settings);
    // Every buffered byte is dropped, but the count is capped: 70000 bytes cleared return 65536.
    const int n = int(std::min<qsizetype>(m_data.size(), 65536));
    m_data.clear();
    return n;
}
