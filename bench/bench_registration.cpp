// A whole Czech registration against the simulated device pacing its bytes at
// 115200 baud: identification, clock check, eight 0xC2 parameters (the last
// one busy for a while) and the final check. Prints the total time against
// the time the line, the device and the prescribed fixed waits account for;
// then the same for a plain read, whose time beyond the wire is the start and
// close waits and the program's own overhead.
#include "BenchRequests.h"
#include "devicelink/Worker.h"
#include "devicelink/WorkerRecordingOwner.h"
#include "simulator/SimLine.h"
#include "protocol/Protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint32_t Baud = 115200;
constexpr double BusySeconds = 2.0;
constexpr int FirstStopWaitMs = 100;   // wait on the stop event after opening
constexpr int CloseDelaysMs = 200;     // two 100 ms pauses when the port closes

struct Figures
{
    double totalMs = 0;
    double wireMs = 0;
    double deviceMs = 0;
    double waitsMs = 0;
    int transactions = 0;
    ResultCode result = 0;
};

std::unique_ptr<CEcrPassport> plainRead()
{
    auto r = std::make_unique<CEcrPassport>();
    r->Fiscalization.ReadMode = true;
    return r;
}

Figures runOnce(bool registration)
{
    Figures fig;
    SimLine line;
    QString error;
    if (!line.start(&error)) {
        std::fprintf(stderr, "simulated line: %s\n", qPrintable(error));
        fig.result = ~0u;
        return fig;
    }
    line.setPacing(true);
    auto owner = std::make_shared<WorkerRecordingOwner>();
    SimDevice *device = &line.device();
    int steps = 0;
    owner->setObserver([device, &steps, registration](const WorkerRecordingOwner::Entry &e) {
        // after the seventh parameter the device works a while on the last one
        if (registration && e.Message == WM_DEVICE_NOTIFY && e.WParam == NotifyStep && ++steps == 7) {
            SimFaults busy;
            busy.command = protocol::Parameter;
            busy.busySeconds = BusySeconds;
            device->setFaults(busy);
        }
    });

    auto task = std::make_unique<DeviceTask>();
    task->OwnerWindow = owner;
    task->CodePage = 1250;
    task->Port.FullName = line.slavePath();
    task->Port.BaudRate = Baud;
    task->Port.StopEvent = std::make_shared<platform::StopEvent>();
    task->Request = registration ? bench::czechRegistration() : plainRead();

    QElapsedTimer timer;
    timer.start();
    auto worker = Worker::start(std::move(task));
    worker->wait(-1);
    fig.totalMs = timer.nsecsElapsed() / 1e6;
    fig.result = worker->result();

    qint64 hostBytes = 0;
    int transactions = 0;
    for (const SimReceived &r : device->received()) {
        hostBytes += r.raw.size();
        transactions += r.repeated ? 0 : 1;
    }
    const qint64 bytes = hostBytes + line.bytesWritten();
    fig.wireMs = bytes * 10 * 1000.0 / Baud;
    fig.deviceMs = registration ? BusySeconds * 1000.0 : 0.0;
    fig.transactions = transactions;
    fig.waitsMs = FirstStopWaitMs + CloseDelaysMs;
    line.stop();
    return fig;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int Runs = 3;
    double worst = 0;
    for (int i = 0; i < Runs; ++i) {
        const Figures f = runOnce(true);
        const double budget = f.wireMs + f.deviceMs + f.waitsMs;
        const double ratio = f.totalMs / budget;
        worst = std::max(worst, ratio);
        std::printf("run %d: result 0x%08X, %d frames; total %.1f ms; wire %.1f ms + device %.1f ms"
                    " + fixed waits %.1f ms = %.1f ms; ratio %.3f\n",
                    i + 1, f.result, f.transactions, f.totalMs, f.wireMs, f.deviceMs, f.waitsMs, budget,
                    ratio);
    }
    std::printf("worst ratio %.3f (goal <= 1.05)\n", worst);

    constexpr int Reads = 5;
    QList<double> beyondWire;
    for (int i = 0; i < Reads; ++i) {
        const Figures f = runOnce(false);
        beyondWire.append(f.totalMs - f.wireMs);
        std::printf("plain read %d: result 0x%08X, %d frames; total %.1f ms; wire %.1f ms; beyond the wire %.1f ms"
                    " (of which fixed waits %.1f ms)\n",
                    i + 1, f.result, f.transactions, f.totalMs, f.wireMs, f.totalMs - f.wireMs, f.waitsMs);
    }
    std::sort(beyondWire.begin(), beyondWire.end());
    std::printf("plain read beyond the wire: median %.1f ms, worst %.1f ms (goal <= 350 ms)\n",
                beyondWire.at(Reads / 2), beyondWire.last());
    return 0;
}
