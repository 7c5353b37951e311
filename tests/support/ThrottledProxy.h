#pragma once

// A loopback TCP proxy in front of a server, for tests of a slow or stalled
// network: it listens on 127.0.0.1 only, forwards each connection to the
// target port at a limited rate (bytes per second, both ways), or accepts and
// then forwards nothing at all. Everything ends when the object is destroyed
// (the listening socket and every connection are shut down), so a test is
// bounded by its own life.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>

namespace testsupport {

class ThrottledProxy
{
public:
    /** bytesPerSecond 0: a stalled line (connections accepted, nothing forwarded). */
    ThrottledProxy(int targetPort, int bytesPerSecond)
        : m_targetPort(targetPort)
        , m_rate(bytesPerSecond)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = loopback(0);
        socklen_t size = sizeof address;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listen, 16) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~ThrottledProxy()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        {
            std::lock_guard lock(m_mutex);
            for (int fd : m_sockets)
                ::shutdown(fd, SHUT_RDWR);
        }
        if (m_acceptor.joinable())
            m_acceptor.join();
        for (std::thread &t : m_pumps)
            t.join();
        std::lock_guard lock(m_mutex);
        for (int fd : m_sockets)
            ::close(fd);
        ::close(m_listen);
    }
    ThrottledProxy(const ThrottledProxy &) = delete;
    ThrottledProxy &operator=(const ThrottledProxy &) = delete;

    /** The port to connect to; 0 when the proxy could not listen. */
    int port() const { return m_port; }
    /** Connections accepted so far. */
    int connections() const { return m_connections; }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(port));
        return address;
    }

    void acceptLoop()
    {
        while (!m_stop) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            ++m_connections;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in target = loopback(m_targetPort);
            std::lock_guard lock(m_mutex);
            m_sockets.push_back(client);
            m_sockets.push_back(server);
            if (m_rate == 0 || ::connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0)
                continue; // stalled: the client waits for an answer that never comes
            m_pumps.emplace_back([this, client, server] { pump(client, server); });
            m_pumps.emplace_back([this, client, server] { pump(server, client); });
        }
    }

    /** Copies from to to, at most m_rate bytes a second, in small slices. */
    void pump(int from, int to)
    {
        const int slice = std::max(1, m_rate / 50);
        char buffer[65536];
        while (!m_stop) {
            pollfd p{from, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t got = ::recv(from, buffer, size_t(std::min<int>(slice, int(sizeof buffer))), 0);
            if (got <= 0)
                break;
            for (ssize_t sent = 0; sent < got;) {
                const ssize_t n = ::send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
                if (n <= 0) {
                    ::shutdown(from, SHUT_RDWR);
                    return;
                }
                sent += n;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(1000000LL * got / m_rate));
        }
        ::shutdown(to, SHUT_WR);
    }

    int m_targetPort;
    int m_rate;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::mutex m_mutex;
    std::list<int> m_sockets;
    std::list<std::thread> m_pumps;
    std::thread m_acceptor;
};

} // namespace testsupport
