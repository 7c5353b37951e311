#include "devicelink/SpeedProbe.h"

#include "devicelink/IclComm.h"
#include "devicelink/WorkerSteps.h"
#include "protocol/Protocol.h"

namespace speedprobe {

QList<std::uint32_t> order(std::uint32_t remembered, std::uint32_t first)
{
    QList<std::uint32_t> speeds;
    auto add = [&speeds](std::uint32_t speed) {
        if (speed != 0 && !speeds.contains(speed))
            speeds.append(speed);
    };
    add(remembered);
    add(first);
    for (std::uint32_t speed : FallbackSpeeds)
        add(speed);
    return speeds;
}

bool run(WorkerSteps &steps, ICL_COMM &link, const QList<std::uint32_t> &speeds, std::uint32_t remembered,
         const LineSpeedMemory &memory, const std::function<void()> &reopening)
{
    ResultCode probe = steps.transact(protocol::Status, QString());
    for (qsizetype next = 1; probe == ResultNoAnswer; ++next) {
        if (remembered != 0 && link.Port.BaudRate == remembered)
            memory.forget(); // a wrong remembered speed costs this one probe, once
        if (steps.stopTest() || next >= speeds.size())
            return false;
        link.Port.BaudRate = speeds[next];
        if (reopening)
            reopening();
        // A port that fails to reopen makes the probe's transaction fail on its own.
        link.Open();
        probe = steps.transact(protocol::Status, QString());
    }
    return !steps.stopTest() && probe == 0;
}

} // namespace speedprobe
