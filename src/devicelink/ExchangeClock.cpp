/*
 * Supplies the real ExchangeClock: steady-clock milliseconds, and a pause that waits on the stop
 * event when one is given, so setting the event cuts the pause short.
 */
#include "devicelink/ExchangeClock.h"

#include <chrono>
#include <thread>

namespace {

class SystemClock final : public ExchangeClock
{
public:
    std::int64_t nowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void pauseMs(int ms, const platform::StopEvent *stop) override
    {
        if (stop)
            stop->wait(ms);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

} // namespace

std::shared_ptr<ExchangeClock> ExchangeClock::system()
{
    // One clock, created on first use, is shared by every caller.
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}
