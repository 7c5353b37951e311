// The simulated device served on a pseudo-terminal, seen from a raw host descriptor.
#include "simulator/SimFrame.h"
#include "simulator/SimLine.h"

#include <QElapsedTimer>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

/** The host end: the slave side opened raw, as a serial port would be. */
class Host
{
public:
    explicit Host(const QString &path)
    {
        // O_NOCTTY stops the pty from becoming the test's controlling terminal, and O_NONBLOCK
        // lets read() return at once when no data is waiting. If the open fails, m_fd stays
        // negative and isOpen() reports it.
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        setBaud(B9600);
    }
    ~Host()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    void setBaud(speed_t speed)
    {
        termios tio{};
        tcgetattr(m_fd, &tio);
        // cfmakeraw turns off canonical mode, echo and newline translation, so every protocol
        // byte, including CR, LF and control codes, passes through unchanged.
        cfmakeraw(&tio);
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        // The speed means nothing physically on a pty, but the line reads it back and reports it
        // as currentBaud().
        tcsetattr(m_fd, TCSANOW, &tio);
    }
    // A short write fails the test at QCOMPARE, which returns from send only. The calling test
    // carries on to its next check.
    void send(const QByteArray &bytes) { QCOMPARE(::write(m_fd, bytes.constData(), bytes.size()), bytes.size()); }
    /** Reads until the end byte 0x03, a single NAK, count bytes, a closed line, or timeoutMs. */
    QByteArray read(int timeoutMs = 3000, int count = 1 << 20, bool *closed = nullptr)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        // count is checked only between reads, and one read takes up to 2048 bytes, so the result
        // can go past count.
        while (t.elapsed() < timeoutMs && got.size() < count) {
            pollfd p{m_fd, POLLIN, 0};
            // Polling in 20 ms slices means the timeout is checked at least that often, even when
            // nothing arrives.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buf[2048];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            // A failed or empty read after a hangup or error ends the loop and reports the line as
            // closed. Otherwise there was simply nothing ready yet.
            if (n <= 0) {
                if (closed && (p.revents & (POLLHUP | POLLERR)))
                    *closed = true;
                if (p.revents & (POLLHUP | POLLERR))
                    break;
                continue;
            }
            got.append(buf, n);
            // Stops after an answer ending in Etx, or when the only thing received is one NAK
            // byte.
            if (got.endsWith(protocol::Etx) || got == QByteArray(1, protocol::Nak))
                break;
        }
        return got;
    }

private:
    int m_fd = -1;
};

// Defaults to byte-sum mode and empty data, which match a SimLine device that has not been
// configured.
QByteArray request(quint8 seq, quint8 cmd, const QByteArray &data = {}, int mode = 0)
{
    return simframe::buildRequest(seq, cmd, data, mode);
}

} // namespace

class TestSimLine : public QObject
{
    Q_OBJECT

private slots:
    void answersOverThePty();
    void misbehaviour_data();
    void misbehaviour();
    void answersOnlyAtItsSpeed();
    void busyThenAnswer();
    void closesInTheMiddle();
    void rawTextWaitsForAcks();
    void pacingTakesLineTime();
};

void TestSimLine::answersOverThePty()
{
    SimLine line;
    // SimLine serves its own SimDevice, so the device is set up through device() before start().
    line.device().setChecksumMode(1);
    QString error;
    QVERIFY2(line.start(&error), qPrintable(error));
    QVERIFY(line.slavePath().startsWith(u"/dev/pts/"_s));
    Host host(line.slavePath());
    QVERIFY(host.isOpen());
    // The speed is changed after opening, and the line must follow it, as currentBaud() shows
    // below.
    host.setBaud(B115200);
    // a frame split over two writes and preceded by noise is still understood
    const QByteArray frame = request(0x21, protocol::Identification, "I", 1);
    host.send("\x11\x00zz" + frame.left(5));
    host.send(frame.mid(5));
    const QByteArray answer = host.read();
    QVERIFY(answer.startsWith("\x01"));
    QVERIFY(answer.contains(",VT100234,"));
    QCOMPARE(line.currentBaud(), 115200);
    // Waits up to one second for the device to have recorded one frame, before received() is read.
    QVERIFY(line.waitForReceived(1, 1000));
    QCOMPARE(line.device().received().at(0).baud, 115200);
    QCOMPARE(line.device().received().at(0).text, u"I"_s);
    line.stop();
    QVERIFY(!line.isRunning());
    line.stop(); // twice is harmless
}

void TestSimLine::misbehaviour_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expect");
    QTest::newRow("silent for 0x4A only") << u"silent"_s << u"next-answer-first"_s;
    QTest::newRow("NAK once") << u"nak-once"_s << u"nak-then-answer"_s;
    QTest::newRow("NAK always") << u"nak-always"_s << u"nak-twice"_s;
    QTest::newRow("corrupt checksum") << u"corrupt"_s << u"bad-check"_s;
    QTest::newRow("garbage") << u"garbage"_s << u"no-status"_s;
    QTest::newRow("overflow") << u"overflow"_s << u"no-end"_s;
}

void TestSimLine::misbehaviour()
{
    QFETCH(QString, fault);
    QFETCH(QString, expect);
    SimLine line;
    SimFaults f;
    // Every fault applies to the Status command only. The Identification requests check that other
    // commands still get normal answers.
    f.command = protocol::Status;
    f.silent = fault == u"silent"_s;
    f.nak = fault == u"nak-once"_s ? SimFaults::NakMode::Once
          : fault == u"nak-always"_s ? SimFaults::NakMode::Always
                                     : SimFaults::NakMode::None;
    f.corruptChecksum = fault == u"corrupt"_s;
    f.garbage = fault == u"garbage"_s;
    f.overflow = fault == u"overflow"_s;
    line.device().setFaults(f);
    QVERIFY(line.start());
    Host host(line.slavePath());
    const QByteArray status = request(0x30, protocol::Status);

    if (expect == u"next-answer-first"_s) {
        host.send(status);
        host.send(request(0x31, protocol::Identification, "I"));
        const QByteArray a = host.read();
        // The first answer to arrive is for the Identification frame. Even so, the silent Status
        // frame was still recorded as received.
        QCOMPARE(a.at(3), '\x5A'); // nothing came for the 0x4A before
        QCOMPARE(line.device().receivedCommands(), (QList<int>{protocol::Status, protocol::Identification}));
    } else if (expect == u"nak-then-answer"_s || expect == u"nak-twice"_s) {
        host.send(status);
        QCOMPARE(host.read(), QByteArray(1, protocol::Nak));
        host.send(status); // retransmission with the same SEQ
        const QByteArray a = host.read();
        // In Always mode the retransmission is refused as well, whereas Once answers it normally.
        if (expect == u"nak-twice"_s)
            QCOMPARE(a, QByteArray(1, protocol::Nak));
        else
            QVERIFY(a.startsWith("\x01") && a.endsWith("\x03"));
        // faults restricted to 0x4A leave other commands alone
        host.send(request(0x31, protocol::Identification, "I"));
        QVERIFY(host.read().contains("VT100234"));
    } else if (expect == u"bad-check"_s) {
        host.send(status);
        const QByteArray a = host.read();
        const qsizetype mark = a.indexOf(protocol::CheckEnd);
        QVERIFY(mark > 0);
        // The check characters sent differ from the ones recomputed in byte-sum mode from the
        // bytes actually received.
        QVERIFY(a.mid(mark + 1, 4) != simframe::checkChars(simframe::checkValue(a.mid(1, mark), 0)));
    } else if (expect == u"no-status"_s) {
        host.send(status);
        const QByteArray a = host.read();
        QVERIFY(a.endsWith("\x03"));
        // The garbage answer still ends with Etx but has no separator, and so no status part.
        QVERIFY(!a.contains(protocol::Separator));
    } else if (expect == u"no-end"_s) {
        host.send(status);
        // The read stops at 1100 bytes, none of which is Etx, so the overflowing answer has not
        // ended by then.
        const QByteArray a = host.read(3000, 1100);
        QCOMPARE(a.size(), 1100);
        QVERIFY(!a.contains(protocol::Etx));
    }
}

void TestSimLine::answersOnlyAtItsSpeed()
{
    SimLine line;
    SimFaults f;
    f.onlyBaud = 57600;
    line.device().setFaults(f);
    QVERIFY(line.start());
    Host host(line.slavePath());
    host.setBaud(B115200);
    const QByteArray first = request(0x21, protocol::Status);
    host.send(first);
    // Waits until the bytes sent at 115200 are counted as stray, so the resend at 57600 cannot
    // arrive before them.
    QTRY_VERIFY(line.device().strayBytes() >= first.size());
    host.setBaud(B57600);
    host.send(request(0x22, protocol::Status));
    const QByteArray a = host.read();
    QCOMPARE(a.at(2), '\x22'); // only the frame sent at 57600 was answered
    QCOMPARE(line.device().received().size(), 1);
    QCOMPARE(line.device().received().at(0).baud, 57600);
}

void TestSimLine::busyThenAnswer()
{
    SimLine line;
    SimFaults f;
    // The device stays busy for 0.35 seconds, and only on Parameter commands.
    f.busySeconds = 0.35;
    f.command = protocol::Parameter;
    line.device().setFaults(f);
    QVERIFY(line.start());
    Host host(line.slavePath());
    host.send(request(0x21, protocol::Parameter, "P0,1"));
    const QByteArray a = host.read();
    const qsizetype start = a.indexOf(protocol::Soh);
    QVERIFY(start >= 3); // at least three SYN, one per 100 ms
    // Every byte before Soh is SYN.
    QCOMPARE(a.left(start), QByteArray(start, protocol::Syn));
    QVERIFY(a.endsWith("\x03"));
    // The command is still carried out after the busy wait.
    QCOMPARE(line.device().parameter(0), u"1"_s);
}

void TestSimLine::closesInTheMiddle()
{
    SimLine line;
    SimFaults f;
    f.closeMidAnswer = true;
    line.device().setFaults(f);
    QVERIFY(line.start());
    Host host(line.slavePath());
    host.send(request(0x21, protocol::Identification, "I"));
    bool closed = false;
    // The closed flag is set only when the read ends because the line hung up.
    const QByteArray a = host.read(3000, 1 << 20, &closed);
    QVERIFY(a.startsWith("\x01"));
    QVERIFY(!a.contains(protocol::Etx));
    QVERIFY(closed);
    // Closing during an answer also stops the line itself.
    QVERIFY(!line.isRunning());
}

void TestSimLine::rawTextWaitsForAcks()
{
    SimLine line;
    QVERIFY(line.start());
    Host host(line.slavePath());
    host.send(request(0x21, protocol::RawText));
    QByteArray all;
    for (int i = 0; i < 3; ++i) {
        // read(3000, 1) returns after the first chunk, however big. The inner loop then reads on
        // until the newline that ends the chunk.
        const QByteArray chunk = host.read(3000, 1);
        QByteArray lineText = chunk;
        while (!lineText.endsWith('\n'))
            lineText += host.read(3000, 1);
        all += lineText;
        // nothing more arrives before the acknowledgement
        QTRY_COMPARE(line.bytesWritten(), qint64(all.size()));
        host.send(QByteArray(1, protocol::Ack));
    }
    // After the third ACK, the rest of the answer arrives, up to Etx.
    all += host.read();
    QVERIFY(all.startsWith("\x1A"));
    QVERIFY(all.contains("\x1A" "E\r\n\x04"));
    QVERIFY(all.endsWith("\x03"));
}

void TestSimLine::pacingTakesLineTime()
{
    // pacing can only make the answer slower than the line allows, never faster:
    // 10 bits per byte at 9600 baud
    SimLine line;
    line.setPacing(true);
    QVERIFY(line.start());
    Host host(line.slavePath());
    QElapsedTimer t;
    t.start();
    host.send(request(0x21, protocol::Identification, "I"));
    const QByteArray a = host.read();
    const qint64 ms = t.elapsed();
    QVERIFY(a.endsWith("\x03"));
    // Host starts at 9600 baud, so each byte takes at least 10 bits / 9600 seconds. For example, a
    // 30-byte answer needs 30 × 10 × 1000 / 9600 = 31 ms in integer maths, and with 2 ms of slack
    // the check is at least 29 ms.
    QVERIFY2(ms >= a.size() * 10 * 1000 / 9600 - 2, qPrintable(QString::number(ms)));
}

QTEST_GUILESS_MAIN(TestSimLine)
#include "test_simline.moc"
#include "protocol/Protocol.h"
