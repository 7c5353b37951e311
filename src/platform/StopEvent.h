#pragma once

#include <memory>

namespace platform {

/**
 * A manual-reset event seen by the user-interface thread and a worker.
 * Once set it stays set until reset. A wait on a port watches it together
 * with the port: on Linux through a descriptor that is readable while the
 * event is set (poll()), on Windows through the event object's handle
 * (WaitForMultipleObjects).
 */
class StopEvent
{
public:
    StopEvent();
    ~StopEvent();
    StopEvent(const StopEvent &) = delete;
    StopEvent &operator=(const StopEvent &) = delete;

    /** Signals the event; every current and later wait returns at once. */
    void set();
    /** Clears the event. */
    void reset();
    /** True while the event is set. */
    bool isSet() const;
    /** Waits up to timeoutMs (negative: forever); true when the event is set. */
    bool wait(int timeoutMs) const;
#ifdef _WIN32
    /** The manual-reset event object (a HANDLE), signalled while set. */
    void *handle() const { return m_handle; }

private:
    void *m_handle = nullptr;
#else
    /** Readable while set; for poll() alongside other descriptors. */
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
#endif
};

using StopEventPtr = std::shared_ptr<StopEvent>;

} // namespace platform
