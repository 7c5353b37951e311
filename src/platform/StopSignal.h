#pragma once

#include <functional>
#include <memory>

namespace platform {

/**
 * While it lives, an interruption of the process (SIGINT and SIGTERM on Linux;
 * Ctrl+C, Ctrl+Break and closing the console on Windows) calls stop on the
 * thread that created it, through that thread's event loop, instead of
 * ending the process.
 */
class StopOnSignal
{
public:
    explicit StopOnSignal(std::function<void()> stop);
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal &) = delete;
    StopOnSignal &operator=(const StopOnSignal &) = delete;

private:
    struct Hook;
    std::unique_ptr<Hook> m_hook;
};

} // namespace platform
