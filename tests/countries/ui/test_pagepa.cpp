// The Panamanian page: the checks with their messages and focus, and whole
// operations against the simulated device on a pseudo-terminal.

#include "app/KassonicApp.h"
#include "app/ui/MessageBox.h"
#include "countries/ui/CFiscViewPA.h"
#include "devicelink/WorkerSteps.h"
#include "records/EcrPassport.h"
#include "platform/Registry.h"
#include "simulator/SimCountry.h"
#include "support/PageFixture.h"
#include "support/ProgramFixture.h"
#include "protocol/Protocol.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace testsupport;
using TestPage = RefusingPage<CFiscViewPA>;

// Tests the Panamanian page's five-field form and its operations. checksInOrder calls
// FormPA::checkValues directly, with one field changed from the Filled set, and
// pageFocusesTheFailingField runs the same check through the page. The send and read tests run
// against a SimulatedPort that startDevice() starts with a PA device state; controls are reached
// by id through button(), and fill() writes values in table order. The program is started with PA
// and code page 1252, and the send test checks both the tab-joined record text and its 1252 bytes
// on the wire. The last test calls the identity-answer parser directly on tab-separated strings.
QString caption(FormPA::Field field)
{
    return FormPA::caption(field);
}

/** The five values in table order, with letters of code page 1252 in the name and the address. */
const QStringList Filled{u"VTPA000099999"_s, u"8-123-456"_s, u"7"_s, u"Compañía \"Óptica\", S.A. Nº 3ª"_s,
                         u"Calle 50, Edif. Nº 2, 1º piso"_s};

// Returns null when the control with that id is not a QPushButton.
QPushButton *button(const CFiscView &page, int id)
{
    return qobject_cast<QPushButton *>(page.controlById(id));
}

void fill(CFiscViewPA &page, const QStringList &values)
{
    // values.value(f) gives an empty string past the end of the list, so a shorter list clears the
    // remaining edits.
    for (int f = 0; f < FormPA::FieldCount; ++f)
        page.fieldEdit(FormPA::Field(f))->setText(values.value(f));
}

} // namespace

class TestPagePA : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_startup;
    std::unique_ptr<CKassonicApp> m_app;
    SimulatedPort m_port;

    bool startDevice(bool fiscalised)
    {
        if (!m_port.start())
            return false;
        m_port.device().setState(simcountry::deviceState(u"PA"_s, fiscalised));
        m_port.device().setChecksumMode(m_app->CurrentModel.FirmPars.ChecksumMode);
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_startup.isValid());
        // The program starts as the PA variant, with the temporary directory passed as its second
        // argument.
        m_app = testsupport::startProgram({u"kassonic"_s, u"--country=PA"_s}, m_startup.path());
        QVERIFY(m_app);
        QCOMPARE(m_app->settings.CodePage, 1252);
        MessageBox::setNonInteractive(true);
    }

    void init()
    {
        MessageBox::reset();
        MessageBox::setNonInteractive(true);
    }

    void cleanup() { m_port.stop(); }

    void checksInOrder_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");   // empty: the checks pass

        // Each failing row expects the text missing() builds from the entry number and the field's
        // caption.
        auto row = [](const char *name, FormPA::Field field, const QString &value, int entry) {
            QTest::newRow(name) << int(field) << value << missing(entry, caption(field));
        };
        row("registration number empty", FormPA::RegistrationNo, QString(), 5);
        // Twelve characters are refused; the 13-character number with spaces further down passes.
        row("registration number of 12", FormPA::RegistrationNo, u"VTPA00009999"_s, 6);
        row("RUC empty", FormPA::Ruc, QString(), 5);
        row("DV empty", FormPA::Dv, QString(), 5);
        // A letter, a minus sign or a trailing letter in DV is refused; "0" passes.
        row("DV x", FormPA::Dv, u"x"_s, 6);
        row("DV -1", FormPA::Dv, u"-1"_s, 6);
        row("DV 1x", FormPA::Dv, u"1x"_s, 6);
        row("company name empty", FormPA::CompanyName, QString(), 5);
        row("fiscal address empty", FormPA::FiscalAddress, QString(), 5);
        // A tab is refused in the free-text fields; the record sent later joins the five values
        // with tabs.
        row("TAB in the company name", FormPA::CompanyName, u"Compañía\tS.A."_s, 6);
        row("TAB in the address", FormPA::FiscalAddress, u"Calle\t50"_s, 6);
        QTest::newRow("13 characters with spaces pass") << int(FormPA::RegistrationNo) << u"VT PA 0000 12"_s
                                                        << QString();
        QTest::newRow("DV 0 passes") << int(FormPA::Dv) << u"0"_s << QString();
    }

    /** The form's checks, as the page and kassonic-cli run them, in the table's order. */
    void checksInOrder()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        FormPA form;
        for (int f = 0; f < FormPA::FieldCount; ++f)
            form.setValue(f, Filled[f]);
        form.setValue(field, value);
        const CountryForm::Check check = form.checkValues();
        // The check is ok exactly when no message is expected, and the failing field is compared
        // only then.
        QCOMPARE(check.ok, message.isEmpty());
        QCOMPARE(check.message, message);
        if (!message.isEmpty())
            QCOMPARE(check.field, field);
    }

    /** The page shows the message, selects and focuses the edit, and sends nothing. */
    void pageFocusesTheFailingField()
    {
        WriteRegDword(portKey(), u"Com-RealNumber"_s, 0);
        TestPage page;
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        fill(page, Filled);
        page.fieldEdit(FormPA::Ruc)->setText(QString());
        // Focus starts on another edit, so a move to the RUC edit is observable.
        page.fieldEdit(FormPA::RegistrationNo)->setFocus();
        button(page, 1108)->click();
        QCOMPARE(MessageBox::shownCount(), 1);
        QCOMPARE(MessageBox::lastShown().text, missing(5, caption(FormPA::Ruc)));
        // QTRY_VERIFY waits, since the focus change may arrive only through the event loop.
        QTRY_VERIFY(page.fieldEdit(FormPA::Ruc)->hasFocus());
        // The record stays without fiscalisation parameters, and no COM dialog was opened.
        QVERIFY(page.Record().Fiscalization.Params.empty());
        QCOMPARE(page.comDialogs, 0);
    }

    void sendWritesOneCommandInCodePage1252_data()
    {
        QTest::addColumn<QString>("reportedSerial");   // the serial the fresh device reports before
        QTest::newRow("fresh device") << QString();
        QTest::newRow("already reports the number, not fiscalised") << Filled[FormPA::RegistrationNo];
    }

    void sendWritesOneCommandInCodePage1252()
    {
        QFETCH(QString, reportedSerial);
        QVERIFY(startDevice(false));
        if (!reportedSerial.isEmpty())
            m_port.device().setSerialNo(reportedSerial);
        SimFaults faults;
        // Registration is held busy for 3 seconds, so the edits can be tried while it runs.
        faults.registrationBusySeconds = 3;
        m_port.device().setFaults(faults);

        TestPage page;
        page.OnInitialUpdate();
        fill(page, Filled);
        button(page, 1108)->click();
        // The edits stay usable while the device works; what goes out is what Send took.
        QLineEdit *name = page.fieldEdit(FormPA::CompanyName);
        QVERIFY(name->isEnabled() && !name->isReadOnly());
        QVERIFY(!button(page, 1108)->isEnabled());
        // Text typed after the click must not reach the device; the record carries the values Send
        // took.
        name->setText(u"Typed meanwhile"_s);
        QVERIFY(waitIdle(page));
        QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));
        QVERIFY(page.StatusText().contains(u"Operation OK"_s));
        QCOMPARE(name->text(), u"Typed meanwhile"_s);
        // No message box is shown, so the send asks for no confirmation.
        QCOMPARE(MessageBox::shownCount(), 0);   // no confirmation

        // One registration record goes out: the five Filled values joined by tabs, with no read
        // before it.
        QCOMPARE(m_port.texts(protocol::RegistrationRecord), QStringList{Filled.join(u'\t')});
        QVERIFY(m_port.texts(protocol::Certificates).isEmpty());   // no read before sending
        QVERIFY(m_port.texts(protocol::FiscalIdentity).isEmpty());
        QByteArray frames;
        for (const SimReceived &r : m_port.device().received()) {
            if (r.command == protocol::RegistrationRecord)
                frames += r.raw;
        }
        // The company name and address from Filled must appear in their single-byte code page 1252
        // form.
        QVERIFY(frames.contains("Compa\xF1\xED" "a \"\xD3ptica\", S.A. N\xBA 3\xAA"));
        QVERIFY(frames.contains("Calle 50, Edif. N\xBA 2, 1\xBA piso"));
        QVERIFY(m_port.device().isFiscalised());
        // After sending, the device reports the registration number as its serial, and the record
        // marks the serial confirmed.
        QCOMPARE(m_port.device().serialNo(), Filled[FormPA::RegistrationNo]);
        QVERIFY(page.Record().Fiscalization.SerialConfirmed);
    }

    void readFillsFiveFieldsOnlyWhenFiscalised()
    {
        QVERIFY(startDevice(true));
        TestPage page;
        page.OnInitialUpdate();
        button(page, 1109)->click();
        QVERIFY(waitIdle(page));
        QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));
        // A fiscalised device is read with one Certificates command carrying "V", and its answer
        // fills all five edits.
        QCOMPARE(m_port.texts(protocol::Certificates), QStringList{u"V"_s});
        QCOMPARE(page.fieldEdit(FormPA::RegistrationNo)->text(), u"VTPA000012345"_s);
        QCOMPARE(page.fieldEdit(FormPA::Ruc)->text(), u"155612345-2-2016"_s);
        QCOMPARE(page.fieldEdit(FormPA::Dv)->text(), u"45"_s);
        QCOMPARE(page.fieldEdit(FormPA::CompanyName)->text(), u"Distribuidora Peña y Compañía, S.A."_s);
        QCOMPARE(page.fieldEdit(FormPA::FiscalAddress)->text(), u"Vía España, Edif. Nº 12, 3ª planta"_s);
    }

    void freshReadSendsNeitherC4NorIdentity()
    {
        QVERIFY(startDevice(false));
        TestPage page;
        page.OnInitialUpdate();
        fill(page, Filled);
        button(page, 1109)->click();
        QVERIFY(waitIdle(page));
        // A read of a device that is not fiscalised sends neither Certificates nor FiscalIdentity.
        QVERIFY(m_port.texts(protocol::Certificates).isEmpty());
        QVERIFY(m_port.texts(protocol::FiscalIdentity).isEmpty());
        // Cleared; only the serial the identification reported comes back.
        QCOMPARE(page.fieldEdit(FormPA::RegistrationNo)->text(), m_port.device().serialNo());
        // The loop relies on Ruc and the later fields following RegistrationNo in FormPA's order.
        for (int f = FormPA::Ruc; f < FormPA::FieldCount; ++f)
            QVERIFY(page.fieldEdit(FormPA::Field(f))->text().isEmpty());
    }

    void identityAnswerIsSplitByPosition_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("members");   // SerialNo, TaxNo, RegNo, UnitNo, AddressText
        // Fields are taken by position: an empty DV keeps the later fields in place, and a short
        // answer leaves the missing members empty.
        QTest::newRow("all five") << u"S\tR\t4\tN\tA"_s << QStringList{u"S"_s, u"R"_s, u"4"_s, u"N"_s, u"A"_s};
        QTest::newRow("empty DV keeps the name in place")
            << u"S\tR\t\tN\tA"_s << QStringList{u"S"_s, u"R"_s, QString(), u"N"_s, u"A"_s};
        QTest::newRow("short answer") << u"S\tR"_s << QStringList{u"S"_s, u"R"_s, QString(), QString(), QString()};
    }

    void identityAnswerIsSplitByPosition()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, members);
        CEcrPassport record;
        steps::parseFiscalIdentityV(answer, record);
        QCOMPARE((QStringList{record.SerialNo, record.TaxNo, record.RegNo, record.UnitNo, record.AddressText}),
                 members);
    }
};

QTEST_MAIN(TestPagePA)
#include "test_pagepa.moc"
