#pragma once

// A loopback TCP server that misbehaves on purpose, for the faults a serial
// server on the network can show: it takes one connection at a time and,
// once it has received a request, sends the first bytes of an answer and
// resets the connection (RST, not an orderly close). Everything ends with the
// object. refusedPort() names a loopback port nothing listens on. As a relay
// (relayTo) it passes each connection on to a target port both ways until the
// client's bytes hold the trigger, and then resets both connections.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>

#include <atomic>
#include <thread>

namespace testsupport {

class FaultServer
{
public:
    explicit FaultServer(QByteArray partialAnswer, int relayTo = 0, QByteArray trigger = {})
        : m_partial(std::move(partialAnswer))
        , m_target(relayTo)
        , m_trigger(std::move(trigger))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t size = sizeof address;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listen, 4) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FaultServer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
    }
    FaultServer(const FaultServer &) = delete;
    FaultServer &operator=(const FaultServer &) = delete;

    int port() const { return m_port; }
    int resets() const { return m_resets; }

    /** A loopback port that refuses connections (bound, never listening, so nobody else takes it meanwhile). */
    static int refusedPort(int *holder)
    {
        *holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t size = sizeof address;
        if (::bind(*holder, reinterpret_cast<sockaddr *>(&address), size) != 0
            || ::getsockname(*holder, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return 0;
        return ntohs(address.sin_port);
    }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(port));
        return address;
    }

    void serve()
    {
        while (!m_stop) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            if (m_target) {
                relay(fd);
                continue;
            }
            pollfd p{fd, POLLIN, 0};
            char buffer[256];
            if (::poll(&p, 1, 5000) > 0 && ::read(fd, buffer, sizeof buffer) > 0) {
                (void)::write(fd, m_partial.constData(), size_t(m_partial.size()));
                ::usleep(50000);
            }
            reset(fd);
        }
    }

    void reset(int fd)
    {
        const linger now{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        ::close(fd);
        ++m_resets;
    }

    void relay(int client)
    {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = loopback(m_target);
        if (::connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
            reset(client);
            ::close(server);
            return;
        }
        QByteArray seen;
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!m_stop && ::poll(p, 2, 200) >= 0) {
            char buffer[4096];
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                seen.append(buffer, n);
                if (!m_trigger.isEmpty() && seen.contains(m_trigger)) {
                    // The request reaches the device; the connection breaks before its answer.
                    (void)::write(server, buffer, size_t(n));
                    ::usleep(100000);
                    break;
                }
                (void)::write(server, buffer, size_t(n));
            }
            if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(server, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                (void)::write(client, buffer, size_t(n));
            }
        }
        reset(client);
        ::close(server);
    }

    QByteArray m_partial;
    int m_target = 0;
    QByteArray m_trigger;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_resets{0};
    std::thread m_thread;
};

} // namespace testsupport
