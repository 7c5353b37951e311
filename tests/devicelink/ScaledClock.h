#pragma once

#include "devicelink/ExchangeClock.h"

#include <chrono>
#include <functional>

/** Exchange time running factor times faster than the wall clock, so time-outs pass quickly. */
class ScaledClock final : public ExchangeClock
{
public:
    explicit ScaledClock(int factor, std::function<void()> onRead = {})
        : m_factor(factor), m_onRead(std::move(onRead)) {}
    /** Called by the link when an exchange starts and after every read. */
    std::int64_t nowMs() override
    {
        if (m_onRead)
            m_onRead();
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * m_factor;
    }
    void pauseMs(int ms, const platform::StopEvent *stop) override
    {
        if (stop)
            stop->wait(ms / m_factor);
    }

private:
    int m_factor;
    std::function<void()> m_onRead;
};
