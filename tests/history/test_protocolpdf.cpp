// The protocol PDF read back with poppler's tools: one page, in the page's language, holding the values.

#include "history/print/ProtocolPdf.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace history;

namespace {

QString runTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    return out.isNull() ? u""_s : out;
}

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
    r.clockOffset = -7;
    r.sent = {{u"0xC2 P1"_s, u"Ελληνικά Кириллица Čeština"_s}, {u"0xC2 P7"_s, u"********"_s}};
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
        QVERIFY2(!runTool(u"pdftotext"_s, {u"-v"_s}).isNull() || QFile::exists(u"/usr/bin/pdftotext"_s),
                 "pdftotext (poppler-utils, installed by scripts/setup) is missing");
    }

    void inThePagesLanguage_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("cs") << u"CZ"_s
                            << QStringList{u"Servisní protokol"_s, u"Výrobní číslo"_s, u"registrace"_s,
                                           u"jdou o 7 s pozadu"_s, u"Podpis majitele"_s};
        QTest::newRow("el") << u"GR"_s
                            << QStringList{u"Πρωτόκολλο τεχνικής υπηρεσίας"_s, u"Σειριακός αριθμός"_s,
                                           u"φορολόγηση"_s, u"Υπογραφή ιδιοκτήτη"_s};
        QTest::newRow("ru") << u"KZ"_s
                            << QStringList{u"Сервисный протокол"_s, u"Заводской номер"_s, u"регистрация"_s,
                                           u"отстают на 7 с"_s, u"Подпись владельца"_s};
    }
    void inThePagesLanguage()
    {
        QFETCH(QString, country);
        QFETCH(QStringList, captions);
        const QString pdf = m_dir.filePath(country + u".pdf"_s);
        ProtocolHeader header{u"Kassonic"_s, u"6.0.12.5"_s, u"Jana Nováková"_s, u"Servis s.r.o."_s, QString()};
        QString error;
        QVERIFY2(ProtocolPdf::write(row(country, kind::Registration), header, pdf, &error), qPrintable(error));

        QVERIFY(runTool(u"pdfinfo"_s, {pdf}).contains(QRegularExpression(u"Pages:\\s+1\\n"_s)));
        const QString text = runTool(u"pdftotext"_s, {pdf, u"-"_s}).simplified();
        QStringList needles = captions;
        needles << u"Kassonic"_s << u"6.0.12.5"_s << u"Jana Nováková"_s << u"Servis s.r.o."_s << u"VT100234"_s
                << u"FM0815"_s << u"KS-20"_s << u"Ελληνικά Кириллица Čeština"_s << u"********"_s
                << u"3f0e2a9c-0000-4000-8000-00000000beef"_s;
        for (const QString &needle : needles)
            QVERIFY2(text.contains(needle), qPrintable(needle + u" not in: "_s + text));

        // An image to look at, where the caller asks for one.
        const QString shots = qEnvironmentVariable("KASSONIC_SHOT_DIR");
        if (!shots.isEmpty())
            QVERIFY(!runTool(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, u"80"_s, u"-singlefile"_s, pdf,
                                            shots + u"/protocol-"_s + country})
                         .isNull());
    }

    void aLongListStaysOnOnePage()
    {
        HistoryRow r = row(u"TZ"_s, kind::Registration);
        r.sent.clear();
        for (int i = 0; i < 60; ++i)
            r.sent.append({u"0x62 P%1"_s.arg(i), u"value of parameter %1"_s.arg(i)});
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
        QVERIFY(!ProtocolPdf::write(row(u"CZ"_s, kind::Read), {}, u"/dev/null"_s, &error));
        QVERIFY2(error.contains(u"not a regular file"_s), qPrintable(error));
        QVERIFY(!ProtocolPdf::write(row(u"CZ"_s, kind::Read), {}, m_dir.filePath(u"no/such/folder/x.pdf"_s), &error));
        QVERIFY(!error.isEmpty());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestProtocolPdf)
#include "test_protocolpdf.moc"
