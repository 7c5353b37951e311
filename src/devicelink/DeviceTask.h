#pragma once

#include "devicelink/ExchangeClock.h"
#include "devicelink/ExchangeTrace.h"
#include "devicelink/LineSpeedMemory.h"
#include "devicelink/PortSettings.h"
#include "devicelink/WorkerOwner.h"
#include "platform/CodePage.h"
#include "records/EcrPassport.h"

#include <functional>
#include <memory>

class ICL_COMM;

/** What a page hands to the device worker for one operation. */
struct DeviceTask
{
    /** Receives every message of the operation; null: the operation ends with ResultNoOwner. */
    WorkerOwnerPtr OwnerWindow;
    /** Code page of the device's texts. */
    int CodePage = platform::codepage::Fallback;
    /** A copy of the page's port: path, first-probe speed, checksum mode, stop event. */
    PortSettings Port;
    /** The port's remembered line speed, probed before Port.BaudRate; learns the speed the device answered at. */
    LineSpeedMemory SpeedMemory;
    /** The record the page filled; may be absent. */
    std::unique_ptr<CEcrPassport> Request;
    /** Clock of the exchanges; null for the real one (tests and benchmarks substitute theirs). */
    std::shared_ptr<ExchangeClock> Clock;
    /** Receives the operation's decoded exchanges; may be null. */
    std::shared_ptr<ExchangeTrace> Trace;
    /** Called once with the new link before the port opens (timing knobs of tests). */
    std::function<void(ICL_COMM &link)> LinkSetup;
};
