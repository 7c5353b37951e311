#include "Worker.h"

#include "devicelink/CommandDataMask.h"
#include "devicelink/IclComm.h"
#include "devicelink/SpeedProbe.h"
#include "devicelink/WorkerSteps.h"
#include "platform/Secret.h"
#include "protocol/Protocol.h"

#include <QList>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

struct Worker::State
{
    QString devicePath;
    QString portName;
    platform::StopEventPtr stopEvent;
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    bool running = true;
    ResultCode result = 0;
};

namespace {

std::mutex g_registryMutex;
QList<std::weak_ptr<Worker>> g_running;

/** Final record of an operation: the result record plus the link's last exchange. */
std::unique_ptr<CEcrPassport> finalRecord(const CEcrPassport &result, const ICL_COMM &link)
{
    auto record = std::make_unique<CEcrPassport>(result);
    // certificate and key pieces never leave the worker
    record->CommandData = commanddata::shown(link.LastCommand, link.LastCommandData);
    // nor does a secret parameter: neither the command that carried it nor a node still unsent
    for (structTrmPars &node : record->Fiscalization.Params) {
        if (!node.Secret)
            continue;
        if (!node.Value.isEmpty() && link.LastCommand == node.Command && link.LastCommandData == node.data(node.Value))
            record->CommandData = node.data(platform::maskedSecret());
        platform::wipe(node.Value);
        node.Value = platform::maskedSecret();
    }
    // A key the device answered with is masked where the page or the device's country declares one.
    record->ResponseData = ExchangeTrace::maskedAnswer(link.LastCommand, link.LastAnswer, result.Fiscalization.SecretAnswers,
                                                       result.CountryNo == protocol::country::Greece);
    record->StatusA = link.StatusA;
    record->StatusB = link.StatusB;
    record->PortErrorText = link.Port.PortError;
    if (link.Port.Fault != NetworkFault::None) {
        // Once a command that cannot be undone was on its way, a broken connection leaves its fate open.
        const bool afterIrreversible = link.Port.Fault == NetworkFault::Reset && link.stopHeld();
        record->LinkFault = afterIrreversible ? NetworkFault::ResetIrreversible : link.Port.Fault;
        record->LinkAddress = link.Port.FullName;
    }
    record->ResultCode = link.LastResult;
    record->DeviceError = link.DeviceError;
    record->ErrorText = link.ErrorText;
    record->LastCommand = link.LastCommand;
    return record;
}

/** Posts the port and speed in use (tab apart: the page words them) with the seconds waited so far without an answer. */
void postProgress(WorkerOwner *owner, const PortSettings &port, int seconds)
{
    DeviceMessage message;
    message.WParam = NotifyProgress;
    message.LParam = std::uint32_t(seconds);
    message.Text = std::make_unique<QString>(u"%1\t%2"_s.arg(Worker::portLabel(port)).arg(port.BaudRate));
    owner->post(std::move(message));
}

/**
 * The secrets of a request that the trace must never show, by what carries them: the nodes
 * declared secret and the answer fields the page declares (certificate pieces are the trace's own).
 */
void declareSecrets(ExchangeTrace &trace, const CEcrPassport &request)
{
    const CEcrFiscalization &f = request.Fiscalization;
    for (const structTrmPars &node : f.Params) {
        if (node.Secret)
            trace.addSecretParameter(node.Command, node.Index);
    }
    for (const structSecretAnswer &field : f.SecretAnswers)
        trace.addSecretAnswer(field);
}

/** Opens, probes and runs the steps; the result is left in link.LastResult. */
void runSteps(ICL_COMM &link, CEcrPassport &result, WorkerOwner *owner, const LineSpeedMemory &memory)
{
    link.WaitNotice = [&link, owner](int seconds) { postProgress(owner, link.Port, seconds); };
    // The speed the device answered at last comes first, then the usual order.
    const std::uint32_t remembered = memory.remembered();
    const QList<std::uint32_t> speeds = speedprobe::order(remembered, link.Port.BaudRate);
    link.Port.BaudRate = speeds.first();
    postProgress(owner, link.Port, 0);
    if (!link.Open()) {
        link.LastResult = ResultPortOpenFailed;
        return;
    }
    if (remembered != 0 && link.Trace)
        link.Trace->note(u"the port remembers %1 baud: tried first"_s.arg(remembered));
    WorkerSteps steps(link, result, owner);
    if (!steps.awaitEarlierCommand())
        return;
    if (!speedprobe::run(steps, link, speeds, remembered, memory, [&] { postProgress(owner, link.Port, 0); }))
        return;

    if (!steps.identify())
        return;
    memory.answered(link.Port.BaudRate);
    if (link.Trace)
        link.Trace->setCountryNo(result.CountryNo);
    if (!steps.checkClock())
        return;
    const CEcrFiscalization &flags = result.Fiscalization;
    if (flags.FiscaliseMode && !steps.fiscalise())
        return;
    if (flags.ReadMode && !steps.readFiscalData())
        return;
    if (flags.SendCertificates && !steps.sendCertificates())
        return;
    steps.stopTest();
}

} // namespace

Worker::Worker(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

QString Worker::portLabel(const PortSettings &port)
{
    if (port.ComNumber >= 1)
        return u"COM%1 (%2)"_s.arg(port.ComNumber).arg(port.FullName);
    return port.FullName;
}

Worker::~Worker() = default;

ResultCode Worker::run(std::unique_ptr<DeviceTask> task)
{
    if (!task)
        return 0;

    // Take over the task: the link gets its own port copy; the request becomes the result record.
    const WorkerOwnerPtr owner = task->OwnerWindow;
    ICL_COMM link(task->Port, task->CodePage, task->Clock);
    link.Trace = task->Trace;
    if (task->LinkSetup)
        task->LinkSetup(link);
    const LineSpeedMemory memory = task->SpeedMemory;
    CEcrPassport result;
    if (task->Request)
        result.CopyFrom(*task->Request);
    if (link.Trace)
        declareSecrets(*link.Trace, result);
    task.reset();

    if (!owner) {
        link.LastResult = ResultNoOwner;
        return link.LastResult;
    }
    link.Port.OwnerWindow = [owner](std::uint32_t lParam) {
        DeviceMessage message;
        message.WParam = NotifyBusy;
        message.LParam = lParam;
        owner->post(std::move(message));
    };

    DeviceMessage started;
    started.WParam = NotifyStarted;
    owner->send(started);

    runSteps(link, result, owner.get(), memory);

    link.Close();
    DeviceMessage done;
    done.WParam = NotifyDone;
    done.Record = finalRecord(result, link);
    // The worker's copy of a secret goes before the owner takes the result, so the owner's is the last one.
    result.Fiscalization.WipeSecrets();
    owner->send(done); // a record the owner did not take is freed with the message
    return link.LastResult;
}

std::shared_ptr<Worker> Worker::start(std::unique_ptr<DeviceTask> task)
{
    if (!task)
        return nullptr;
    auto state = std::make_shared<State>();
    state->devicePath = task->Port.DevicePath;
    state->portName = task->Port.FullName;
    state->stopEvent = task->Port.StopEvent;
    if (!state->stopEvent) {
        // Without its own stop event the operation could not be stopped from outside.
        state->stopEvent = std::make_shared<platform::StopEvent>();
        task->Port.StopEvent = state->stopEvent;
    }
    std::shared_ptr<Worker> worker(new Worker(state));
    {
        std::lock_guard lock(g_registryMutex);
        g_running.removeIf([](const std::weak_ptr<Worker> &w) { return w.expired(); });
        g_running.append(worker);
    }
    std::thread([state, task = std::move(task)]() mutable {
        const ResultCode result = Worker::run(std::move(task));
        std::lock_guard lock(state->mutex);
        state->result = result;
        state->running = false;
        state->ended.notify_all();
    }).detach();
    return worker;
}

int Worker::stopByDevicePath(const QString &devicePath)
{
    if (devicePath.isEmpty())
        return 0;
    QList<std::shared_ptr<Worker>> matches;
    {
        std::lock_guard lock(g_registryMutex);
        for (const auto &weak : std::as_const(g_running)) {
            if (auto worker = weak.lock();
                worker && worker->isRunning() && worker->DevicePath().compare(devicePath, Qt::CaseInsensitive) == 0)
                matches.append(worker);
        }
    }
    for (const auto &worker : std::as_const(matches))
        worker->stop();
    return int(matches.size());
}

QString Worker::DevicePath() const
{
    return m_state->devicePath;
}

QString Worker::portName() const
{
    return m_state->portName;
}

void Worker::stop()
{
    m_state->stopEvent->set();
}

bool Worker::isRunning() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

bool Worker::wait(int timeoutMs) const
{
    std::unique_lock lock(m_state->mutex);
    auto ended = [this] { return !m_state->running; };
    if (timeoutMs < 0) {
        m_state->ended.wait(lock, ended);
        return true;
    }
    return m_state->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended);
}

ResultCode Worker::result() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->result;
}
