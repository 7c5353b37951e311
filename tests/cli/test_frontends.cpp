// One table of cases, each run through both front ends: the window's page driven as a technician
// drives it (a template opened, values typed, Send, the confirmation answered) and kassonic-cli's
// fiscalise (the same template, --set for what was typed, --yes). Both must end alike: refused
// with the same text, or the same data on the wire, and the same trace.

#include "app/KassonicApp.h"
#include "app/ui/MessageBox.h"
#include "cli/ConfirmPrompt.h"
#include "cli/DeviceCommand.h"
#include "cli/PasswordPrompt.h"
#include "countries/Countries.h"
#include "countries/ui/CFiscViewCZ.h"
#include "countries/ui/CountryPages.h"
#include "countries/ui/CFiscViewKZ.h"
#include "countries/ui/CFiscViewPA.h"
#include "countries/ui/CFiscViewSI.h"
#include "countries/ui/CFiscViewTZ.h"
#include "fiscal/ui/DialogFiscalConfirm.h"
#include "platform/Registry.h"
#include "protocol/Protocol.h"
#include "simulator/SimCountry.h"
#include "support/CountryTemplates.h"
#include "support/PageFixture.h"
#include "support/ProgramFixture.h"
#include "support/StandardStreams.h"
#include "templates/TemplateFile.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

namespace {

/** How a case ended in one front end. */
struct Outcome
{
    QString refused;    ///< the message (window) or stderr (command line); empty when it ran
    QStringList sent;   ///< the data texts of the registration command, in order
    QString trace;      ///< the exchange trace

    QString describe() const { return refused.isEmpty() ? u"sent "_s + sent.join(u" | "_s) : u"refused: "_s + refused; }
};

/** What the technician types into the Tanzanian confirmation (the page retypes TIN and VRN). */
QString g_tin;
// Globals, because AnsweringPage holds no state of its own; each test that runs the window sets
// both first, and they keep their values for later rows until set again.
QString g_vrn;

/** A page that answers the confirmation: the retyped TIN and VRN where it asks for them, then Confirm. */
template <class Page>
class AnsweringPage : public RefusingPage<Page>
{
protected:
    // Replaces the modal run of the confirmation. initDialog prepares it, the retyped TIN and VRN
    // are typed only when the dialog shows its TIN edit, then Confirm is clicked. The dialog's
    // result goes back to the page as the technician's answer.
    int runConfirmation(CDialogFiscalConfirm &dialog) override
    {
        dialog.initDialog();
        // A hidden TIN edit means this dialog asks for no retyping, and g_tin and g_vrn are not
        // typed at all.
        if (!dialog.tinEdit()->isHidden()) {
            QTest::keyClicks(dialog.tinEdit(), g_tin);
            QTest::keyClicks(dialog.vrnEdit(), g_vrn);
        }
        dialog.confirmButton()->click();
        return dialog.result();
    }
};

// Precondition: the code is one of these five. Any other code gives nullptr, and runWindow uses
// the page without checking it.
std::unique_ptr<CFormView> makePage(const QString &code)
{
    if (code == u"CZ"_s)
        return std::make_unique<AnsweringPage<CFiscViewCZ>>();
    if (code == u"SI"_s)
        return std::make_unique<AnsweringPage<CFiscViewSI>>();
    if (code == u"KZ"_s)
        return std::make_unique<AnsweringPage<CFiscViewKZ>>();
    if (code == u"PA"_s)
        return std::make_unique<AnsweringPage<CFiscViewPA>>();
    if (code == u"TZ"_s)
        return std::make_unique<AnsweringPage<CFiscViewTZ>>();
    return nullptr;
}

/** The command whose data texts show what a page sent. */
int registrationCommand(const QString &code)
{
    // PA and TZ send their data as RegistrationRecord commands, the others as Parameter commands.
    // m_port.texts collects the data texts of that one command, so this choice decides what a
    // case's sent list holds.
    return code == u"PA"_s || code == u"TZ"_s ? protocol::RegistrationRecord : protocol::Parameter;
}

// Splits each assignment at its first '='. For example "DV Contribuyente=-1" gives key "DV
// Contribuyente" and value "-1". A value may itself hold '=', and a line with no '=' gives itself
// as key and an empty value.
QList<TemplateLine> lines(const QStringList &assignments)
{
    QList<TemplateLine> out;
    for (const QString &a : assignments)
        out.append({a.section(u'=', 0, 0), a.section(u'=', 1)});
    return out;
}

/** Replaces or adds KEY=VALUE in a list of assignments. */
QStringList with(QStringList base, const QStringList &changes)
{
    for (const QString &change : changes) {
        // The key is matched together with its '=', so a key "DV" would not replace "DV
        // Contribuyente=7".
        const QString key = change.section(u'=', 0, 0) + u'=';
        const auto at = std::find_if(base.begin(), base.end(), [&key](const QString &a) { return a.startsWith(key); });
        // An unknown key is appended at the end, and a known one is replaced in place, so the
        // template keeps the line order of the base list.
        if (at == base.end())
            base << change;
        else
            *at = change;
    }
    return base;
}

// A Panamanian template that both front ends accept. The "PA sent" row expects its five values, in
// this order, joined by TABs into one data text.
const QStringList PaValid{u"No. Registro del Equipo Fiscal=VTPA000099999"_s, u"RUC Contribuyente=8-123-456"_s,
                          u"DV Contribuyente=7"_s, u"Razón Social=ACME SA"_s, u"Dirección Fiscal=Calle 50"_s};
// Its fiscal memory number is the one startDevice gives the Czech device.
const QStringList CzValid{u"Sériové číslo pokladny=KASA-01"_s, u"Fiskální paměť No=FM778899"_s,
                          u"Daňové identifikační číslo=CZ12345678"_s, u"Číslo pokladny na provozovně=12"_s,
                          u"Identifikační číslo provozovny=7"_s};
// The factory number is the serial startDevice gives the Kazakh device. In the layout-0 row it is
// sent as P1, the BIN as P2 and the ID as P4.
const QStringList KzLayout0{u"Заводской номер машины / ЗНМ=010100234567"_s, u"БИН / ИИН=123456789012"_s,
                            u"Системный идентификатор KKM / ID=12345"_s};
// Captions used as keys. Rows type the registration number and never put it in the template, and
// each Kazakh row adds the password to its template.
const QString KzRegNo = u"Регистрационный номер машины / РНМ"_s;
const QString KzPassword = u"Пароль налогового инспектора"_s;

} // namespace

// m_app is rebuilt by each test function or row and dropped in cleanup. m_dir lives through all
// tests and holds the written templates.
class TestFrontEnds : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CKassonicApp> m_app;
    // One simulated device that both front ends talk to in turn. startDevice restarts it before
    // each front end runs.
    SimulatedPort m_port;

    /** A fresh device of the country, its identity what the rows' templates name. */
    bool startDevice(const QString &code)
    {
        // Stops whatever device an earlier run left before starting again. A failed start returns
        // false, and the caller's QVERIFY ends the case.
        m_port.stop();
        if (!m_port.start())
            return false;
        SimState state = simcountry::deviceState(code, false);
        // Takes the checksum mode from the started program's current model, so the device checks
        // frames the way that program builds them.
        state.checksumMode = m_app->CurrentModel.FirmPars.ChecksumMode;
        // Makes the device identity agree with the templates, for example FM778899 for CzValid and
        // 010100234567 for KzLayout0.
        if (code == u"CZ"_s)
            state.fiscalMemoryNo = u"FM778899"_s;
        if (code == u"SI"_s) {
            state.serialNo = u"10300234"_s;
            state.fiscalMemoryNo = u"50300234"_s;
        }
        if (code == u"KZ"_s)
            state.serialNo = u"010100234567"_s;
        m_port.device().setState(state);
        return true;
    }

    // Drives the page as a technician would. It opens the template through a file dialog answered
    // with the given path, types into the fields, presses Send and waits, then reads the last
    // message box, the port and the page's trace.
    Outcome runWindow(const QString &code, const QString &path, const QStringList &typed)
    {
        Outcome outcome;
        // Resets first, because shownCount below is read as "a box appeared during this run".
        MessageBox::reset();
        MessageBox::setNonInteractive(true);
        std::unique_ptr<CFormView> page = makePage(code);
        page->show();
        page->OnInitialUpdate();
        MessageBox::setNextFileName(path);
        page->fiscFiles(fiscalpage::FiscFilesOpen);
        // A box shown right after opening means the template was refused on load. The run stops
        // with nothing typed, and sent stays empty.
        if (MessageBox::shownCount() > 0) {
            outcome.refused = MessageBox::lastShown().text;
            return outcome;
        }
        // Typed into the edit the technician sees under that caption.
        for (const QString &assignment : typed) {
            const QString caption = assignment.section(u'=', 0, 0);
            // A field gets the value only when its box title equals the caption and the box is
            // visible to the page. A caption that the layout hides is typed nowhere, and a caption
            // shown twice is typed into both.
            for (size_t f = 0; f < page->form().fields().size(); ++f) {
                if (page->fieldBox(int(f))->title() == caption && page->fieldBox(int(f))->isVisibleTo(page.get()))
                    page->fieldEdit(int(f))->setText(assignment.section(u'=', 1));
            }
        }
        page->sendButton()->click();
        // The flow is over once the inputs are back and nothing runs.
        if (!QTest::qWaitFor([&page] { return page->sendButton()->isEnabled() && !page->starter().isBusy(); },
                             OperationTimeoutMs))
            outcome.refused = u"(the window did not end the operation)"_s;
        // A further 50 ms of event processing before the message box count is read.
        QTest::qWait(50);
        // The timeout text, when set, takes precedence over any box shown.
        if (MessageBox::shownCount() > 0 && outcome.refused.isEmpty())
            outcome.refused = MessageBox::lastShown().text;
        outcome.sent = m_port.texts(registrationCommand(code));
        // The trace is read only if the starter has one. Otherwise trace stays empty, and a row
        // with traced texts fails.
        if (page->starter().trace())
            outcome.trace = page->starter().trace()->lines().join(u'\n');
        return outcome;
    }

    // Builds the fiscalise call that kassonic-cli would make: the template as the only positional
    // argument, the simulated line's slave path, no clock sync, --yes for the confirmation,
    // tracing on, and each typed assignment as a --set pair split at its first '='.
    Outcome runCli(const QString &code, int layout, const QString &path, const QStringList &typed)
    {
        CliOptions o;
        o.command = u"fiscalise"_s;
        o.positional = {path};
        o.port = m_port.line().slavePath();
        o.syncClock = ClockAnswer::No;
        o.yes = true;
        o.trace = true;
        for (const QString &assignment : typed)
            o.sets.append({assignment.section(u'=', 0, 0), assignment.section(u'=', 1)});
        // The form is made straight from the country and layout, not taken from the running
        // program.
        std::unique_ptr<CountryForm> form = countries::makeForm(code, layout);
        Outcome outcome;
        int status = 0;
        {
            // Streams are captured only inside this block. stdin is empty, so no prompt can be
            // answered, and the trace is all of stderr.
            StandardInput none;
            StandardOutput out;
            StandardOutput err(STDERR_FILENO);
            DeviceCommand command(o, *form);
            status = command.fiscalise();
            outcome.trace = err.text();
            // Only ExitCannotRun counts as refused. The text after the last "kassonic-cli: " in
            // stderr, trimmed, becomes the message compared with the window's. Other failing
            // statuses leave refused empty and show up only through sent.
            if (status == ExitCannotRun)
                outcome.refused = err.text().section(u"kassonic-cli: "_s, -1).trimmed();
        }
        outcome.sent = m_port.texts(registrationCommand(code));
        return outcome;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        MessageBox::setNonInteractive(true);
    }
    // Runs after every test function and data row, so the next startProgram and startDevice begin
    // with no device or program left over.
    void cleanup()
    {
        m_port.stop();
        m_app.reset();
    }

    void bothFrontEndsDecideAlike_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("file");    // the template's KEY=VALUE lines
        QTest::addColumn<QStringList>("typed");   // window: typed into the edit; command line: --set
        QTest::addColumn<QString>("refused");     // the text both show; empty: sent
        QTest::addColumn<QStringList>("sent");    // the registration command's data texts
        QTest::addColumn<QStringList>("traced");  // what both traces hold

        // Lists only the characters the field does not take: "-1" gives "-", and "1x" gives "x".
        const auto dvRefused = [](const QString &characters) {
            return u"'DV Contribuyente' does not take the characters \"%1\""_s.arg(characters);
        };
        // The template has three faults, but only the first one, the '-' in the equipment number,
        // is expected in the refusal.
        QTest::newRow("PA template with -, -1 and a TAB")
            << u"PA"_s << 0
            << with(PaValid, {u"No. Registro del Equipo Fiscal=VTPA-000012345"_s, u"DV Contribuyente=-1"_s,
                              u"Razón Social=ACME\tSA"_s})
            << QStringList{} << u"'No. Registro del Equipo Fiscal' does not take the characters \"-\""_s
            << QStringList{} << QStringList{};
        QTest::newRow("PA DV x") << u"PA"_s << 0 << with(PaValid, {u"DV Contribuyente=x"_s}) << QStringList{}
                                 << dvRefused(u"x"_s) << QStringList{} << QStringList{};
        QTest::newRow("PA DV -1") << u"PA"_s << 0 << with(PaValid, {u"DV Contribuyente=-1"_s}) << QStringList{}
                                  << dvRefused(u"-"_s) << QStringList{} << QStringList{};
        QTest::newRow("PA DV 1x") << u"PA"_s << 0 << with(PaValid, {u"DV Contribuyente=1x"_s}) << QStringList{}
                                  << dvRefused(u"x"_s) << QStringList{} << QStringList{};
        // "100" has only digits, so the refusal is about its length of three against a limit of
        // two.
        QTest::newRow("PA DV 100") << u"PA"_s << 0 << with(PaValid, {u"DV Contribuyente=100"_s}) << QStringList{}
                                   << u"Please enter no more than 2 characters."_s << QStringList{} << QStringList{};
        QTest::newRow("PA TAB in the address")
            << u"PA"_s << 0 << with(PaValid, {u"Dirección Fiscal=Calle\t50"_s}) << QStringList{}
            << u"'Dirección Fiscal' does not take the characters \"<TAB>\""_s << QStringList{} << QStringList{};
        // The five values go as one TAB-separated data text. This row checks no traced texts.
        QTest::newRow("PA sent") << u"PA"_s << 0 << PaValid << QStringList{} << QString()
                                 << QStringList{u"VTPA000099999\t8-123-456\t7\tACME SA\tCalle 50"_s} << QStringList{};

        QTest::newRow("CZ TAB in the cash register ID")
            << u"CZ"_s << 0 << with(CzValid, {u"Sériové číslo pokladny=KASA\t01"_s}) << QStringList{}
            << u"'Sériové číslo pokladny' does not take the characters \"<TAB>\""_s << QStringList{}
            << QStringList{};
        // A street that is only a TAB counts as missing, not as a TAB character.
        QTest::newRow("SI TAB-only street") << u"SI"_s << 0 << with(fixedSiTemplate(), {u"Ulica / Street=\t"_s})
                                            << QStringList{} << missing(5, u"Ulica / Street"_s) << QStringList{}
                                            << QStringList{};
        QTest::newRow("SI TAB in the tax number")
            << u"SI"_s << 0 << with(fixedSiTemplate(), {u"Davčna številka / Tax No=1234\t5678"_s}) << QStringList{}
            << u"'Davčna številka / Tax No' does not take the characters \"<TAB>\""_s << QStringList{}
            << QStringList{};
        QTest::newRow("TZ TAB-only floor") << u"TZ"_s << 0 << with(fullTzTemplate(), {u"Floor=\t"_s}) << QStringList{}
                                           << missing(5, u"Floor"_s) << QStringList{} << QStringList{};
        // A TAB inside a value is refused by name, as "<TAB>".
        QTest::newRow("TZ TAB in the TIN") << u"TZ"_s << 0 << with(fullTzTemplate(), {u"TIN=100\t200300"_s}) << QStringList{}
                                           << u"'TIN' does not take the characters \"<TAB>\""_s << QStringList{}
                                           << QStringList{};
        // The refusal names the factory number, although a password is in the file and a РНМ is
        // typed as well.
        QTest::newRow("KZ TAB in the factory number")
            << u"KZ"_s << 0 << with(KzLayout0, {u"Заводской номер машины / ЗНМ=0101\t00234567"_s, KzPassword + u"=1"_s})
            << QStringList{KzRegNo + u"=010100077777"_s}
            << u"'Заводской номер машины / ЗНМ' does not take the characters \"<TAB>\""_s << QStringList{}
            << QStringList{};
        // Layout 0 shows the РНМ in its second registration field: typed there, it is sent as P5.
        // The password equals the system ID: masked where it is sent, the ID shown where it is.
        QTest::newRow("KZ layout 0 РНМ typed, password equal to the ID")
            << u"KZ"_s << 0 << with(KzLayout0, {KzPassword + u"=12345"_s}) << QStringList{KzRegNo + u"=010100077777"_s}
            << QString()
            << QStringList{u"P0,1"_s, u"P1,010100234567"_s, u"P2,123456789012"_s, u"P4,12345"_s,
                           u"P5,010100077777"_s, u"P7,12345"_s, u"P200"_s}
            << QStringList{u"\"P4,12345\""_s, u"\"P7,********\""_s};
    }

    // Each row starts a program for its country and layout and writes its template. It then runs
    // the window and the command line, in that order, each against a freshly started device. Both
    // must match the row's refusal and sent texts exactly, and both traces must contain every
    // traced text.
    void bothFrontEndsDecideAlike()
    {
        QFETCH(QString, code);
        QFETCH(int, layout);
        QFETCH(QStringList, file);
        QFETCH(QStringList, typed);
        QFETCH(QString, refused);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, traced);
        m_app = startProgram({u"kassonic"_s, u"--country="_s + code, u"--layout=%1"_s.arg(layout)}, m_dir.path());
        QVERIFY(m_app);
        const QString path = m_dir.filePath(code + u".fsc"_s);
        // Written in the program's code page, so both front ends read the same bytes.
        QVERIFY(TemplateFile::write(path, lines(file), m_app->settings.CodePage).ok());
        // The values retypedTinIsComparedExactly treats as matching. They are set on every row
        // because that test changes g_tin.
        g_tin = u"100200300"_s;
        g_vrn = u"40012345A"_s;

        QVERIFY(startDevice(code));
        const Outcome window = runWindow(code, path, typed);
        QVERIFY(startDevice(code));
        const Outcome cli = runCli(code, layout, path, typed);

        QVERIFY2(window.refused == refused && window.sent == sent, qPrintable(u"window: "_s + window.describe()));
        QVERIFY2(cli.refused == refused && cli.sent == sent, qPrintable(u"kassonic-cli: "_s + cli.describe()));
        // Traced texts are matched as substrings. In the KZ row, for example, P4 must show 12345
        // in clear while P7 shows ********, though both carry 12345 on the wire.
        for (const QString &text : traced) {
            QVERIFY2(window.trace.contains(text), qPrintable(window.trace));
            QVERIFY2(cli.trace.contains(text), qPrintable(cli.trace));
        }
    }

    /** Every page's template number is its base number plus the layout index. */
    void templateNumbersAddTheLayout()
    {
        // Each country is started at layout 2, so templateId must be its baseViewId plus exactly
        // 2.
        for (const countries::Country &row : countries::all()) {
            const QString code(row.code);
            m_app = startProgram({u"kassonic"_s, u"--country="_s + code, u"--layout=2"_s}, m_dir.path());
            QVERIFY(m_app);
            std::unique_ptr<IFiscalPage> page(countrypages::create(code, nullptr));
            // The cast fails for a page that is not a CFiscView, and the message names the
            // country.
            auto *view = dynamic_cast<CFiscView *>(page.get());
            QVERIFY2(view, qPrintable(code));
            QCOMPARE(view->templateId(), row.baseViewId + 2);
        }
    }

    /** The retyped TIN is compared as typed: a trailing space is another TIN, in the dialog and on the terminal. */
    void retypedTinIsComparedExactly_data()
    {
        QTest::addColumn<QString>("tin");
        QTest::addColumn<bool>("sent");
        // A trailing space makes the retyped TIN differ, so nothing is sent and the mismatch text
        // is shown.
        QTest::newRow("trailing space") << u"100200300 "_s << false;
        QTest::newRow("as expected") << u"100200300"_s << true;
    }
    void retypedTinIsComparedExactly()
    {
        QFETCH(QString, tin);
        QFETCH(bool, sent);
        m_app = startProgram({u"kassonic"_s, u"--country=TZ"_s}, m_dir.path());
        QVERIFY(m_app);
        const QString path = m_dir.filePath(u"tin.fsc"_s);
        QVERIFY(TemplateFile::write(path, lines(fullTzTemplate()), m_app->settings.CodePage).ok());
        g_tin = tin;
        g_vrn = u"40012345A"_s;
        QVERIFY(startDevice(u"TZ"_s));
        // Nothing is typed into the fields. Only the confirmation's TIN differs between rows, and
        // sent is checked only for being empty or not.
        const Outcome window = runWindow(u"TZ"_s, path, {});
        QCOMPARE(!window.sent.isEmpty(), sent);
        QCOMPARE(window.refused.contains(u"Entered TIN not match!"_s), !sent);

        // The command line's confirmation on a terminal, with the same typing.
        const Confirmation shown{.serialLabel = u"SerialNo"_s, .serialNo = u"TYPED9"_s, .expectedTin = u"100200300"_s,
                                 .expectedVrn = u"40012345A"_s, .retypeTinVrn = true};
        // The terminal receives the TIN line, the VRN line and "y". The trailing space stays in
        // the first line.
        StandardInput typed((tin + u"\n40012345A\ny\n"_s).toUtf8());
        StandardOutput prompts(STDERR_FILENO);
        // An empty result means confirmed. Otherwise it holds the reason, which the next line
        // checks for the same text the dialog shows.
        const QString declined = confirmprompt::ask(shown, true);
        QCOMPARE(declined.isEmpty(), sent);
        QCOMPARE(declined.contains(u"Entered TIN not match!"_s), !sent);
    }

    /** The p12 password a page starts with: the Czech default on the Czech page only, in both front ends. */
    void p12PasswordStartsAsThePageDoes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QString>("password");
        // The same registry value "cfg" is set for both rows, but only the Czech page starts with
        // it, and the Slovenian one starts empty.
        QTest::newRow("CZ") << u"CZ"_s << int(CertificateScheme::Czech) << u"cfg"_s;
        QTest::newRow("SI") << u"SI"_s << int(CertificateScheme::Slovenian) << QString();
    }
    void p12PasswordStartsAsThePageDoes()
    {
        QFETCH(QString, code);
        QFETCH(int, scheme);
        QFETCH(QString, password);
        m_app = startProgram({u"kassonic"_s, u"--country="_s + code}, m_dir.path());
        QVERIFY(m_app);
        // Written before the page is made. The scope guard sets it back to empty even when a
        // QVERIFY below returns early.
        QVERIFY(WriteRegString(u"Settings"_s, u"DefaultP12Password"_s, u"cfg"_s));
        const auto restore = qScopeGuard([] { WriteRegString(u"Settings"_s, u"DefaultP12Password"_s, QString()); });
        std::unique_ptr<CFormView> page = makePage(code);
        page->OnInitialUpdate();
        QLineEdit *edit = nullptr;
        // The p12 password edit is taken to be a line edit in password echo mode. If there are
        // several, the last one found wins.
        for (QLineEdit *candidate : page->findChildren<QLineEdit *>()) {
            if (candidate->echoMode() == QLineEdit::Password)
                edit = candidate;
        }
        QVERIFY(edit);
        QCOMPARE(edit->text(), password);
        // With stdin captured empty, p12Password is compared with nothing typed, so only its
        // starting value for the scheme counts.
        StandardInput none;
        QCOMPARE(p12Password(CertificateScheme(scheme)), password);
    }
};

QTEST_MAIN(TestFrontEnds)
#include "test_frontends.moc"
