#pragma once

// Debian's ser2net serving one serial line on a 127.0.0.1 port, raw or as
// Telnet with COM Port Control, for tests that reach a device through a real
// serial server. It runs in the foreground as a child of the test and ends
// with the object; restart() stops it and starts it again on the same port.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

class Ser2net
{
public:
    enum class Mode { Raw, Rfc2217 };

    /** Serves line (a pseudo-terminal's slave) at baud; running() tells whether it came up. */
    Ser2net(const QString &line, Mode mode, int baud = 115200)
        : m_line(line)
        , m_mode(mode)
        , m_baud(baud)
        , m_port(freePort())
    {
        start();
    }
    ~Ser2net() { stop(); }
    Ser2net(const Ser2net &) = delete;
    Ser2net &operator=(const Ser2net &) = delete;

    /** True when the program is installed (scripts/setup installs it). */
    static bool installed() { return !program().isEmpty(); }
    static QString program()
    {
        return QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    }

    bool running() const { return m_process.state() == QProcess::Running && m_listening; }
    int port() const { return m_port; }
    /** The port name the program is given: tcp://127.0.0.1:PORT or rfc2217://127.0.0.1:PORT. */
    QString url() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(m_mode == Mode::Raw ? QStringLiteral("tcp") : QStringLiteral("rfc2217"))
            .arg(m_port);
    }
    QString output() const { return m_output; }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
        m_output += QString::fromLocal8Bit(m_process.readAll());
        m_listening = false;
    }
    bool restart()
    {
        stop();
        return start();
    }

private:
    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    bool start()
    {
        const QString accepter = m_mode == Mode::Raw ? QStringLiteral("tcp,127.0.0.1,%1").arg(m_port)
                                                     : QStringLiteral("telnet(rfc2217),tcp,127.0.0.1,%1").arg(m_port);
        const QStringList yaml{QStringLiteral("connection: &line"), QStringLiteral("  accepter: ") + accepter,
                               QStringLiteral("  connector: serialdev,%1,%2n81,local").arg(m_line).arg(m_baud),
                               QStringLiteral("  options:"), QStringLiteral("    kickolduser: true")};
        QStringList args{QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-P"),
                         m_dir.filePath(QStringLiteral("ser2net.pid"))};
        for (const QString &line : yaml)
            args << QStringLiteral("-Y") << line;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program(), args);
        if (!m_process.waitForStarted(3000))
            return false;
        // Listening once a connection is taken (and dropped at once, which ser2net does not mind).
        for (int i = 0; i < 100 && m_process.state() == QProcess::Running; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
            if (probe.waitForConnected(200)) {
                probe.abort();
                m_listening = true;
                QThread::msleep(50);
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    QString m_line;
    Mode m_mode;
    int m_baud;
    int m_port;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_output;
    bool m_listening = false;
};

} // namespace testsupport
