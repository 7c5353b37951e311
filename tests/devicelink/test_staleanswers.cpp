// Answers that belong to another request: a late duplicate, a duplicate after
// busy bytes, the answer to a retransmitted frame, noise between answers, a
// device one answer behind. The device here is written from the frame layout
// alone, apart from the project's simulated device, so that both cannot share
// one mistake. Every transaction must end with its own command's answer or
// fail; none may succeed with another command's data.

#include "ScaledClock.h"
#include "devicelink/IclComm.h"
#include "protocol/Protocol.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

/** One request frame as the device saw it: its place in the run and which copy of it this is. */
struct Request
{
    int number = 0; ///< 0 for the first request, one more for each new SEQ
    int copy = 0;   ///< 0 the first transmission, 1.. the retransmissions
    quint8 seq = 0;
    quint8 cmd = 0;
};

/** The answer data a correct device gives to one request: command and SEQ spelled out. */
QByteArray trueData(quint8 cmd, quint8 seq)
{
    return u"ANS-%1-%2"_s.arg(uint(cmd), 2, 16, QLatin1Char('0'))
        .arg(uint(seq), 2, 16, QLatin1Char('0'))
        .toUpper()
        .toLatin1();
}

/** An answer frame in byte-sum mode, status all clear. */
QByteArray answerFrame(quint8 seq, quint8 cmd, const QByteArray &data)
{
    QByteArray body;
    body.append('\0'); // LEN, below
    body.append(char(seq));
    body.append(char(cmd));
    body.append(data);
    body.append('\x04');
    body.append(QByteArray(6, char(0x80))); // seven bits each: all zero
    body.append('\x05');
    body[0] = char(0x20 + body.size());
    quint16 sum = 0;
    for (const char c : std::as_const(body))
        sum = quint16(sum + quint8(c));
    QByteArray frame(1, '\x01');
    frame.append(body);
    for (int shift = 12; shift >= 0; shift -= 4)
        frame.append(char(0x30 + ((sum >> shift) & 0x0F)));
    frame.append('\x03');
    return frame;
}

/**
 * A device on the master side of a pseudo-terminal: it cuts request frames out
 * of what arrives and lets a script say what goes back and when.
 */
class FakeDevice
{
public:
    using Script = std::function<void(const Request &request, FakeDevice &device)>;

    explicit FakeDevice(Script script)
        : m_script(std::move(script))
    {
        int slave = -1;
        char name[128] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
            return;
        ::close(slave);
        m_path = QString::fromLocal8Bit(name);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeDevice()
    {
        m_quit = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_master >= 0)
            ::close(m_master);
    }

    QString path() const { return m_path; }
    /** Queues bytes to go out ms after now. */
    void after(int ms, const QByteArray &bytes)
    {
        m_queue.push_back({Clock::now() + std::chrono::milliseconds(ms), bytes});
    }
    /** The correct answer to a request. */
    static QByteArray answer(const Request &r) { return answerFrame(r.seq, r.cmd, trueData(r.cmd, r.seq)); }
    /** The request before r (the first request stands for itself); the device's thread only. */
    Request before(const Request &r) const { return r.number == 0 ? r : m_firsts[size_t(r.number - 1)]; }

private:
    struct Out
    {
        Clock::time_point at;
        QByteArray bytes;
    };

    void serve()
    {
        QByteArray input;
        Request last;
        bool any = false;
        while (!m_quit) {
            pollfd fd{m_master, POLLIN, 0};
            if (::poll(&fd, 1, 5) > 0 && (fd.revents & POLLIN)) {
                char buffer[512];
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n > 0)
                    input.append(buffer, n);
            }
            for (qsizetype soh = input.indexOf('\x01'); soh >= 0; soh = input.indexOf('\x01')) {
                const qsizetype etx = input.indexOf('\x03', soh);
                if (etx < 0)
                    break;
                const QByteArray frame = input.mid(soh, etx + 1 - soh);
                input.remove(0, etx + 1);
                if (frame.size() < 10)
                    continue;
                Request r;
                r.seq = quint8(frame[2]);
                r.cmd = quint8(frame[3]);
                if (any && r.seq == last.seq) {
                    r.number = last.number;
                    r.copy = last.copy + 1;
                } else {
                    r.number = any ? last.number + 1 : 0;
                    m_firsts.push_back(r);
                }
                any = true;
                last = r;
                m_script(r, *this);
            }
            const auto now = Clock::now();
            for (auto it = m_queue.begin(); it != m_queue.end();) {
                if (it->at > now) {
                    ++it;
                    continue;
                }
                (void)!::write(m_master, it->bytes.constData(), size_t(it->bytes.size()));
                it = m_queue.erase(it);
            }
        }
    }

    Script m_script;
    int m_master = -1;
    QString m_path;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::vector<Out> m_queue;      ///< touched by the device's thread only
    std::vector<Request> m_firsts; ///< the first copy of every request, in order
};

/** The exchange clock runs ten times faster: the 5 s answer time-out passes in half a second. */
constexpr int ClockFactor = 10;
/** Real milliseconds for seconds of exchange time. */
constexpr int realMs(double seconds)
{
    return int(seconds * 1000 / ClockFactor);
}

/**
 * The correct answer to a request after the fault: 3 s on (below the answer
 * time-out), so that a stray answer of an earlier request lands inside the wait.
 */
void answerLater(const Request &r, FakeDevice &d)
{
    d.after(r.number >= 2 ? realMs(3) : 0, FakeDevice::answer(r));
}

/** The behaviours, by name; the fault falls on the second request (number 1). */
FakeDevice::Script script(const QString &name)
{
    const QByteArray noise("\x7f\xfe\x80 zz \x02\x10", 9);
    if (name == u"clean")
        return answerLater;
    if (name == u"late duplicate") {
        // Every copy of the second request is answered 5.8 s after it came: the PC
        // has retransmitted by then and gets two answers.
        return [](const Request &r, FakeDevice &d) {
            if (r.number == 1)
                d.after(realMs(5.8), FakeDevice::answer(r));
            else
                answerLater(r, d);
        };
    }
    if (name == u"duplicate after busy bytes") {
        return [](const Request &r, FakeDevice &d) {
            if (r.number != 1) {
                answerLater(r, d);
                return;
            }
            for (int i = 0; i < 3; ++i)
                d.after(realMs(i), QByteArray(1, protocol::Syn));
            d.after(realMs(3), FakeDevice::answer(r));
            d.after(realMs(3.6), FakeDevice::answer(r));
        };
    }
    if (name == u"answer to a retransmitted frame") {
        // The first copy of the second request is lost; later copies are answered 6 s on, so a further copy gets one too.
        return [](const Request &r, FakeDevice &d) {
            if (r.number != 1)
                answerLater(r, d);
            else if (r.copy > 0)
                d.after(realMs(6), FakeDevice::answer(r));
        };
    }
    if (name == u"noise between answers") {
        return [noise](const Request &r, FakeDevice &d) {
            answerLater(r, d);
            d.after(2, noise);
            d.after(realMs(0.5), noise);
        };
    }
    if (name == u"noise with frame ends between answers") {
        return [noise](const Request &r, FakeDevice &d) {
            answerLater(r, d);
            d.after(realMs(0.5), noise + '\x03');
        };
    }
    if (name == u"one answer behind") {
        // From the second request on, every copy gets the answer to the request before.
        return [](const Request &r, FakeDevice &d) { d.after(0, FakeDevice::answer(d.before(r))); };
    }
    return {};
}

} // namespace

class TestStaleAnswers : public QObject
{
    Q_OBJECT

private slots:
    void ownAnswerOrFailure_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<int>("succeeding"); // how many of the four succeed; -1: any number
        QTest::newRow("clean") << u"clean"_s << 4;
        QTest::newRow("late duplicate") << u"late duplicate"_s << 4;
        QTest::newRow("duplicate after busy bytes") << u"duplicate after busy bytes"_s << 4;
        QTest::newRow("answer to a retransmitted frame") << u"answer to a retransmitted frame"_s << 4;
        QTest::newRow("noise between answers") << u"noise between answers"_s << 4;
        QTest::newRow("noise with frame ends") << u"noise with frame ends between answers"_s << -1;
        QTest::newRow("one answer behind") << u"one answer behind"_s << 1;
    }

    void ownAnswerOrFailure()
    {
        QFETCH(QString, behaviour);
        QFETCH(int, succeeding);
        FakeDevice device(script(behaviour));
        QVERIFY(!device.path().isEmpty());
        PortSettings port;
        port.FullName = device.path();
        port.StopEvent = std::make_shared<platform::StopEvent>();
        ICL_COMM link(port, 1250, std::make_shared<ScaledClock>(ClockFactor));
        link.serial().setCloseDelayMs(0);
        QVERIFY2(link.Open(), qPrintable(link.Port.PortError));

        const struct
        {
            int command;
            QString data;
        } commands[] = {{protocol::Status, QString()},
                        {protocol::ProductInfo, u"S"_s},
                        {protocol::Identification, u"I"_s},
                        {protocol::ReadClock, QString()}};
        int succeeded = 0;
        QStringList outcomes;
        for (const auto &c : commands) {
            const quint8 seq = link.Seq;
            const ResultCode result = link.Transact(std::uint16_t(c.command), c.data);
            outcomes
                << u"0x%1: result 0x%2 answer '%3'"_s.arg(c.command, 2, 16).arg(result, 0, 16).arg(link.LastAnswer);
            if (result != 0 || link.DeviceError != 0)
                continue;
            // A success carries this request's own answer, never one to another.
            QCOMPARE(link.LastAnswer, QString::fromLatin1(trueData(quint8(c.command), seq)));
            ++succeeded;
        }
        if (succeeding >= 0)
            QVERIFY2(succeeded == succeeding, qPrintable(outcomes.join(u"; "_s)));
    }
};

QTEST_GUILESS_MAIN(TestStaleAnswers)
#include "test_staleanswers.moc"
