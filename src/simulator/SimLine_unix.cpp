/*
 * Serves a SimDevice behind a Unix pseudo-terminal. start() opens the master side, keeps one
 * descriptor on the slave side and spawns the line thread; stop() signals that thread through a
 * self-pipe, joins it and closes every descriptor. The thread in run() gathers bytes from the
 * master, cuts them into frames with simframe::frameLength, passes each frame with the speed read
 * back from the terminal to SimDevice::respond and carries out the returned plan in perform().
 * Bytes that arrive while a plan runs stay in one pending buffer for the next frame, and every
 * wait also watches the wake pipe so stop() ends it early.
 */
#include "simulator/SimLine.h"

#include "protocol/Protocol.h"
#include "simulator/SimFrame.h"

#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

// Speeds not listed give 0, which callers take as unknown: no pacing and baud 0 for the device.
int baudOf(speed_t speed)
{
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
    }
}

QString errnoText(const char *what)
{
    // Reads errno, so it must run straight after the failing call.
    return u"%1: %2"_s.arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

SimLine::SimLine(std::shared_ptr<SimDevice> device)
    : m_device(device ? std::move(device) : std::make_shared<SimDevice>())
{
}

SimLine::~SimLine()
{
    stop();
}

bool SimLine::start(QString *error)
{
    if (m_thread.joinable() || m_master >= 0) {
        if (error)
            *error = u"The line is already open"_s;
        return false;
    }
    // The error text is taken before stop(), whose close calls can change errno.
    auto fail = [&](const char *what) {
        if (error)
            *error = errnoText(what);
        stop();
        return false;
    };
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return fail("posix_openpt");
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return fail("unlockpt");
    char name[128] = {};
    if (ptsname_r(m_master, name, sizeof name) != 0)
        return fail("ptsname");
    m_slavePath = QString::fromLocal8Bit(name);
    m_slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveKeep < 0)
        return fail("open slave");
    // Raw mode at 9600 is the starting speed until the host sets its own; if tcgetattr fails the
    // defaults stay.
    termios tio{};
    if (tcgetattr(m_slaveKeep, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tcsetattr(m_slaveKeep, TCSANOW, &tio);
    }
    // Non-blocking, so a full slave buffer makes write return EAGAIN instead of stalling the
    // thread; writePaced then polls.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // stop() writes a byte to the write end; every poll of the thread watches the read end.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail("pipe");
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void SimLine::stop()
{
    // Order matters: clear the flag, wake the thread, join it, and only then close the descriptors
    // it may still be using.
    m_running = false;
    if (m_wake[1] >= 0) {
        const char c = 1;
        // The pipe is non-blocking, so a full pipe cannot hold stop() up; the result is ignored.
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &c, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    closeMaster();
    for (int &fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool SimLine::isRunning() const
{
    return m_running;
}

QString SimLine::slavePath() const
{
    return m_slavePath;
}

int SimLine::currentBaud() const
{
    // Reads the master side, where the speed the host set on the slave shows up; the output speed
    // is taken.
    const int fd = m_master;
    termios tio{};
    if (fd < 0 || tcgetattr(fd, &tio) != 0)
        return 0;
    return baudOf(cfgetospeed(&tio));
}

bool SimLine::waitForReceived(int count, int timeoutMs) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Checks the device's received list every 2 ms until it holds count entries or the deadline
    // passes.
    while (m_device->received().size() < count) {
        if (Clock::now() >= deadline)
            return false;
        QThread::msleep(2);
    }
    return true;
}

void SimLine::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
    m_slaveKeep = -1;
}

bool SimLine::waitWake(int ms)
{
    // Returns after ms or once the wake pipe is readable; the result tells whether the line still
    // runs.
    pollfd p{m_wake[0], POLLIN, 0};
    ::poll(&p, 1, ms);
    return m_running;
}

void SimLine::readInto(QByteArray &pending, int timeoutMs)
{
    pollfd p[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // Reads only when the master is readable; a timeout, a wake or an error leaves pending as it
    // was.
    if (::poll(p, 2, timeoutMs) <= 0 || !(p[0].revents & POLLIN))
        return;
    char buf[4096];
    const ssize_t n = ::read(m_master, buf, sizeof buf);
    if (n > 0)
        pending.append(buf, n);
}

void SimLine::run()
{
    QByteArray pending;
    while (m_running) {
        pollfd p[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // Blocks until data or a wake; an interrupted poll is retried, any other error ends the
        // thread.
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (!m_running || (p[1].revents & POLLIN))
            break;
        if (p[0].revents & POLLIN) {
            char buf[4096];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0)
                pending.append(buf, n);
        }
        while (!pending.isEmpty()) {
            // Bytes before the first start byte are noise; with no start byte the whole buffer
            // goes.
            const qsizetype start = pending.indexOf(protocol::Soh);
            if (start != 0) {
                const qsizetype drop = start < 0 ? pending.size() : start;
                m_device->noteStrayBytes(pending.left(drop));
                pending.remove(0, drop);
                continue;
            }
            const int len = simframe::frameLength(pending);
            if (len == 0)
                break;
            // On -1 only the start byte is dropped, so a start byte further on can still begin a
            // real frame.
            if (len < 0) {
                m_device->noteStrayBytes(pending.left(1));
                pending.remove(0, 1);
                continue;
            }
            const QByteArray frame = pending.left(len);
            pending.remove(0, len);
            const SimPlan plan = m_device->respond(frame, currentBaud());
            // false means the line was closed or stop() was asked, so the thread ends at once.
            if (!perform(plan, pending))
                return;
        }
    }
}

bool SimLine::perform(const SimPlan &plan, QByteArray &pending)
{
    for (const SimStep &step : plan) {
        // Checked between steps so stop() cuts a long plan short.
        if (!m_running)
            return false;
        switch (step.kind) {
        case SimStep::Kind::Bytes:
            if (!writePaced(step.bytes))
                return false;
            break;
        case SimStep::Kind::Busy: {
            // One SYN, then up to 100 ms of reading: a 250 ms step sends SYN at about 0, 100 and
            // 200 ms.
            const auto until = Clock::now() + std::chrono::milliseconds(step.ms);
            while (Clock::now() < until) {
                if (!writePaced(QByteArray(1, protocol::Syn)))
                    return false;
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
                const auto wait = std::min<qint64>(100, std::max<qint64>(0, left.count()));
                // what the host sends meanwhile is kept for later
                readInto(pending, static_cast<int>(wait));
                if (!m_running)
                    return false;
            }
            break;
        }
        case SimStep::Kind::WaitAck: {
            const auto until = Clock::now() + std::chrono::milliseconds(step.ms);
            qsizetype ack = -1;
            while ((ack = pending.indexOf(protocol::Ack)) < 0 && Clock::now() < until && m_running) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
                // The wait is at least 1 ms, since a negative poll timeout would block with no
                // limit.
                readInto(pending, static_cast<int>(std::max<qint64>(1, left.count())));
            }
            if (!m_running)
                return false;
            // No acknowledgement in time ends the plan early but the line keeps serving.
            if (ack < 0)
                return true; // no acknowledgement: the device gives up on the text
            // Bytes up to and including the acknowledgement count as noise; anything after it
            // stays for the next frame.
            m_device->noteStrayBytes(pending.left(ack + 1));
            pending.remove(0, ack + 1);
            break;
        }
        case SimStep::Kind::Close: {
            // let the host take what was sent so far: a hang-up discards unread input
            const auto until = Clock::now() + std::chrono::seconds(1);
            int unread = 0;
            waitWake(50); // the pty hands written bytes on asynchronously
            // FIONREAD on the slave descriptor counts bytes the host has not read yet; waiting in
            // 5 ms steps, at most one second.
            while (m_slaveKeep >= 0 && ::ioctl(m_slaveKeep, FIONREAD, &unread) == 0 && unread > 0
                   && Clock::now() < until && waitWake(5)) {
            }
            // no longer running before the host can see the hang-up
            m_running = false;
            // Closes both sides, so the host sees the hang-up, and ends the thread through the
            // false result.
            closeMaster();
            return false;
        }
        }
    }
    return true;
}

bool SimLine::writePaced(const QByteArray &bytes)
{
    const int baud = m_pacing ? currentBaud() : 0;
    // Ten bits per byte: at 9600 baud one byte takes about 1,041,667 ns.
    const double byteNs = baud > 0 ? 10.0e9 / baud : 0.0;
    const auto start = Clock::now();
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (!m_running)
            return false;
        qsizetype due = bytes.size();
        if (byteNs > 0) {
            const double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            // Bytes whose start time has come, the first at once: after 3 ms at 9600 baud,
            // floor(2.88) + 1 = 3 are due.
            due = std::min<qsizetype>(bytes.size(), static_cast<qsizetype>(elapsed / byteNs) + 1);
            if (due <= done) {
                // Waits until done times byteNs, when the next byte falls due; waits of a
                // millisecond or more go through waitWake so stop() can cut them short.
                const double waitNs = (done * byteNs) - elapsed;
                const int waitMs = std::max(0, static_cast<int>(waitNs / 1.0e6));
                if (waitMs > 0)
                    waitWake(waitMs);
                else
                    std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<qint64>(waitNs)));
                continue;
            }
        }
        const ssize_t n = ::write(m_master, bytes.constData() + done, static_cast<size_t>(due - done));
        if (n > 0) {
            done += n;
            m_bytesWritten += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p[2] = {{m_master, POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
            ::poll(p, 2, 100);
        } else {
            return false;
        }
    }
    return true;
}
