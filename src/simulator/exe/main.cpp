// kassonic-sim: serves a simulated fiscal device on a pseudo-terminal.
// The first line printed is the path of the line to open; it runs until SIGINT or SIGTERM.

#include "simulator/SimLine.h"
#include "simulator/SimOptions.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

void printUsage(QTextStream &out)
{
    out << "Usage: kassonic-sim [--preset=" << SimOptions::presetNames().join(u'|')
        << "] [--scenario=FILE] [--key=value ...]\n"
           "Keys: serial fm country fiscalised checksum codepage clock-offset tax-no reg-no\n"
           "      unit-no premises-id address model firmware param.N status-a status-b pace\n"
           "Faults: fault-command silent only-baud busy nak corrupt-checksum garbage overflow\n"
           "        close-mid error-byte=CMD:BYTE param-error=INDEX:NUM command-error=CMD:NUM\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = app.arguments().mid(1);
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        printUsage(out);
        return 0;
    }
    QString error;
    const std::optional<SimOptions> options = SimOptions::parse(args, &error);
    if (!options) {
        err << "kassonic-sim: " << error << '\n';
        printUsage(err);
        return 2;
    }

    if (pipe(g_signalPipe) != 0) {
        err << "kassonic-sim: cannot create the signal pipe\n";
        return 1;
    }
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    SimLine line;
    options->applyTo(line.device());
    line.setPacing(options->pacing);
    if (!line.start(&error)) {
        err << "kassonic-sim: cannot open the line: " << error << '\n';
        return 1;
    }

    out << line.slavePath() << '\n';
    out.flush();
    std::fflush(stdout);

    char c = 0;
    while (::read(g_signalPipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    line.stop();
    return 0;
}
