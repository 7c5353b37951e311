/*
 * Turns SIGINT and SIGTERM into a call of stop on the event loop's thread. The handler writes one
 * byte into a pipe, and a socket notifier on the read end reads that byte and calls stop. The pipe
 * is global because the handler cannot reach the object.
 */
#include "cli/StopOnSignal.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

int g_stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char c = 1;
    // write may be called from a signal handler; its result is ignored.
    [[maybe_unused]] const ssize_t n = ::write(g_stopPipe[1], &c, 1);
}

} // namespace

StopOnSignal::StopOnSignal(std::function<void()> stop)
{
    // When the pipe cannot be made, no notifier exists and no handler is installed, so the
    // destructor restores nothing.
    if (::pipe2(g_stopPipe, O_CLOEXEC) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [stop] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_stopPipe[0], &c, 1);
        stop();
    });
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &m_oldInt);
    sigaction(SIGTERM, &sa, &m_oldTerm);
}

StopOnSignal::~StopOnSignal()
{
    if (!m_notifier)
        return;
    sigaction(SIGINT, &m_oldInt, nullptr);
    sigaction(SIGTERM, &m_oldTerm, nullptr);
    m_notifier.reset();
    ::close(g_stopPipe[0]);
    ::close(g_stopPipe[1]);
    g_stopPipe[0] = g_stopPipe[1] = -1;
}
