// The whole command exchange fed by a fuzzed byte stream. The bytes arrive on
// a pseudo-terminal whose slave side the link opens like any serial port, in
// chunks: the first before the exchange starts, each further one while the
// link pauses after a silent read. A virtual clock moves a second on at every
// pause, so later chunks arrive after the answer time-out and the busy limit
// (a late NAK, a device busy for too long); the stop event ends a run that
// would otherwise keep going.
//
// Control byte: bit 0 checksum mode, bit 1 raw-text command 0xC3, bit 2 stop
// the exchange after a few pauses (the path a user's Stop takes). Then
// chunks, each a length byte and that many bytes.
#include "FuzzInput.h"
#include "devicelink/IclComm.h"
#include "protocol/Protocol.h"

#include <QByteArray>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

/** Virtual time: every pause moves it a second on at once and lets the next chunk in; reads also tick it. */
class LeapClock final : public ExchangeClock
{
public:
    std::int64_t nowMs() override { return m_now += 7; }
    void pauseMs(int, const platform::StopEvent *) override
    {
        m_now += 1000;
        if (m_onPause)
            m_onPause();
        if (m_stopAfter > 0 && --m_stopAfter == 0 && m_stop)
            m_stop->set();
    }
    void reset(int stopAfter, platform::StopEvent *stop, std::function<void()> onPause)
    {
        m_now = 0;
        m_stopAfter = stopAfter;
        m_stop = stop;
        m_onPause = std::move(onPause);
    }
    std::int64_t now() const { return m_now; }

private:
    std::int64_t m_now = 0;
    int m_stopAfter = 0;
    platform::StopEvent *m_stop = nullptr;
    std::function<void()> m_onPause;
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

    void feed(const QByteArray &bytes)
    {
        qsizetype off = 0;
        while (off < bytes.size()) {
            const ssize_t n = ::write(master, bytes.constData() + off, size_t(bytes.size() - off));
            if (n <= 0)
                break;
            off += n;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Line line;
    FuzzInput in(data, size);
    const std::uint8_t control = in.byte();
    QList<QByteArray> chunks;
    qsizetype total = 0;
    while (!in.atEnd() && chunks.size() < 12 && total < 4000) {  // what one pty buffer holds
        chunks.append(in.piece());
        total += chunks.last().size();
    }

    line.drain();
    line.stop->reset();
    qsizetype next = 0;
    line.clock->reset((control & 4) ? 3 : 0, line.stop.get(), [&] {
        if (next < chunks.size())
            line.feed(chunks[next++]);
    });
    ICL_COMM &link = *line.link;
    link.Port.ChecksumMode = control & 1;
    link.Seq = 0x21;
    link.ErrorByte = 0;
    link.StatusA = link.StatusB = 0;
    link.DeviceError = 0;

    // Every chunk arrives after the request has gone out (the clock's first look follows the
    // write): what waits on the line before it is thrown away as left over from before.
    const std::uint16_t command = (control & 2) ? protocol::RawText : protocol::Identification;
    const ResultCode r = link.Transact(command, QStringLiteral("I"));
    const std::int64_t ended = line.clock->now();

    if (r == 0 && link.LastAnswer.size() > framecodec::MaxData)
        std::abort();
    if (r != 0 && (control & 4) == 0 && (r & ResultStopped))
        std::abort();  // nobody asked to stop
    // a NAK counts only after the answer time-out, busy bytes only past the busy limit
    if (r == ResultNak && ended <= std::int64_t(link.AnswerTimeout) * 1000)
        std::abort();
    if (r == ResultBusyTimeout && ended <= std::int64_t(link.BusyLimit) * 1000)
        std::abort();
    if (link.writesInLastExchange() > 2 * (ICL_COMM::Retransmissions + 1) + 64)
        std::abort();
    return 0;
}
