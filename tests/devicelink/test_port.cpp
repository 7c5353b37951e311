/*
 * Exercises SerialPort against the slave side of a pseudo-terminal, while the test holds the
 * master side to see what was sent, feed replies and read the line speed. Tests cover the
 * speed-to-wait table, open and reopen, open failures with the system's error text, byte-exact
 * writes and reads, and reads larger than the buffer. They also check that setting the stop event
 * ends a silent read or a blocked write early. Each test turns the close delay off before Open, so
 * that closing does not slow the run.
 */
#include "devicelink/SerialPort.h"

#include <QElapsedTimer>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

/** The master side of a pseudo-terminal; the port under test opens its slave. */
class PtyMaster
{
public:
    // If posix_openpt, grantpt or unlockpt fails, the slave path stays empty, which tests check
    // before opening. O_NOCTTY keeps the pseudo-terminal from becoming the process's controlling
    // terminal.
    PtyMaster()
    {
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd >= 0 && ::grantpt(m_fd) == 0 && ::unlockpt(m_fd) == 0)
            m_slave = QString::fromLocal8Bit(::ptsname(m_fd));
    }
    // Closing the master takes the line away from any slave still open on it.
    ~PtyMaster()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }
    QString slave() const { return m_slave; }

    /** Everything the port wrote that has arrived within ms. */
    QByteArray readAll(int ms = 1000)
    {
        QByteArray out;
        pollfd p{m_fd, POLLIN, 0};
        // The first poll waits up to ms for data, and later ones only 50 ms. The call therefore
        // returns once the port has been quiet for 50 ms after writing, or after ms if nothing
        // came at all.
        while (::poll(&p, 1, out.isEmpty() ? ms : 50) > 0) {
            char buf[4096];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }
    void write(const QByteArray &bytes)
    {
        QVERIFY(::write(m_fd, bytes.constData(), bytes.size()) == bytes.size());
    }
    // Read through the master, this reports the speed that the port set on the slave, and
    // openSetsLineAndReopens checks it.
    speed_t speed() const
    {
        termios tio{};
        ::tcgetattr(m_fd, &tio);
        return ::cfgetospeed(&tio);
    }

private:
    int m_fd = -1;
    QString m_slave;
};

} // namespace

class TestPort : public QObject
{
    Q_OBJECT

private slots:
    void waitTable_data();
    void waitTable();
    void openSetsLineAndReopens();
    void openFailureKeepsSystemText();
    void sendReachesPeer();
    void silentReadWaitsFirstByteGrace();
    void largeBurstReadInChunksWithoutLoss();
    void stopEndsReadAtOnce();
    void stopDuringBlockedWrite();
};

// Expected waits in ms for each speed. The faster speeds bottom out at 8, and 14400 and 9600 share
// 80.
void TestPort::waitTable_data()
{
    QTest::addColumn<uint>("baud");
    QTest::addColumn<int>("waitMs");
    QTest::newRow("921600") << 921600u << 8;
    QTest::newRow("230400") << 230400u << 8;
    QTest::newRow("115200") << 115200u << 16;
    QTest::newRow("57600") << 57600u << 24;
    QTest::newRow("38400") << 38400u << 36;
    QTest::newRow("28800") << 28800u << 48;
    QTest::newRow("19200") << 19200u << 54;
    QTest::newRow("14400") << 14400u << 80;
    QTest::newRow("9600") << 9600u << 80;
}

void TestPort::waitTable()
{
    QFETCH(uint, baud);
    QFETCH(int, waitMs);
    QCOMPARE(SerialPort::waitMsFor(baud), waitMs);
}

void TestPort::openSetsLineAndReopens()
{
    PtyMaster master;
    QVERIFY(!master.slave().isEmpty());
    PortSettings settings;
    settings.FullName = master.slave();
    settings.BaudRate = 9600;
    SerialPort port(settings);
    port.setCloseDelayMs(0);
    // a pseudo-terminal has no modem lines: that must not make the open fail
    QVERIFY2(port.Open(), qPrintable(settings.PortError));
    QVERIFY(settings.IsOpen);
    // 9600 gives 80 ms, as in the wait table.
    QCOMPARE(settings.WaitMs, 80);
    QCOMPARE(master.speed(), speed_t(B9600));

    // opening an open port closes it first and reopens at the new speed
    const int before = settings.Handle;
    settings.BaudRate = 115200;
    QVERIFY(port.Open());
    QVERIFY(settings.IsOpen);
    QCOMPARE(settings.WaitMs, 16);
    QCOMPARE(master.speed(), speed_t(B115200));
    // Either the old descriptor is closed, so fcntl fails on it, or the reopen got the same number
    // back.
    QVERIFY(::fcntl(before, F_GETFD) == -1 || before == settings.Handle);

    port.Close();
    QVERIFY(!settings.IsOpen);
    // A closed port keeps -1 as its handle, so a second Close finds nothing to do.
    QCOMPARE(settings.Handle, std::intptr_t(-1));
    port.Close(); // nothing when closed
}

void TestPort::openFailureKeepsSystemText()
{
    PortSettings settings;
    settings.FullName = QStringLiteral("/dev/kassonic-no-such-port");
    SerialPort port(settings);
    QVERIFY(!port.Open());
    QVERIFY(!settings.IsOpen);
    // The error text is the system's own text for a missing file.
    QCOMPARE(settings.PortError, QString::fromLocal8Bit(::strerror(ENOENT)));

    // a Bluetooth port gets one more attempt after its pause, then fails the same way
    settings.IsBluetooth = true;
    port.setBluetoothRetryMs(200);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!port.Open());
    // The elapsed time can only reach 200 ms if the retry pause actually ran before the second
    // failure.
    QVERIFY(timer.elapsed() >= 200);
    QCOMPARE(settings.PortError, QString::fromLocal8Bit(::strerror(ENOENT)));
}

void TestPort::sendReachesPeer()
{
    PtyMaster master;
    PortSettings settings;
    settings.FullName = master.slave();
    settings.StopEvent = std::make_shared<platform::StopEvent>();
    SerialPort port(settings);
    port.setCloseDelayMs(0);
    QVERIFY(port.Open());
    const QByteArray frame = QByteArray::fromHex("0124214a053030393403");
    // 0 means the send succeeded.
    QCOMPARE(port.Send(frame), 0u);
    QCOMPARE(master.readAll(), frame);
    // binary bytes pass unchanged (no CR/LF mapping, no flow-control characters eaten)
    const QByteArray binary = QByteArray::fromHex("0d0a11130003ff7f");
    QCOMPARE(port.Write(binary), 0u);
    QCOMPARE(master.readAll(), binary);
    master.write(binary);
    char buffer[SerialPort::ReadBufferSize];
    // Read copies whatever has arrived into buffer and returns its length.
    const int n = port.Read(buffer);
    QCOMPARE(QByteArray(buffer, n), binary);
}

void TestPort::silentReadWaitsFirstByteGrace()
{
    PtyMaster master;
    PortSettings settings;
    settings.FullName = master.slave();
    SerialPort port(settings);
    port.setCloseDelayMs(0);
    QVERIFY(port.Open());
    char buffer[SerialPort::ReadBufferSize];
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port.Read(buffer), 0);
    // With the default grace, an empty read must last at least WaitMs plus 500 ms before it
    // returns 0.
    QVERIFY2(timer.elapsed() >= settings.WaitMs + 500, qPrintable(QString::number(timer.elapsed())));
}

void TestPort::largeBurstReadInChunksWithoutLoss()
{
    PtyMaster master;
    PortSettings settings;
    settings.FullName = master.slave();
    SerialPort port(settings);
    port.setCloseDelayMs(0);
    QVERIFY(port.Open());
    QByteArray burst;
    // 2500 bytes, more than two buffers' worth, so the burst cannot come back in fewer than three
    // reads.
    for (int i = 0; i < 2500; ++i)
        burst.append(char('A' + i % 26));
    master.write(burst);
    QByteArray got;
    char buffer[SerialPort::ReadBufferSize];
    int reads = 0;
    // At most 10 reads, and a read of 0 ends the loop, so a loss shows up as a failed compare
    // instead of a hang.
    while (got.size() < burst.size() && reads < 10) {
        const int n = port.Read(buffer);
        QVERIFY(n <= SerialPort::ReadBufferSize);
        if (n == 0)
            break;
        got.append(buffer, n);
        ++reads;
    }
    // the scratch area takes 1024 bytes per call; what does not fit stays queued
    QCOMPARE(got, burst);
    // 2500 bytes at 1024 per read means at least three calls: 1024, 1024 and 452.
    QVERIFY(reads >= 3);
}

void TestPort::stopEndsReadAtOnce()
{
    PtyMaster master;
    PortSettings settings;
    settings.FullName = master.slave();
    settings.StopEvent = std::make_shared<platform::StopEvent>();
    SerialPort port(settings);
    port.setCloseDelayMs(0);
    // A 60-second grace means only the stop event can end this read within the test's limit.
    port.setFirstByteGraceMs(60000);
    QVERIFY(port.Open());
    // The event may be set before or during Read, and either way Read must return 0.
    std::thread stopper([&] { settings.StopEvent->set(); });
    char buffer[SerialPort::ReadBufferSize];
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port.Read(buffer), 0);
    stopper.join();
    QVERIFY(timer.elapsed() < 30000);
}

void TestPort::stopDuringBlockedWrite()
{
    PtyMaster master;
    PortSettings settings;
    settings.FullName = master.slave();
    settings.StopEvent = std::make_shared<platform::StopEvent>();
    SerialPort port(settings);
    port.setCloseDelayMs(0);
    QVERIFY(port.Open());
    // nobody reads the master side: the line fills up and the write has to wait
    const QByteArray big(4 * 1024 * 1024, 'x');
    std::thread stopper([&] {
        // once bytes reach the master the writer is on a line that will fill up;
        // whenever the event lands, Send must end with ResultStopped
        pollfd p{master.fd(), POLLIN, 0};
        ::poll(&p, 1, 5000);
        settings.StopEvent->set();
    });
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port.Send(big), ResultStopped);
    stopper.join();
    // Ending below WriteLimitMs shows that the stop event ended Send, not the write time limit.
    QVERIFY(timer.elapsed() < SerialPort::WriteLimitMs);
}

QTEST_GUILESS_MAIN(TestPort)
#include "test_port.moc"
