#include "devicelink/SerialPort.h"

#include "devicelink/SerialSpeed.h"
#include "platform/PortAccess.h"
#include "platform/PortEnumerator.h"

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

/** The system's text for an error number, or the number when it has none. */
QString systemMessage(int error)
{
    const char *text = ::strerror(error);
    if (!text || !*text)
        return QString::number(error);
    return QString::fromLocal8Bit(text);
}

/** termios constant of a standard line speed; 0 when there is none. */
speed_t standardSpeed(std::uint32_t baud)
{
    switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    default: return 0;
    }
}

/** Modem-control requests fail on lines without modem lines (pseudo-terminals); that is normal. */
void setDtr(int fd, bool on)
{
    int bits = TIOCM_DTR;
    (void)::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

/**
 * Gives up exclusive use and closes. The flag belongs to the line, not to the
 * descriptor: a pseudo-terminal whose other side stays open keeps it after the
 * close, and every later open by an ordinary user fails with EBUSY.
 */
void releaseAndClose(int fd)
{
    (void)::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

/** Errors after which a Bluetooth port is worth a second open: the link was not up yet. */
bool bluetoothTransient(int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ECONNREFUSED:
    case ENETDOWN: return true;
    default: return false;
    }
}

std::int64_t monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int openPath(const PortSettings &settings)
{
    // A stored Windows-style name ("\\.\COM3") is opened through the device
    // that holds that COM number on this PC.
    const QByteArray path = platform::resolvePortPath(settings.FullName).toLocal8Bit();
    return ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

/** Waits up to ms for the port to become readable/writable; 1 ready, 0 time-out, -1 stop, -2 error. */
int waitPort(const PortSettings &settings, short events, int ms)
{
    const int stopFd = settings.StopEvent ? settings.StopEvent->fd() : -1;
    const std::int64_t deadline = monotonicMs() + std::max(ms, 0);
    for (;;) {
        pollfd fds[2] = {{int(settings.Handle), events, 0}, {stopFd, POLLIN, 0}};
        const int left = static_cast<int>(std::max<std::int64_t>(deadline - monotonicMs(), 0));
        const int r = ::poll(fds, stopFd >= 0 ? 2 : 1, left);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -2;
        }
        if (r == 0)
            return 0;
        if (stopFd >= 0 && (fds[1].revents & POLLIN))
            return -1;
        if (fds[0].revents & events)
            return 1;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return -2;
    }
}

} // namespace

std::intptr_t SerialPort::openDevice()
{
    int fd = openPath(m_settings);
    if (fd < 0 && m_settings.IsBluetooth && bluetoothTransient(errno)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_bluetoothRetryMs));
        fd = openPath(m_settings);
    }
    if (fd < 0) {
        const int error = errno;
        // A port closed to this user says which group would open it.
        QString message;
        if (error == EACCES || error == EPERM)
            message = platform::portAccessProblem(m_settings.FullName);
        else if (error == EBUSY)
            message = platform::portInUseMessage(platform::resolvePortPath(m_settings.FullName), systemMessage(error));
        m_settings.PortError = message.isEmpty() ? systemMessage(error) : message;
        return -1;
    }
    auto fail = [&](int error) {
        m_settings.PortError = systemMessage(error);
        releaseAndClose(fd);
        return std::intptr_t(-1);
    };
    // Exclusive use; refused on lines that cannot do it, which is harmless.
    (void)::ioctl(fd, TIOCEXCL);

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return fail(errno);
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    tio.c_iflag |= IGNBRK;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = standardSpeed(m_settings.BaudRate);
    if (speed) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return fail(errno);
    if (!speed && !serialspeed::setCustomSpeed(fd, m_settings.BaudRate))
        return fail(errno);

    ::tcflush(fd, TCIOFLUSH);
    setDtr(fd, true);
    return fd;
}

void SerialPort::closeDevice()
{
    const int fd = int(m_settings.Handle);
    if (m_closeDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * m_closeDelayMs));
    setDtr(fd, false);
    ::tcflush(fd, TCIOFLUSH);
    releaseAndClose(fd);
}


ResultCode SerialPort::writeDevice(QByteArrayView bytes)
{
    const int fd = int(m_settings.Handle);
    if (!m_settings.IsOpen || fd < 0)
        return ResultWriteError;
    bool ok = true;
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (stopped()) {
            ok = false;
            break;
        }
        const ssize_t n = ::write(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            ok = false;
            break;
        }
        // The output queue is full: wait for room, the stop event or the limit.
        if (waitPort(m_settings, POLLOUT, WriteLimitMs) != 1) {
            ok = false;
            break;
        }
    }
    // Let the bytes leave the port before anything else happens.
    ::tcdrain(fd);
    return ok ? 0 : ResultWriteError;
}

int SerialPort::readDevice(char *buffer)
{
    int count = 0;
    const int fd = int(m_settings.Handle);
    if (!m_settings.IsOpen || fd < 0)
        return 0;
    // The output side is not purged here: Write drains it, and on a
    // pseudo-terminal a purge would throw away what the peer has not read yet.
    bool first = true;
    for (;;) {
        if (stopped())
            return count;
        const int waitMs = m_settings.WaitMs + (first ? m_graceMs : 0);
        const int r = waitPort(m_settings, POLLIN, waitMs);
        first = false;
        if (r == -1)
            return count;
        if (r == -2) {
            // A line that hung up or failed: count it as a silent wait, without spinning.
            if (m_settings.StopEvent)
                m_settings.StopEvent->wait(waitMs);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            return count;
        }
        if (r == 0)
            return count;
        // Take everything queued, in chunks, while the scratch area has room.
        while (count < ReadBufferSize) {
            const int want = std::min(ReadChunk, ReadBufferSize - count);
            const ssize_t n = ::read(fd, buffer + count, static_cast<size_t>(want));
            if (n > 0) {
                count += static_cast<int>(n);
                int queued = 0;
                if (::ioctl(fd, FIONREAD, &queued) != 0 || queued <= 0)
                    return count;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return count;
        }
        return count;
    }
}

int SerialPort::discardDevice()
{
    const int fd = int(m_settings.Handle);
    if (!m_settings.IsOpen || fd < 0)
        return 0;
    int dropped = 0;
    char scratch[ReadBufferSize];
    while (dropped < DiscardLimit) {
        const ssize_t n = ::read(fd, scratch, sizeof scratch);
        if (n > 0) {
            dropped += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: nothing more is queued
    }
    return dropped;
}
