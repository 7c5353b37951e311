// kassonic-cli --country=TZ run as a program against a Tanzanian simulated
// device on a pseudo-terminal: the read, the confirmation's values, --yes,
// the record sent, and what is refused before anything reaches the device.

#include "app/KassonicApp.h"
#include "app/LocaleFormat.h"
#include "app/Texts.h"
#include "countries/FormTZ.h"
#include "support/CliProcess.h"
#include "support/CountryTemplates.h"
#include "support/SimulatedPort.h"
#include "templates/TemplateFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

// Runs kassonic-cli for TZ as a process against a SimulatedPort, while writing templates
// in-process through FormTZ. The in-process CKassonicApp supplies the checksum mode, locale and
// texts that the expected output is built from.
class TestCliTZ : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CKassonicApp> m_app;
    QTemporaryDir m_dir;
    // Started in each test through startDevice and stopped in cleanup.
    SimulatedPort m_port;

    /** A template of the assignments, written as the page writes it; empty when refused. */
    QString templateOf(const QStringList &assignments)
    {
        FormTZ form;
        for (const QString &a : assignments) {
            // Splits at the first '=', so a value may itself contain '='. Without any '=', eq is
            // -1 and the key and the value are both the whole text.
            const qsizetype eq = a.indexOf(u'=');
            // setByKey returns a non-empty message when the form refuses the value; in that case
            // no file is written.
            if (!form.setByKey(a.left(eq), a.mid(eq + 1)).isEmpty())
                return QString();
        }
        const QString path = m_dir.filePath(u"tz.fsc"_s);
        return TemplateFile::write(path, form.templateLines(), 1250).ok() ? path : QString();
    }

    /** A Tanzanian device speaking the frames of the model in use, as "kassonic-cli simulate" makes it. */
    bool startDevice()
    {
        if (!m_port.start())
            return false;
        m_port.device().setChecksumMode(m_app->CurrentModel.FirmPars.ChecksumMode);
        m_port.device().setCountryNo(24);
        m_port.device().setSerialNo(u"EFD00042"_s);
        return true;
    }

    // Only builds the argument list, which runCli then runs; --json is optional and extra goes
    // after the template path.
    QStringList fiscalise(const QString &path, const QStringList &extra, bool json)
    {
        QStringList args{u"--country=TZ"_s, u"--port="_s + m_port.line().slavePath(), u"--sync-clock=no"_s};
        if (json)
            args << u"--json"_s;
        return args + QStringList{u"fiscalise"_s, path} + extra;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(Cli), qPrintable(Cli));
        QVERIFY(m_dir.isValid());
        // The app is built for TZ so that its model, LocaleId and text tables match those the
        // program uses for this country.
        m_app = std::make_unique<CKassonicApp>(QStringList{u"kassonic-cli"_s, u"--country=TZ"_s});
        QVERIFY(m_app->InitInstance());
    }
    void cleanup() { m_port.stop(); }

    void confirmedRecordIsSent()
    {
        QVERIFY(startDevice());
        const QString path = templateOf(fullTzTemplate());
        QVERIFY(!path.isEmpty());
        const CliRun run = runCli(fiscalise(path, {u"--yes"_s}, false));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        // What the confirmation shows: the serial and clock the read obtained, TIN and VRN.
        const QDate today = m_port.device().deviceTime().date();
        QVERIFY2(run.out.contains(u"SerialNo: EFD00042\n"_s), qPrintable(run.out));
        // The date comes from the device clock, not the host's, and is formatted with the app's
        // locale as the program prints it.
        const QString date = localeformat::dateText(today, m_app->settings.LocaleId);
        QVERIFY2(run.out.contains(ConfirmTexts(8) + u": "_s + date + u'\n'), qPrintable(run.out));
        QVERIFY(run.out.contains(ConfirmTexts(9) + u": "_s));
        // No "N/A" in the output shows that the read filled in both date and time.
        QVERIFY(!run.out.contains(u"N/A"_s));
        QVERIFY(run.out.contains(u"TIN: 100200300\nVRN: 40012345A\n"_s));
        QVERIFY(run.out.contains(UiTexts(137) + u" OK"_s));

        // A single record command with 22 tab-separated values; index 0 is the TIN and index 18
        // the VRN from the template.
        const QStringList sent = m_port.texts(FormTZ::RecordCommand);
        QCOMPARE(sent.size(), 1);
        const QStringList values = sent.first().split(u'\t');
        QCOMPARE(values.size(), 22);
        QCOMPARE(values.at(0), u"100200300"_s);
        QCOMPARE(values.at(1), u"EFD00042"_s);   // the serial number the read obtained
        QCOMPARE(values.at(6), u"Šťastný Obchod"_s);
        QCOMPARE(values.at(18), u"40012345A"_s);
        QVERIFY(m_port.device().isFiscalised());
    }

    void jsonIsOneObjectForTheFiscalisation_data()
    {
        QTest::addColumn<int>("refusal");       // F TAB n answered to 0x62, 0 none
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("status");    // part of status_text
        QTest::newRow("Operation OK") << 0 << 0 << (UiTexts(137) + u" OK"_s);
        // The device answers the record command with error 606, which gives exit code 1 and a
        // status naming the error.
        QTest::newRow("F TAB 606") << 606 << 1 << u"TRA Error Timeout "_s;
    }
    // With --json the whole run prints one line holding one object, whether or not the device
    // refuses. The confirmation block is present either way, the record is sent once in both rows,
    // and only success leaves the device fiscalised.
    void jsonIsOneObjectForTheFiscalisation()
    {
        QFETCH(int, refusal);
        QFETCH(int, exitCode);
        QFETCH(QString, status);
        QVERIFY(startDevice());
        if (refusal)
            m_port.device().setCommandError(FormTZ::RecordCommand, refusal);
        const QString path = templateOf(fullTzTemplate());
        const CliRun run = runCli(fiscalise(path, {u"--yes"_s}, true));
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
        // Exactly one newline: no prompt or progress text is printed beside the JSON.
        QCOMPARE(run.out.count(u'\n'), 1);
        QJsonParseError error;
        const QJsonObject out = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(run.out));
        QCOMPARE(out.value(u"ok"_s).toBool(), exitCode == 0);
        QVERIFY2(out.value(u"status_text"_s).toString().contains(status), qPrintable(run.out));
        const QJsonObject shown = out.value(u"confirmation"_s).toObject();
        QCOMPARE(shown.value(u"serial_no"_s).toString(), u"EFD00042"_s);
        // The JSON date is in ISO form, unlike the locale text of the plain output.
        QCOMPARE(shown.value(u"date"_s).toString(), m_port.device().deviceTime().date().toString(Qt::ISODate));
        QVERIFY(!shown.value(u"time"_s).isNull());
        QCOMPARE(shown.value(u"tin"_s).toString(), u"100200300"_s);
        QCOMPARE(shown.value(u"vrn"_s).toString(), u"40012345A"_s);
        QCOMPARE(m_port.texts(FormTZ::RecordCommand).size(), 1);
        QCOMPARE(m_port.device().isFiscalised(), exitCode == 0);
    }

    // Each row's values go into the template and its extra arguments onto the command line; every
    // row must exit with code 2 and leave the device untouched.
    void refusedBeforeTheDevice_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("message");
        const QStringList full = fullTzTemplate();
        // Adds one assignment after the full template's assignments, so it is the last value set
        // for its key.
        auto with = [&full](const QString &assignment) { return full + QStringList{assignment}; };
        // With no --yes and no terminal to ask on, the program refuses instead of sending.
        QTest::newRow("no --yes, no terminal") << full << QStringList{} << u"add --yes"_s;
        QTest::newRow("--operation") << full << QStringList{u"--yes"_s, u"--operation=1"_s}
                                     << u"--operation: this page has no operation choice"_s;
        QTest::newRow("MSISDN short") << with(u"MSISDN=2557"_s) << QStringList{u"--yes"_s}
                                      << (ConfirmTexts(6) + u" 'MSISDN'!"_s);
        QTest::newRow("Floor empty") << with(u"Floor="_s) << QStringList{u"--yes"_s}
                                     << (ConfirmTexts(5) + u" 'Floor'!"_s);
        // The values add up to 50+50+50+27+9+1+12 = 199 characters, the count the message reports.
        QTest::newRow("199 characters")
            << QStringList{u"TIN="_s + QString(50, u'1'), u"VRN="_s + QString(50, u'2'), u"Street="_s + QString(50, u's'),
                           u"Location="_s + QString(27, u'l'), u"Area Code="_s + QString(9, u'c'), u"Floor=3"_s,
                           u"MSISDN=255712345678"_s}
            << QStringList{u"--yes"_s} << u"Entered data length: 199 symbols.\n"_s;
        QTest::newRow("small letters in Supplier TIN")
            << full << QStringList{u"--yes"_s, u"--set"_s, u"Supplier TIN=12ab"_s}
            << u"'Supplier TIN' does not take the characters \"ab\""_s;
        QTest::newRow("hyphen in TIN") << full << QStringList{u"--yes"_s, u"--set"_s, u"TIN=100-200"_s}
                                       << u"'TIN' does not take the characters \"-\""_s;
    }
    // templateOf must succeed for every row, so each refusal comes from the program, not from
    // FormTZ.setByKey.
    void refusedBeforeTheDevice()
    {
        QFETCH(QStringList, values);
        QFETCH(QStringList, extra);
        QFETCH(QString, message);
        QVERIFY(startDevice());
        const QString path = templateOf(values);
        QVERIFY(!path.isEmpty());
        const CliRun run = runCli(fiscalise(path, extra, false));
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(m_port.device().received().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliTZ)
#include "test_clitz.moc"
