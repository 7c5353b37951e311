// kassonic-sim: serves a simulated fiscal device on a pseudo-terminal.
// The first line printed is the path of the line to open; it runs until SIGINT or SIGTERM.

#include "simulator/SimCountry.h"
#include "simulator/SimOptions.h"
#include "simulator/SimServe.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void printUsage(QTextStream &out)
{
    out << "Usage: kassonic-sim [--preset=" << SimOptions::presetNames().join(u'|')
        << "] [--country=XX|N]\n"
           "                   [--scenario=FILE] [--key=value ...]\n"
           "Presets: fresh (not fiscalised), fiscalised (registered, with the country's data),\n"
           "         clock-off (fresh, clock 4 minutes ahead)\n"
           "Country: XX is one of "
        << simcountry::codes().join(u", "_s)
        << ": that country's device\n"
           "         (number, code page, texts, registration data); N sets only the country number\n"
           "         (and the code page of that number). Preset and country are taken first;\n"
           "         the other settings change the device, later ones winning.\n"
           "Keys: serial fm fiscalised checksum codepage clock-offset tax-no reg-no unit-no\n"
           "      premises-id address model firmware param.N param95.N error-text status-a\n"
           "      status-b pace\n"
           "Faults: fault-command silent only-baud busy nak corrupt-checksum garbage overflow\n"
           "        close-mid error-byte=CMD:BYTE\n"
           "        command-error=CMD:NUM[:NTH]  answer F<TAB>NUM (device error NUM, error class of\n"
           "                                     0x5B and 0x62) to CMD, or only to its NTH from now;\n"
           "                                     FNUM for NUM answers F<NUM>, without the TAB\n"
           "        param-error=INDEX:NUM        the same for parameter INDEX of 0xC2 and 0x95\n"
           "        registration-busy=SECONDS    busy on 0xC2 P200, 0x5B and 0x62\n";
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
