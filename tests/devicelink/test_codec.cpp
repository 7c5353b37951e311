/*
 * Tests the frame codec's pure functions and the ICL_COMM link that wraps them, using Qt
 * data-driven tests: each `_data` slot builds a table of rows and its partner slot fetches one row
 * and compares. Frames are built by hand with `hex` or by `answerFrame`, which uses the codec's
 * own `checkValue` and `checkCharacters`. Those two must be right for the answer tests to mean
 * anything, so `checkValues` anchors them to known sums and a CRC-16 check value. The last slot
 * drives the link through a request, a status parse, an answer check and a status decode, then
 * checks which link fields each step sets.
 */
#include "devicelink/FrameCodec.h"
#include "devicelink/IclComm.h"
#include "protocol/Protocol.h"

#include <QTest>

using namespace framecodec;

namespace {

// Turns a hex string such as "0124" into raw bytes, so expected frames can be written byte by
// byte.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

/** An answer frame as a device builds it: 01 LEN SEQ CMD data 04 status 05 check 03. */
QByteArray answerFrame(const QByteArray &data, const QByteArray &status, int mode,
                       char seq = 0x21, char cmd = protocol::Status)
{
    // Body is everything the check value covers, from LEN up to and including the check-end byte;
    // SOH, the check characters and ETX are outside it.
    QByteArray body;
    // LEN counts from 0x20: 4 plus data, separator and status bytes. With the six-byte status and
    // empty data it is 0x2B. The char conversion wraps once data passes 212 bytes, yet the
    // 1024-byte row still expects success.
    body.append(char(0x20 + 4 + data.size() + 1 + status.size()));
    body.append(seq);
    body.append(cmd);
    body.append(data);
    body.append(protocol::Separator);
    body.append(status);
    body.append(protocol::CheckEnd);
    const auto check = checkCharacters(checkValue(body, mode));
    // Takes exactly four check characters, so a frame from this helper always has the length the
    // checker expects.
    return protocol::Soh + body + QByteArray(check.data(), 4) + protocol::Etx;
}

// Six status bytes with only bit 7 set; once bit 7 is dropped they are all zero, giving the
// "clear" decode.
const QByteArray okStatus = hex("808080808080");

} // namespace

class TestCodec : public QObject
{
    Q_OBJECT

private slots:
    void checkValues_data();
    void checkValues();
    void requestFrames_data();
    void requestFrames();
    void requestLengthLimit_data();
    void requestLengthLimit();
    void answerChecking_data();
    void answerChecking();
    void statusParsing_data();
    void statusParsing();
    void statusDecoding_data();
    void statusDecoding();
    void deviceErrorNumbers_data();
    void deviceErrorNumbers();
    void sequenceByte_data();
    void sequenceByte();
    void linkCodecState();
};

void TestCodec::checkValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("value");
    // CRC-16/XMODEM check value of "123456789" (polynomial 0x1021, init 0, no reflection)
    QTest::newRow("crc 123456789") << QByteArray("123456789") << 1 << 0x31C3;
    QTest::newRow("sum 123456789") << QByteArray("123456789") << 0 << 0x01DD;
    // Sum of 24 21 4A 05 is 0x94; these two values reappear as the check characters of the 0x4A
    // request frames below.
    QTest::newRow("crc request body") << hex("24214a05") << 1 << 0xFEEB;
    QTest::newRow("sum request body") << hex("24214a05") << 0 << 0x0094;
    // 300 × 255 = 76500, and 76500 & 0xFFFF = 10964, so the sum keeps only its low 16 bits.
    QTest::newRow("sum wraps at 16 bits") << QByteArray(300, char(0xFF)) << 0 << ((300 * 255) & 0xFFFF);
    QTest::newRow("empty") << QByteArray() << 1 << 0;
}

void TestCodec::checkValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, mode);
    QFETCH(int, value);
    QCOMPARE(int(checkValue(bytes, mode)), value);
}

void TestCodec::requestFrames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("seq");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("frame");
    // Check characters are the four nibbles of the check value, most significant first, each plus
    // 0x30: 0x0094 gives 30 30 39 34, and CRC 0xFEEB gives 3F 3E 3E 3B.
    QTest::newRow("0x4A sum") << protocol::Status << QByteArray() << 0x21 << 0 << hex("0124214a053030393403");
    QTest::newRow("0x4A crc") << protocol::Status << QByteArray() << 0x21 << 1 << hex("0124214a053f3e3e3b03");
    // LEN 0x25, sum 25+30+A0+53+05 = 0x014D
    QTest::newRow("0xA0 S sum") << protocol::ProductInfo << QByteArray("S") << 0x30 << 0 << hex("012530a053053031343d03");
    // only the low byte of a wide command number is sent
    QTest::newRow("wide command") << 0x14A << QByteArray() << 0x21 << 0 << hex("0124214a053030393403");
}

void TestCodec::requestFrames()
{
    QFETCH(int, command);
    QFETCH(QByteArray, data);
    QFETCH(int, seq);
    QFETCH(int, mode);
    QFETCH(QByteArray, frame);
    QCOMPARE(buildRequest(std::uint16_t(command), data, std::uint8_t(seq), mode).toHex(), frame.toHex());
}

void TestCodec::requestLengthLimit_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("size");
    // LEN is 0x24 plus the data bytes in one byte: 219 is the most it can count
    for (const int command : {protocol::Parameter, protocol::GreekRegistration, protocol::RegistrationRecord,
                              protocol::Certificates}) {
        // 0x24 + 219 = 0xFF, so 219 is the last size that fits and 220 the first that must be
        // refused.
        for (const int size : {0, 219, 220, 221, 300}) {
            const QByteArray name = QByteArray::number(command, 16) + ' ' + QByteArray::number(size);
            QTest::newRow(name.constData()) << command << size;
        }
    }
}

void TestCodec::requestLengthLimit()
{
    QFETCH(int, command);
    QFETCH(int, size);
    const QByteArray data(size, 'A');
    // Both checksum modes share the size limit and the frame layout, so each row is checked in
    // both.
    for (const int mode : {ChecksumByteSum, ChecksumCrc16}) {
        const QByteArray frame = buildRequest(std::uint16_t(command), data, 0x30, mode);
        if (size > MaxRequestData) {
            QVERIFY2(frame.isEmpty(), "a frame whose LEN would wrap is never built");
            continue;
        }
        // SOH, LEN, SEQ, CMD, CheckEnd, four check characters and ETX add ten bytes to the data.
        QCOMPARE(frame.size(), 10 + size);
        QCOMPARE(quint8(frame.at(1)), quint8(0x24 + size));
        QCOMPARE(quint8(frame.at(3)), quint8(command));
        QCOMPARE(frame.mid(4, size), data);
        QCOMPARE(frame.back(), protocol::Etx);
    }
}

void TestCodec::answerChecking_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<uint>("result");
    QTest::addColumn<QByteArray>("data");

    // One good sum-mode frame is reused and then damaged to build the failure rows.
    const QByteArray good = answerFrame("VT100234,1", okStatus, 0);
    QTest::newRow("good sum") << good << 0 << false << 0u << QByteArray("VT100234,1");
    QTest::newRow("good crc") << answerFrame("A", okStatus, 1) << 1 << false << 0u << QByteArray("A");
    QTest::newRow("other len seq cmd accepted") << answerFrame("A", okStatus, 0, 0x7E, 0x11) << 0 << false << 0u << QByteArray("A");
    QTest::newRow("empty data") << answerFrame(QByteArray(), okStatus, 0) << 0 << false << 0u << QByteArray();
    QTest::newRow("zero byte inside data") << answerFrame(QByteArray("a\0b", 3), okStatus, 0) << 0 << false << 0u << QByteArray("a\0b", 3);
    // Bytes before SOH are skipped, so line noise ahead of the answer is tolerated.
    QTest::newRow("noise before start") << QByteArray("\x16\x16") + good << 0 << false << 0u << QByteArray("VT100234,1");

    QByteArray three = good;
    // Deleting the last check character leaves three between CheckEnd and ETX.
    three.remove(three.size() - 2, 1);
    QTest::newRow("three check characters") << three << 0 << false << uint(ResultBadFrame) << QByteArray();
    QByteArray five = good;
    five.insert(five.size() - 1, '0');
    QTest::newRow("five check characters") << five << 0 << false << uint(ResultBadFrame) << QByteArray();
    QTest::newRow("no start") << good.mid(1) << 0 << false << uint(ResultBadFrame) << QByteArray();
    // The separator comes straight after LEN with no SEQ or CMD before it, which must be refused
    // even though the rest looks well formed.
    QTest::newRow("separator right after len") << hex("012404") + okStatus + hex("0530303030") + "\x03" << 0 << false << uint(ResultBadFrame) << QByteArray();
    QTest::newRow("no end") << good.left(good.size() - 1) << 0 << false << uint(ResultBadFrame) << QByteArray();
    // A 0x05 inside the data makes check-end appear before the separator, so the frame is refused
    // as malformed rather than failing its check.
    QTest::newRow("check end before separator") << answerFrame(QByteArray("a\x05" "b"), okStatus, 0) << 0 << false << uint(ResultBadFrame) << QByteArray();
    QByteArray wrong = good;
    // Swaps the last check character between '0' and '1', so only the check value is wrong and the
    // result is ResultChecksum, not ResultBadFrame.
    wrong[wrong.size() - 2] = char(wrong.at(wrong.size() - 2) == '0' ? '1' : '0');
    QTest::newRow("wrong check character") << wrong << 0 << false << uint(ResultChecksum) << QByteArray();
    // A valid sum-mode frame checked as CRC must fail the check, so the mode really selects the
    // algorithm.
    QTest::newRow("other checksum mode") << good << 1 << false << uint(ResultChecksum) << QByteArray();
    // 1024 data bytes are accepted and 1025 refused, so answer data is capped at 1024 bytes.
    QTest::newRow("data of 1025 bytes") << answerFrame(QByteArray(1025, 'x'), okStatus, 0) << 0 << false << uint(ResultBadFrame) << QByteArray();
    QTest::newRow("data of 1024 bytes") << answerFrame(QByteArray(1024, 'x'), okStatus, 0) << 0 << false << 0u << QByteArray(1024, 'x');

    // In raw mode the data is everything before the first 0x04 separator; whatever follows
    // check-end, here "junk", is ignored and no check characters are required.
    QTest::newRow("raw text") << QByteArray("line 1\r\n\x1a" "E\r\n\x04") + okStatus + "\x05" "junk" << 0 << true << 0u << QByteArray("line 1\r\n\x1a" "E\r\n");
    QTest::newRow("raw without separator") << QByteArray("text only") << 0 << true << uint(ResultBadFrame) << QByteArray();
}

void TestCodec::answerChecking()
{
    QFETCH(QByteArray, received);
    QFETCH(int, mode);
    QFETCH(bool, raw);
    QFETCH(uint, result);
    QFETCH(QByteArray, data);
    // Starting with "stale" shows that failed checks clear the output and do not leave old data in
    // it.
    QByteArray out("stale");
    QCOMPARE(uint(checkAnswer(received, mode, raw, out)), result);
    QCOMPARE(out, data);
}

void TestCodec::statusParsing_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<uint>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << QByteArray() << uint(ResultNoAnswer) << QString();
    QTest::newRow("no separator") << QByteArray("\x01\x25\x21\x4a" "abc") << uint(ResultNoStatus) << QString();
    // Each status byte loses bit 7, and the text is upper-case hex: 81 becomes 01, C0 becomes 40,
    // FF becomes 7F.
    QTest::newRow("bit 7 dropped") << answerFrame("x", hex("8182c0959fff"), 0) << 0u << QStringLiteral("010240151F7F");
    QTest::newRow("plain bytes") << answerFrame("x", hex("000102030405"), 0) << 0u << QStringLiteral("000102030405");
}

void TestCodec::statusParsing()
{
    QFETCH(QByteArray, received);
    QFETCH(uint, result);
    QFETCH(QString, text);
    StatusBlock status;
    QCOMPARE(uint(parseStatus(received, status)), result);
    // The text is only defined after a successful parse, so failing rows skip this compare.
    if (result == 0)
        QCOMPARE(status.text(), text);
}

void TestCodec::statusDecoding_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("statusA");
    QTest::addColumn<uint>("statusB");
    QTest::addColumn<int>("errorByte");
    // After bit 7 is dropped, status bytes S1–S4 form statusA with S1 lowest (0x15030201), S6 and
    // S5 form statusB (0x0504), and errorByte is S4.
    QTest::newRow("S3 0x15 sum") << hex("010203150405") << 0 << 0x15030201u << 0x0504u << 0x15;
    // The same bytes in CRC mode give S4, and hence errorByte, 0x29 instead of 0x15, while 0x7F in
    // the next row stays unchanged.
    QTest::newRow("S3 0x15 crc") << hex("010203150405") << 1 << 0x29030201u << 0x0504u << 0x29;
    QTest::newRow("S3 0x7F crc") << hex("000000ff0000") << 1 << 0x7F000000u << 0u << 0x7F;
    // 80 88 become 00 08 once bit 7 is dropped, so statusB is 0x0800.
    QTest::newRow("S3 45 sum") << hex("8080802d8088") << 0 << 0x2D000000u << 0x0800u << 45;
    QTest::newRow("clear") << okStatus << 1 << 0u << 0u << 0;
}

void TestCodec::statusDecoding()
{
    QFETCH(QByteArray, status);
    QFETCH(int, mode);
    QFETCH(uint, statusA);
    QFETCH(uint, statusB);
    QFETCH(int, errorByte);
    StatusBlock block;
    QCOMPARE(parseStatus(answerFrame("x", status, mode), block), 0u);
    const DecodedStatus d = decodeStatus(block, mode);
    QCOMPARE(d.statusA, statusA);
    QCOMPARE(d.statusB, statusB);
    QCOMPARE(int(d.errorByte), errorByte);
}

void TestCodec::deviceErrorNumbers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("number");
    QTest::newRow("F123,text") << QStringLiteral("F123,more text") << 123;
    // white space after the "F" is skipped before the digits, as by strtol
    QTest::newRow("F tab number") << QStringLiteral("F\t633") << 633;
    QTest::newRow("F space number") << QStringLiteral("F 12,x") << 12;
    QTest::newRow("F tabs and spaces") << QStringLiteral("F\t \t7") << 7;
    // Leading white space is accepted, but a number must follow, otherwise the result is 0, as it
    // is for a sign or a letter.
    QTest::newRow("F tab alone") << QStringLiteral("F\t") << 0;
    QTest::newRow("F tab letter") << QStringLiteral("F\tx633") << 0;
    QTest::newRow("F alone") << QStringLiteral("F") << 0;
    QTest::newRow("F letter") << QStringLiteral("Fx12") << 0;
    QTest::newRow("F sign") << QStringLiteral("F-12") << 0;
    QTest::newRow("space before F") << QStringLiteral(" F12") << 0;
    QTest::newRow("other letter") << QStringLiteral("G123") << 0;
    QTest::newRow("empty") << QString() << 0;
    // A number too large for int is clamped to 0x7FFFFFFF and does not wrap.
    QTest::newRow("huge") << QStringLiteral("F99999999999999") << 0x7FFFFFFF;
}

void TestCodec::deviceErrorNumbers()
{
    QFETCH(QString, answer);
    QFETCH(int, number);
    QCOMPARE(deviceErrorNumber(answer), number);
}

void TestCodec::sequenceByte_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("initial");
    // Minutes are ignored: 0x21 + 14 + 37 = 0x54.
    QTest::newRow("14:05:37") << QTime(14, 5, 37) << 0x21 + 14 + 37;
    QTest::newRow("midnight") << QTime(0, 0, 0) << 0x21;
    QTest::newRow("23:59:59") << QTime(23, 59, 59) << 0x21 + 23 + 59;
    // without a clock the sum (0x21F & 0xFF = 0x1F) is folded back into the range
    QTest::newRow("no clock") << QTime() << 0x3F;
}

void TestCodec::sequenceByte()
{
    QFETCH(QTime, time);
    QFETCH(int, initial);
    QCOMPARE(int(initialSeq(time)), initial);
    // The sequence byte runs from 0x20 to 0x7F and wraps from 0x7F back to 0x20.
    QCOMPARE(int(nextSeq(0x7F)), 0x20);
    QCOMPARE(int(nextSeq(0x20)), 0x21);
    QCOMPARE(int(nextSeq(0x5A)), 0x5B);
}

void TestCodec::linkCodecState()
{
    PortSettings port;
    port.ChecksumMode = 1;
    ICL_COMM link(port, 1250);
    // Fixing Seq at 0x21 makes the built frame equal the codec's CRC-mode 0x4A frame from
    // requestFrames.
    link.Seq = 0x21;
    QCOMPARE(link.BuildRequest(protocol::Status, QString()).toHex(), hex("0124214a053f3e3e3b03").toHex());
    QCOMPARE(link.LastCommand, std::uint16_t(protocol::Status));

    // text in the link's code page: "č" is 0xE8 in code page 1250
    const QByteArray request = link.BuildRequest(protocol::Parameter, QStringLiteral("P1,\u010D"));
    QCOMPARE(request.mid(4, 4), QByteArray("P1,\xE8"));
    QCOMPARE(link.LastCommandData, QStringLiteral("P1,\u010D"));

    // Status 81 82 83 95 84 AB becomes 01 02 03 15 04 2B once bit 7 is dropped, and CRC mode turns
    // S4 0x15 into 0x29.
    const QByteArray good = answerFrame("F12,\xE8", hex("8182839584ab"), 1);
    QCOMPARE(link.ParseStatus(good), 0u);
    QCOMPARE(link.CheckAnswer(good), 0u);
    QCOMPARE(link.LastAnswer, QStringLiteral("F12,\u010D"));
    QCOMPARE(link.DeviceError, 12);
    // DecodeStatus works on the status stored by ParseStatus above, so ParseStatus must run first;
    // it returns the error byte.
    QCOMPARE(int(link.DecodeStatus()), 0x29);
    QCOMPARE(link.StatusA, 0x29030201u);
    QCOMPARE(link.StatusB, 0x2B04u);
    QCOMPARE(link.StatusText, QStringLiteral("01020315042B"));

    // a failed check leaves the last good answer's error number and status alone
    QByteArray bad = good;
    // Flipping bit 0 of the last check character breaks only the check value.
    bad[bad.size() - 2] = char(bad.at(bad.size() - 2) ^ 1);
    QCOMPARE(link.CheckAnswer(bad), ResultChecksum);
    QCOMPARE(link.DeviceError, 12);
    QCOMPARE(link.StatusA, 0x29030201u);

    // a target text is filled without touching the link's answer
    QString target;
    // When a target is given, the decoded text goes there and LastAnswer keeps the previous
    // answer.
    QCOMPARE(link.CheckAnswer(answerFrame("45,Paper out", okStatus, 1), &target), 0u);
    QCOMPARE(target, QStringLiteral("45,Paper out"));
    QCOMPARE(link.LastAnswer, QStringLiteral("F12,\u010D"));
}

QTEST_GUILESS_MAIN(TestCodec)
#include "test_codec.moc"
