// Ports on the network: the Telnet byte work, the names, and the link through
// Debian's ser2net in front of a simulated device, and through servers that fail.

#include "ScaledClock.h"
#include "WorkerFixture.h"
#include "devicelink/DeviceFinder.h"
#include "devicelink/NetworkPort.h"
#include "devicelink/PortDiscovery.h"
#include "devicelink/TelnetStream.h"
#include "support/FaultServer.h"
#include "support/Ser2net.h"
#include "support/ThrottledProxy.h"

#include <QElapsedTimer>
#include <QTest>

#include <termios.h>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

// Registered so that QFETCH can carry these two enums as data columns in faults_data and
// throughSer2net_data.
Q_DECLARE_METATYPE(NetworkFault)
Q_DECLARE_METATYPE(testsupport::Ser2net::Mode)

namespace {

// Each int is cut to one char, so Telnet command bytes such as 0xFF can be written as plain
// numbers; for example {0x41, I, 0x42} gives the three bytes 41 FF 42.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A short name for the Telnet IAC byte, so that the byte rows below stay readable.
constexpr int I = TelnetStream::Iac;

/** A read whose waits are short: the exchange clock twenty times faster, no first-byte grace. */
std::unique_ptr<DeviceTask> quickRead(WorkerFixture &f, const QString &port)
{
    // The read request at 115200, with the port name replaced by a network address. The clock is
    // scaled twenty times and the first-byte grace is zero, so a refused, silent or reset server
    // ends the run within seconds.
    auto task = f.task(WorkerFixture::readRequest(), 115200);
    task->Port.FullName = port;
    task->Clock = std::make_shared<ScaledClock>(20);
    task->LinkSetup = [](ICL_COMM &link) { link.serial().setFirstByteGraceMs(0); };
    return task;
}

} // namespace

class TestNetwork : public QObject
{
    Q_OBJECT

private slots:
    // Every IAC byte in the data goes out doubled and nothing else changes. The pair row turns two
    // IACs into four, and empty data stays empty.
    void escape_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("plain") << "\x01\x30"_ba
                               << "\x01\x30"_ba;
        QTest::newRow("one IAC") << bytes({0x41, I, 0x42}) << bytes({0x41, I, I, 0x42});
        QTest::newRow("IAC pair and end") << bytes({I, I}) << bytes({I, I, I, I});
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    // Checks the escape in both directions: the escaped wire form is fed back through a
    // TelnetStream and must give the original data.
    void escape()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, wire);
        QCOMPARE(TelnetStream::escape(data), wire);
        // What goes out escaped comes back whole, however the connection cuts it.
        for (qsizetype cut = 0; cut <= wire.size(); ++cut) {
            TelnetStream stream;
            QByteArray got, reply;
            stream.feed(QByteArrayView(wire).first(cut), got, reply);
            stream.feed(QByteArrayView(wire).sliced(cut), got, reply);
            QCOMPARE(got, data);
            QVERIFY(reply.isEmpty());
        }
    }

    // Columns: the bytes the server sends; the data that must come out of them; the answer the
    // stream must send back; and the speed the server confirmed, with 0 meaning no confirmation
    // seen.
    void negotiation_data()
    {
        QTest::addColumn<QByteArray>("fromServer");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<uint>("baud");
        // Telnet command codes, taken from TelnetStream so that the rows spell out the protocol.
        const int Will = TelnetStream::Will, Wont = TelnetStream::Wont, Do = TelnetStream::Do,
                  Dont = TelnetStream::Dont, Sb = TelnetStream::Sb, Se = TelnetStream::Se;
        // After the opening, the options it asked for are agreed without a second answer.
        QTest::newRow("agreed options") << bytes({I, Do, 0, I, Will, 0, I, Do, 3, I, Will, 3, I, Do, 44})
                                        << QByteArray() << QByteArray() << 0u;
        // An echo would mix the program's own bytes into the answers: refused.
        QTest::newRow("echo refused") << bytes({I, Will, 1}) << QByteArray() << bytes({I, Dont, 1}) << 0u;
        // Option 24 is not one the stream takes on, so a DO for it is answered with WONT.
        QTest::newRow("unknown option refused") << bytes({I, Do, 24}) << QByteArray() << bytes({I, Wont, 24}) << 0u;
        // When the server withdraws binary mode, the stream agrees with DONT instead of staying
        // silent.
        QTest::newRow("binary withdrawn") << bytes({I, Wont, 0}) << QByteArray() << bytes({I, Dont, 0}) << 0u;
        // ser2net's confirmation of 115200, the data around it untouched.
        QTest::newRow("speed confirmed") << bytes({0x06, I, Sb, 44, 101, 0, 1, 0xC2, 0, I, Se, 0x15}) << "\x06\x15"_ba
                                         << QByteArray() << 115200u;
        // A value byte 0xFF inside the sub-negotiation comes doubled.
        QTest::newRow("doubled IAC in a value")
            << bytes({I, Sb, 44, 101, 0, 0, I, I, 0, I, Se}) << QByteArray() << QByteArray() << 0xFF00u;
        // Sub-option 107 of option 44 carries no speed, and command 241 stands alone. Both are
        // dropped without an answer, and only 'A' passes through as data.
        QTest::newRow("other notices ignored")
            << bytes({I, Sb, 44, 107, 0x30, I, Se, I, 241, 0x41}) << "A"_ba << QByteArray() << 0u;
    }
    // Runs each negotiation row against a fresh stream that has first built its opening, so the
    // options it asked for count as already requested.
    void negotiation()
    {
        QFETCH(QByteArray, fromServer);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, reply);
        QFETCH(uint, baud);
        TelnetStream stream;
        const QByteArray opening = stream.opening(115200);
        // The opening asks for binary both ways and sets 115200 8N1 before any data.
        QVERIFY(opening.contains(bytes({I, TelnetStream::Will, 0})));
        // Option 44 is the RFC 2217 COM-PORT option and sub-command 1 sets the baud rate. The four
        // value bytes 00 01 C2 00 are big-endian for 115200.
        QVERIFY(opening.contains(bytes({I, TelnetStream::Sb, 44, 1, 0, 1, 0xC2, 0, I, TelnetStream::Se})));
        QByteArray gotData, gotReply;
        // Byte by byte: every split of a command is one the connection may make.
        for (const char c : fromServer)
            stream.feed(QByteArrayView(&c, 1), gotData, gotReply);
        QCOMPARE(gotData, data);
        QCOMPARE(gotReply, reply);
        // Stays 0 unless a baud reply from the server came through. In the doubled-IAC row the
        // value bytes 00 00 FF 00 read as 0xFF00.
        QCOMPARE(stream.confirmedBaud(), baud);
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("rfc2217");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("raw") << u"tcp://192.168.1.20:4001"_s << true << false << u"192.168.1.20"_s << 4001;
        QTest::newRow("rfc2217, name") << u"RFC2217://serial-box.local:2217"_s << true << true << u"serial-box.local"_s
                                       << 2217;
        QTest::newRow("IPv6") << u"tcp://[::1]:7000"_s << true << false << u"::1"_s << 7000;
        QTest::newRow("no port") << u"tcp://box"_s << false << false << QString() << 0;
        QTest::newRow("port 0") << u"tcp://box:0"_s << false << false << QString() << 0;
        QTest::newRow("port too big") << u"tcp://box:70000"_s << false << false << QString() << 0;
        QTest::newRow("no host") << u"tcp://:4001"_s << false << false << QString() << 0;
        QTest::newRow("user part") << u"tcp://me@box:4001"_s << false << false << QString() << 0;
        QTest::newRow("path") << u"tcp://box:4001/x"_s << false << false << QString() << 0;
        QTest::newRow("serial port") << u"/dev/ttyUSB0"_s << false << false << QString() << 0;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        // An empty optional means the name is not a usable network address.
        const std::optional<NetworkPort::Address> address = NetworkPort::parse(name);
        QCOMPARE(address.has_value(), valid);
        // Rejected rows carry placeholder columns, so they are not compared.
        if (!valid)
            return;
        QFETCH(bool, rfc2217);
        QFETCH(QString, host);
        QFETCH(int, port);
        QCOMPARE(address->kind == NetworkPort::Kind::Rfc2217, rfc2217);
        QCOMPARE(address->host, host);
        QCOMPARE(int(address->port), port);
    }

    // The whole 127.x.x.x range, ::1 and "localhost" in any case count as local. A longer name
    // that only starts with "localhost" does not.
    void localHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("local");
        QTest::newRow("127.0.0.1") << u"127.0.0.1"_s << true;
        QTest::newRow("127.8.9.10") << u"127.8.9.10"_s << true;
        QTest::newRow("::1") << u"::1"_s << true;
        QTest::newRow("localhost") << u"LocalHost"_s << true;
        QTest::newRow("LAN") << u"192.168.1.20"_s << false;
        QTest::newRow("name") << u"serial-box"_s << false;
        QTest::newRow("localhost look-alike") << u"localhost.example.com"_s << false;
    }
    void localHost()
    {
        QFETCH(QString, host);
        QFETCH(bool, local);
        QCOMPARE(NetworkPort::isLocalHost(host), local);
    }

    // The device list is kept under a fixed settings path, so each add and remove below is checked
    // by its effect on the stored list.
    void networkDevicesKept()
    {
        const config::Place place(u"Software\\NetTest"_s, u"Software\\NetTest\\instance"_s);
        QVERIFY(PortDiscovery::addNetworkDevice(place, u"tcp://192.168.1.20:4001"_s));
        // Surrounding spaces are trimmed: the stored entry has none.
        QVERIFY(PortDiscovery::addNetworkDevice(place, u" rfc2217://box:2217 "_s));
        // Kept once, and only as an address: a typing slip is not stored.
        QVERIFY(PortDiscovery::addNetworkDevice(place, u"tcp://192.168.1.20:4001"_s));
        QVERIFY(!PortDiscovery::addNetworkDevice(place, u"tcp://box"_s));
        QVERIFY(!PortDiscovery::addNetworkDevice(place, u"/dev/ttyS0"_s));
        QCOMPARE(PortDiscovery::networkDevices(place),
                 (QStringList{u"rfc2217://box:2217"_s, u"tcp://192.168.1.20:4001"_s}));
        // Listed after the ports with numbers from 256 down, which the port dialog's entry parser reads back.
        PortList ports;
        ports.append(1, u"Serial Port (COM1)"_s, u"/dev/ttyS0"_s);
        PortDiscovery::appendNetworkDevices(place, ports);
        // The serial port keeps COM1, and the two network entries take 256 and then 255, below no
        // real port number.
        QCOMPARE(ports.ComNumbers, (QList<int>{1, 256, 255}));
        QCOMPARE(ports.Paths.last(), u"tcp://192.168.1.20:4001"_s);
        // The number written into the friendly name must parse back to the one assigned, 255 for
        // the last entry.
        QCOMPARE(PortDiscovery::comNumberInEntry(ports.FriendlyNames.last()), 255);
        // The finder gets one port to probe for each stored network device.
        const QList<FinderPort> probed = DeviceFinder::networkPorts(place);
        QCOMPARE(probed.size(), 2);
        QCOMPARE(probed.first().Path, u"rfc2217://box:2217"_s);
        QVERIFY(PortDiscovery::removeNetworkDevice(place, u"rfc2217://box:2217"_s));
        QCOMPARE(PortDiscovery::networkDevices(place), QStringList{u"tcp://192.168.1.20:4001"_s});
        // A network name is usable as a port and never closed to the user; whether it answers is the probe's.
        const PortSource system = PortSource::system();
        QVERIFY(system.usable(u"tcp://192.0.2.1:4001"_s));
        QVERIFY(!system.usable(u"tcp://192.0.2.1"_s));
        QVERIFY(system.accessProblem(u"tcp://192.0.2.1:4001"_s).isEmpty());
    }

    void throughSer2net_data()
    {
        QTest::addColumn<Ser2net::Mode>("mode");
        QTest::newRow("raw") << Ser2net::Mode::Raw;
        QTest::newRow("rfc2217") << Ser2net::Mode::Rfc2217;
    }
    // One row runs ser2net in raw mode and one in RFC 2217 mode, both in front of the simulated
    // device's pseudo-terminal.
    void throughSer2net()
    {
        if (!Ser2net::installed())
            QSKIP("ser2net is not installed (scripts/setup installs it)");
        QFETCH(Ser2net::Mode, mode);
        WorkerFixture f;
        QVERIFY(f.start());
        f.device().setSerialNo(u"NET4711"_s);
        // The server's own speed is 9600; RFC 2217 sets the probe's speed on its port.
        Ser2net server(f.line->slavePath(), mode, 9600);
        QVERIFY2(server.running(), qPrintable(server.output()));
        std::shared_ptr<CEcrPassport> record = f.run(quickRead(f, server.url()));
        QVERIFY(record);
        QVERIFY2(record->ResultCode == 0, qPrintable(record->PortErrorText));
        QCOMPARE(record->SerialNo, u"NET4711"_s);
        QCOMPARE(record->LinkFault, NetworkFault::None);
        // Under RFC 2217 the device line ends at the probe's 115200, although the server was
        // started at 9600. In raw mode the server keeps its own speed, so nothing is checked.
        if (mode == Ser2net::Mode::Rfc2217)
            QCOMPARE(f.line->currentBaud(), 115200);

        // The server restarts between two operations: the next one connects anew and works.
        QVERIFY(server.restart());
        // The second run gets its own owner and stop event instead of reusing the ones from the
        // first run.
        f.owner = std::make_shared<WorkerRecordingOwner>();
        f.stop = std::make_shared<platform::StopEvent>();
        record = f.run(quickRead(f, server.url()));
        QVERIFY(record);
        QVERIFY2(record->ResultCode == 0, qPrintable(record->PortErrorText));
        QCOMPARE(record->SerialNo, u"NET4711"_s);
    }

    // The result column is a bit mask, and a run passes when any of its bits is set in the
    // record's result code.
    void faults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<NetworkFault>("fault");
        QTest::addColumn<ResultCode>("result");
        QTest::newRow("refused") << u"refused"_s << NetworkFault::Refused << ResultPortOpenFailed;
        QTest::newRow("unknown host") << u"unknown"_s << NetworkFault::UnknownHost << ResultPortOpenFailed;
        QTest::newRow("accepts, silent (raw)") << u"silent"_s << NetworkFault::Silent << ResultNoAnswer;
        // The same silent server is expected to fail the open under RFC 2217, where the Telnet
        // opening gets no reply, while raw mode gets as far as no answer.
        QTest::newRow("accepts, silent (rfc2217)")
            << u"silent-telnet"_s << NetworkFault::Silent << ResultPortOpenFailed;
        // Which bit is set depends on whether the reset lands during a write or during a wait for
        // the answer.
        QTest::newRow("reset mid-answer") << u"reset"_s << NetworkFault::Reset << (ResultWriteFailed | ResultNoAnswer);
    }
    void faults()
    {
        QFETCH(QString, kind);
        QFETCH(NetworkFault, fault);
        QFETCH(ResultCode, result);
        WorkerFixture f;
        QVERIFY(f.start());
        // Both silent rows point at this proxy, which takes the connection but is expected to send
        // nothing.
        ThrottledProxy silent(1, 0);
        // The server for the reset row, named for a reset in the middle of an answer.
        FaultServer reset("\x01\x30\x21"_ba);
        // refusedPort may hand back a descriptor here. It is closed only after the run, so that it
        // covers the whole run.
        int holder = -1;
        QString url;
        if (kind == u"refused"_s)
            url = u"tcp://127.0.0.1:%1"_s.arg(FaultServer::refusedPort(&holder));
        else if (kind == u"unknown"_s)
            url = u"tcp://no-such-host.invalid:4001"_s;
        else if (kind == u"silent"_s)
            url = u"tcp://127.0.0.1:%1"_s.arg(silent.port());
        else if (kind == u"silent-telnet"_s)
            url = u"rfc2217://127.0.0.1:%1"_s.arg(silent.port());
        else
            url = u"tcp://127.0.0.1:%1"_s.arg(reset.port());
        QElapsedTimer timer;
        timer.start();
        const std::shared_ptr<CEcrPassport> record = f.run(quickRead(f, url));
        if (holder >= 0)
            ::close(holder);
        QVERIFY(record);
        // The result code is printed in hex on failure, so the bits that were set can be read off.
        QVERIFY2(record->ResultCode & result, qPrintable(u"0x%1"_s.arg(record->ResultCode, 0, 16)));
        QCOMPARE(record->LinkFault, fault);
        // The record and its error text both name the address that was tried, so a failure can be
        // traced to its server.
        QCOMPARE(record->LinkAddress, url);
        QVERIFY2(record->PortErrorText.contains(url), qPrintable(record->PortErrorText));
        if (kind == u"reset"_s) {
            QVERIFY(reset.resets() >= 1);
            // Once gone, the connection is not written to four more times, nor waited on.
            QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        }
    }

    // A link throttled to 2000 bytes a second with the real clock: the answers come late but
    // whole, and the run must succeed instead of reporting a silent device.
    void slowLinkIsNoSilentDevice()
    {
        if (!Ser2net::installed())
            QSKIP("ser2net is not installed (scripts/setup installs it)");
        WorkerFixture f;
        QVERIFY(f.start());
        Ser2net server(f.line->slavePath(), Ser2net::Mode::Raw, 115200);
        QVERIFY2(server.running(), qPrintable(server.output()));
        // 2000 bytes a second both ways: every answer arrives late, but whole.
        ThrottledProxy slow(server.port(), 2000);
        auto task = f.task(WorkerFixture::readRequest(), 115200);
        task->Port.FullName = u"tcp://127.0.0.1:%1"_s.arg(slow.port());
        const std::shared_ptr<CEcrPassport> record = f.run(std::move(task));
        QVERIFY(record);
        QVERIFY2(record->ResultCode == 0, qPrintable(record->PortErrorText));
    }
};

QTEST_GUILESS_MAIN(TestNetwork)
#include "test_network.moc"
