// The remembered line speed and the search of every port, against simulated
// devices (kassonic-sim, each in its own process, bytes paced at the line speed)
// on pseudo-terminals, with the real exchange clock. Prints:
//  1. a device answering only at 57600 on a plain port (first probe at 9600):
//     time from the first probe to its identification, without and with the
//     speed the port remembers;
//  2. a search of 8 ports, 7 silent and 1 with that device: time to the device
//     listed against its own port searched alone, time to the end of the search,
//     the CPU the search used (this process: the probes; the devices run apart);
//  3. the same search with the remembered speed, and how long Stop takes.
//
// usage: bench_find   (about 90 s)

#include "devicelink/DeviceFinder.h"
#include "devicelink/IclComm.h"
#include "devicelink/LineSpeedMemory.h"
#include "devicelink/SpeedProbe.h"
#include "devicelink/WorkerSteps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

double processCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

/** A kassonic-sim process serving one device; its line's path. */
class SimProcess
{
public:
    explicit SimProcess(const QStringList &options)
    {
        const QString program = QCoreApplication::applicationDirPath() + u"/../src/kassonic-sim"_s;
        m_process.start(program, options + QStringList{u"--pace=yes"_s});
        if (!m_process.waitForStarted(10000))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        m_path = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~SimProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
    QString path() const { return m_path; }

private:
    QProcess m_process;
    QString m_path;
};

const config::Place Place(u"Software\\KassonicBench"_s, u"Software\\KassonicBench\\instance"_s);

/** Seconds from the first probe to the identification, as an operation runs them; 0 when it failed. */
double probeAndIdentify(const QString &path)
{
    const LineSpeedMemory memory(Place, path);
    const std::uint32_t remembered = memory.remembered();
    PortSettings port;
    port.FullName = path;
    port.StopEvent = std::make_shared<platform::StopEvent>();
    const QList<std::uint32_t> speeds = speedprobe::order(remembered, 9600);
    port.BaudRate = speeds.first();
    ICL_COMM link(port, 1250);
    QElapsedTimer timer;
    timer.start();
    if (!link.Open())
        return 0;
    CEcrPassport record;
    WorkerSteps steps(link, record, nullptr);
    if (!speedprobe::run(steps, link, speeds, remembered, memory, {}) || !steps.identify())
        return 0;
    memory.answered(link.Port.BaudRate);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    link.Close();
    return seconds;
}

struct SearchFigures
{
    double deviceListed = 0; ///< seconds to the device listed; 0: not found
    double ended = 0;        ///< seconds to the end of the search
    double cpu = 0;          ///< CPU seconds of this process meanwhile
};

/** Searches ports; stopAfterMs > 0 presses Stop then. */
SearchFigures search(const QStringList &paths, int stopAfterMs = 0, double *stopTook = nullptr)
{
    QList<FinderPort> ports;
    for (const QString &path : paths) {
        FinderPort port;
        port.Path = path;
        port.ComNumber = int(ports.size()) + 1; // as listed ports, which remember their speed
        ports << port;
    }
    DeviceFinder::LinkSettings settings;
    settings.codePage = 1250;
    settings.settings = Place;
    DeviceFinder finder(settings);
    SearchFigures figures;
    QElapsedTimer timer;
    QElapsedTimer sinceStop;
    QEventLoop loop;
    QObject::connect(&finder, &DeviceFinder::portChanged, &loop, [&](int index) {
        if (finder.ports()[index].state == FinderPort::State::Found && figures.deviceListed == 0)
            figures.deviceListed = double(timer.nsecsElapsed()) / 1e9;
    });
    QObject::connect(&finder, &DeviceFinder::finished, &loop, &QEventLoop::quit);
    if (stopAfterMs > 0) {
        QTimer::singleShot(stopAfterMs, &loop, [&] {
            sinceStop.start();
            finder.stop();
        });
    }
    const double cpuBefore = processCpuSeconds();
    timer.start();
    finder.start(ports);
    loop.exec();
    figures.ended = double(timer.nsecsElapsed()) / 1e9;
    figures.cpu = processCpuSeconds() - cpuBefore;
    if (stopTook && sinceStop.isValid())
        *stopTook = double(sinceStop.nsecsElapsed()) / 1e9;
    return figures;
}

void forget(const QStringList &paths)
{
    for (const QString &path : paths)
        LineSpeedMemory(Place, path).forget();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The remembered speeds of the benchmark stay out of the user's settings.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    SimProcess device({u"--only-baud=57600"_s, u"--serial=BENCH576"_s});
    QList<std::shared_ptr<SimProcess>> silent;
    for (int i = 0; i < 7; ++i)
        silent << std::make_shared<SimProcess>(QStringList{u"--silent=yes"_s});
    QStringList paths{device.path()};
    for (const auto &s : silent)
        paths << s->path();
    if (paths.contains(QString())) {
        QTextStream(stderr) << "the simulated devices did not start\n";
        return 1;
    }

    out << "1. device answering only at 57600, plain port (first probe at 9600)\n";
    forget(paths);
    const double before = probeAndIdentify(device.path());
    const double after = probeAndIdentify(device.path());
    out << u"   first probe to identification, nothing remembered: %1 s\n"_s.arg(before, 0, 'f', 2);
    out << u"   the same, 57600 remembered (second operation):   %1 s   (goal < 0.3 s)\n"_s.arg(after, 0, 'f', 3);
    out.flush();

    out << "2. search of 8 ports, 7 silent, 1 device at 57600, nothing remembered\n";
    forget(paths);
    const SearchFigures alone = search({device.path()});
    forget(paths);
    const SearchFigures all = search(paths);
    out << u"   device listed, its port alone:   %1 s\n"_s.arg(alone.deviceListed, 0, 'f', 2);
    out << u"   device listed, all 8 ports:      %1 s   (ratio %2, goal <= 1.1)\n"_s.arg(all.deviceListed, 0, 'f', 2)
               .arg(all.deviceListed / alone.deviceListed, 0, 'f', 3);
    out << u"   end of the search:               %1 s   (goal <= 30 s; one port after another: 8 x silent)\n"_s.arg(
        all.ended, 0, 'f', 2);
    out << u"   CPU of the search:               %1 s in %2 s = %3 % of one core   (goal < 5 %)\n"_s
               .arg(all.cpu, 0, 'f', 3)
               .arg(all.ended, 0, 'f', 2)
               .arg(100.0 * all.cpu / all.ended, 0, 'f', 2);
    out.flush();

    out << "3. the same search, 57600 remembered for the device's port\n";
    double stopTook = 0;
    const SearchFigures remembered = search(paths, 3000, &stopTook);
    out << u"   device listed:                   %1 s   (goal < 1 s)\n"_s.arg(remembered.deviceListed, 0, 'f', 3);
    out << u"   Stop pressed at 3 s, every probe ended after %1 s   (goal < 1 s)\n"_s.arg(stopTook, 0, 'f', 3);
    forget(paths);
    return 0;
}
