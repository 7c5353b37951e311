/*
 * Turns SIGINT and SIGTERM into a call on the creating thread through a pipe: the handler writes
 * one byte, and a socket notifier on the read end, run by that thread's event loop, reads it and
 * calls stop. The previous handlers are kept and put back on destruction. If the pipe cannot be
 * made, nothing is hooked and the signals keep their old effect.
 */
#include "platform/StopSignal.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int g_stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char c = 1;
    // Only write() runs in the handler, because it may be called from a signal handler; a failure
    // is ignored since nothing can be done there.
    [[maybe_unused]] const ssize_t n = ::write(g_stopPipe[1], &c, 1);
}

} // namespace

struct StopOnSignal::Hook
{
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction oldInt = {};
    struct sigaction oldTerm = {};
};

StopOnSignal::StopOnSignal(std::function<void()> stop)
{
    if (::pipe2(g_stopPipe, O_CLOEXEC) != 0)
        return;
    m_hook = std::make_unique<Hook>();
    m_hook->notifier = std::make_unique<QSocketNotifier>(g_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(m_hook->notifier.get(), &QSocketNotifier::activated, m_hook->notifier.get(), [stop] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_stopPipe[0], &c, 1);
        stop();
    });
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &m_hook->oldInt);
    sigaction(SIGTERM, &sa, &m_hook->oldTerm);
}

StopOnSignal::~StopOnSignal()
{
    if (!m_hook)
        return;
    sigaction(SIGINT, &m_hook->oldInt, nullptr);
    sigaction(SIGTERM, &m_hook->oldTerm, nullptr);
    // The handlers are restored first, so no later signal writes into the pipe, and the notifier
    // goes before its descriptor is closed.
    m_hook.reset();
    ::close(g_stopPipe[0]);
    ::close(g_stopPipe[1]);
    g_stopPipe[0] = g_stopPipe[1] = -1;
}

} // namespace platform
