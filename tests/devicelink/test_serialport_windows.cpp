// The Win32 serial port under Wine, on a line that never answers: the simulated
// device with --silent on a pseudo-terminal that scripts/test-windows makes a
// COM port of the prefix and names in KASSONIC_TEST_SILENT_PORT.

#include "devicelink/SerialPort.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

class TestSerialPortWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readWaitsItsTimeThenStops();
    void openFailsWithTheSystemsText();

private:
    QString m_port;
};

void TestSerialPortWindows::init()
{
    m_port = qEnvironmentVariable("KASSONIC_TEST_SILENT_PORT");
    if (m_port.isEmpty())
        QSKIP("needs a silent line as a COM port (scripts/test-windows sets KASSONIC_TEST_SILENT_PORT)");
}

void TestSerialPortWindows::readWaitsItsTimeThenStops()
{
    PortSettings settings;
    settings.FullName = m_port;
    settings.BaudRate = 115200;
    settings.StopEvent = std::make_shared<platform::StopEvent>();
    SerialPort serial(settings);
    serial.setCloseDelayMs(0);
    QVERIFY2(serial.Open(), qPrintable(settings.PortError));
    QVERIFY(settings.IsOpen);
    QCOMPARE(settings.WaitMs, 16);
    QCOMPARE(serial.Write(QByteArrayView("\x02\x30\x4A\x05\x03")), ResultCode(0));

    char buffer[SerialPort::ReadBufferSize];
    // nothing arrives: the read takes its wait (16 ms and the first byte's 500), not less, not much more
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(serial.Read(buffer), 0);
    const qint64 quiet = timer.elapsed();
    QVERIFY2(quiet >= 450 && quiet < 2500, qPrintable(QString::number(quiet)));

    // the stop event ends a long wait at once
    serial.setFirstByteGraceMs(20000);
    QThread *stopper = QThread::create([&settings] {
        QThread::msleep(200);
        settings.StopEvent->set();
    });
    timer.restart();
    stopper->start();
    QCOMPARE(serial.Read(buffer), 0);
    const qint64 stopped = timer.elapsed();
    stopper->wait();
    delete stopper;
    QVERIFY2(stopped >= 150 && stopped < 3000, qPrintable(QString::number(stopped)));
    // and a write while it is set sends nothing
    QCOMPARE(serial.Write(QByteArrayView("x")), ResultWriteError);

    serial.Close();
    QVERIFY(!settings.IsOpen);
    QCOMPARE(settings.Handle, std::intptr_t(-1));
}

void TestSerialPortWindows::openFailsWithTheSystemsText()
{
    PortSettings settings;
    settings.FullName = QStringLiteral("COM201");
    SerialPort serial(settings);
    QVERIFY(!serial.Open());
    QVERIFY(!settings.IsOpen);
    QVERIFY(!settings.PortError.isEmpty());
}

QTEST_GUILESS_MAIN(TestSerialPortWindows)
#include "test_serialport_windows.moc"
