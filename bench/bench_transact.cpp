// Transactions against the simulated device over a pseudo-terminal, with the
// device pacing its bytes at the line speed. Prints the median ratio of the
// measured time to the time the answer's bytes need on the wire (the simulated
// device adds no working time of its own), and the CPU time the link uses while the
// device signals busy.
//
// usage: bench_transact [transactions per speed (200)] [busy seconds (20)]

#include "devicelink/IclComm.h"
#include "simulator/SimLine.h"
#include "protocol/Protocol.h"

#include <QCoreApplication>
#include <QList>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

double threadCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double wallSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Run
{
    std::unique_ptr<SimLine> line = std::make_unique<SimLine>();
    std::unique_ptr<ICL_COMM> link;

    bool start(std::uint32_t baud)
    {
        QString error;
        line->setPacing(true);
        if (!line->start(&error)) {
            QTextStream(stderr) << "simulator: " << error << '\n';
            return false;
        }
        PortSettings port;
        port.FullName = line->slavePath();
        port.BaudRate = baud;
        port.StopEvent = std::make_shared<platform::StopEvent>();
        link = std::make_unique<ICL_COMM>(port, 1250);
        link->serial().setCloseDelayMs(0);
        if (!link->Open()) {
            QTextStream(stderr) << "open: " << link->Port.PortError << '\n';
            return false;
        }
        return true;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int busySeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    QTextStream out(stdout);

    for (const std::uint32_t baud : {115200u, 9600u}) {
        Run run;
        if (!run.start(baud))
            return 1;
        QList<double> ratios;
        QList<double> turnaroundsMs; // measured less the wire time: what the PC adds to an exchange
        int failures = 0;
        for (int i = 0; i < count; ++i) {
            const qint64 before = run.line->bytesWritten();
            const double t0 = wallSeconds();
            const ResultCode r = run.link->Transact(protocol::ProductInfo, QStringLiteral("S"));
            const double elapsed = wallSeconds() - t0;
            if (r != 0) {
                ++failures;
                continue;
            }
            const qint64 answerBytes = run.line->bytesWritten() - before;
            // the pseudo-terminal delivers the request at once; only the device's
            // answer is paced at the line speed, so that is the wire time here
            const double wire = double(answerBytes) * 10.0 / baud;
            ratios.append(elapsed / wire);
            turnaroundsMs.append((elapsed - wire) * 1000.0);
        }
        std::sort(ratios.begin(), ratios.end());
        std::sort(turnaroundsMs.begin(), turnaroundsMs.end());
        const double median = ratios.isEmpty() ? 0 : ratios.at(ratios.size() / 2);
        const double p90 = ratios.isEmpty() ? 0 : ratios.at(ratios.size() * 9 / 10);
        out << "baud " << baud << ": " << ratios.size() << " transactions, " << failures
            << " failed; measured / (wire + device) time: median " << QString::number(median, 'f', 3)
            << ", 90th percentile " << QString::number(p90, 'f', 3) << "; turnaround (measured - wire) median "
            << QString::number(turnaroundsMs.isEmpty() ? 0 : turnaroundsMs.at(turnaroundsMs.size() / 2), 'f', 3)
            << " ms (goal <= 0.3 ms)\n";
        out.flush();
    }

    Run busy;
    if (!busy.start(115200))
        return 1;
    SimFaults faults;
    faults.busySeconds = busySeconds;
    busy.line->device().setFaults(faults);
    busy.link->BusyLimit = busySeconds + 10;
    const double cpu0 = threadCpuSeconds();
    const double t0 = wallSeconds();
    const ResultCode r = busy.link->Transact(protocol::ProductInfo, QStringLiteral("S"));
    const double wall = wallSeconds() - t0;
    const double cpu = threadCpuSeconds() - cpu0;
    out << "busy " << busySeconds << " s: result 0x" << QString::number(r, 16) << ", wall "
        << QString::number(wall, 'f', 2) << " s, link CPU " << QString::number(cpu * 1000, 'f', 1)
        << " ms = " << QString::number(100.0 * cpu / wall, 'f', 3) << " % of one core\n";
    return r == 0 ? 0 : 1;
}
