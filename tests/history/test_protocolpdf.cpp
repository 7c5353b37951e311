// The protocol PDF read back with poppler's tools: one page, in the page's language, holding the values.

#include "history/print/ProtocolPdf.h"

#include <QDir>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace history;

namespace {

// Returns the tool's standard output, or a null string when it did not finish within 60 s or
// exited nonzero; callers test isNull to tell failure from empty output.
QString runTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // A successful run that printed nothing still yields a non-null empty string.
    return out.isNull() ? u""_s : out;
}

// A fixed id and values that can be searched for in the extracted text; the sent list has a
// written value in three scripts, a masked one, one refused with error 633 and one not sent.
HistoryRow row(const QString &country, const QString &operation)
{
    HistoryRow r;
    r.id = u"3f0e2a9c-0000-4000-8000-00000000beef"_s;
    r.started = QDateTime(QDate(2026, 12, 16), QTime(10, 30, 5), Qt::UTC);
    r.ended = r.started.addSecs(12);
    r.durationMs = 12000;
    r.country = country;
    r.operation = operation;
    r.model = u"KS-20"_s;
    r.firmware = u"1.05 12Mar24"_s;
    r.serial = u"VT100234"_s;
    r.fiscalMemory = u"FM0815"_s;
    r.countryNo = 14;
    r.fiscalBefore = false;
    r.fiscalAfter = true;
    // Negative offset: the protocol says the clock is behind, as in the Czech "jdou o 7 s pozadu"
    // and Russian "отстают на 7 с" captions.
    r.clockOffset = -7;
    r.sent = {{u"0xC2 P1"_s, u"Ελληνικά Кириллица Čeština"_s, {u"Cash register"_s}, Fate::Written},
              {u"0xC2 P7"_s, u"********"_s, {}, Fate::Written},
              {u"0xC2 P8"_s, u"REFUSED-8"_s, {}, Fate::Refused, 633},
              {u"0xC2 P200"_s, QString(), {}, Fate::NotSent}};
    r.ok = true;
    r.resultText = u"Fiscalization OK"_s;
    return r;
}

} // namespace

class TestProtocolPdf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Falls back to the program's presence when the -v run gives no successful result.
        QVERIFY2(!runTool(u"pdftotext"_s, {u"-v"_s}).isNull() || QFile::exists(u"/usr/bin/pdftotext"_s),
                 "pdftotext (poppler-utils, installed by scripts/setup) is missing");
    }

    // The captions come from the language's Ui table: Greek has none, so its protocol is English.
    void inThePagesLanguage_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("notWrittenCaption");
        // An empty language lets the country choose: CZ gives Czech, GR English, KZ Russian.
        QTest::newRow("cs") << u"CZ"_s << QString()
                            << QStringList{u"Servisní protokol"_s,
                                           u"Výrobní číslo"_s,
                                           u"registrace"_s,
                                           u"jdou o 7 s pozadu"_s,
                                           u"Podpis majitele"_s,
                                           u"Parametr 7"_s,
                                           u"zařízení odmítlo (chyba 633)"_s,
                                           u"Uzavření registračních údajů"_s,
                                           u"neodesláno"_s}
                            << u"Nezapsané hodnoty"_s;
        QTest::newRow("el, English") << u"GR"_s << QString()
                                     << QStringList{u"Service protocol"_s,  u"Serial number"_s, u"registration"_s,
                                                    u"Owner's signature"_s, u"Parameter 7"_s,   u"not sent"_s}
                                     << u"Values not written"_s;
        QTest::newRow("ru") << u"KZ"_s << QString()
                            << QStringList{u"Сервисный протокол"_s, u"Серийный номер"_s,    u"регистрация"_s,
                                           u"отстают на 7 с"_s,     u"Подпись владельца"_s, u"Параметр 7"_s,
                                           u"не отправлено"_s}
                            << u"Незаписанные значения"_s;
        // A language in the header overrides the country: CZ with "zh" gives Chinese.
        QTest::newRow("zh, chosen") << u"CZ"_s << u"zh"_s
                                    << QStringList{u"服务记录单"_s, u"序列号"_s, u"所有者签名"_s, u"参数 7"_s,
                                                   u"未发送"_s}
                                    << u"未写入的值"_s;
    }
    void inThePagesLanguage()
    {
        QFETCH(QString, country);
        QFETCH(QString, language);
        QFETCH(QStringList, captions);
        QFETCH(QString, notWrittenCaption);
        // Names the PDF and its image by the language when one is chosen, else by the country.
        const QString name = language.isEmpty() ? country : language;
        const QString pdf = m_dir.filePath(name + u".pdf"_s);
        // The header's last field is the chosen language; empty leaves the choice to the country.
        ProtocolHeader header{u"Kassonic"_s, u"6.0.12.5"_s, u"Jana Nováková"_s, u"Servis s.r.o."_s, language};
        QString error;
        QVERIFY2(ProtocolPdf::write(row(country, kind::Registration), header, pdf, &error), qPrintable(error));

        // pdfinfo prints "Pages:" with the page count; exactly 1 is required.
        QVERIFY(runTool(u"pdfinfo"_s, {pdf}).contains(QRegularExpression(u"Pages:\\s+1\\n"_s)));
        // simplified folds line breaks and runs of spaces into single spaces, so captions split
        // across lines still match.
        const QString text = runTool(u"pdftotext"_s, {pdf, u"-"_s}).simplified();
        QStringList needles = captions;
        needles << notWrittenCaption << u"Kassonic"_s << u"6.0.12.5"_s << u"Jana Nováková"_s << u"Servis s.r.o."_s
                << u"VT100234"_s << u"FM0815"_s << u"KS-20"_s << u"Ελληνικά Кириллица Čeština"_s << u"********"_s
                << u"3f0e2a9c-0000-4000-8000-00000000beef"_s;
        for (const QString &needle : needles)
            QVERIFY2(text.contains(needle), qPrintable(needle + u" not in: "_s + text));
        // One language: the English captions of the same places are nowhere, nor the row's own result text.
        if (!captions.contains(u"Service protocol"_s)) {
            for (const QString &english : {u"Values written"_s, u"Parameter 7"_s, u"not sent"_s, u"Fiscalization OK"_s})
                QVERIFY2(!text.contains(english), qPrintable(english + u" in: "_s + text));
        }
        // Written comes before what was not: the refused value stands only in the second list.
        const qsizetype notWritten = text.indexOf(notWrittenCaption);
        // Greater than 0, not just found: the caption cannot be the first text on the page.
        QVERIFY(notWritten > 0);
        // The refused value stands after the not-written caption, the written value before it.
        QVERIFY(text.indexOf(u"REFUSED-8"_s) > notWritten);
        QVERIFY(text.indexOf(u"Ελληνικά Кириллица Čeština"_s) < notWritten);

        // An image to look at, where the caller asks for one.
        const QString shots = qEnvironmentVariable("KASSONIC_SHOT_DIR");
        // Only when the environment names a folder for images; -singlefile writes name.png with no
        // page suffix, at 80 dpi.
        if (!shots.isEmpty())
            QVERIFY(!runTool(u"pdftoppm"_s,
                             {u"-png"_s, u"-r"_s, u"80"_s, u"-singlefile"_s, pdf, shots + u"/protocol-"_s + name})
                         .isNull());
    }

    void aRecordIsItsNamedFields()
    {
        HistoryRow r = row(u"TZ"_s, kind::Registration);
        QStringList captions, values;
        // 22 captions and 22 values, joined below with tabs into one sent value.
        for (int i = 0; i < 22; ++i) {
            captions.append(u"Field name %1"_s.arg(i));
            values.append(u"v%1"_s.arg(i));
        }
        r.sent = {{u"0x62"_s, values.join(u'\t'), captions, Fate::Written}};
        const QString pdf = m_dir.filePath(u"record.pdf"_s);
        QString error;
        QVERIFY2(ProtocolPdf::write(r, {u"Kassonic"_s, u"1"_s, {}, {}, {}}, pdf, &error), qPrintable(error));
        // -layout keeps each line's columns together, so "caption: value" can be matched on one
        // line.
        const QString text = runTool(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
        for (int i = 0; i < 22; ++i)
            QVERIFY2(text.contains(QRegularExpression(u"Field name %1: +v%1\\b"_s.arg(i))), qPrintable(text));
        // The tab-joined record is printed as named fields, with no pipe separators.
        QVERIFY(!text.contains(u'|'));
        QVERIFY(text.contains(u"Registration record"_s));
    }

    void suggestedFileName()
    {
        HistoryRow r = row(u"CZ"_s, kind::Registration);
        // Slash and colon become underscores: "VT/10:02" gives "VT_10_02".
        r.serial = u"VT/10:02"_s;
        // Noon local time stored as UTC: the date in the name is the local date, whatever the
        // zone.
        r.started = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::LocalTime).toUTC();
        QCOMPARE(ProtocolPdf::suggestedFileName(r), u"VT_10_02 registration 2026-12-16.pdf"_s);
    }

    void aLongListStaysOnOnePage()
    {
        HistoryRow r = row(u"TZ"_s, kind::Registration);
        r.sent.clear();
        // 60 written values, still on a single page with both the first and the last shown.
        for (int i = 0; i < 60; ++i)
            r.sent.append({u"0x62 P%1"_s.arg(i), u"value of parameter %1"_s.arg(i), {}, Fate::Written});
        const QString pdf = m_dir.filePath(u"long.pdf"_s);
        QString error;
        QVERIFY2(ProtocolPdf::write(r, {u"Kassonic"_s, u"1"_s, {}, {}, {}}, pdf, &error), qPrintable(error));
        QVERIFY(runTool(u"pdfinfo"_s, {pdf}).contains(QRegularExpression(u"Pages:\\s+1\\n"_s)));
        const QString text = runTool(u"pdftotext"_s, {pdf, u"-"_s});
        QVERIFY(text.contains(u"value of parameter 0"_s));
        QVERIFY(text.contains(u"value of parameter 59"_s));
    }

    void refusesAnythingButARegularFile()
    {
        QString error;
        // /dev/null is a device, not a regular file; the error names the path and says so.
        QVERIFY(!ProtocolPdf::write(row(u"CZ"_s, kind::Read), {}, u"/dev/null"_s, &error));
        QVERIFY2(error.contains(u"/dev/null"_s) && error.contains(u"device"_s), qPrintable(error));
        // A read-only file is refused, for root too, and stays as it was.
        const QString readOnly = m_dir.filePath(u"read-only.pdf"_s);
        QFile kept(readOnly);
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("kept");
        kept.close();
        // Owner read only, so the file cannot be opened for writing.
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner));
        QVERIFY(!ProtocolPdf::write(row(u"CZ"_s, kind::Read), {}, readOnly, &error));
        QVERIFY2(error.contains(u"read-only"_s), qPrintable(error));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The refused write left the old content in place.
        QCOMPARE(kept.readAll(), QByteArray("kept"));
        // A missing parent folder fails too, with some error text.
        QVERIFY(!ProtocolPdf::write(row(u"CZ"_s, kind::Read), {}, m_dir.filePath(u"no/such/folder/x.pdf"_s), &error));
        QVERIFY(!error.isEmpty());
    }

private:
    // Holds every PDF these tests write; removed with the test object.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestProtocolPdf)
#include "test_protocolpdf.moc"
