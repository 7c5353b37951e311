/*
 * Runs one command exchange at a time with the device over a serial port. The text is converted to
 * the device's code page, framed with the current sequence byte and written. The answer bytes are
 * then collected, while busy (SYN) and refusal (NAK) bytes are counted. Transact then parses the
 * status block, checks the frame and decodes the status words; when the error byte is set, it asks
 * the device for its error text in a second exchange, and each transaction becomes one trace
 * record. Open must succeed first. Seq, the counters and the Last* fields are shared by Transact
 * and the exchange loop, and a mutex keeps exchanges one at a time.
 */
#include "devicelink/IclComm.h"

#include "platform/CodePage.h"
#include "protocol/Protocol.h"

#include <new>

using namespace Qt::StringLiterals;

namespace {

/** The line that ends a free text; every other line is acknowledged. */
constexpr char TextEndBytes[] = {protocol::TextMark, 'E', '\r', '\n'};
// The end line is matched as a suffix of the collected answer, so only a complete end line counts.
constexpr QByteArrayView TextEnd(TextEndBytes, sizeof TextEndBytes);

/**
 * True when a well-formed answer frame carries another SEQ or CMD than the
 * request: it answers something else. A malformed one is left to the answer
 * check, which fails it.
 */
bool answersOther(QByteArrayView answer, QByteArrayView request, int checksumMode)
{
    QByteArray data;
    // An answer that fails the frame check does not count as answering something else. Bytes 2 and
    // 3 of the request are its SEQ and command.
    if (request.size() < 4 || framecodec::checkAnswer(answer, checksumMode, false, data) != 0)
        return false;
    const qsizetype soh = answer.indexOf(protocol::Soh);
    // checkAnswer has just passed the frame, so SOH exists and soh + 3 lies inside the answer.
    return answer[soh + 2] != request[2] || answer[soh + 3] != request[3];
}

/** "SEQ 0x2B CMD 0x44" of an answer frame, for the trace. */
QString frameIdentity(QByteArrayView answer)
{
    const qsizetype soh = answer.indexOf(protocol::Soh);
    const auto hex = [&answer](qsizetype at) {
        return u"0x"_s + QString::number(std::uint8_t(answer[at]), 16).toUpper().rightJustified(2, u'0');
    };
    return u"SEQ %1 CMD %2"_s.arg(hex(soh + 2), hex(soh + 3));
}

} // namespace

// The first sequence byte comes from the time of construction. When no clock is given, the system
// clock times every wait.
ICL_COMM::ICL_COMM(const PortSettings &port, int codePage, std::shared_ptr<ExchangeClock> clock)
    : Port(port)
    , CodePage(codePage)
    , Seq(framecodec::initialSeq(QTime::currentTime()))
    , m_serial(Port)
    , m_clock(clock ? std::move(clock) : ExchangeClock::system())
{
    // A copied record never carries an open port: this link opens its own.
    Port.IsOpen = false;
    Port.Handle = -1;
}

ICL_COMM::~ICL_COMM() = default;

bool ICL_COMM::Open()
{
    const bool ok = m_serial.Open();
    if (Trace) {
        QString line = u"open %1 at %2 baud"_s.arg(Port.FullName).arg(Port.BaudRate);
        if (!ok)
            line += u": failed, "_s + Port.PortError;
        Trace->note(line);
    }
    return ok;
}

QByteArray ICL_COMM::toDevice(const QString &text) const
{
    return platform::codepage::fromUnicode(text, CodePage);
}

QString ICL_COMM::fromDevice(QByteArrayView bytes) const
{
    return platform::codepage::toUnicode(bytes.toByteArray(), CodePage);
}

QByteArray ICL_COMM::BuildRequest(std::uint16_t command, const QString &data)
{
    LastCommand = command;
    LastCommandData = data;
    return framecodec::buildRequest(command, toDevice(data), Seq, Port.ChecksumMode);
}

ResultCode ICL_COMM::ParseStatus(QByteArrayView received)
{
    framecodec::StatusBlock status;
    const ResultCode r = framecodec::parseStatus(received, status);
    // Only a successful parse replaces the stored block, and DecodeStatus reads this flag.
    m_statusParsed = r == 0;
    if (m_statusParsed)
        m_status = status;
    return r;
}

ResultCode ICL_COMM::CheckAnswer(QByteArrayView received, QString *target)
{
    QByteArray data;
    // Raw handling applies only to the command's own answer; an answer read into target is always
    // checked as a frame.
    const bool raw = !target && LastCommand == protocol::RawText;
    const ResultCode r = framecodec::checkAnswer(received, Port.ChecksumMode, raw, data);
    if (r != 0)
        return r;
    const QString text = fromDevice(data);
    // An answer read into target leaves the main command's LastAnswer and DeviceError untouched.
    if (target) {
        *target = text;
    } else {
        LastAnswer = text;
        DeviceError = framecodec::deviceErrorNumber(text);
    }
    return 0;
}

std::uint8_t ICL_COMM::DecodeStatus()
{
    // Without a parsed block, the status words and error byte from the last decoded answer stay as
    // they were.
    if (!m_statusParsed)
        return ErrorByte;
    const auto d = framecodec::decodeStatus(m_status, Port.ChecksumMode);
    StatusA = d.statusA;
    StatusB = d.statusB;
    ErrorByte = d.errorByte;
    StatusText = m_status.text();
    return ErrorByte;
}

bool ICL_COMM::stopSignalled() const
{
    return Port.StopEvent && Port.StopEvent->isSet();
}

void ICL_COMM::holdStop()
{
    // The event is kept alive before Port drops it, or a fresh one is made when none was set.
    if (!m_heldStop)
        m_heldStop = Port.StopEvent ? Port.StopEvent : std::make_shared<platform::StopEvent>();
    // The port waits watch Port.StopEvent too: without it they run to their limits.
    Port.StopEvent.reset();
    if (Trace)
        Trace->note(u"from here on the operation cannot be stopped"_s);
}

bool ICL_COMM::busyFromBefore(int listenMs)
{
    // Grace and wait change only for this one read and are restored before returning, so later
    // exchanges wait as configured.
    const int grace = m_serial.firstByteGraceMs();
    const int wait = Port.WaitMs;
    m_serial.setFirstByteGraceMs(0);
    Port.WaitMs = listenMs;
    char scratch[SerialPort::ReadBufferSize];
    const int n = m_serial.Read(scratch);
    m_serial.setFirstByteGraceMs(grace);
    Port.WaitMs = wait;
    // True when the device sent a busy byte within the listen window.
    return QByteArrayView(scratch, n).contains(protocol::Syn);
}

ResultCode ICL_COMM::awaitEarlierCommand(int limitSecs)
{
    // Quiet this long after the last SYN with no answer seen: the device has nothing more to say.
    constexpr std::int64_t QuietMs = 2000;
    // Example with limitSecs 30: SYN bytes keep the loop reading for up to 30 s. A silence longer
    // than 2 s, or the first empty read after an ETX, returns 0.
    const std::int64_t start = m_clock->nowMs();
    std::int64_t lastByte = start;
    bool answered = false;
    char scratch[SerialPort::ReadBufferSize];
    for (;;) {
        if (stopSignalled())
            return ResultStopped;
        if (m_clock->nowMs() - start > std::int64_t(limitSecs) * 1000)
            return ResultBusyTimeout;
        const int n = m_serial.Read(scratch);
        const std::int64_t now = m_clock->nowMs();
        for (int i = 0; i < n; ++i) {
            if (scratch[i] == protocol::Syn) {
                ++m_syn;
                postBusy(now - start);
            } else if (scratch[i] == protocol::Etx) {
                answered = true; // the answer to that command, which is not this link's to take
            }
        }
        if (n > 0) {
            lastByte = now;
            continue;
        }
        // Once its answer has come, the next silence is the end; without one, a longer silence.
        if (answered || now - lastByte > QuietMs)
            return 0;
        // The stop event is passed to the pause and checked again at the top of the loop.
        m_clock->pauseMs(SilentPauseMs, Port.StopEvent.get());
    }
}

void ICL_COMM::postBusy(std::int64_t elapsedMs)
{
    if (!Port.OwnerWindow)
        return;
    // Example: command 0x2C after 75 s posts 0x002C004B; seconds above 65535 wrap.
    const auto seconds = static_cast<std::uint32_t>(elapsedMs / 1000) & 0xFFFF;
    Port.OwnerWindow((std::uint32_t(LastCommand) << 16) | seconds);
}

ResultCode ICL_COMM::Transact(std::uint16_t command, const QString &data)
{
    LastCommandData = data;
    LastAnswer.clear();
    ErrorText.clear();
    m_statusParsed = false;
    m_writes = 0;
    m_syn = 0;
    m_nak = 0;
    m_waitedMs = 0;
    const std::uint8_t firstSeq = Seq;
    // The start time is taken only when a trace will record it.
    const QDateTime startedAt = Trace ? QDateTime::currentDateTime() : QDateTime();

    ResultCode result = 0;
    // The length is checked in characters first, then as encoded bytes. A nonempty text that
    // encodes to nothing counts as a bad character.
    if (data.size() > MaxDataChars) {
        result = ResultDataTooLong;
    } else if (const QByteArray bytes = toDevice(data); !data.isEmpty() && bytes.isEmpty()) {
        result = ResultBadCharacter;
    } else if (bytes.size() > framecodec::MaxRequestData) {
        // BuildRequest, which would set LastCommand, is not reached on this path, so it is set
        // here.
        LastCommand = command;
        result = ResultFrameTooLong;
    } else {
        // BuildRequest records LastCommand, and exchangeLocked reads it to choose raw mode, so it
        // runs before exchange.
        const QByteArray request = BuildRequest(command, data);
        QByteArray answer;
        result = exchange(request, answer);
        if (result == 0)
            result = ParseStatus(answer);
        if (result == 0)
            result = CheckAnswer(answer);
        if (result == 0 && DecodeStatus() != 0) {
            // Ask the device for the text of its error; the transaction succeeds either way.
            const QString number = QString::number(ErrorByte);
            // This request is built directly, not through BuildRequest, so LastCommand and
            // LastCommandData still name the original command.
            const QByteArray textRequest =
                framecodec::buildRequest(protocol::ErrorText, toDevice(number), Seq, Port.ChecksumMode);
            QByteArray textAnswer;
            // exchange resets m_writes and m_waitedMs. The main exchange's counts are therefore
            // saved and added back, so the trace shows frames and wait for both.
            const int writes = m_writes;
            const std::int64_t waited = m_waitedMs;
            QString text;
            // The answer is expected as the number, a comma and the text; any other answer leaves
            // ErrorText empty.
            if (exchange(textRequest, textAnswer) == 0 && CheckAnswer(textAnswer, &text) == 0) {
                const QString prefix = number + QLatin1Char(',');
                if (text.startsWith(prefix))
                    ErrorText = text.mid(prefix.size());
            }
            m_writes += writes;
            m_waitedMs += waited;
        }
    }
    LastResult = result;
    if (Trace) {
        TraceExchange e;
        e.At = startedAt;
        e.Seq = firstSeq;
        e.Command = command;
        e.Data = data;
        e.Answer = LastAnswer;
        e.Result = result;
        // A device error number is recorded only for a transaction that succeeded.
        e.DeviceError = result == 0 ? DeviceError : 0;
        e.StatusA = StatusA;
        e.StatusB = StatusB;
        e.ErrorText = ErrorText;
        e.Baud = Port.BaudRate;
        e.Frames = m_writes;
        e.Syn = m_syn;
        e.Nak = m_nak;
        e.WaitedMs = m_waitedMs;
        Trace->exchange(e);
    }
    return result;
}

ResultCode ICL_COMM::exchange(const QByteArray &request, QByteArray &answer)
{
    // The count is reset before the checks, so a refused exchange reports no frames written.
    m_writes = 0;
    if (!Port.IsOpen || request.size() < 4)
        return ResultIncomplete;
    std::lock_guard<std::mutex> guard(m_lock);
    try {
        return exchangeLocked(request, answer);
    } catch (const std::bad_alloc &) {
        answer.clear();
        return ResultIncomplete;
    }
}

ResultCode ICL_COMM::exchangeLocked(const QByteArray &request, QByteArray &answer)
{
    const bool raw = LastCommand == protocol::RawText;
    // Bytes still queued belong to an earlier exchange (a late answer, noise): never to this request.
    if (const int dropped = m_serial.Discard(); dropped > 0 && Trace)
        Trace->note(u"%1 bytes left over from before discarded"_s.arg(dropped));
    ResultCode result = m_serial.Send(request);
    if (result != 0)
        return result;
    ++m_writes;

    // pending starts as incomplete. The loop ends when an ETX sets it to 0, when an overflow sets
    // its bit, or when a timeout, NAK, busy limit or stop returns.
    ResultCode pending = ResultIncomplete;
    std::int64_t start = m_clock->nowMs();
    const std::int64_t firstWrite = start;
    int retransmissions = 0;
    m_waitSecondsPosted = 0;
    bool textStarted = false;
    bool frameStarted = false;
    answer.clear();
    answer.reserve(framecodec::MaxData);
    char scratch[SerialPort::ReadBufferSize];

    for (;;) {
        // The sequence byte advances only here and on stop. A return for no answer, NAK, busy
        // limit or a failed send keeps it.
        if (pending == 0 || (pending & ResultOverflow)) {
            Seq = framecodec::nextSeq(Seq);
            return pending;
        }
        if (stopSignalled()) {
            answer.clear();
            Seq = framecodec::nextSeq(Seq);
            return ResultStopped;
        }
        const int n = m_serial.Read(scratch);
        const std::int64_t now = m_clock->nowMs();
        const std::int64_t elapsed = now - start;
        m_waitedMs = now - firstWrite;
        if (n == 0) {
            // WaitNotice fires once per whole second of waiting since the first write, because the
            // last second posted is remembered.
            const int waited = int(m_waitedMs / 1000);
            if (WaitNotice && waited > m_waitSecondsPosted) {
                m_waitSecondsPosted = waited;
                WaitNotice(waited);
            }
            // Past AnswerTimeout the request is written again, up to Retransmissions times; after
            // that the exchange gives up with no answer.
            if (elapsed > std::int64_t(AnswerTimeout) * 1000) {
                if (retransmissions >= Retransmissions)
                    return ResultNoAnswer;
                ++retransmissions;
                if (m_serial.Send(request) != 0)
                    return ResultNoAnswer;
                ++m_writes;
                pending = ResultNoAnswer;
            } else if (answer.isEmpty()) {
                pending = ResultNoAnswer;
            }
            m_clock->pauseMs(SilentPauseMs, Port.StopEvent.get());
            continue;
        }
        for (int i = 0; i < n; ++i) {
            const char b = scratch[i];
            // ETX ends the frame, and the rest of this read is not looked at.
            if (b == protocol::Etx) {
                if (answer.size() >= framecodec::MaxData) {
                    pending |= ResultOverflow;
                    break;
                }
                answer.append(b);
                // Raw answers are not frames, so they are never matched against the request.
                if (!raw && answersOther(answer, request, Port.ChecksumMode)) {
                    // An answer to an earlier request (a late duplicate): dropped, and the wait goes on.
                    if (Trace)
                        Trace->note(u"discarded an answer to another request: "_s + frameIdentity(answer));
                    answer.clear();
                    frameStarted = false;
                    pending = ResultNoAnswer;
                    continue;
                }
                // an answer that overflowed is never complete
                if (!(pending & ResultOverflow))
                    pending = 0;
                break;
            }
            // A NAK counts wherever it falls in a read as long as no answer frame has
            // begun (how the line splits bytes into reads is chance); inside a frame it is data.
            if (b == protocol::Nak && !frameStarted) {
                ++m_nak;
                // A NAK is tolerated until AnswerTimeout has passed, and it does not cause the
                // request to be written again.
                if (elapsed > std::int64_t(AnswerTimeout) * 1000)
                    return ResultNak;
                continue;
            }
            if (b == protocol::Syn) {
                ++m_syn;
                postBusy(elapsed);
                // Unlike NAK, SYN is counted even inside a frame, and BusyLimit rather than
                // AnswerTimeout bounds how long it may go on.
                if (elapsed > std::int64_t(BusyLimit) * 1000)
                    return ResultBusyTimeout;
                continue;
            }
            if (answer.size() >= framecodec::MaxData) {
                pending |= ResultOverflow;
                break;
            }
            answer.append(b);
            // In raw mode every byte belongs to the answer, so the first byte already starts it.
            frameStarted = frameStarted || raw || b == protocol::Soh;
            if (raw) {
                if (b == protocol::TextMark) {
                    textStarted = true;
                } else if (b == '\n' && textStarted && !answer.endsWith(TextEnd)) {
                    const ResultCode ack = m_serial.Send(QByteArrayView(&protocol::Ack, 1));
                    if (ack != 0)
                        return ack;
                    start = m_clock->nowMs();
                    retransmissions = 0;
                }
            }
            // A full buffer ends a framed read at once. In raw mode the following byte decides,
            // and anything but SYN ends the read there.
            if (answer.size() >= framecodec::MaxData) {
                pending |= ResultOverflow;
                if (!raw)
                    break;
            }
        }
    }
}
