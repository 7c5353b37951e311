#pragma once

#include "platform/StopEvent.h"

#include <cstdint>
#include <memory>

/**
 * The clock of the command exchange: the time that answer time-outs and busy
 * limits are measured in, and the short pause between silent passes.
 * Tests substitute a clock that moves on when paused.
 */
class ExchangeClock
{
public:
    virtual ~ExchangeClock() = default;
    /** Monotonic milliseconds. */
    virtual std::int64_t nowMs() = 0;
    /** Pauses for ms milliseconds or until the stop event (may be null) is set. */
    virtual void pauseMs(int ms, const platform::StopEvent *stop) = 0;

    /** The real monotonic clock. */
    static std::shared_ptr<ExchangeClock> system();
};
