/*
 * Tests of ICL_COMM::Transact and of ExchangeTrace. Most tests run a simulated device behind a
 * pseudo-terminal (Rig). The device's faults, forced status and error texts are set there, and
 * each test checks the result code, the SEQ, the frames the device received and the fields the
 * link fills. BareLine instead lets a test thread answer with raw bytes of its own. It pairs this
 * with a LateClock, so that every time limit has passed when those bytes are read. The trace tests
 * check that one trace line comes per transaction and how data and answers are redacted in it.
 */
#include "ScaledClock.h"
#include "devicelink/IclComm.h"
#include "platform/Secret.h"
#include "simulator/SimFrame.h"
#include "simulator/SimLine.h"
#include "protocol/Protocol.h"

#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <pty.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

/** A simulated device on a pseudo-terminal and a link opened on it. */
struct Rig
{
    // The device gets the checksum mode before the line starts, and the port gets the same mode,
    // so both sides build and check frames alike. The link is opened only if the line started;
    // otherwise opened stays false and error holds the line's reason.
    explicit Rig(int mode = 0, std::shared_ptr<ExchangeClock> clock = {})
    {
        line.device().setChecksumMode(mode);
        started = line.start(&error);
        PortSettings port;
        port.FullName = line.slavePath();
        port.ChecksumMode = mode;
        port.StopEvent = stop;
        // Runs on the link's side for each busy notice; the mutex keeps notices consistent with
        // busyNotices() read from the test thread. With stopOnBusy set, the first busy notice also
        // sets the stop event the link watches.
        port.OwnerWindow = [this](std::uint32_t lParam) {
            std::lock_guard<std::mutex> guard(noticeLock);
            notices.append(lParam);
            if (stopOnBusy)
                stop->set();
        };
        link = std::make_unique<ICL_COMM>(port, 1250, std::move(clock));
        // Zero close delay, so closing the port at the end of each test waits no time.
        link->serial().setCloseDelayMs(0);
        opened = started && link->Open();
    }
    // Returns a copy taken under the lock, so the list can be read while the link is still
    // appending.
    QList<std::uint32_t> busyNotices()
    {
        std::lock_guard<std::mutex> guard(noticeLock);
        return notices;
    }

    SimLine line;
    QString error;
    bool started = false;
    bool opened = false;
    // Shared with the port settings, so a test can set it from outside the link (stopBeforeWrite)
    // or from the busy callback (stopDuringRead).
    platform::StopEventPtr stop = std::make_shared<platform::StopEvent>();
    std::unique_ptr<ICL_COMM> link;
    std::mutex noticeLock;
    QList<std::uint32_t> notices;
    // Atomic because the test thread sets it while the notice callback reads it.
    std::atomic<bool> stopOnBusy{false};
};

// On failure, the message joins the line's start error and the port's own error text.
#define OPEN_RIG(rig) QVERIFY2((rig).opened, qPrintable((rig).error + (rig).link->Port.PortError))

/** Exchange time that stands past every time limit at each look after the first. */
class LateClock final : public ExchangeClock
{
public:
    // The first call returns 0 and every later call 600000, so any limit measured from the first
    // look has already passed at the second; the counter is never reset.
    std::int64_t nowMs() override { return m_looks++ == 0 ? 0 : 600000; }
    // No pause at all: waits inside the exchange end at once, and only the clock's second look
    // decides.
    void pauseMs(int, const platform::StopEvent *) override {}

private:
    int m_looks = 0;
};

/** A link on a bare pseudo-terminal: the test writes the device's bytes itself, all in one go. */
struct BareLine
{
    // If openpty fails, master stays -1 and opened stays false, which the test checks first.
    BareLine()
    {
        int slave = -1;
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        PortSettings port;
        port.FullName = QString::fromLocal8Bit(name);
        port.StopEvent = std::make_shared<platform::StopEvent>();
        // Code page 1250 with the late clock: the answer time-out is over by the time the test's
        // bytes are read, so they arrive in a single read.
        link = std::make_unique<ICL_COMM>(port, 1250, std::make_shared<LateClock>());
        link->serial().setCloseDelayMs(0);
        // The slave descriptor is closed only after Open, which opens the device by name and holds
        // its own descriptor.
        opened = link->Open();
        ::close(slave);
    }
    // Joins the device thread before the link and the master go away, since the thread reads and
    // writes the master.
    ~BareLine()
    {
        if (device.joinable())
            device.join();
        link.reset();
        if (master >= 0)
            ::close(master);
    }
    /** Writes bytes once the request has come (what is queued before it goes out is not its answer). */
    void answerWith(const QByteArray &bytes)
    {
        // Bytes and this are captured; written is atomic because the test reads it after join from
        // another thread.
        device = std::thread([this, bytes] {
            char c = 0;
            // Discards the request up to its end-of-text byte. Bytes written before the request
            // went out could be read as something other than its answer.
            while (::read(master, &c, 1) == 1 && c != protocol::Etx) {
            }
            // Counts as written only if the whole buffer went out in one write call.
            written = ::write(master, bytes.constData(), size_t(bytes.size())) == bytes.size();
        });
    }

    std::thread device;
    std::atomic<bool> written{false};

    int master = -1;
    std::unique_ptr<ICL_COMM> link;
    bool opened = false;
};

// The exchange clock running ten times faster, so retransmission and busy limits pass quickly in
// real time.
std::shared_ptr<ExchangeClock> fast()
{
    return std::make_shared<ScaledClock>(10);
}

} // namespace

class TestTransact : public QObject
{
    Q_OBJECT

private slots:
    void goodAnswer_data();
    void goodAnswer();
    void silentDeviceRetransmitsFiveTimes();
    void busyThenAnswerInRealTime();
    void busyPastLimit();
    void nak_data();
    void nak();
    void nakAmongOtherBytes_data();
    void nakAmongOtherBytes();
    void faultyAnswers_data();
    void faultyAnswers();
    void errorByteText_data();
    void errorByteText();
    void dataTooLongWritesNothing_data();
    void dataTooLongWritesNothing();
    void longestFrameGoesOut();
    void stopDuringRead();
    void stopBeforeWrite();
    void rawTextAnswer();
    void portNotOpen();
    void traceLine_data();
    void traceLine();
    void traceRedaction_data();
    void traceRedaction();
};

void TestTransact::goodAnswer_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("byte sum") << 0;
    QTest::newRow("crc-16") << 1;
}

// Runs once with the byte-sum checksum (0) and once with CRC-16 (1).
void TestTransact::goodAnswer()
{
    QFETCH(int, mode);
    Rig rig(mode);
    OPEN_RIG(rig);
    // 0x7F is the highest SEQ. After one answered exchange the link holds 0x20, so the SEQ wraps
    // from 0x7F back to 0x20, while the frame sent still carries 0x7F.
    rig.link->Seq = 0x7F;
    QCOMPARE(rig.link->Transact(protocol::ProductInfo, QStringLiteral("S")), 0u);
    QCOMPARE(rig.link->writesInLastExchange(), 1);
    QCOMPARE(int(rig.link->Seq), 0x20);
    const auto received = rig.line.device().received();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().raw.toHex(), framecodec::buildRequest(protocol::ProductInfo, "S", 0x7F, mode).toHex());
    QVERIFY(received.first().checksumOk);
    QCOMPARE(rig.link->LastAnswer, QStringLiteral("KS-20,1.05,12Mar24,14"));
    QCOMPARE(rig.link->LastCommandData, QStringLiteral("S"));
    QCOMPARE(rig.link->DeviceError, 0);
    QCOMPARE(rig.link->StatusText.size(), 12);
    QCOMPARE(int(rig.link->ErrorByte), 0);
    QCOMPARE(rig.link->LastCommand, std::uint16_t(protocol::ProductInfo));
}

// A silent device costs the first frame plus five retransmissions, six writes in all, each with
// the same SEQ. The SEQ does not advance, since nothing was answered.
void TestTransact::silentDeviceRetransmitsFiveTimes()
{
    Rig rig(0, fast());
    OPEN_RIG(rig);
    SimFaults faults;
    faults.silent = true;
    rig.line.device().setFaults(faults);
    rig.link->Seq = 0x40;
    QCOMPARE(rig.link->Transact(protocol::Status, QString()), ResultNoAnswer);
    QCOMPARE(rig.link->writesInLastExchange(), 6);
    QCOMPARE(int(rig.link->Seq), 0x40);
    // Waits for the simulator to record all six frames, which it may still be reading when
    // Transact returns.
    QVERIFY(rig.line.waitForReceived(6, 2000));
    const auto received = rig.line.device().received();
    QCOMPARE(received.size(), 6);
    for (const SimReceived &r : received)
        QCOMPARE(r.raw, received.first().raw); // the same frame, the same SEQ
    QVERIFY(rig.link->LastAnswer.isEmpty());
}

// Uses the real clock: the device stays busy for 3 seconds, and the link must wait it out and get
// the answer.
void TestTransact::busyThenAnswerInRealTime()
{
    Rig rig;
    OPEN_RIG(rig);
    SimFaults faults;
    faults.busySeconds = 3;
    rig.line.device().setFaults(faults);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(rig.link->Transact(protocol::Status, QString()), 0u);
    QVERIFY(timer.elapsed() >= 2900);
    const auto notices = rig.busyNotices();
    QVERIFY2(notices.size() >= 20, qPrintable(QString::number(notices.size())));
    std::uint32_t lastSeconds = 0;
    for (const std::uint32_t n : notices) {
        // Each busy notice packs the command in the upper 16 bits (0x4A, which traceLine shows as
        // the Status command) and the seconds busy so far in the lower 16. The seconds must never
        // go down or pass the 3 the device is busy.
        QCOMPARE(n >> 16, 0x4Au);
        QVERIFY((n & 0xFFFF) >= lastSeconds && (n & 0xFFFF) <= 3);
        lastSeconds = n & 0xFFFF;
    }
    QVERIFY(lastSeconds >= 2);
}

// With the fast clock, 30 busy seconds outlast the link's busy limit; the result is a busy
// time-out and the SEQ is not advanced.
void TestTransact::busyPastLimit()
{
    Rig rig(0, fast());
    OPEN_RIG(rig);
    SimFaults faults;
    faults.busySeconds = 30;
    rig.line.device().setFaults(faults);
    const int seq = rig.link->Seq;
    QCOMPARE(rig.link->Transact(protocol::Status, QString()), ResultBusyTimeout);
    QCOMPARE(int(rig.link->Seq), seq);
    QVERIFY(!rig.busyNotices().isEmpty());
    // The last notice must report at least 5 busy seconds before the link gave up.
    QVERIFY((rig.busyNotices().last() & 0xFFFF) >= 5);
}

void TestTransact::nak_data()
{
    QTest::addColumn<bool>("always");
    QTest::addColumn<uint>("result");
    // an early NAK is ignored and the frame sent again after the answer time-out
    QTest::newRow("early, then answered") << false << 0u;
    // a NAK after the answer time-out ends the exchange
    QTest::newRow("late") << true << uint(ResultNak);
}

void TestTransact::nak()
{
    QFETCH(bool, always);
    QFETCH(uint, result);
    Rig rig(0, fast());
    OPEN_RIG(rig);
    SimFaults faults;
    // Once: one NAK, then a normal answer. Always: every frame is NAKed.
    faults.nak = always ? SimFaults::NakMode::Always : SimFaults::NakMode::Once;
    rig.line.device().setFaults(faults);
    const int seq = rig.link->Seq;
    QCOMPARE(rig.link->Transact(protocol::Status, QString()), result);
    // Both cases write twice: the frame and one resend.
    QCOMPARE(rig.link->writesInLastExchange(), 2);
    // The SEQ advances only when the exchange was answered; after a NAK result it stays as it was.
    QCOMPARE(int(rig.link->Seq), result == 0 ? framecodec::nextSeq(seq) : seq);
}

void TestTransact::nakAmongOtherBytes_data()
{
    // All bytes arrive in one read, after the answer time-out: a NAK before any answer
    // frame is a NAK wherever the read puts it; inside a frame it is a data byte.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("result");
    QTest::addColumn<QString>("answer");
    const QByteArray status = simframe::statusBytes(0, 0, 0, 0);
    QTest::newRow("alone") << QByteArray("\x15") << uint(ResultNak) << QString();
    QTest::newRow("after busy bytes") << QByteArray("\x16\x16\x15") << uint(ResultNak) << QString();
    QTest::newRow("after noise") << QByteArray("\xfe\x7f\x15") << uint(ResultNak) << QString();
    QTest::newRow("inside an answer's data")
        << simframe::buildAnswer(0x21, protocol::Status, QByteArray("A\x15" "B"), status, 0) << 0u << u"A\x15" "B"_qs;
    QTest::newRow("inside the status of an answer")
        << simframe::buildAnswer(0x21, protocol::Status, QByteArray("S"), QByteArray("\x15") + status.mid(1), 0) << 0u
        << u"S"_qs;
}

// Each row's bytes are written at once after the request. The result and LastAnswer then show
// whether a NAK byte was taken as a NAK or as data, and the single write shows that no resend
// happened.
void TestTransact::nakAmongOtherBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(uint, result);
    QFETCH(QString, answer);
    BareLine line;
    QVERIFY(line.opened);
    line.link->BusyLimit = 1000;  // busy bytes alone must not end the exchange here
    line.link->Seq = 0x21;        // the SEQ of the answers above
    line.answerWith(bytes);
    QCOMPARE(line.link->Transact(protocol::Status, QString()), result);
    line.device.join();
    QVERIFY(line.written);
    QCOMPARE(line.link->LastAnswer, answer);
    QCOMPARE(line.link->writesInLastExchange(), 1);
}

void TestTransact::faultyAnswers_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<uint>("result");
    QTest::newRow("1100 bytes without end") << u"overflow"_qs << (ResultIncomplete | ResultOverflow);
    QTest::newRow("garbage") << u"garbage"_qs << uint(ResultNoStatus);
    QTest::newRow("corrupt checksum") << u"checksum"_qs << uint(ResultChecksum);
}

// A good answer sets the status first; the faulty second answer must leave StatusA as it was and
// LastAnswer empty.
void TestTransact::faultyAnswers()
{
    QFETCH(QString, fault);
    QFETCH(uint, result);
    Rig rig;
    OPEN_RIG(rig);
    // a good answer first: its status and error number must survive the bad one
    rig.line.device().setStatusBits(0x0102, 0);
    // Status bits 0x0102 set in the simulator show up in the lower 16 bits of StatusA.
    QCOMPARE(rig.link->Transact(protocol::Status, QString()), 0u);
    const std::uint32_t statusA = rig.link->StatusA;
    QCOMPARE(statusA & 0xFFFF, 0x0102u);

    SimFaults faults;
    faults.overflow = fault == u"overflow"_qs;
    faults.garbage = fault == u"garbage"_qs;
    faults.corruptChecksum = fault == u"checksum"_qs;
    rig.line.device().setFaults(faults);
    rig.line.device().clearStatusBits(0x0102, 0);
    const int seq = rig.link->Seq;
    QCOMPARE(rig.link->Transact(protocol::Status, QString()), result);
    // Even a faulty answer advances the SEQ, unlike a silent device or a busy time-out.
    QCOMPARE(int(rig.link->Seq), framecodec::nextSeq(seq));
    QVERIFY(rig.link->LastAnswer.isEmpty());
    QCOMPARE(rig.link->StatusA, statusA);
}

void TestTransact::errorByteText_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("textAnswered");
    QTest::newRow("sum, with text") << 0 << true;
    QTest::newRow("crc, with text") << 1 << true;
    QTest::newRow("sum, answer without the number") << 0 << false;
}

// The forced error byte 45 makes the link ask the device for its error text in a second exchange.
// When that request fails with command error 7, the transaction still succeeds, with an empty
// ErrorText.
void TestTransact::errorByteText()
{
    QFETCH(int, mode);
    QFETCH(bool, textAnswered);
    Rig rig(mode);
    OPEN_RIG(rig);
    SimForcedStatus forced;
    forced.errorByte = 45;
    rig.line.device().setForcedStatus(protocol::Status, forced);
    rig.line.device().setErrorText(45, QStringLiteral("Paper out, check the roll"));
    if (!textAnswered)
        rig.line.device().setCommandError(protocol::ErrorText, 7);
    const int seq = rig.link->Seq;
    QCOMPARE(rig.link->Transact(protocol::Status, QString()), 0u);
    QCOMPARE(int(rig.link->ErrorByte), 45);
    // The error byte is also kept in the top byte of StatusA.
    QCOMPARE(rig.link->StatusA >> 24, 45u);
    QCOMPARE(rig.link->ErrorText, textAnswered ? QStringLiteral("Paper out, check the roll") : QString());
    // the error-text request is a second exchange with the next SEQ; the last command stays
    QCOMPARE(rig.link->LastCommand, std::uint16_t(protocol::Status));
    // Two exchanges, so the SEQ moves on twice; the error-text request itself carries the first of
    // the two next values.
    QCOMPARE(int(rig.link->Seq), framecodec::nextSeq(framecodec::nextSeq(seq)));
    const auto received = rig.line.device().received();
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(1).command, protocol::ErrorText);
    QCOMPARE(received.at(1).text, QStringLiteral("45"));
    QCOMPARE(int(received.at(1).seq), framecodec::nextSeq(seq));
}

void TestTransact::dataTooLongWritesNothing_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("data");
    QTest::addColumn<uint>("result");
    QTest::newRow("1025 characters") << protocol::Parameter << QString(1025, u'x') << uint(ResultDataTooLong);
    // 220 bytes would wrap the frame's LEN byte to 0x00: refused whatever the command
    for (const int command : {protocol::Parameter, protocol::GreekRegistration, protocol::RegistrationRecord}) {
        const QByteArray name = "220 bytes to 0x" + QByteArray::number(command, 16);
        QTest::newRow(name.constData()) << command << QString(220, u'\u010D') << uint(ResultFrameTooLong);
    }
    QTest::newRow("1024 characters") << protocol::RegistrationRecord << QString(1024, u'x')
                                     << uint(ResultFrameTooLong);
}

// Data refused before sending: no write, the SEQ unchanged, yet LastCommandData still records what
// was asked. Nothing of the refused frame ever reaches the device.
void TestTransact::dataTooLongWritesNothing()
{
    QFETCH(int, command);
    QFETCH(QString, data);
    QFETCH(uint, result);
    Rig rig;
    OPEN_RIG(rig);
    const int seq = rig.link->Seq;
    QCOMPARE(rig.link->Transact(std::uint16_t(command), data), ResultCode(result));
    QCOMPARE(rig.link->writesInLastExchange(), 0);
    QCOMPARE(int(rig.link->Seq), seq);
    QCOMPARE(rig.link->LastCommandData, data);
    // the next frame is the first thing the device ever sees
    QCOMPARE(rig.link->Transact(protocol::Status, QString()), 0u);
    QCOMPARE(rig.line.device().receivedCommands(), QList<int>{protocol::Status});
}

// MaxRequestData (219) characters make the longest frame that still goes out.
void TestTransact::longestFrameGoesOut()
{
    Rig rig;
    OPEN_RIG(rig);
    // 219 bytes in code page 1250, each a two-byte character in UTF-16
    const QString data(framecodec::MaxRequestData, u'\u010D');
    QCOMPARE(rig.link->Transact(protocol::Parameter, data), 0u);
    const auto received = rig.line.device().received();
    QCOMPARE(received.size(), 1);
    QVERIFY(received.first().checksumOk);
    // The second raw byte is the frame's LEN: 0xFF for the longest frame, the last value before
    // the wrap that 220 bytes would cause.
    QCOMPARE(quint8(received.first().raw.at(1)), quint8(0xFF));
    QCOMPARE(received.first().text, data);
}

// The device stays busy for 30 real seconds while the real clock runs; the stop must end the
// exchange well within 5 seconds.
void TestTransact::stopDuringRead()
{
    Rig rig;
    OPEN_RIG(rig);
    SimFaults faults;
    faults.busySeconds = 30;
    rig.line.device().setFaults(faults);
    rig.stopOnBusy = true; // the stop arrives while the link waits for the answer
    const int seq = rig.link->Seq;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(rig.link->Transact(protocol::Status, QString()), ResultStopped);
    QVERIFY(timer.elapsed() < 5000);
    // The frame went out before the stop, so the SEQ has advanced.
    QCOMPARE(int(rig.link->Seq), framecodec::nextSeq(seq));
    QVERIFY(rig.link->LastAnswer.isEmpty());
}

// With the stop already set, Transact returns before writing anything and leaves the SEQ as it
// was.
void TestTransact::stopBeforeWrite()
{
    Rig rig;
    OPEN_RIG(rig);
    rig.stop->set();
    const int seq = rig.link->Seq;
    QCOMPARE(rig.link->Transact(protocol::Status, QString()), ResultStopped);
    QCOMPARE(rig.link->writesInLastExchange(), 0);
    QCOMPARE(int(rig.link->Seq), seq);
    // The device must not receive even one frame within 200 ms.
    QVERIFY(!rig.line.waitForReceived(1, 200));
}

void TestTransact::rawTextAnswer()
{
    Rig rig(1);
    OPEN_RIG(rig);
    // In CRC mode, the raw-text command's answer ends up in LastAnswer as plain text.
    QCOMPARE(rig.link->Transact(protocol::RawText, QString()), 0u);
    const QString answer = rig.link->LastAnswer;
    QVERIFY2(answer.contains(QStringLiteral("SN VT100234")), qPrintable(answer));
    QVERIFY(answer.contains(QStringLiteral("FM 50100234")));
}

void TestTransact::portNotOpen()
{
    Rig rig;
    OPEN_RIG(rig);
    rig.link->Close();
    // A transaction on a closed port reports an incomplete exchange.
    QCOMPARE(rig.link->Transact(protocol::Status, QString()), ResultIncomplete);
}

void TestTransact::traceLine_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("mustShow");
    QTest::newRow("answered") << QString()
                              << QStringList{u"cmd 0x4A \"\"  -> \"\""_s, u"result 0x00000000 (answered)"_s,
                                             u"frames 1  SYN 0  NAK 0"_s, u"[]"_s};
    QTest::newRow("silent") << u"silent"_s
                            << QStringList{u"result 0x00000100 (no answer)"_s, u"frames 6  SYN 0  NAK 0"_s};
    QTest::newRow("busy past the limit")
        << u"busy"_s << QStringList{u"result 0x00000001 (busy time-out)"_s, u"frames 1  SYN "_s};
    QTest::newRow("NAK after the time-out") << u"nak"_s << QStringList{u"(NAK)"_s, u"frames 2  SYN 0  NAK 2"_s};
    QTest::newRow("error byte with its text")
        << u"error byte"_s
        << QStringList{u"Syntax error, Fiscalized, error byte 45"_s, u"error text \"Paper out\""_s, u"frames 2"_s};
}

void TestTransact::traceLine()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, mustShow);
    Rig rig(0, fast());
    OPEN_RIG(rig);
    // A trace attached to the link gets one line per transaction; the listener must hear the same
    // lines the trace keeps.
    rig.link->Trace = std::make_shared<ExchangeTrace>();
    QStringList heard;
    rig.link->Trace->setListener([&heard](const QString &line) { heard << line; });
    SimFaults faults;
    faults.silent = fault == u"silent"_s;
    faults.busySeconds = fault == u"busy"_s ? 30 : 0;
    faults.nak = fault == u"nak"_s ? SimFaults::NakMode::Always : SimFaults::NakMode::None;
    rig.line.device().setFaults(faults);
    if (fault == u"error byte"_s) {
        SimForcedStatus forced;
        forced.errorByte = 45;
        forced.statusA = 1;
        rig.line.device().setForcedStatus(protocol::Status, forced);
        rig.line.device().setFiscalised(true);
        rig.line.device().setErrorText(45, u"Paper out"_s);
    }
    const int seq = rig.link->Seq;
    // The result is not checked here; the row's texts in the trace line tell what happened.
    rig.link->Transact(protocol::Status, QString());

    const QStringList lines = rig.link->Trace->lines();
    QCOMPARE(lines.size(), 1);  // one line per transaction, its error-text request included
    QCOMPARE(heard, lines);
    const QString &line = lines.first();
    // Builds the expected SEQ text: seq 0x2a gives "SEQ 0x2a", then "SEQ 0X2A" by toUpper, then
    // "SEQ 0x2A" after the replace, so the hex digits are upper case and the prefix is lower case.
    QVERIFY2(line.contains(u"SEQ 0x%1"_s.arg(seq, 2, 16, QLatin1Char('0')).toUpper().replace(u"0X"_s, u"0x"_s)),
             qPrintable(line));
    for (const QString &text : mustShow)
        QVERIFY2(line.contains(text), qPrintable(line + u"\n  lacks: "_s + text));
}

void TestTransact::traceRedaction_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("countryNo");
    QTest::addColumn<int>("secretIndex");  // the index of a node declared secret (0xC2); -1: none
    QTest::addColumn<int>("secretField");  // a field of the identity answer the page declares secret; -1: none
    QTest::addColumn<QString>("shownData");
    QTest::addColumn<QString>("shownAnswer");
    const QString piece = u"MIZGkvAUFXYNZQCSxK7zGp9cPg8LvGyw"_s;
    const QString mask = platform::maskedSecret();
    QTest::newRow("key piece") << protocol::Certificates << u"F3,"_s + piece << QString() << 14 << -1 << -1
                               << u"F3,"_s + ExchangeTrace::summary(piece) << QString();
    QTest::newRow("closing checksum") << protocol::Certificates << u"C3,1A2B3C4D"_s << QString() << 14 << -1 << -1
                                      << u"C3,"_s + ExchangeTrace::summary(u"1A2B3C4D"_s) << QString();
    QTest::newRow("erase stays") << protocol::Certificates << u"E"_s << QString() << 14 << -1 << -1 << u"E"_s
                                 << QString();
    QTest::newRow("other command keeps F data") << protocol::Parameter << u"F3,abc"_s << QString() << 14 << -1 << -1
                                                << u"F3,abc"_s << QString();
    // A password is masked, its length too: the checksum of a short one would give it away.
    QTest::newRow("declared secret parameter") << protocol::Parameter << u"P7,73105"_s << QString() << 11 << 7 << -1
                                               << u"P7,"_s + mask << QString();
    // Masked by what carries it, never by its value: another parameter that holds the same text,
    // or an answer that does, stays as it is and tells nothing about the password.
    QTest::newRow("same value in another parameter stays")
        << protocol::Parameter << u"P4,73105"_s << u"F\t73105"_s << 11 << 7 << -1 << u"P4,73105"_s << u"F\t73105"_s;
    QTest::newRow("short value inside another stays") << protocol::Parameter << u"P0,1"_s << QString() << 11 << 7 << -1
                                                      << u"P0,1"_s << QString();
    QTest::newRow("Greek key in the identity answer")
        << protocol::FiscalIdentity << QString() << u"EL123\tA1B2C3\t\t7"_s << 1 << -1 << -1 << QString()
        << u"EL123\t"_s + ExchangeTrace::summary(u"A1B2C3"_s) + u"\t\t7"_s;
    // The Greek page declares its key: masked whatever country the device reports.
    QTest::newRow("Greek page, device of another country")
        << protocol::FiscalIdentity << QString() << u"EL123\tA1B2C3\t\t7"_s << 14 << -1 << 1 << QString()
        << u"EL123\t"_s + ExchangeTrace::summary(u"A1B2C3"_s) + u"\t\t7"_s;
    QTest::newRow("Czech identity answer stays") << protocol::FiscalIdentity << QString() << u"CZ1\tR\t12\t7"_s << 14
                                                 << -1 << -1 << QString() << u"CZ1\tR\t12\t7"_s;
}

// Uses an ExchangeTrace without a link: it checks redactData and redactAnswer directly, then
// checks that a traced exchange shows the same redacted text.
void TestTransact::traceRedaction()
{
    QFETCH(int, command);
    QFETCH(QString, data);
    QFETCH(QString, answer);
    QFETCH(int, countryNo);
    QFETCH(int, secretIndex);
    QFETCH(int, secretField);
    QFETCH(QString, shownData);
    QFETCH(QString, shownAnswer);
    // Secret parameters and secret answer fields are declared before the country is set, and both
    // feed the redaction.
    ExchangeTrace trace;
    if (secretIndex >= 0)
        trace.addSecretParameter(protocol::Parameter, secretIndex);
    if (secretField >= 0)
        trace.addSecretAnswer({protocol::FiscalIdentity, secretField});
    trace.setCountryNo(countryNo);
    QCOMPARE(trace.redactData(std::uint16_t(command), data), shownData);
    QCOMPARE(trace.redactAnswer(std::uint16_t(command), answer), shownAnswer);

    TraceExchange e;
    e.Command = std::uint16_t(command);
    e.Data = data;
    e.Answer = answer;
    // The last trace line must carry the redacted data and answer in the trace's quoted form.
    trace.exchange(e);
    const QString line = trace.lines().constLast();
    QVERIFY2(line.contains(ExchangeTrace::quoted(shownData)), qPrintable(line));
    QVERIFY2(line.contains(ExchangeTrace::quoted(shownAnswer)), qPrintable(line));
    // For a key piece sent with the Certificates command, up to 20 characters after the "F3,"
    // prefix must not appear anywhere in the line.
    if (command == protocol::Certificates && data.startsWith(u'F'))
        QVERIFY(!line.contains(data.mid(3, 20)));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestTransact)
#include "test_transact.moc"
