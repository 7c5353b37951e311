#pragma once

#include "devicelink/IclComm.h"
#include "devicelink/Worker.h"
#include "devicelink/WorkerRecordingOwner.h"
#include "simulator/SimLine.h"
#include "support/SimulatedPort.h"
#include "protocol/Protocol.h"

#include <QTest>
#include <memory>

/** A simulated device on a pseudo-terminal and a worker run against it with a recording owner. */
class WorkerFixture
{
public:
    static constexpr int DoneTimeoutMs = 30000;

    WorkerFixture() : line(std::make_unique<SimLine>()) {}

    bool start()
    {
        QString error;
        const bool ok = line->start(&error);
        if (!ok)
            qWarning("simulated line: %s", qPrintable(error));
        return ok;
    }

    SimDevice &device() { return line->device(); }

    /** A task for the simulated port at baud, with a fresh stop event. */
    std::unique_ptr<DeviceTask> task(std::unique_ptr<CEcrPassport> request, std::uint32_t baud = 115200)
    {
        auto t = std::make_unique<DeviceTask>();
        t->OwnerWindow = owner;
        t->CodePage = 1250;
        t->Port.FullName = line->slavePath();
        t->Port.BaudRate = baud;
        t->Port.StopEvent = stop;
        t->Request = std::move(request);
        return t;
    }

    /** Runs the task on a worker thread to its end; the final record (null when none came). */
    std::shared_ptr<CEcrPassport> run(std::unique_ptr<DeviceTask> t)
    {
        worker = Worker::start(std::move(t));
        if (!worker || !owner->waitForDone(DoneTimeoutMs) || !worker->wait(DoneTimeoutMs))
            return nullptr;
        return owner->finalRecord();
    }

    /** A read request record. */
    static std::unique_ptr<CEcrPassport> readRequest()
    {
        auto r = std::make_unique<CEcrPassport>();
        r->Fiscalization.ReadMode = true;
        return r;
    }

    /** A fiscalisation request record with its parameter list and target serial number. */
    static std::unique_ptr<CEcrPassport> fiscaliseRequest(std::list<structTrmPars> params, const QString &target = {})
    {
        auto r = std::make_unique<CEcrPassport>();
        r->Fiscalization.FiscaliseMode = true;
        r->Fiscalization.Params = std::move(params);
        r->TargetSerialNo = target;
        return r;
    }

    /** One node of a parameter list. */
    static structTrmPars node(std::uint8_t command, int index, const QString &value, bool longBusy = false)
    {
        structTrmPars n;
        n.Command = command;
        n.Index = index;
        n.Value = value;
        n.LongBusyWait = longBusy;
        return n;
    }

    /** The data texts the device received for command, in order. */
    QStringList texts(int command) const { return testsupport::receivedTexts(line->device(), command); }

    /** Commands received after the identification (0x5A "I" first seen), repeats left out. */
    QList<int> commandsAfterIdentification() const
    {
        QList<int> result;
        bool seen = false;
        for (const SimReceived &r : line->device().received()) {
            if (r.repeated)
                continue;
            if (seen)
                result.append(r.command);
            else if (r.command == protocol::Identification)
                seen = true;
        }
        return result;
    }

    std::unique_ptr<SimLine> line;
    std::shared_ptr<WorkerRecordingOwner> owner = std::make_shared<WorkerRecordingOwner>();
    platform::StopEventPtr stop = std::make_shared<platform::StopEvent>();
    std::shared_ptr<Worker> worker;
};
