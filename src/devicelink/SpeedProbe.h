#pragma once

#include "devicelink/LineSpeedMemory.h"

#include <QList>
#include <cstdint>
#include <functional>

class ICL_COMM;
class WorkerSteps;

/**
 * The line speed probe every conversation with a device starts with: the
 * status command at one speed after another until the device answers.
 */
namespace speedprobe {

/** The speeds tried after the first one, in this order. */
inline constexpr std::uint32_t FallbackSpeeds[] = {115200, 57600};

/** The speeds to probe: the remembered one (0: none), the first one, then FallbackSpeeds; no speed twice. */
QList<std::uint32_t> order(std::uint32_t remembered, std::uint32_t first);

/**
 * Probes over link, already opened at speeds.first(): a speed that gets no
 * answer is followed by the next one (reopening the port; reopening() is
 * called before each). When the remembered speed gets no answer, memory
 * forgets it. True when the device answered at link.Port.BaudRate; false
 * with the result in link.LastResult (ResultStopped after a stop).
 */
bool run(WorkerSteps &steps, ICL_COMM &link, const QList<std::uint32_t> &speeds, std::uint32_t remembered,
         const LineSpeedMemory &memory, const std::function<void()> &reopening);

} // namespace speedprobe
