// kassonic-sim: serves a simulated fiscal device on a pseudo-terminal.
// The first line printed is the path of the line to open; it runs until SIGINT or SIGTERM.

#include "simulator/SimOptions.h"
#include "simulator/SimServe.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void printUsage(QTextStream &out)
{
    out << SimOptions::help();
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

    const bool served = simulator::serveUntilSignalled(
        *options,
        [&out](const QString &path) {
            out << path << '\n';
            out.flush();
            std::fflush(stdout);
        },
        &error);
    if (!served) {
        err << "kassonic-sim: " << error << '\n';
        return 1;
    }
    return 0;
}
