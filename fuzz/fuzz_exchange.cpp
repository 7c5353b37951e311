// The whole command exchange fed by a fuzzed byte stream. The bytes arrive on
// a pseudo-terminal whose slave side the link opens like any serial port; a
// virtual clock makes every time-out and busy limit pass in a few reads, and
// the stop event ends a run that would otherwise keep going.
//
// Control byte: bit 0 checksum mode, bit 1 raw-text command 0xC3, bit 2 stop
// the exchange after a few pauses (the path a user's Stop takes).
#include "FuzzInput.h"
#include "devicelink/IclComm.h"

#include <QByteArray>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

/** Virtual time: every pause moves it a second on at once; reads also tick it. */
class LeapClock final : public ExchangeClock
{
public:
    std::int64_t nowMs() override { return m_now += 7; }
    void pauseMs(int, const platform::StopEvent *) override
    {
        m_now += 1000;
        if (m_stopAfter > 0 && --m_stopAfter == 0 && m_stop)
            m_stop->set();
    }
    void reset(int stopAfter, platform::StopEvent *stop)
    {
        m_now = 0;
        m_stopAfter = stopAfter;
        m_stop = stop;
    }

private:
    std::int64_t m_now = 0;
    int m_stopAfter = 0;
    platform::StopEvent *m_stop = nullptr;
};

struct Line
{
    int master = -1;
    std::shared_ptr<LeapClock> clock = std::make_shared<LeapClock>();
    std::unique_ptr<ICL_COMM> link;
    platform::StopEventPtr stop = std::make_shared<platform::StopEvent>();

    Line()
    {
        int slave = -1;
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            std::abort();
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        PortSettings port;
        port.FullName = QString::fromLocal8Bit(name);
        port.BaudRate = 230400;
        port.StopEvent = stop;
        port.OwnerWindow = [](std::uint32_t) {};
        link = std::make_unique<ICL_COMM>(port, 1250, clock);
        link->serial().setFirstByteGraceMs(0);
        link->serial().setCloseDelayMs(0);
        if (!link->Open())
            std::abort();
        ::close(slave);  // the link holds its own descriptor
        link->AnswerTimeout = 1;
        link->BusyLimit = 2;
    }

    void drain()
    {
        char buf[4096];
        while (::read(master, buf, sizeof buf) > 0) {}
        ::tcflush(link->Port.Handle, TCIFLUSH);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Line line;
    FuzzInput in(data, size);
    const std::uint8_t control = in.byte();
    const QByteArray stream = in.rest().left(4000);  // what one pty buffer holds

    line.drain();
    line.stop->reset();
    line.clock->reset((control & 4) ? 3 : 0, line.stop.get());
    ICL_COMM &link = *line.link;
    link.Port.ChecksumMode = control & 1;
    link.Seq = 0x21;
    link.ErrorByte = 0;
    link.StatusA = link.StatusB = 0;
    link.DeviceError = 0;

    qsizetype off = 0;
    while (off < stream.size()) {
        const ssize_t n = ::write(line.master, stream.constData() + off, size_t(stream.size() - off));
        if (n <= 0)
            break;
        off += n;
    }
    const std::uint16_t command = (control & 2) ? framecodec::RawAnswerCommand : 0x5A;
    const ResultCode r = link.Transact(command, QStringLiteral("I"));

    if (r == 0 && link.LastAnswer.size() > framecodec::MaxData)
        std::abort();
    if (r != 0 && (control & 4) == 0 && (r & ResultStopped))
        std::abort();  // nobody asked to stop
    if (link.writesInLastExchange() > 2 * (ICL_COMM::Retransmissions + 1) + 64)
        std::abort();
    return 0;
}
