// The check before anything irreversible, on every page through kassonic-cli
// run as a program: a device that is not the one the form names (its own
// numbers, or its fiscal state) is asked about after identification and before
// the first irreversible command, and without --yes nothing reaches it; a device
// that matches is asked nothing and gets exactly what the page sends. The Czech
// page has its own table in test_cli.

#include "simulator/SimCountry.h"
#include "simulator/SimLine.h"
#include "support/CliProcess.h"
#include "support/SimulatedPort.h"
#include "protocol/Protocol.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

namespace {

/** A Slovenian movable premises of type B on the fresh simulated device (10300234, 50300234). */
const QStringList Slovenian{u"Serial No=10300234"_s,
                            u"Fiscal memory No=50300234"_s,
                            u"Davčna številka / Tax No=12345678"_s,
                            u"Business premises mark=PP1"_s,
                            u"Electronic device mark=BL2"_s,
                            u"Movable business premises=1"_s,
                            u"Movable=B"_s,
                            u"Validity=2026-01-15"_s};
// The exact data texts the device must receive for the parameter command, in this order, from
// "P0,1" through "P200". The same list is expected whether the form matches the device or --yes
// overrides a mismatch, because the values come from the form, not from the device.
const QStringList SlovenianSent{u"P0,1"_s,   u"P1,10300234"_s, u"P2,50300234"_s,     u"P3,12345678"_s, u"P4,PP1"_s,
                                u"P5,BL2"_s, u"P15,B"_s,       u"P16,2026-01-15"_s, u"P200"_s};

// No serial or fiscal memory is forced on the device for this page. Its five values reach the
// device as one tab-separated registration record, in the order the "PA matching" row expects.
const QStringList Panamanian{u"No. Registro del Equipo Fiscal=VTPA000012345"_s, u"RUC Contribuyente=155612345-2-2016"_s,
                             u"DV Contribuyente=45"_s, u"Razón Social=Distribuidora Peña, S.A."_s,
                             u"Dirección Fiscal=Vía España 12"_s};

/** SerialNo is replaced by what the read before the confirmation obtains (10TZ100234). */
const QStringList Tanzanian{u"TIN=100200300"_s, u"SerialNo=TYPED9"_s, u"VRN=40012345A"_s, u"Floor=3"_s,
                            u"MSISDN=255712345678"_s};

// The "GR matching" row expects a single datum "1,ΑΒΓ12345678": the UIN followed directly by the
// registration number.
const QStringList Greek{u"UIN=ΑΒΓ"_s, u"Cash Register Registration Number=12345678"_s};

/** A Kazakh layout-0 page on the fresh simulated device (factory number 010100234567); the password from the environment. */
const QStringList Kazakh{u"Заводской номер машины / ЗНМ=010100234567"_s, u"БИН / ИИН=123456789012"_s,
                         u"Системный идентификатор KKM / ID=12345"_s,
                         u"Регистрационный номер машины / РНМ=010100077777"_s};
// Put into KASSONIC_KZ_PASSWORD for every run, and expected back as the data of P7 in KazakhSent.
const QString KazakhPassword = u"73105"_s;
// Expected unchanged for a device with another factory number, a fiscalised device, a matching
// device and a Slovenian device, because the values are the form's whatever the device reports.
const QStringList KazakhSent{u"P0,1"_s,     u"P1,010100234567"_s, u"P2,123456789012"_s, u"P4,12345"_s,
                             u"P5,010100077777"_s, u"P7,"_s + KazakhPassword, u"P200"_s};

// The block expected in stderr when a registering page meets a device that is already fiscalised.
// "needed" names the state the operation requires.
const QString FiscalisedAlready = u"Fiscal state\n    device: Fiscalized\n    needed: Not fiscalized"_s;
/** The end of the question when a yes writes to the device, and when it only reads it. */
const QString Irreversible = u"What is sent next cannot be undone. Send it to this device anyway?"_s;
// PA, TZ and GR pages end their question with this text for a fiscalised device. The Kazakh page
// ends with Irreversible instead, because its run still sends all of KazakhSent.
const QString ReadOnly = u"The device is already fiscalized: nothing is written to it, the operation only reads it."_s;

} // namespace

// A single data-driven test. Each row starts its own simulated line, saves the page's template
// through the CLI, runs fiscalise against it, and then checks stderr, the order of the trace lines
// and what the device received.
class TestCliGuard : public QObject
{
    Q_OBJECT

private:
    // Holds one template file per country code. Rows of the same country rewrite it, because the
    // template is saved again on every row.
    QTemporaryDir m_dir;

private slots:
    // Stops the whole test early when the CLI binary or the temporary folder is missing, so the
    // rows do not each fail for that reason.
    void initTestCase() { QVERIFY(QFile::exists(Cli) && m_dir.isValid()); }

    // Each row pairs a page and its template with how the simulated device is made to differ, and
    // states what must be asked, the exit code, and the exact data the irreversible command must
    // carry.
    void deviceThatDiffersIsAskedAbout_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QStringList>("assignments"); // the template
        QTest::addColumn<QStringList>("options");     // after "fiscalise FILE"
        QTest::addColumn<bool>("fiscalised");         // the device before the run
        QTest::addColumn<QString>("serialNo");        // the device's, empty: its country's
        QTest::addColumn<QString>("fiscalMemoryNo");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("question"); // in stderr; empty: nothing asked
        QTest::addColumn<int>("command");          // the irreversible command
        QTest::addColumn<QStringList>("sent");     // its data, exactly
        // -1 leaves the country that deviceState gives for the page. A value of 0 or more is
        // written to the device with setCountryNo.
        QTest::addColumn<int>("deviceCountry");    // the device's country number; -1: the page's

        // Both numbers differ, so both blocks must appear. With no terminal and no --yes the run
        // ends with exit 2, and the device receives no parameter data at all.
        QTest::newRow("SI other serial and fiscal memory: nothing sent")
            << u"SI"_s << Slovenian << QStringList{} << false << u"10399999"_s << u"50399999"_s << 2
            << QStringList{u"Serial No\n    device: 10399999\n    form:   10300234"_s,
                           u"Fiscal memory No\n    device: 50399999\n    form:   50300234"_s, Irreversible,
                           u"Nothing was sent: answer on a terminal, or add --yes to go on anyway."_s}
            << protocol::Parameter << QStringList{} << -1;
        // Only the serial is changed; the fiscal memory keeps the factory value. The --yes answer
        // is echoed, and the full form goes out with exit 0.
        QTest::newRow("SI other serial, --yes: sent as typed")
            << u"SI"_s << Slovenian << QStringList{u"--yes"_s} << false << u"10399999"_s << QString() << 0
            << QStringList{u"Serial No\n    device: 10399999\n    form:   10300234"_s, u"(answered yes by --yes)"_s}
            << protocol::Parameter << SlovenianSent << -1;
        // --operation=1 needs a fiscalised device. An unfiscalised one gets the fiscal-state block
        // with "needed: Fiscalized", and nothing is sent.
        QTest::newRow("SI closure of premises on a device not fiscalised")
            << u"SI"_s << Slovenian << QStringList{u"--operation=1"_s} << false << QString() << QString() << 2
            << QStringList{u"Fiscal state\n    device: Not fiscalized\n    needed: Fiscalized"_s} << protocol::Parameter
            << QStringList{} << -1;
        // The factory numbers of the fresh device equal the form's, so the question header must
        // not appear and the form goes out unchanged.
        QTest::newRow("SI matching: nothing asked")
            << u"SI"_s << Slovenian << QStringList{} << false << QString() << QString() << 0 << QStringList{} << protocol::Parameter
            << SlovenianSent << -1;

        // A fiscalised device without --yes: the question reads "only reads it", the run exits 2,
        // and no registration record reaches the device.
        QTest::newRow("PA registering a fiscalised device")
            << u"PA"_s << Panamanian << QStringList{} << true << QString() << QString() << 2
            << QStringList{FiscalisedAlready, ReadOnly} << protocol::RegistrationRecord << QStringList{} << -1;
        // The five form values, tab-joined, are the only record the device may receive.
        QTest::newRow("PA matching: nothing asked")
            << u"PA"_s << Panamanian << QStringList{} << false << QString() << QString() << 0 << QStringList{} << protocol::RegistrationRecord
            << QStringList{u"VTPA000012345\t155612345-2-2016\t45\tDistribuidora Peña, S.A.\tVía España 12"_s} << -1;

        // These pages confirm first, and --yes answers the device question too.
        QTest::newRow("TZ registering a fiscalised device")
            << u"TZ"_s << Tanzanian << QStringList{u"--yes"_s} << true << QString() << QString() << 0
            << QStringList{FiscalisedAlready, ReadOnly, u"(answered yes by --yes)"_s} << protocol::RegistrationRecord << QStringList{} << -1;
        // The second field is 10TZ100234, the serial read from the device before the confirmation,
        // not the form's TYPED9. Fields the form leaves out stay empty between the tabs.
        QTest::newRow("TZ matching: nothing asked")
            << u"TZ"_s << Tanzanian << QStringList{u"--yes"_s} << false << QString() << QString() << 0 << QStringList{}
            << protocol::RegistrationRecord << QStringList{u"100200300\t10TZ100234\t\t\t255712345678\t\t\t\t\t\t\t\t\t\t3\t\t\t\t40012345A\t\t\t"_s} << -1;
        // --yes answers the question, yet the run ends with exit 1 and the device receives no
        // record.
        QTest::newRow("GR registering a fiscalised device")
            << u"GR"_s << Greek << QStringList{u"--yes"_s} << true << QString() << QString() << 1
            << QStringList{FiscalisedAlready, ReadOnly, u"(answered yes by --yes)"_s} << protocol::GreekRegistration << QStringList{} << -1;
        // The device's factory number differs, and --yes lets the form's values go out as typed,
        // the password included.
        QTest::newRow("KZ other factory number, --yes: sent as typed")
            << u"KZ"_s << Kazakh << QStringList{u"--yes"_s} << false << u"010100999999"_s << QString() << 0
            << QStringList{u"Заводской номер машины / ЗНМ\n    device: 010100999999\n    form:   010100234567"_s,
                           u"(answered yes by --yes)"_s}
            << protocol::Parameter << KazakhSent << -1;
        // The question ends with Irreversible, and all of KazakhSent, P200 included, reaches the
        // device. The exit code 1 is the device's refusal, which --yes does not override.
        QTest::newRow("KZ registering a fiscalised device, --yes: its refusal of P200 stands")
            << u"KZ"_s << Kazakh << QStringList{u"--yes"_s} << true << QString() << QString() << 1
            << QStringList{FiscalisedAlready, Irreversible, u"(answered yes by --yes)"_s} << protocol::Parameter << KazakhSent << -1;
        // The factory number of the fresh device matches the form, so nothing is asked even though
        // --yes is given.
        QTest::newRow("KZ matching: nothing asked")
            << u"KZ"_s << Kazakh << QStringList{u"--yes"_s} << false << QString() << QString() << 0 << QStringList{}
            << protocol::Parameter << KazakhSent << -1;
        // A matching Greek device: no question, and exactly one registration datum.
        QTest::newRow("GR matching: nothing asked")
            << u"GR"_s << Greek << QStringList{u"--yes"_s} << false << QString() << QString() << 0 << QStringList{}
            << protocol::GreekRegistration << QStringList{u"1,ΑΒΓ12345678"_s} << -1;

        // A device of another country: asked first, whatever else matches; no answer sends nothing.
        const auto otherCountry = [](const QString &device, const QString &form) {
            // Builds the country block. The device side shows the number with its code in
            // parentheses, or the bare number when the code is unknown (77).
            return u"Country\n    device: %1\n    form:   %2"_s.arg(device, form);
        };
        // Serial and fiscal memory match the form, but the country is Czech. The country block is
        // asked, and without --yes nothing is sent (exit 2).
        QTest::newRow("SI page, Czech device: nothing sent")
            << u"SI"_s << Slovenian << QStringList{} << false << QString() << QString() << 2
            << QStringList{otherCountry(u"14 (CZ)"_s, u"31 (SI)"_s), Irreversible} << protocol::Parameter
            << QStringList{} << int(protocol::country::Czechia);
        // Only the country block is required in stderr. Country 77 has no code, so it is shown as
        // the number alone.
        QTest::newRow("PA page, device of an unknown country: nothing sent")
            << u"PA"_s << Panamanian << QStringList{} << false << QString() << QString() << 2
            << QStringList{otherCountry(u"77"_s, u"32 (PA)"_s)} << protocol::RegistrationRecord << QStringList{} << 77;
        // A Kazakh device under the Tanzanian page: the country question is answered by --yes, and
        // the same record as in "TZ matching" goes out.
        QTest::newRow("TZ page, Kazakh device, --yes: asked, then sent")
            << u"TZ"_s << Tanzanian << QStringList{u"--yes"_s} << false << QString() << QString() << 0
            << QStringList{otherCountry(u"11 (KZ)"_s, u"24 (TZ)"_s), u"(answered yes by --yes)"_s}
            << protocol::RegistrationRecord
            << QStringList{u"100200300\t10TZ100234\t\t\t255712345678\t\t\t\t\t\t\t\t\t\t3\t\t\t\t40012345A\t\t\t"_s}
            << int(protocol::country::Kazakhstan);
        // The Greek datum goes out unchanged once --yes answers the country question.
        QTest::newRow("GR page, Czech device, --yes: asked, then sent")
            << u"GR"_s << Greek << QStringList{u"--yes"_s} << false << QString() << QString() << 0
            << QStringList{otherCountry(u"14 (CZ)"_s, u"1 (GR)"_s), u"(answered yes by --yes)"_s}
            << protocol::GreekRegistration << QStringList{u"1,ΑΒΓ12345678"_s} << int(protocol::country::Czechia);
        // The Kazakh page on a Slovenian device: asked, then the full KazakhSent is sent.
        QTest::newRow("KZ page, Slovenian device, --yes: asked, then sent")
            << u"KZ"_s << Kazakh << QStringList{u"--yes"_s} << false << QString() << QString() << 0
            << QStringList{otherCountry(u"31 (SI)"_s, u"11 (KZ)"_s), u"(answered yes by --yes)"_s}
            << protocol::Parameter << KazakhSent << int(protocol::country::Slovenia);
    }
    // Runs one row: it prepares the simulated device, saves the template, runs fiscalise with
    // tracing, and checks what was asked, where in the trace it was asked, and what the device
    // took.
    void deviceThatDiffersIsAskedAbout()
    {
        QFETCH(QString, country);
        QFETCH(QStringList, assignments);
        QFETCH(QStringList, options);
        QFETCH(bool, fiscalised);
        QFETCH(QString, serialNo);
        QFETCH(QString, fiscalMemoryNo);
        QFETCH(QStringList, question);
        QFETCH(int, command);
        QFETCH(QStringList, sent);

        // A fresh line per row, so the device's received commands and state start empty for each
        // row.
        SimLine line;
        QVERIFY(line.start());
        // The state is built for the page's country and the row's fiscal flag. The overrides below
        // change it only where the row asks.
        line.device().setState(simcountry::deviceState(country, fiscalised));
        line.device().setChecksumMode(1); // the CRC frames of the model in use
        QFETCH(int, deviceCountry);
        // Only a value of 0 or more is applied; -1 keeps the country from deviceState.
        if (deviceCountry >= 0)
            line.device().setCountryNo(deviceCountry);
        // An empty string keeps the factory number that deviceState set.
        if (!serialNo.isEmpty())
            line.device().setSerialNo(serialNo);
        if (!fiscalMemoryNo.isEmpty())
            line.device().setFiscalMemoryNo(fiscalMemoryNo);

        const QString code = u"--country="_s + country;
        const QString path = m_dir.filePath(country + u".fsc"_s);
        // The template is saved with the same --country as the run, and saving must succeed before
        // fiscalise can be tested. On failure the CLI's stderr is shown.
        const CliRun saved = runCli(QStringList{code, u"template"_s, u"save"_s, path} + assignments);
        QVERIFY2(saved.exitCode == 0, qPrintable(saved.err));
        // Set for every row; only the Kazakh rows expect its value among the sent data.
        QProcessEnvironment env;
        env.insert(u"KASSONIC_KZ_PASSWORD"_s, KazakhPassword);
        // --trace puts the "cmd 0x.." lines into stderr, where the order checks below search for
        // them.
        const CliRun run = runCli(QStringList{code, u"--port="_s + line.slavePath(), u"--trace"_s,
                                              u"--sync-clock=no"_s, u"fiscalise"_s, path}
                                      + options,
                                  env);
        QFETCH(int, exitCode);
        // On failure the message shows the actual exit code followed by both output streams.
        QVERIFY2(run.exitCode == exitCode, qPrintable(QString::number(run.exitCode) + u'\n' + run.out + run.err));
        // Each expected piece must appear somewhere in stderr. Their order among themselves is not
        // checked here.
        for (const QString &text : question)
            QVERIFY2(run.err.contains(text), qPrintable(run.err));

        // Asked after the device identified itself, before anything irreversible went out.
        const QString irreversible = u"cmd 0x"_s + QString::number(command, 16).toUpper().rightJustified(2, u'0');
        // -1 when no question was put. The header is common to every mismatch block.
        const qsizetype asked = run.err.indexOf(u"question: The device does not match the form."_s);
        // The irreversible text is built from the command's value in uppercase hex, padded to two
        // digits; a value of 5 would give "cmd 0x05". Here the index points at the first trace
        // line of that command.
        const qsizetype first = run.err.indexOf(irreversible);
        if (question.isEmpty()) {
            // A row that expects no question must not show the header anywhere.
            QCOMPARE(asked, qsizetype(-1));
        } else {
            // lastIndexOf searches backwards from the question, so this requires the
            // identification exchange, traced as cmd 0x5A "I", to appear before the question.
            QVERIFY2(asked > 0 && run.err.lastIndexOf(u"cmd 0x5A \"I\""_s, asked) >= 0, qPrintable(run.err));
            // first is -1 when the command never went out. Otherwise the question must come
            // earlier in stderr than the command's first trace line.
            QVERIFY2(first < 0 || asked < first, qPrintable(run.err));
        }
        // Compares the full list in order. An empty sent list therefore proves the command reached
        // the device zero times.
        QCOMPARE(receivedTexts(line.device(), command), sent);
        if (sent.isEmpty())
            QCOMPARE(line.device().isFiscalised(), fiscalised);
        if (run.exitCode == 2)
            QVERIFY(run.out.isEmpty());
    }
};

// Runs the test without a GUI application object.
QTEST_GUILESS_MAIN(TestCliGuard)
#include "test_cliguard.moc"
