/*
 * Implements the stop event with an eventfd whose counter is 1 while set and 0 while clear, so the
 * descriptor is readable exactly while the event is set, and isSet is a wait with a zero timeout.
 */
#include "platform/StopEvent.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

StopEvent::StopEvent()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_fd < 0)
        throw std::runtime_error("cannot create the stop event");
}

StopEvent::~StopEvent()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void StopEvent::set()
{
    // The counter only ever holds 0 or 1: add 1 only when it is 0.
    if (isSet())
        return;
    const std::uint64_t one = 1;
    ssize_t n;
    do {
        n = ::write(m_fd, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
}

void StopEvent::reset()
{
    std::uint64_t value;
    ssize_t n;
    do {
        // The descriptor is non-blocking, so reading a zero counter fails at once instead of
        // hanging, and reading a set counter brings it back to 0.
        n = ::read(m_fd, &value, sizeof value);
    } while (n < 0 && errno == EINTR);
}

bool StopEvent::isSet() const
{
    return wait(0);
}

bool StopEvent::wait(int timeoutMs) const
{
    pollfd p{m_fd, POLLIN, 0};
    for (;;) {
        // poll() takes a negative timeout as forever and 0 as a mere check; after EINTR it starts
        // again with the full timeout.
        const int r = ::poll(&p, 1, timeoutMs);
        if (r >= 0)
            return r > 0 && (p.revents & POLLIN);
        if (errno != EINTR)
            return false;
    }
}

} // namespace platform
