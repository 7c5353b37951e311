/*
 * Serves the device until SIGINT or SIGTERM: both handlers write a byte into a pipe made once per
 * process, the options go onto a SimLine's device, its slave path goes to onReady, and the thread
 * blocks reading the pipe before stopping the line.
 */
#include "simulator/SimServe.h"

#include "simulator/SimLine.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace simulator {

namespace {

int g_signalPipe[2] = {-1, -1};

// Writing one byte is all the handler does, as write is async-signal-safe.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

bool serveUntilSignalled(const SimOptions &options, const std::function<void(const QString &)> &onReady, QString *error)
{
    if (g_signalPipe[0] < 0 && ::pipe(g_signalPipe) != 0) {
        if (error)
            *error = QStringLiteral("cannot create the signal pipe");
        return false;
    }
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    SimLine line;
    options.applyTo(line.device());
    line.setPacing(options.pacing);
    QString startError;
    if (!line.start(&startError)) {
        if (error)
            *error = QStringLiteral("cannot open the line: ") + startError;
        return false;
    }
    onReady(line.slavePath());

    char c = 0;
    while (::read(g_signalPipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    line.stop();
    return true;
}

} // namespace simulator
