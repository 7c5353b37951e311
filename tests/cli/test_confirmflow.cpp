// The command line's read-confirm-fiscalise flow, run in-process on a form of
// the kit's own against the simulated device: the read comes first, the
// confirmation needs --yes or an answer on the terminal, and nothing is sent
// without it or after a failed read.

#include "app/Texts.h"
#include "cli/ConfirmPrompt.h"
#include "cli/DeviceCommand.h"
#include "support/ProbeForm.h"
#include "support/SimulatedPort.h"
#include "support/StandardStreams.h"
#include "templates/TemplateFile.h"
#include "protocol/Protocol.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

// Drives DeviceCommand in-process with a ProbeForm and CliOptions. StandardInput supplies what is
// read as typed input, so the prompt can be checked without a terminal.
class TestConfirmFlow : public QObject
{
    Q_OBJECT

private:
    // Created once for all test functions; confirmationText changes its LocaleId and then puts it
    // back.
    std::unique_ptr<CKassonicApp> m_app;
    QTemporaryDir m_dir;
    SimulatedPort m_port;

    /** A template holding a serial the form accepts. */
    QString templateFile()
    {
        ProbeForm form;
        form.setValue(ProbeForm::Serial, u"AB1234"_s);
        const QString path = m_dir.filePath(u"probe.fsc"_s);
        return TemplateFile::write(path, form.templateLines(), 1250).ok() ? path : QString();
    }

    // The clock answer is fixed to No; the template path goes into positional, set by the caller.
    CliOptions options(bool yes)
    {
        CliOptions o;
        o.command = u"fiscalise"_s;
        o.port = m_port.line().slavePath();
        o.syncClock = ClockAnswer::No;
        o.yes = yes;
        return o;
    }

private slots:
    void initTestCase()
    {
        m_app = std::make_unique<CKassonicApp>(QStringList{u"kassonic-cli"_s});
        QVERIFY(m_app->InitInstance());
        QVERIFY(m_dir.isValid());
    }
    void cleanup() { m_port.stop(); }

    void readThenConfirmThenSend_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("--yes") << true << false << int(ExitOk) << QStringList{u"P0,1"_s, u"P1,AB1234"_s, u"P200"_s};
        // No --yes and no answer to read: ExitCannotRun, and nothing is sent.
        QTest::newRow("no --yes, no terminal") << false << false << int(ExitCannotRun) << QStringList{};
        // A failed read is shown with the confirmation, which decides: --yes sends.
        QTest::newRow("failed read, --yes") << true << true << int(ExitOk)
                                            << QStringList{u"P0,1"_s, u"P1,AB1234"_s, u"P200"_s};
    }
    void readThenConfirmThenSend()
    {
        QFETCH(bool, yes);
        QFETCH(bool, readFails);
        QFETCH(int, exitCode);
        QFETCH(QStringList, sent);
        QVERIFY(m_port.start());
        // The device speaks the frames of the model in use, as "kassonic-cli simulate" makes it.
        m_port.device().setChecksumMode(m_app->CurrentModel.FirmPars.ChecksumMode);
        // Error 501 on the FiscalIdentity command makes the read fail.
        if (readFails)
            m_port.device().setCommandError(protocol::FiscalIdentity, 501);
        const QString path = templateFile();
        QVERIFY(!path.isEmpty());
        CliOptions o = options(yes);
        o.positional = {path};
        // ReadConfirmSend orders the form's steps: read the device, ask for confirmation, then
        // send.
        ProbeForm form(SendFlow::ReadConfirmSend);
        // No typed input is given, so without --yes no answer can be read.
        StandardInput none;
        DeviceCommand command(o, form);
        QCOMPARE(command.fiscalise(), exitCode);
        QCOMPARE(m_port.texts(protocol::Parameter), sent);
        // Without a confirmation the device was not even read.
        if (!yes)
            QVERIFY(m_port.device().received().isEmpty());
    }

    // typed is what the user enters, and retype asks for TIN and VRN before the yes or no. refused
    // is what ask returns, empty when accepted; for example, "t1" and "v2" match T1 and V2 despite
    // the small letters.
    void terminalAnswer_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<bool>("retype");
        QTest::addColumn<QString>("refused");
        const QString declined = u"the fiscalisation was not confirmed; nothing was sent"_s;
        QTest::newRow("y") << QByteArray("y\n") << false << QString();
        QTest::newRow("yes") << QByteArray("yes\n") << false << QString();
        QTest::newRow("n") << QByteArray("n\n") << false << declined;
        QTest::newRow("just Enter") << QByteArray("\n") << false << declined;
        // End of input counts as a refusal, like "n" or a bare Enter.
        QTest::newRow("end of input") << QByteArray("") << false << declined;
        QTest::newRow("retyped in small letters") << QByteArray("t1\nv2\ny\n") << true << QString();
        QTest::newRow("TIN differs") << QByteArray("t9\nv2\ny\n") << true
                                     << u"Entered TIN not match! Nothing was sent."_s;
        // T1 matches but V3 does not, so the VRN message is returned.
        QTest::newRow("VRN differs") << QByteArray("T1\nV3\ny\n") << true
                                     << u"Entered VRN not match! Nothing was sent."_s;
    }
    void terminalAnswer()
    {
        QFETCH(QByteArray, typed);
        QFETCH(bool, retype);
        QFETCH(QString, refused);
        const Confirmation shown{.serialLabel = u"SerialNo"_s, .serialNo = u"S1"_s, .expectedTin = u"T1"_s,
                                 .expectedVrn = u"V2"_s};
        StandardInput input(typed);
        QCOMPARE(confirmprompt::ask(shown, retype), refused);
    }

    // Without a time, the text shows N/A and the JSON date is null. Once the time is set, the JSON
    // uses the ISO forms 2024-05-06 and 07:08:09.
    void confirmationText()
    {
        Confirmation shown{.serialLabel = u"Serial"_s, .serialNo = u"S1"_s};
        QVERIFY(confirmprompt::text(shown, false).contains(u"Serial: S1\n"_s));
        QVERIFY(confirmprompt::text(shown, false).contains(u"N/A"_s));
        QVERIFY(confirmprompt::json(shown).value(u"date"_s).isNull());
        shown.time = EcrDateTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        QVERIFY(!confirmprompt::text(shown, false).contains(u"N/A"_s));
        QCOMPARE(confirmprompt::json(shown).value(u"date"_s).toString(), u"2024-05-06"_s);
        QCOMPARE(confirmprompt::json(shown).value(u"time"_s).toString(), u"07:08:09"_s);
        // the text shows them as the dialog does, in the chosen language and locale
        const int localeId = m_app->settings.LocaleId;
        m_app->settings.LocaleId = texts::selectLanguage(1029);
        const QString czech = confirmprompt::text(shown, false);
        const QJsonObject czechJson = confirmprompt::json(shown);
        // The locale and language are restored before any check, so a failing QVERIFY cannot leave
        // the app in the other language for later tests.
        m_app->settings.LocaleId = localeId;
        texts::selectLanguage(1033);
        // This locale's text has a two-digit year and an hour without a leading zero, while the
        // JSON date above stays in ISO form.
        QVERIFY2(czech.contains(u"\nDatum: 06.05.24\nČas: 7:08:09\n"_s), qPrintable(czech));
        QCOMPARE(czechJson.value(u"date"_s).toString(), u"2024-05-06"_s);
    }
};

QTEST_GUILESS_MAIN(TestConfirmFlow)
#include "test_confirmflow.moc"
