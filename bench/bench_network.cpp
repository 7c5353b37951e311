// A device behind a serial server on the network against the same device on
// a serial line, with Debian's ser2net on loopback in front of the simulated
// device (bytes paced at 115200 baud). Prints:
//  1. a whole Czech registration over the pseudo-terminal and through ser2net
//     (raw and RFC 2217): median totals and their ratio to the serial line's;
//  2. a search of 2 serial ports and 3 network devices (ser2net raw, ser2net
//     RFC 2217, and a server that accepts and never answers): the time to each
//     device listed and to the end of the search.
//
// usage: bench_network [runs]   (about 60 s)

#include "BenchRequests.h"
#include "devicelink/DeviceFinder.h"
#include "devicelink/Worker.h"
#include "devicelink/WorkerRecordingOwner.h"
#include "simulator/SimLine.h"
#include "support/Ser2net.h"
#include "support/ThrottledProxy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;
using testsupport::Ser2net;

namespace {

constexpr std::uint32_t Baud = 115200;

enum class Route { Serial, Raw, Rfc2217 };

/** One registration on a fresh simulated device over route; milliseconds, or -1 when it failed. */
double registration(Route route)
{
    SimLine line;
    QString error;
    if (!line.start(&error)) {
        std::fprintf(stderr, "simulated line: %s\n", qPrintable(error));
        return -1;
    }
    line.setPacing(true);
    std::optional<Ser2net> server;
    QString port = line.slavePath();
    if (route != Route::Serial) {
        server.emplace(line.slavePath(), route == Route::Raw ? Ser2net::Mode::Raw : Ser2net::Mode::Rfc2217, Baud);
        if (!server->running()) {
            std::fprintf(stderr, "ser2net: %s\n", qPrintable(server->output()));
            return -1;
        }
        port = server->url();
    }
    auto task = std::make_unique<DeviceTask>();
    task->OwnerWindow = std::make_shared<WorkerRecordingOwner>();
    task->CodePage = 1250;
    task->Port.FullName = port;
    task->Port.BaudRate = Baud;
    task->Port.StopEvent = std::make_shared<platform::StopEvent>();
    task->Request = bench::czechRegistration();
    QElapsedTimer timer;
    timer.start();
    auto worker = Worker::start(std::move(task));
    worker->wait(-1);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return worker->result() == 0 ? ms : -1;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

/** Searches ports; prints each device as it is listed and returns the seconds to the end. */
double search(const QStringList &paths, const QStringList &names)
{
    QList<FinderPort> ports;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        FinderPort port;
        port.Path = paths[i];
        port.FriendlyName = names[i];
        ports << port;
    }
    DeviceFinder::LinkSettings settings;
    settings.codePage = 1250;
    DeviceFinder finder(settings);
    QElapsedTimer timer;
    QEventLoop loop;
    QObject::connect(&finder, &DeviceFinder::portChanged, &loop, [&](int index) {
        const FinderPort &port = finder.ports()[index];
        if (port.ended())
            std::printf("  %-8s %-34s %-22s after %.2f s%s%s\n", qPrintable(names[index]), qPrintable(port.Path),
                        qPrintable(port.stateText()), double(timer.nsecsElapsed()) / 1e9,
                        port.SerialNo.isEmpty() ? "" : ", serial ", qPrintable(port.SerialNo));
    });
    QObject::connect(&finder, &DeviceFinder::finished, &loop, &QEventLoop::quit);
    timer.start();
    finder.start(ports);
    loop.exec();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Remembered speeds stay out of the user's settings.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    if (!Ser2net::installed()) {
        std::fprintf(stderr, "ser2net is not installed (scripts/setup installs it)\n");
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;

    QList<double> totals[3];
    const char *names[3] = {"pseudo-terminal", "ser2net raw", "ser2net RFC 2217"};
    for (int i = 0; i < runs; ++i) {
        for (int r = 0; r < 3; ++r) {
            const double ms = registration(Route(r));
            std::printf("run %d %-17s %s %.1f ms\n", i + 1, names[r], ms < 0 ? "FAILED" : "registration", ms);
            if (ms >= 0)
                totals[r] << ms;
        }
    }
    const double serial = median(totals[0]);
    for (int r = 0; r < 3; ++r)
        std::printf("median %-17s %.1f ms over %lld runs; ratio to the serial line %.3f%s\n", names[r],
                    median(totals[r]), qsizetype(totals[r].size()), median(totals[r]) / serial,
                    r == 0 ? "" : " (goal <= 1.05)");

    // Four devices on four lines; two of them are reached only through ser2net.
    SimLine lines[4];
    QStringList paths, labels;
    for (int i = 0; i < 4; ++i) {
        if (!lines[i].start()) {
            std::fprintf(stderr, "simulated line %d did not start\n", i);
            return 1;
        }
        lines[i].setPacing(true);
        lines[i].device().setSerialNo(u"BENCH%1"_s.arg(i + 1));
    }
    Ser2net raw(lines[2].slavePath(), Ser2net::Mode::Raw, Baud);
    Ser2net telnet(lines[3].slavePath(), Ser2net::Mode::Rfc2217, 9600);
    testsupport::ThrottledProxy silent(1, 0);
    paths << lines[0].slavePath() << lines[1].slavePath() << raw.url() << telnet.url()
          << u"tcp://127.0.0.1:%1"_s.arg(silent.port());
    labels << u"COM1"_s << u"COM2"_s << u"COM256"_s << u"COM255"_s << u"COM254"_s;
    std::printf("find over 2 serial ports and 3 network devices (one silent):\n");
    const double ended = search(paths, labels);
    std::printf("search ended after %.2f s\n", ended);
    return 0;
}
