// kassonic-cli --country=GR, run in-process against a simulated Greek device:
// fiscalise reads, prints the confirmation and needs --yes before its one
// 0x5B; the page's checks and refusals stop it before anything is sent; read
// shows the company texts and never the AES key.

#include "cli/DeviceCommand.h"
#include "countries/FormGR.h"
#include "platform/Secret.h"
#include "support/PageFixture.h"
#include "support/SimulatedPort.h"
#include "support/StandardStreams.h"
#include "templates/TemplateFile.h"
#include "protocol/Protocol.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

namespace {

/** "1,ΑΒΓ12345678" as it goes over the line: 13 bytes of code page 1253. */
const QByteArray Written("1,\xC1\xC2\xC3" "12345678");
// The device's stored registration value. readShowsNoKey checks it never appears in any case on
// either stream.
const QString Key = u"9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08"_s;
// The field label, used both as the template key and inside the expected refusal messages.
const QString Number = u"Cash Register Registration Number"_s;

/** The Greek form with a short wait for the read before the confirmation. */
class QuickFormGR : public FormGR
{
public:
    // 300 ms is shorter than the 1.5 s busy fault in slowReadStillLeadsToTheConfirmation, so the
    // read is still unanswered when the confirmation is built.
    int readWaitMs() const override { return 300; }
};

// exitCode stays -1 unless run() stores a result.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestCliGR : public QObject
{
    Q_OBJECT

private:
    // Created once with --country=GR and kept for the whole test case.
    std::unique_ptr<CKassonicApp> m_app;
    // Every templateFile call writes the same gr.fsc, so each call overwrites the previous
    // template.
    QTemporaryDir m_dir;
    // Restarted by startDevice in each test and stopped by cleanup, so no test sees another's
    // received bytes.
    SimulatedPort m_port;

    /** A Greek device, fresh or registered, with its VAT number, key and two company texts. */
    bool startDevice(bool fiscalised = false)
    {
        if (!m_port.start())
            return false;
        // The device uses the same code page 1253 that templateFile writes the template in.
        m_port.setCountry(1, 1253);
        SimState s = m_port.device().state();
        // The two serials differ, so a read can be told apart from a fresh device.
        s.serialNo = fiscalised ? u"ΕΛΦ40012345"_s : u"VTG00100234"_s;
        s.fiscalised = fiscalised;
        s.taxNo = u"094019245"_s;
        s.regNo = Key;
        // Company texts at indexes 40 and 41. readShowsNoKey looks for the second one.
        s.parameters95 = {{40, u"Καφετέρια «Ο Ήλιος» Ο.Ε."_s}, {41, u"Ερμού 25, Αθήνα 105 63"_s}};
        m_port.device().setState(s);
        return true;
    }

    QString templateFile(const QString &prefix, const QString &number)
    {
        const QString path = m_dir.filePath(u"gr.fsc"_s);
        const QList<TemplateLine> lines{{u"UIN"_s, prefix}, {Number, number}};
        // An empty path is returned if writing fails, and the command then gets that empty path as
        // its argument.
        return TemplateFile::write(path, lines, 1253).ok() ? path : QString();
    }

    // Runs one command in-process against the simulated port, with --yes, --json, positional
    // arguments and --set pairs passed in as options.
    Outcome run(CountryForm &form, const QString &command, bool yes = false, bool json = false,
                const QStringList &positional = {}, const QList<QPair<QString, QString>> &sets = {})
    {
        CliOptions o;
        o.command = command;
        o.port = m_port.line().slavePath();
        // The clock is never synced, so the run asks no clock question.
        o.syncClock = ClockAnswer::No;
        o.yes = yes;
        o.json = json;
        o.positional = positional;
        o.sets = sets;
        // The stream objects capture stdin, stdout and stderr while in scope, so they are created
        // before DeviceCommand runs and read before they go out of scope.
        StandardInput none;
        StandardOutput out;
        StandardOutput err(STDERR_FILENO);
        DeviceCommand device(o, form);
        Outcome outcome;
        // "read" runs a read. Any other command runs fiscalise.
        outcome.exitCode = command == u"read"_s ? device.read() : device.fiscalise();
        outcome.out = out.text();
        outcome.err = err.text();
        return outcome;
    }

private slots:
    void initTestCase()
    {
        m_app = std::make_unique<CKassonicApp>(QStringList{u"kassonic-cli"_s, u"--country=GR"_s});
        // InitInstance must succeed before any form or command is used.
        QVERIFY(m_app->InitInstance());
        QVERIFY(m_dir.isValid());
    }
    void cleanup() { m_port.stop(); }

    void fiscaliseNeedsTheConfirmation()
    {
        QVERIFY(startDevice());
        // The prefix is given in lower case. The expected number, written in capitals, shows it is
        // upper-cased before it is sent.
        const QString path = templateFile(u"αβγ"_s, u"12345678"_s);
        FormGR refused;
        // Without --yes, fiscalise stops with ExitCannotRun and a hint, and the device receives no
        // bytes at all.
        Outcome outcome = run(refused, u"fiscalise"_s, false, false, {path});
        QCOMPARE(outcome.exitCode, int(ExitCannotRun));
        QVERIFY2(outcome.err.contains(u"add --yes"_s), qPrintable(outcome.err));
        QVERIFY(m_port.device().received().isEmpty());

        FormGR form;
        outcome = run(form, u"fiscalise"_s, true, false, {path});
        QCOMPARE(outcome.exitCode, int(ExitOk));
        // The confirmation as the page shows it: the number about to be written, and the device's own.
        QVERIFY2(outcome.out.contains(Number + u": ΑΒΓ12345678\n"_s), qPrintable(outcome.out));
        QVERIFY2(outcome.out.contains(Confirmation::deviceSerialLabel() + u": VTG00100234\n"_s),
                 qPrintable(outcome.out));
        // Exactly one registration command is sent, carrying the Written bytes.
        QCOMPARE(m_port.dataBytes(FormGR::RegistrationCommand), QList<QByteArray>{Written});
        // The simulated device takes the written number as its new serial.
        QCOMPARE(m_port.device().serialNo(), u"ΑΒΓ12345678"_s);
    }

    void refusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("setKey");
        QTest::addColumn<QString>("message");
        // Each row breaks one rule of the page. The expected message must appear on stderr.
        QTest::newRow("prefix of two") << u"ΑΒ"_s << u"12345678"_s << QString() << missing(6, u"UIN"_s);
        QTest::newRow("number of seven") << u"ΑΒΓ"_s << u"1234567"_s << QString() << missing(6, Number);
        QTest::newRow("TAB in the prefix") << u"Α\tΒ"_s << u"12345678"_s << QString()
                                           << u"'UIN' does not take the characters \"<TAB>\""_s;
        QTest::newRow("TAB in the number") << u"ΑΒΓ"_s << u"1234567\t"_s << QString()
                                           << u"'%1' does not take the characters \"<TAB>\""_s.arg(Number);
        QTest::newRow("--set of a read-only field") << u"ΑΒΓ"_s << u"12345678"_s << u"VAT No"_s
                                                    << u"'VAT No' is filled only by a read or a template"_s;
        QTest::newRow("--set of the key") << u"ΑΒΓ"_s << u"12345678"_s << u"AES-256 Key"_s
                                          << u"'AES-256 Key' is a secret: it is never taken from the command line"_s;
    }
    void refusedBeforeAnythingIsSent()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, number);
        QFETCH(QString, setKey);
        QFETCH(QString, message);
        QVERIFY(startDevice());
        const QString path = templateFile(prefix, number);
        QList<QPair<QString, QString>> sets;
        // An empty setKey means no --set. Otherwise the field is set to "0ABC".
        if (!setKey.isEmpty())
            sets.append({setKey, u"0ABC"_s});
        FormGR form;
        const Outcome outcome = run(form, u"fiscalise"_s, true, false, {path}, sets);
        QCOMPARE(outcome.exitCode, int(ExitCannotRun));
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
        // Even with --yes, a refusal happens before any byte reaches the device.
        QVERIFY(m_port.device().received().isEmpty());
    }

    void slowReadStillLeadsToTheConfirmation()
    {
        QVERIFY(startDevice());
        SimFaults slow;
        // The fiscal identity command stays busy for 1.5 s, longer than QuickFormGR's 300 ms read
        // wait.
        slow.command = protocol::FiscalIdentity;
        slow.busySeconds = 1.5;
        m_port.device().setFaults(slow);
        QuickFormGR form;
        const Outcome outcome = run(form, u"fiscalise"_s, true, true, {templateFile(u"ΑΒΓ"_s, u"12345678"_s)});
        QCOMPARE(outcome.exitCode, int(ExitOk));
        // The --json output of fiscalise is parsed as a single JSON document.
        const QJsonObject shown =
            QJsonDocument::fromJson(outcome.out.toUtf8()).object().value(u"confirmation"_s).toObject();
        QCOMPARE(shown.value(u"serial_no"_s).toString(), u"ΑΒΓ12345678"_s);
        // The device's values were not read in time, so they show as null while the number to
        // write is still shown.
        QVERIFY(shown.value(u"device_serial_no"_s).isNull());
        QVERIFY(shown.value(u"date"_s).isNull() && shown.value(u"time"_s).isNull());
        // The write still goes out, with the same bytes as when the read answers in time.
        QCOMPARE(m_port.dataBytes(FormGR::RegistrationCommand), QList<QByteArray>{Written});
    }

    void readShowsNoKey_data()
    {
        QTest::addColumn<bool>("json");
        QTest::newRow("text") << false;
        QTest::newRow("json") << true;
    }
    void readShowsNoKey()
    {
        QFETCH(bool, json);
        // A fiscalised device, so the registered serial is the one read back.
        QVERIFY(startDevice(true));
        FormGR form;
        const Outcome outcome = run(form, u"read"_s, false, json);
        QCOMPARE(outcome.exitCode, int(ExitOk));
        QVERIFY2(outcome.out.contains(u"Ερμού 25, Αθήνα 105 63"_s), qPrintable(outcome.out));
        QVERIFY2(outcome.out.contains(u"ΕΛΦ"_s) && outcome.out.contains(u"40012345"_s), qPrintable(outcome.out));
        // The masked placeholder stands where the key would be shown.
        QVERIFY2(outcome.out.contains(platform::maskedSecret()), qPrintable(outcome.out));
        QVERIFY(!outcome.out.contains(Key, Qt::CaseInsensitive));
        QVERIFY(!outcome.err.contains(Key, Qt::CaseInsensitive));
    }
};

QTEST_GUILESS_MAIN(TestCliGR)
#include "test_cligr.moc"
