#pragma once

#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <memory>

/** While it lives, SIGINT and SIGTERM call stop on this thread instead of ending the process. */
class StopOnSignal
{
public:
    explicit StopOnSignal(std::function<void()> stop);
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal &) = delete;
    StopOnSignal &operator=(const StopOnSignal &) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};
