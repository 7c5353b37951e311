// The simulated device without a line: frames in, answers out, state afterwards.
#include "simulator/SimCountry.h"
#include "simulator/SimDevice.h"
#include "simulator/SimFrame.h"

#include <QTest>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

/** An answer frame taken apart the way a host would. */
struct Answer
{
    // Set only when the whole answer is the single NAK byte. All other fields then keep their
    // defaults.
    bool isNak = false;
    // False both for a frame whose shape does not match and for a bad check. In both cases text
    // stays empty, so callers who read only text cannot tell the two apart.
    bool checkOk = false;
    QString text;
    // statusA, errorByte and statusB are all unpacked by decodeStatus from the six bytes that
    // follow the separator.
    quint32 statusA = 0;
    quint8 errorByte = 0;
    quint32 statusB = 0;
};

// The frame must have this shape: Soh at index 0, the text from index 4 up to the separator, six
// status bytes, CheckEnd, four check characters and exactly one closing byte. For example, an
// empty text gives sep 4, mark 11 and a size of 17.
Answer parseAnswer(const QByteArray &bytes, int mode)
{
    Answer a;
    if (bytes == QByteArray(1, protocol::Nak)) {
        a.isNak = true;
        return a;
    }
    const qsizetype sep = bytes.indexOf(protocol::Separator);
    const qsizetype mark = bytes.indexOf(protocol::CheckEnd);
    if (!bytes.startsWith(protocol::Soh) || sep < 4 || mark != sep + 7 || bytes.size() != mark + 6)
        return a;
    // The check covers index 1 through CheckEnd inclusive. It is recomputed in the mode passed in,
    // so an answer built in the other mode fails the check even though it parses.
    a.checkOk = simframe::checkChars(simframe::checkValue(bytes.mid(1, mark), mode)) == bytes.mid(mark + 1, 4);
    // Indices 1 to 3 come before the text. Index 2 echoes the SEQ and index 3 echoes the command
    // byte.
    a.text = QString::fromLatin1(bytes.mid(4, sep - 4));
    simframe::decodeStatus(bytes.mid(sep + 1, 6), mode, &a.statusA, &a.errorByte, &a.statusB);
    return a;
}

// Joins every step's bytes in order, whatever the step kind. Any waiting or acknowledgement steps
// add only the bytes they carry, and timing is ignored.
QByteArray planBytes(const SimPlan &plan)
{
    QByteArray out;
    for (const SimStep &s : plan)
        out += s.bytes;
    return out;
}

/** The data bytes of the device's answer to one command, as they went on the line. */
QByteArray askBytes(SimDevice &dev, int command, const QByteArray &data)
{
    // The SEQ is fixed at 0x50. The result is the bytes between index 4 and the separator, left in
    // the device's own encoding with no conversion to QString.
    const int mode = dev.checksumMode();
    const QByteArray bytes = planBytes(dev.respond(simframe::buildRequest(0x50, static_cast<quint8>(command), data, mode), 0));
    return bytes.mid(4, bytes.indexOf(protocol::Separator) - 4);
}

/** Sends one command in the device's checksum mode and parses the answer. */
Answer ask(SimDevice &dev, int command, const QString &text, quint8 seq = 0x20)
{
    // This counter is shared by every ask call in the process, across test functions. Without it,
    // two identical requests in a row would carry the same SEQ and be taken as a retransmission,
    // which is not executed again.
    static quint8 next = 0x20;
    if (seq == 0x20)
        seq = next = next >= 0x7F ? 0x20 : next + 1;
    const int mode = dev.checksumMode();
    const QByteArray frame = simframe::buildRequest(seq, static_cast<quint8>(command), text.toLatin1(), mode);
    return parseAnswer(planBytes(dev.respond(frame, 0)), mode);
}

} // namespace

// Each private slot is one Qt Test case. A slot that has a _data partner runs once per row added
// there, and QFETCH reads that row's columns by name.
class TestSimDevice : public QObject
{
    Q_OBJECT

private slots:
    void checkValues_data();
    void checkValues();
    void errorByteRotation_data();
    void errorByteRotation();
    void answersInBothModes_data();
    void answersInBothModes();
    void refusesDamagedFrames_data();
    void refusesDamagedFrames();
    void retransmissionIsNotExecutedTwice();
    void czechRegistration();
    void registrationRules_data();
    void registrationRules();
    void clockSetAndRead();
    void serialNumberCommands_data();
    void serialNumberCommands();
    void certificateStore();
    void statusCommands();
    void forcedStatusAndErrors();
    void rawTextAnswer();
    void refusalForms();
    void recordShapePerCountry_data();
    void recordShapePerCountry();
    void answersInTheCountryCodePage_data();
    void answersInTheCountryCodePage();
};

void TestSimDevice::checkValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("chars");
    // the status request 0x4A with SEQ 0x21, as given by the frame format
    QTest::newRow("sum 4A") << QByteArray("\x24\x21\x4A\x05") << 0 << QByteArray("0094");
    // The byte sum of the four request bytes is 0x24+0x21+0x4A+0x05 = 0x94, which the row above
    // expects as 0094. Both that row and the check value row below fit one character per hex
    // nibble, offset from '0'; for example, the nibble C of 0x31C3 becomes '<'.
    QTest::newRow("crc 4A") << QByteArray("\x24\x21\x4A\x05") << 1 << QByteArray("?>>;");
    // CRC-16/XMODEM check value of "123456789" is 0x31C3
    QTest::newRow("crc check value") << QByteArray("123456789") << 1 << QByteArray("31<3");
    // 300 × 255 = 76500 does not fit in 16 bits, so only the low 16 bits, 76500 − 65536 = 0x2AD4,
    // are kept. The expected characters therefore only match if checkValue drops the carry instead
    // of widening the sum.
    QTest::newRow("sum wraps at 16 bits") << QByteArray(300, '\xFF') << 0
                                          << simframe::checkChars(static_cast<quint16>(300 * 255));
}

void TestSimDevice::checkValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, mode);
    QFETCH(QByteArray, chars);
    QCOMPARE(simframe::checkChars(simframe::checkValue(bytes, mode)), chars);
}

void TestSimDevice::errorByteRotation_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("errorByte");
    QTest::addColumn<int>("s3");
    QTest::newRow("sum as is") << 0 << 0x15 << 0x15;
    // In CRC mode the error byte is rotated to ((e & 7) << 4) | (e >> 3). For 0x29 that is (1 <<
    // 4) | 5 = 0x15. For 45 it is 0x50 | 5 = 0x55, and 127 maps to itself as 0x7F.
    QTest::newRow("crc rotated") << 1 << 0x29 << 0x15;
    QTest::newRow("crc 45") << 1 << 45 << (((45 & 7) << 4) | (45 >> 3));
    QTest::newRow("crc 127") << 1 << 127 << 0x7F;
}

void TestSimDevice::errorByteRotation()
{
    QFETCH(int, mode);
    QFETCH(int, errorByte);
    QFETCH(int, s3);
    const QByteArray s = simframe::statusBytes(0x7F0102, static_cast<quint8>(errorByte), 0x4008, mode);
    QCOMPARE(s.size(), 6);
    // Every status byte must have its high bit set. The values therefore travel in the low seven
    // bits, which is why the error bytes in the rows stay at 127 or below.
    for (char c : s)
        QVERIFY(static_cast<quint8>(c) & 0x80);
    QCOMPARE(static_cast<quint8>(s.at(3)) & 0x7F, s3);
    quint32 a = 0, b = 0;
    quint8 e = 0;
    // Decoding in the same mode must undo the rotation, so the error byte and both status words
    // come back exactly as they went in.
    simframe::decodeStatus(s, mode, &a, &e, &b);
    QCOMPARE(int(e), errorByte);
    QCOMPARE(a, 0x7F0102u);
    QCOMPARE(b, 0x4008u);
}

void TestSimDevice::answersInBothModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("byte sum") << 0;
    QTest::newRow("crc") << 1;
}

void TestSimDevice::answersInBothModes()
{
    QFETCH(int, mode);
    SimDevice dev;
    dev.setChecksumMode(mode);
    dev.setSerialNo(u"VT555001"_s);
    dev.setFiscalMemoryNo(u"50555001"_s);

    // SEQ 0x33 is chosen so the echo check below can tell it apart from the SEQ values that ask()
    // generates.
    const QByteArray request = simframe::buildRequest(0x33, protocol::Identification, "I", mode);
    const QByteArray bytes = planBytes(dev.respond(request, 0));
    QCOMPARE(bytes.at(2), '\x33'); // SEQ and CMD echoed
    // 0x5A is the command byte of Identification, echoed back.
    QCOMPARE(bytes.at(3), '\x5A');
    const Answer a = parseAnswer(bytes, mode);
    QVERIFY(a.checkOk);
    // The Identification answer has six comma-separated items. Item 2 is not checked, item 1 only
    // has to parse as hexadecimal, and items 4 and 5 are the serial number and the fiscal memory
    // number set above.
    const QStringList items = a.text.split(u',');
    QCOMPARE(items.size(), 6);
    QCOMPARE(items.at(0), dev.state().deviceText());
    QCOMPARE(items.at(3), u"14"_s);
    QCOMPARE(items.at(4), u"VT555001"_s);
    QCOMPARE(items.at(5), u"50555001"_s);
    bool hex = false;
    items.at(1).toUInt(&hex, 16);
    QVERIFY(hex);
    // A new device starts out not fiscalised.
    QCOMPARE(a.statusB & simstatus::Fiscalised, 0u);

    // received() keeps a record of each frame taken, including its SEQ, its data as text and
    // whether its check matched.
    const QList<SimReceived> got = dev.received();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.at(0).command, protocol::Identification);
    QCOMPARE(got.at(0).text, u"I"_s);
    QCOMPARE(got.at(0).seq, quint8(0x33));
    QVERIFY(got.at(0).checksumOk);
}

void TestSimDevice::refusesDamagedFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QByteArray good = simframe::buildRequest(0x21, protocol::Status, QByteArray(), 0);
    QByteArray badCheck = good;
    // Overwrites one byte of the frame so that, as the row name says, its check characters no
    // longer match.
    badCheck[5] = '1';
    QByteArray badLen = simframe::buildRequest(0x21, protocol::Status, QByteArray(), 0);
    // Index 1 is set to a value that no longer matches the frame's length.
    badLen[1] = 0x25;
    QTest::newRow("wrong check characters") << badCheck;
    QTest::newRow("wrong LEN") << badLen;
    // A default SimDevice works in byte-sum mode, so a correct CRC-mode frame is just as much a
    // bad frame to it.
    QTest::newRow("CRC frame on a byte-sum device") << simframe::buildRequest(0x21, protocol::Status, QByteArray(), 1);
    QTest::newRow("SEQ outside 0x20..0x7F") << simframe::buildRequest(0x10, protocol::Status, QByteArray(), 0);
}

void TestSimDevice::refusesDamagedFrames()
{
    QFETCH(QByteArray, frame);
    SimDevice dev;
    // Every damaged frame gets back a single NAK byte and no answer frame.
    QCOMPARE(planBytes(dev.respond(frame, 0)), QByteArray(1, protocol::Nak));
    // a good frame afterwards is answered normally
    QVERIFY(parseAnswer(planBytes(dev.respond(simframe::buildRequest(0x22, protocol::Status, {}, 0), 0)), 0).checkOk);
}

void TestSimDevice::retransmissionIsNotExecutedTwice()
{
    SimDevice dev;
    // Two identical frames with the same SEQ. The device must repeat its earlier answer without
    // appending the piece a second time.
    const QByteArray piece = simframe::buildRequest(0x40, protocol::Certificates, "F1,ABCD", 0);
    const QByteArray first = planBytes(dev.respond(piece, 0));
    const QByteArray again = planBytes(dev.respond(piece, 0));
    QCOMPARE(again, first);
    QCOMPARE(dev.certificates().value(1).text, u"ABCD"_s);
    // Both frames are recorded, but only the second is marked repeated.
    QCOMPARE(dev.received().size(), 2);
    QVERIFY(dev.received().at(1).repeated);
    // the same data under a new SEQ is a new command
    dev.respond(simframe::buildRequest(0x41, protocol::Certificates, "F1,ABCD", 0), 0);
    // F1 pieces are appended to certificate 1, so executing the same data again doubles the text.
    QCOMPARE(dev.certificates().value(1).text, u"ABCDABCD"_s);
}

void TestSimDevice::czechRegistration()
{
    SimDevice dev;
    QVERIFY(!dev.isFiscalised());
    // P0,1 opens a registration and P200 completes it; registrationRules shows that P200 without a
    // preceding P0 is a syntax error. Each step must answer with statusA 0.
    const QStringList sequence = {u"P0,1"_s, u"P1,VT100234"_s, u"P2,50100234"_s, u"P3,CZ12345678"_s,
                                  u"P5,7"_s, u"P6,42"_s, u"P7,0"_s, u"P200"_s};
    for (const QString &p : sequence) {
        const Answer a = ask(dev, protocol::Parameter, p);
        QVERIFY2(a.checkOk, qPrintable(p));
        QCOMPARE(a.statusA, 0u);
    }
    QVERIFY(dev.isFiscalised());
    QCOMPARE(dev.parameter(3), u"CZ12345678"_s);
    QCOMPARE(dev.parameter(7), u"0"_s);
    QVERIFY(ask(dev, protocol::Status, QString()).statusB & simstatus::Fiscalised);

    const Answer read = ask(dev, protocol::FiscalIdentity, QString());
    // The fiscal identity fields are joined with tabs in this order: P3, an empty field, P5, P6.
    QCOMPARE(read.text, u"CZ12345678\t\t7\t42"_s);
    QVERIFY(read.statusB & simstatus::Fiscalised);

    // The expected list is eight Parameter entries, one per sequence item, followed by Status and
    // FiscalIdentity. The first list is built two entries longer and then cut back to the sequence
    // length before the two commands are appended.
    QCOMPARE(dev.receivedCommands(), QList<int>(sequence.size() + 2, protocol::Parameter).mid(0, sequence.size())
                                         << protocol::Status << protocol::FiscalIdentity);
}

void TestSimDevice::registrationRules_data()
{
    QTest::addColumn<bool>("fiscalisedBefore");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("fiscalisedAfter");
    QTest::addColumn<quint32>("statusA");
    QTest::newRow("register") << false << u"P0,1"_s << true << 0u;
    QTest::newRow("register twice refused") << true << u"P0,1"_s << true << simstatus::NotAllowed;
    QTest::newRow("deregister") << true << u"P0,3"_s << false << 0u;
    // With an empty kind, the P0 step is skipped, so P200 arrives with nothing to complete.
    QTest::newRow("P200 without P0") << false << QString() << false << simstatus::SyntaxError;
    QTest::newRow("unknown kind") << false << u"P0,9"_s << false << simstatus::SyntaxError;
}

void TestSimDevice::registrationRules()
{
    QFETCH(bool, fiscalisedBefore);
    QFETCH(QString, kind);
    QFETCH(bool, fiscalisedAfter);
    QFETCH(quint32, statusA);
    SimDevice dev;
    // Sets the starting registration state directly, without sending any commands.
    dev.setFiscalised(fiscalisedBefore);
    if (!kind.isEmpty())
        QCOMPARE(ask(dev, protocol::Parameter, kind).statusA, 0u);
    // P200 decides the result. A second registration on a device that is already fiscalised is
    // refused with NotAllowed and the device stays fiscalised, while P0,3 followed by P200 clears
    // the state.
    QCOMPARE(ask(dev, protocol::Parameter, u"P200"_s).statusA, statusA);
    QCOMPARE(dev.isFiscalised(), fiscalisedAfter);
    // malformed parameter commands are syntax errors and store nothing
    QCOMPARE(ask(dev, protocol::Parameter, u"Px,1"_s).statusA, simstatus::SyntaxError);
    QCOMPARE(ask(dev, protocol::Parameter, u"Q1,1"_s).statusA, simstatus::SyntaxError);
}

void TestSimDevice::clockSetAndRead()
{
    SimDevice dev;
    // The device clock runs 240 seconds ahead of the PC clock.
    dev.setClockOffsetSecs(240);
    // The first argument sets bits in statusA and the second in statusB, as statusCommands
    // confirms.
    dev.setStatusBits(simstatus::ClockNotSet, 0);
    const QDateTime pc = QDateTime::currentDateTime();
    // QDateTime::fromString reads a two-digit yy as 19yy, so 100 years are added to land in the
    // device's century.
    QDateTime device = QDateTime::fromString(ask(dev, protocol::ReadClock, QString()).text, u"dd-MM-yy HH:mm:ss"_s)
                           .addYears(100);
    QVERIFY(device.isValid());
    // Allows two seconds for the time between reading pc and the device reading its own clock.
    QVERIFY(qAbs(pc.secsTo(device) - 240) <= 2);

    const Answer set = ask(dev, protocol::SetClock, pc.toString(u"dd-MM-yy HH:mm:ss"_s));
    QCOMPARE(set.statusA, 0u); // also clears the clock flag
    // Setting the clock to the PC's time brings the offset back to about zero.
    QVERIFY(qAbs(dev.clockOffsetSecs()) <= 2);
    device = QDateTime::fromString(ask(dev, protocol::ReadClock, QString()).text, u"dd-MM-yy HH:mm:ss"_s).addYears(100);
    QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(device)) <= 2);

    // a bad time leaves the clock alone
    QCOMPARE(ask(dev, protocol::SetClock, u"31-02-24 10:00:00"_s).statusA, simstatus::SyntaxError);
    QCOMPARE(ask(dev, protocol::SetClock, u"05-03-16"_s).statusA, simstatus::SyntaxError);
    QVERIFY(qAbs(dev.clockOffsetSecs()) <= 2);
    // years below 70 are this century
    QCOMPARE(ask(dev, protocol::SetClock, u"01-01-69 00:00:00"_s).statusA, 0u);
    // The device places 69 in 2069, whereas Qt's yy parsing would give 1969.
    QCOMPARE(dev.deviceTime().date().year(), 2069);
}

void TestSimDevice::serialNumberCommands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("taxNo");
    QTest::addColumn<bool>("ok");
    QStringList longRecord;
    for (int i = 0; i < 22; ++i)
        longRecord << u"v%1"_s.arg(i);
    // In the 22-field record, field 1 becomes the serial number and field 0 the tax number. The
    // five-field row puts the serial number first and the tax number second.
    longRecord[0] = u"123456789"_s;
    longRecord[1] = u"10TZ100555"_s;
    QTest::newRow("0x5B registration") << protocol::GreekRegistration << u"1,ABC12345678"_s << u"ABC12345678"_s << QString() << true;
    // A refused registration leaves the default serial number VT100234 in place.
    QTest::newRow("0x5B malformed") << protocol::GreekRegistration << u"2,ABC"_s << u"VT100234"_s << QString() << false;
    QTest::newRow("0x62 short record") << protocol::RegistrationRecord << u"REG0001\t155-1-2\t45\tShop\tMain st"_s << u"REG0001"_s
                                       << u"155-1-2"_s << true;
    QTest::newRow("0x62 long record") << protocol::RegistrationRecord << longRecord.join(u'\t') << u"10TZ100555"_s
                                      << u"123456789"_s << true;
    // An empty first field is refused.
    QTest::newRow("0x62 empty serial") << protocol::RegistrationRecord << u"\tx"_s << u"VT100234"_s << QString() << false;
}

void TestSimDevice::serialNumberCommands()
{
    QFETCH(int, command);
    QFETCH(QString, data);
    QFETCH(QString, serial);
    QFETCH(QString, taxNo);
    QFETCH(bool, ok);
    SimDevice dev;
    const Answer a = ask(dev, command, data);
    QCOMPARE(a.statusA, ok ? 0u : simstatus::SyntaxError);
    QCOMPARE(dev.serialNo(), serial);
    QCOMPARE(dev.isFiscalised(), ok);
    QCOMPARE(dev.state().taxNo, taxNo);
    // Identification item 4 reports the serial number, so a registration must be visible there as
    // well.
    QCOMPARE(ask(dev, protocol::Identification, u"I"_s).text.split(u',').value(4), serial);
    QCOMPARE(bool(ask(dev, protocol::Status, QString()).statusB & simstatus::Fiscalised), ok);

    // an error class answer instead of the registration
    SimDevice refusing;
    // This is the int overload. The answer is the error class form, F, a tab and the number, and
    // the command is not executed.
    refusing.setCommandError(command, 633);
    QCOMPARE(ask(refusing, command, data).text, u"F\t633"_s);
    QVERIFY(!refusing.isFiscalised());
}

void TestSimDevice::certificateStore()
{
    SimDevice dev;
    dev.setChecksumMode(1);
    const QByteArray pem = "-----BEGIN CERTIFICATE-----\r\nMIIBszCCARygAwIBAgIJ,AAA=\r\n-----END CERTIFICATE-----\r\n";
    // zlib's crc32 over the whole PEM, seeded with 0. The closing command must carry this value as
    // eight uppercase hex digits, padded with zeros.
    const quint32 crc = static_cast<quint32>(
        crc32(0L, reinterpret_cast<const Bytef *>(pem.constData()), static_cast<uInt>(pem.size())));
    const QString sum = u"%1"_s.arg(crc, 8, 16, QLatin1Char('0')).toUpper();

    // Sent straight through respond() in CRC mode, without checking the answer, so that there is a
    // stale piece for the erase below to remove.
    dev.respond(simframe::buildRequest(0x30, protocol::Certificates, "F3,stale", 1), 0);
    // E empties the whole store, including the file written just before.
    QVERIFY(ask(dev, protocol::Certificates, u"E"_s).checkOk);
    QVERIFY(dev.certificates().isEmpty());
    // The PEM is sent in 32-byte pieces, and each piece must answer with empty text. The piece
    // that holds the comma in the base64 line shows that everything after the first comma is taken
    // as data, commas included.
    for (qsizetype i = 0; i < pem.size(); i += 32)
        QCOMPARE(ask(dev, protocol::Certificates, u"F1,"_s + QString::fromLatin1(pem.mid(i, 32))).text, QString());
    QCOMPARE(ask(dev, protocol::Certificates, u"C1,"_s + sum).text, QString());
    // After closing, the stored text matches the PEM exactly. The stored crc and the closing text
    // must equal the values computed here.
    SimCertificate c = dev.certificates().value(1);
    QCOMPARE(c.text, QString::fromLatin1(pem));
    QCOMPARE(c.crc, crc);
    QCOMPARE(c.closing, sum);
    QVERIFY(c.closed);
    // a closed file takes no more pieces
    QCOMPARE(ask(dev, protocol::Certificates, u"F1,more"_s).statusA, simstatus::NotAllowed);

    // a closing text that does not match is a device error
    ask(dev, protocol::Certificates, u"F2,abc"_s);
    QCOMPARE(ask(dev, protocol::Certificates, u"C2,00000000"_s).text, u"F612"_s);
    // Refused as syntax errors: file number 4, a missing piece, a file number that is not a
    // number, and an unknown letter.
    for (const QString &bad : {u"F4,x"_s, u"F1"_s, u"Fx,1"_s, u"X1,2"_s})
        QCOMPARE(ask(dev, protocol::Certificates, bad).statusA, simstatus::SyntaxError);
}

void TestSimDevice::statusCommands()
{
    SimDevice dev;
    // One bit in each status word, so each of the two commands below can be seen clearing its own
    // word.
    dev.setStatusBits(simstatus::NonFiscalReceiptOpen, simstatus::JournalPending);
    Answer a = ask(dev, protocol::Status, QString());
    QVERIFY(a.statusA & simstatus::NonFiscalReceiptOpen);
    QVERIFY(a.statusB & simstatus::JournalPending);
    QCOMPARE(ask(dev, protocol::CloseNonFiscalReceipt, QString()).statusA, 0u);
    QCOMPARE(ask(dev, protocol::FinishJournal, u"E"_s).statusB, 0u);
    // A command byte the device does not know is answered with InvalidCommand in statusA.
    QCOMPARE(ask(dev, 0x77, QString()).statusA, simstatus::InvalidCommand);

    QCOMPARE(ask(dev, protocol::ProductInfo, u"S"_s).text.split(u',').size(), 4);
    const QStringList free = ask(dev, protocol::FreeFiscalRecords, u"S"_s).text.split(u',');
    QCOMPARE(free.size(), 2);
    bool ok = false;
    free.at(1).toInt(&ok);
    QVERIFY(ok);

    // The fourth argument does not appear in the V answer. V returns the serial number followed by
    // the four texts.
    dev.setFiscalIdentity(u"CZ1"_s, u"R2"_s, u"U3"_s, 4, u"Street 5"_s);
    dev.setSerialNo(u"VT9"_s);
    QCOMPARE(ask(dev, protocol::Certificates, u"V"_s).text, u"VT9\tCZ1\tR2\tU3\tStreet 5"_s);

    // parameters of command 0x95 are written with P and read back with R: the value, then its length
    QCOMPARE(ask(dev, protocol::ParameterText, u"P40,ACME Ltd"_s).statusA, 0u);
    // R returns the stored value, a comma, and the value's length in characters: "ACME Ltd" is 8.
    QCOMPARE(ask(dev, protocol::ParameterText, u"R40"_s).text, u"ACME Ltd,8"_s);
    // A parameter that was never set reads back as empty with length 0.
    QCOMPARE(ask(dev, protocol::ParameterText, u"R41"_s).text, u",0"_s);
    QCOMPARE(ask(dev, protocol::ParameterText, u"P41,Main st 5, Athens"_s).statusA, 0u);
    // A value can contain commas, so the length at the end is what marks where the value stops:
    // "Main st 5, Athens" has 17 characters.
    QCOMPARE(ask(dev, protocol::ParameterText, u"R41"_s).text, u"Main st 5, Athens,17"_s);
}

void TestSimDevice::forcedStatusAndErrors()
{
    SimDevice dev;
    // Only Parameter commands get this status: statusA CommonError, statusB 0 and error byte 45.
    dev.setForcedStatus(protocol::Parameter, SimForcedStatus{simstatus::CommonError, 0, 45});
    dev.setErrorText(45, u"PLU Barcode Exist"_s);
    // Only P3 is refused. It gets the error class answer and stores nothing.
    dev.setParameterError(3, 633);

    Answer a = ask(dev, protocol::Parameter, u"P1,x"_s);
    QCOMPARE(a.errorByte, quint8(45));
    QCOMPARE(a.statusA, simstatus::CommonError);
    QCOMPARE(ask(dev, protocol::Status, QString()).errorByte, quint8(0)); // other commands unaffected
    QCOMPARE(ask(dev, protocol::ErrorText, u"45"_s).text, u"45,PLU Barcode Exist"_s);
    // An error number with no text set answers with the generic word Error.
    QCOMPARE(ask(dev, protocol::ErrorText, u"7"_s).text, u"7,Error"_s);
    QCOMPARE(ask(dev, protocol::Parameter, u"P3,CZ1"_s).text, u"F\t633"_s);
    QCOMPARE(dev.parameter(3), QString());

    dev.setChecksumMode(1);
    a = ask(dev, protocol::Parameter, u"P1,y"_s);
    QVERIFY(a.checkOk);
    // After the switch to CRC mode the error byte is rotated on the line, and parseAnswer undoes
    // it, so it comes back as 45.
    QCOMPARE(a.errorByte, quint8(45));
}

void TestSimDevice::rawTextAnswer()
{
    SimDevice dev;
    // respond() returns a plan of steps rather than plain bytes, so it can include waits for the
    // host's ACK.
    const SimPlan plan = dev.respond(simframe::buildRequest(0x25, protocol::RawText, QByteArray(), 0), 0);
    int acks = 0;
    for (const SimStep &s : plan)
        acks += s.kind == SimStep::Kind::WaitAck;
    // Three ACK waits, which matches the three acknowledged chunks in
    // TestSimLine::rawTextWaitsForAcks.
    QCOMPARE(acks, 3);
    const QByteArray all = planBytes(plan);
    // The raw text answer begins with TextMark instead of Soh, yet it ends with the same
    // separator, status, check and Etx tail as any other answer.
    QCOMPARE(all.at(0), protocol::TextMark);
    QVERIFY(all.contains("SN VT100234\r\n"));
    const qsizetype sep = all.indexOf(protocol::Separator);
    QVERIFY(all.left(sep).endsWith("\x1A" "E\r\n"));
    QCOMPARE(all.indexOf(protocol::CheckEnd), sep + 7);
    QCOMPARE(all.back(), protocol::Etx);
}

void TestSimDevice::refusalForms()
{
    SimDevice dev;
    // the second 0xC2 from now on is refused with an error class and not executed
    dev.setCommandError(protocol::Parameter, SimCommandError{.number = 633, .nth = 2});
    QCOMPARE(ask(dev, protocol::Parameter, u"P1,a"_s).text, QString());
    QCOMPARE(ask(dev, protocol::Parameter, u"P2,b"_s).text, u"F\t633"_s);
    QCOMPARE(ask(dev, protocol::Parameter, u"P3,c"_s).text, QString());
    QCOMPARE(dev.parameter(2), QString());
    QCOMPARE(dev.parameter(3), u"c"_s);
    // a device error number, for every P7
    dev.setParameterError(7, SimCommandError{.number = 608, .errorClass = false});
    QCOMPARE(ask(dev, protocol::Parameter, u"P7,1234"_s).text, u"F608"_s);
    QCOMPARE(ask(dev, protocol::Parameter, u"P7,1234"_s).text, u"F608"_s);
    QCOMPARE(dev.parameter(7), QString());
}

void TestSimDevice::recordShapePerCountry_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<int>("fields");
    QTest::addColumn<bool>("taken");
    QTest::newRow("PA takes five") << u"PA"_s << 5 << true;
    QTest::newRow("PA refuses 22") << u"PA"_s << 22 << false;
    QTest::newRow("PA refuses 6") << u"PA"_s << 6 << false;
    QTest::newRow("TZ takes 22") << u"TZ"_s << 22 << true;
    QTest::newRow("TZ refuses 21") << u"TZ"_s << 21 << false;
    QTest::newRow("CZ takes two") << u"CZ"_s << 2 << true;
}

void TestSimDevice::recordShapePerCountry()
{
    QFETCH(QString, country);
    QFETCH(int, fields);
    QFETCH(bool, taken);
    SimDevice dev;
    // The device starts from the country's state, which sets how many tab-separated fields a
    // registration record must have. The rows show exactly 5 for PA, exactly 22 for TZ, and 2
    // accepted for CZ.
    dev.setState(simcountry::deviceState(country, false));
    QStringList record;
    for (int i = 0; i < fields; ++i)
        record << u"F%1"_s.arg(i);
    QCOMPARE(ask(dev, protocol::RegistrationRecord, record.join(u'\t')).statusA, taken ? 0u : simstatus::SyntaxError);
    QCOMPARE(dev.isFiscalised(), taken);
    // The record is stored only when it is accepted, and then exactly as sent.
    QCOMPARE(dev.state().registrationRecord, taken ? record : QStringList());
}

void TestSimDevice::answersInTheCountryCodePage_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    // bytes from the code page tables 1250-1253
    QTest::newRow("CZ error text, 1250") << u"CZ"_s << protocol::ErrorText << QByteArray("7")
                                         << QByteArray("7,Chyba za\xF8\xEDzen\xED");
    QTest::newRow("GR serial, 1253") << u"GR"_s << protocol::Identification << QByteArray("I") << QByteArray(",\xC5\xCB\xD6" "40012345,");
    QTest::newRow("GR company name, 1253")
        << u"GR"_s << protocol::ParameterText << QByteArray("R40")
        << QByteArray("\xCA\xE1\xF6\xE5\xF4\xDD\xF1\xE9\xE1 \xAB\xCF \xB9\xEB\xE9\xEF\xF2\xBB \xCF.\xC5.,24");
    QTest::newRow("KZ error text, 1251") << u"KZ"_s << protocol::ErrorText << QByteArray("7")
                                         << QByteArray("7,\xCE\xF8\xE8\xE1\xEA\xE0 \xF3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xE0");
    QTest::newRow("PA company name, 1252") << u"PA"_s << protocol::Certificates << QByteArray("V")
                                           << QByteArray("\tDistribuidora Pe\xF1" "a y Compa\xF1\xED" "a, S.A.\t");
}

void TestSimDevice::answersInTheCountryCodePage()
{
    QFETCH(QString, country);
    QFETCH(int, command);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    SimDevice dev;
    // askBytes returns the answer bytes without decoding them, so the expected bytes are compared
    // as they are encoded in the country's code page.
    dev.setState(simcountry::deviceState(country, true));
    const QByteArray got = askBytes(dev, command, request);
    // On failure the message shows the bytes received in hex.
    QVERIFY2(got.contains(answer), got.toHex(' ').constData());
}

// Creates a QCoreApplication, with no GUI, and runs every slot of TestSimDevice.
QTEST_GUILESS_MAIN(TestSimDevice)
#include "test_simdevice.moc"
#include "protocol/Protocol.h"
