#pragma once

#include <memory>

namespace platform {

/**
 * A manual-reset event seen by the user-interface thread and a worker.
 * Once set it stays set until reset. It exposes a file descriptor that
 * becomes readable while the event is set, so a wait on a port can
 * watch it with poll() together with the port.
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
    /** Readable while set; for poll() alongside other descriptors. */
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

using StopEventPtr = std::shared_ptr<StopEvent>;

} // namespace platform
