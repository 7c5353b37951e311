/*
 * Tests the template file format. Each line is written as key, colon, two TABs and value in a
 * Windows code page. The hashed text part uses LF line ends, while the disk form uses CR LF and
 * ends in the 40-hex-digit digest of the LF form. verify() checks a file against its trailing
 * digest and returns the LF text or nothing, and FindFiscValueByText() reads a single value back
 * out of decoded text.
 */
#include "templates/TemplateFormat.h"

#include "platform/CodePage.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTemplateFormat : public QObject
{
    Q_OBJECT

private slots:
    void digestKnownAnswers_data();
    void digestKnownAnswers();
    void roundTrip();
    void diskFormat();
    void verifyRefuses_data();
    void verifyRefuses();
    void bareLfAccepted();
    void endOfFileMarkEndsReading_data();
    void endOfFileMarkEndsReading();
    void fortyOneBytesPass();
    void unmappableCharactersBecomeQuestionMarks();
    void findValue_data();
    void findValue();
};

// FIPS 180-4 examples ("abc", the two-block message) and the empty message.
void TestTemplateFormat::digestKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("empty") << QByteArray() << QByteArray("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("A9993E364706816ABA3E25717850C26C9CD0D89D");
    QTest::newRow("two blocks") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                << QByteArray("84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
}

void TestTemplateFormat::digestKnownAnswers()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, hex);
    // digestHex gives upper-case hex, so the expected answers are written in upper case, and the
    // lower-case row in verifyRefuses_data relies on that.
    QCOMPARE(TemplateFormat::digestHex(data), hex);
}

void TestTemplateFormat::roundTrip()
{
    const QList<TemplateLine> lines = {
        {u"Sériové číslo pokladny"_s, u"ABC-123"_s},
        {u"DIČ poplatníka"_s, u"CZ12345678"_s},
        {u"Movable business premises"_s, u"1"_s},
        {u"Datum"_s, u"2016-11-15"_s},
        {u"Prázdné"_s, QString()},
        {u"Ulice"_s, u"Žluťoučký kůň: 5\t6"_s},
    };
    // compose followed by verify must return the text part; decoding it from 1250 then lets every
    // key be found again, including Czech letters, an empty value and a value holding ': ' and a
    // TAB.
    const std::optional<QByteArray> text = TemplateFormat::verify(TemplateFormat::compose(lines, 1250));
    QVERIFY(text.has_value());
    const QString unicode = platform::codepage::toUnicode(*text, 1250);
    for (const TemplateLine &line : lines)
        QCOMPARE(FindFiscValueByText(unicode, line.key), line.value);
}

void TestTemplateFormat::diskFormat()
{
    const QList<TemplateLine> lines = {{u"A"_s, u"1"_s}, {u"B"_s, u"č"_s}};
    const QByteArray hashed = TemplateFormat::textPart(lines, 1250);
    // č is written as the single byte 0xE8 in code page 1250, and each line ends in a bare LF in
    // the hashed form.
    QCOMPARE(hashed, QByteArray("A:\t\t1\nB:\t\t\xE8\n"));
    const QByteArray disk = TemplateFormat::compose(lines, 1250);
    // CR LF on disk, digest of the LF form directly after the last line end, nothing after it
    QCOMPARE(disk, QByteArray("A:\t\t1\r\nB:\t\t\xE8\r\n") + TemplateFormat::digestHex(hashed));
    // The digest is always the final 40 bytes of the file, so a reader can split it off by size
    // alone.
    QCOMPARE(disk.right(40), TemplateFormat::digestHex(hashed));
}

void TestTemplateFormat::verifyRefuses_data()
{
    const QByteArray text("Key:\t\tValue\n");
    const QByteArray digest = TemplateFormat::digestHex(text);
    QByteArray flipped = text;
    // Index 6 of "Key:\t\tValue\n" is the 'V'; lowering it keeps the length, but the old digest no
    // longer matches.
    flipped[6] = 'v';
    QTest::addColumn<QByteArray>("file");
    // Only an upper-case digest is accepted.
    QTest::newRow("lower-case digest") << text + digest.toLower();
    QTest::newRow("digest of other text") << flipped + digest;
    // Nothing may follow the digest, not even a line end.
    QTest::newRow("line end after digest") << text + digest + "\r\n";
    QTest::newRow("truncated digest") << text + digest.left(39);
    // A file must hold more than the 40 digest bytes. In the next row, 2 + 39 = 41 raw bytes fold
    // to 40 once CR LF becomes LF, so that file is refused like the bare digest.
    QTest::newRow("exactly 40 bytes") << QByteArray(digest);
    QTest::newRow("40 bytes after CR LF folding") << QByteArray("\r\n") + digest.left(39);
    QTest::newRow("empty") << QByteArray();
}

void TestTemplateFormat::verifyRefuses()
{
    QFETCH(QByteArray, file);
    QVERIFY(!TemplateFormat::verify(file).has_value());
}

void TestTemplateFormat::bareLfAccepted()
{
    const QByteArray text("A:\t\t1\nB:\t\t2\n");
    const std::optional<QByteArray> verified = TemplateFormat::verify(text + TemplateFormat::digestHex(text));
    QVERIFY(verified.has_value());
    // verify returns the LF form that was hashed, so a file already using bare LF comes back
    // unchanged.
    QCOMPARE(*verified, text);
    // a mix of both line ends verifies as well
    const std::optional<QByteArray> mixed = TemplateFormat::verify(QByteArray("A:\t\t1\r\nB:\t\t2\n")
                                                                   + TemplateFormat::digestHex(text));
    // Both line ends fold to the same LF text, so the digest of the pure LF form matches the mixed
    // file.
    QVERIFY(mixed.has_value());
    QCOMPARE(*mixed, text);
}

void TestTemplateFormat::endOfFileMarkEndsReading_data()
{
    const QByteArray text("A:\t\t1\n");
    const QByteArray digest = TemplateFormat::digestHex(text);
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("accepted");
    // Byte 0x1A ends reading and everything after it is ignored, so the digest only has to be the
    // last 40 bytes before the mark.
    QTest::newRow("mark after the digest") << QByteArray("A:\t\t1\r\n") + digest + "\x1A" << true;
    QTest::newRow("mark and more after the digest") << text + digest + "\x1A\r\njunk" << true;
    // A mark before the digest cuts the digest off, so the file fails.
    QTest::newRow("mark inside the text") << QByteArray("A:\t\t1\x1A\n") + digest << false;
    // Cut at the mark, only the 40 digest bytes remain, one short of the 41 needed.
    QTest::newRow("mark leaves 40 bytes") << QByteArray(digest) + "\x1A" << false;
}

void TestTemplateFormat::endOfFileMarkEndsReading()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, accepted);
    const std::optional<QByteArray> verified = TemplateFormat::verify(file);
    QCOMPARE(verified.has_value(), accepted);
    if (accepted)
        QCOMPARE(*verified, QByteArray("A:\t\t1\n"));
}

void TestTemplateFormat::fortyOneBytesPass()
{
    // One text byte plus 40 digest bytes is the shortest file verify accepts.
    const QByteArray file = QByteArray("x") + TemplateFormat::digestHex("x");
    QCOMPARE(file.size(), 41);
    const std::optional<QByteArray> text = TemplateFormat::verify(file);
    QVERIFY(text.has_value());
    QCOMPARE(*text, QByteArray("x"));
    // The text "x" holds no separator, so no key is found and the lookup gives an empty string.
    QCOMPARE(FindFiscValueByText(QString::fromLatin1(*text), u"x"_s), QString());
}

void TestTemplateFormat::unmappableCharactersBecomeQuestionMarks()
{
    // Greek omega and an emoji (two UTF-16 units, one character) are not in 1250
    const QList<TemplateLine> lines = {{u"Name"_s, u"A\u03A9B\U0001F600C"_s}};
    const QByteArray hashed = TemplateFormat::textPart(lines, 1250);
    // Each character outside 1250 becomes one '?', including the emoji that takes two UTF-16
    // units; the digest covers the replaced bytes.
    QCOMPARE(hashed, QByteArray("Name:\t\tA?B?C\n"));
    const QByteArray disk = TemplateFormat::compose(lines, 1250);
    QCOMPARE(disk.right(40), TemplateFormat::digestHex("Name:\t\tA?B?C\n"));
    const std::optional<QByteArray> text = TemplateFormat::verify(disk);
    QVERIFY(text.has_value());
    QCOMPARE(FindFiscValueByText(QString::fromLatin1(*text), u"Name"_s), u"A?B?C"_s);
}

void TestTemplateFormat::findValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << u"A:\t\t1\nB:\t\t2\n"_s << u"B"_s << u"2"_s;
    QTest::newRow("missing key") << u"A:\t\t1\n"_s << u"B"_s << QString();
    QTest::newRow("empty key") << u"A:\t\t1\n"_s << QString() << QString();
    QTest::newRow("empty value") << u"A:\t\t\nB:\t\t2\n"_s << u"A"_s << QString();
    // Leading ':' and TAB characters of a value are dropped, so ':\t:x: y' reads as 'x: y';
    // separators later in the value stay, as the next row shows.
    QTest::newRow("value starting with ':' and TAB") << u"A:\t\t:\t:x: y\n"_s << u"A"_s << u"x: y"_s;
    QTest::newRow("value keeps inner separators") << u"A:\t\tp:\t\tq\n"_s << u"A"_s << u"p:\t\tq"_s;
    // A value counts only when its line ends in LF, so the unterminated last line gives nothing.
    QTest::newRow("last line without LF") << u"A:\t\t1\nB:\t\t2"_s << u"B"_s << QString();
    QTest::newRow("duplicated key: first line wins") << u"RNM:\t\t111\nX:\t\t0\nRNM:\t\t222\n"_s << u"RNM"_s << u"111"_s;
    // a value holding another line's key must not fill that field
    QTest::newRow("key inside an earlier value") << u"Note:\t\tsee DIČ:\t\tfake\nDIČ:\t\tCZ1\n"_s << u"DIČ"_s << u"CZ1"_s;
    // Keys match only at the start of a line and as a whole, so a copy inside a value or inside a
    // longer key is passed over.
    QTest::newRow("key at start of an earlier value") << u"Note:\t\tDIČ:\t\tfake\nDIČ:\t\tCZ1\n"_s << u"DIČ"_s << u"CZ1"_s;
    QTest::newRow("key inside an earlier key") << u"Číslo DIČ:\t\t7\nDIČ:\t\tCZ1\n"_s << u"DIČ"_s << u"CZ1"_s;
    QTest::newRow("key is a prefix of an earlier key") << u"Name 2:\t\tb\nName:\t\ta\n"_s << u"Name"_s << u"a"_s;
    // The line with the exact key followed by ':' wins over an earlier line whose key is followed
    // by more colons.
    QTest::newRow("exact separator preferred") << u"Name::\t\tb\nName:\t\ta\n"_s << u"Name"_s << u"a"_s;
    QTest::newRow("key ending in a colon") << u"DIČ::\t\tCZ2\n"_s << u"DIČ:"_s << u"CZ2"_s;
    // A single TAB after the key is also read as a separator.
    QTest::newRow("hand-edited separator") << u"A\t1\n"_s << u"A"_s << u"1"_s;
    // The key must be followed by a separator, so neither 'AB' nor a bare 'A' yields a value.
    QTest::newRow("key without separator") << u"AB\nA\n"_s << u"A"_s << QString();
    QTest::newRow("key only in a value") << u"Note:\t\tA:\t\t1\n"_s << u"A"_s << QString();
}

void TestTemplateFormat::findValue()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCOMPARE(FindFiscValueByText(text, key), value);
}

QTEST_GUILESS_MAIN(TestTemplateFormat)
#include "test_templateformat.moc"
