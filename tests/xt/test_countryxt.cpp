// A country that only the tests have ("XT": tests/xt/FormXT.{h,cpp}, its form and its row) goes through
// the window's page and kassonic-cli as a country of the program's list does: start-up, Read, the checks,
// a send with the question about the device, a template written by one and read by the other, the
// history rows and the printed protocol.

#include "FormXT.h"

#include "app/KassonicApp.h"
#include "app/ui/MessageBox.h"
#include "cli/DeviceCommand.h"
#include "cli/HistoryCommand.h"
#include "countries/Countries.h"
#include "countries/ui/CFormView.h"
#include "countries/ui/CountryPages.h"
#include "history/HistoryStore.h"
#include "support/PageFixture.h"
#include "support/ProgramFixture.h"
#include "support/StandardStreams.h"
#include "templates/TemplateFile.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

namespace {

const QString DeviceSerial = u"VT100234"_s;

/** The generic page over the test country's form, its port dialog refused. */
class XtPage : public CFormView
{
public:
    XtPage()
        : CFormView(countries::makeForm(u"XT"_s), layoutTemplateId(baseTemplateId(u"XT"_s)), nullptr, simulatedPorts())
    {
    }

protected:
    int runComDialog(CDialogCOM &) override { return QDialog::Rejected; }
};

/** How an operation ended in one front end. */
struct Outcome
{
    QString refused;  ///< the message shown (window) or the reason on stderr (kassonic-cli); empty when it ran
    QStringList sent; ///< the parameter texts the device received
};

} // namespace

class TestCountryXT : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CKassonicApp> m_app;
    SimulatedPort m_port;

    QList<history::HistoryRow> rows() const
    {
        history::HistoryStore store(history::HistoryStore::fileIn(m_app->AppDataFolder));
        return store.find({});
    }

    static void type(XtPage &page, const QStringList &values)
    {
        for (int f = 0; f < FormXT::FieldCount; ++f)
            page.fieldEdit(f)->setText(values.value(f));
    }

    static void click(XtPage &page, int id) { qobject_cast<QPushButton *>(page.controlById(id))->click(); }

    Outcome sendInWindow(const QStringList &values, QMessageBox::StandardButton answer)
    {
        MessageBox::reset();
        XtPage page;
        page.show();
        page.OnInitialUpdate();
        type(page, values);
        MessageBox::setNextAnswer(answer);
        click(page, CFiscView::SendId);
        Outcome outcome;
        if (!waitIdle(page))
            outcome.refused = u"(the operation did not end)"_s;
        else if (!page.LastOperationOk() && MessageBox::shownCount() > 0)
            outcome.refused = MessageBox::lastShown().text;
        outcome.sent = m_port.texts(protocol::Parameter);
        return outcome;
    }

    Outcome runCli(const QString &command, const QString &path, const QStringList &values, bool yes)
    {
        CliOptions o;
        o.command = command;
        if (!path.isEmpty())
            o.positional = {path};
        // A fiscalisation starts from a template: one of the serial, the rest given with --set.
        if (command == u"fiscalise"_s && path.isEmpty()) {
            const QString first = m_dir.filePath(u"first.fsc"_s);
            const QList<TemplateLine> lines{{FormXT::caption(FormXT::SerialNo), values.value(0)}};
            if (!TemplateFile::write(first, lines, countryxt::row().codePage()).ok())
                return {u"(no template)"_s, {}};
            o.positional = {first};
        }
        o.port = m_port.line().slavePath();
        o.syncClock = ClockAnswer::No;
        o.yes = yes;
        for (int f = 0; f < values.size(); ++f)
            o.sets.append({FormXT::caption(FormXT::Field(f)), values[f]});
        std::unique_ptr<CountryForm> form = countries::makeForm(u"XT"_s);
        Outcome outcome;
        StandardInput none;
        StandardOutput out;
        StandardOutput err(STDERR_FILENO);
        DeviceCommand run(o, *form);
        const int status = command == u"read"_s ? run.read() : run.fiscalise();
        if (status != ExitOk)
            outcome.refused = err.text().section(u"kassonic-cli: "_s, -1).trimmed();
        outcome.sent = m_port.texts(protocol::Parameter);
        return outcome;
    }

    bool freshDevice()
    {
        m_port.stop();
        if (!m_port.start())
            return false;
        m_port.setCountry(countryxt::row().countryNumber, countryxt::row().codePage());
        m_port.device().setSerialNo(DeviceSerial);
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(countryxt::install());
        m_app = startProgram({u"kassonic"_s, u"--country=XT"_s}, m_dir.path());
        QVERIFY(m_app);
        MessageBox::setNonInteractive(true);
    }
    void init()
    {
        QFile::remove(history::HistoryStore::fileIn(m_app->AppDataFolder));
        QVERIFY(freshDevice());
    }
    void cleanup() { m_port.stop(); }

    /** Start-up, the page factory and kassonic-cli's list take the row as they take the listed ones. */
    void theRowIsTheCountry()
    {
        QCOMPARE(m_app->CountryCode, u"XT"_s);
        QCOMPARE(m_app->settings.ViewId, 900);
        QCOMPARE(m_app->settings.CodePage, countryxt::row().codePage());
        QVERIFY(startup::countryRefusal(u"xt"_s).isEmpty());
        QVERIFY(countries::available().contains(u"XT"_s));
        QCOMPARE(countryCodeOfDevice(99), u"XT"_s);
        std::unique_ptr<IFiscalPage> page(countrypages::create(u"XT"_s, nullptr));
        auto *view = dynamic_cast<CFormView *>(page.get());
        QVERIFY(view);
        QCOMPARE(view->templateId(), 900);
        QCOMPARE(view->form().code(), u"XT"_s);
        // A listed code cannot be taken over by an added row.
        QVERIFY(!countrylist::add(CountryRow{.code = QLatin1StringView("CZ"), .baseViewId = 1}));
        QCOMPARE(countrylist::find(u"CZ"_s)->baseViewId, 373);
    }

    /** Read in both front ends: the device's values reach the form, and the read leaves its history row. */
    void readFillsTheForm()
    {
        XtPage page;
        page.show();
        page.OnInitialUpdate();
        click(page, CFiscView::ReadId);
        QVERIFY(waitIdle(page));
        QVERIFY(page.LastOperationOk());
        QCOMPARE(page.fieldEdit(FormXT::SerialNo)->text(), DeviceSerial);
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows().first().operation, history::kind::Read);
        QCOMPARE(rows().first().country, u"XT"_s);

        QCOMPARE(runCli(u"read"_s, QString(), {}, false).refused, QString());
        QCOMPARE(rows().size(), 2);
    }

    /** The table's checks refuse in both front ends alike, and nothing goes out. */
    void checksRefuseAlike_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("refused");
        QTest::newRow("no serial") << QStringList{QString(), u"123456789"_s, u"7"_s} << missing(5, u"Device serial"_s);
        QTest::newRow("short tax number")
            << QStringList{DeviceSerial, u"12345678"_s, u"7"_s} << missing(6, u"Tax number"_s);
        QTest::newRow("no unit") << QStringList{DeviceSerial, u"123456789"_s, QString()}
                                 << missing(5, u"Unit number"_s);
    }
    void checksRefuseAlike()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, refused);
        const Outcome window = sendInWindow(values, QMessageBox::Yes);
        QCOMPARE(window.refused, refused);
        QCOMPARE(window.sent, QStringList());
        const Outcome cli = runCli(u"fiscalise"_s, QString(), values, true);
        QCOMPARE(cli.refused, refused);
        QCOMPARE(cli.sent, QStringList());
        QCOMPARE(rows().size(), 0);
    }

    /**
     * A serial that is not the device's: both front ends ask before the first irreversible command. No
     * sends nothing; Yes (in the window) or --yes sends exactly the form's parameters, and the
     * registration's history row and its protocol name the test country's data.
     */
    void sendAsksAboutTheDevice()
    {
        const QStringList values{u"VT100999"_s, u"123456789"_s, u"7"_s};
        const QStringList parameters{u"P0,1"_s, u"P1,VT100999"_s, u"P3,123456789"_s, u"P5,7"_s, u"P200"_s};

        Outcome window = sendInWindow(values, QMessageBox::No);
        QVERIFY2(MessageBox::lastShown().text.contains(DeviceSerial), qPrintable(MessageBox::lastShown().text));
        QVERIFY(!window.sent.contains(u"P200"_s));
        Outcome cli = runCli(u"fiscalise"_s, QString(), values, false);
        QVERIFY2(cli.refused.contains(u"Nothing was sent"_s), qPrintable(cli.refused));
        QVERIFY(!cli.sent.contains(u"P200"_s));

        QVERIFY(freshDevice());
        window = sendInWindow(values, QMessageBox::Yes);
        QCOMPARE(window.refused, QString());
        QCOMPARE(window.sent, parameters);
        QVERIFY(freshDevice());
        cli = runCli(u"fiscalise"_s, QString(), values, true);
        QCOMPARE(cli.refused, QString());
        QCOMPARE(cli.sent, parameters);

        // The two declined ones are on record too, as not done.
        int done = 0;
        int declined = 0;
        QString id;
        for (const history::HistoryRow &row : rows()) {
            QCOMPARE(row.operation, history::kind::Registration);
            QCOMPARE(row.country, u"XT"_s);
            (row.ok ? done : declined) += 1;
            if (row.ok)
                id = row.id;
        }
        QCOMPARE(done, 2);
        QCOMPARE(declined, 2);

        // kassonic-cli's protocol of the last one, in the row's language (English).
        const QString pdf = m_dir.filePath(u"xt.pdf"_s);
        CliOptions o;
        o.command = u"protocol"_s;
        o.commandArgs = {id, u"-o"_s, pdf};
        {
            StandardOutput out;
            StandardOutput err(STDERR_FILENO);
            QCOMPARE(historycli::run(o, *m_app), int(ExitOk));
        }
        QProcess text;
        text.start(u"pdftotext"_s, {pdf, u"-"_s});
        QVERIFY(text.waitForFinished(30000));
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(content.contains(u"XT (layout 0)"_s) && content.contains(u"registration"_s)
                     && content.contains(u"Tax number 0xC2 P3"_s) && content.contains(u"123456789"_s)
                     && content.contains(u"VT100999"_s),
                 qPrintable(content));
    }

    /** A template the window saves is what kassonic-cli sends from. */
    void templateRoundTrip()
    {
        const QString path = m_dir.filePath(u"xt.fsc"_s);
        {
            XtPage page;
            page.OnInitialUpdate();
            type(page, {DeviceSerial, u"987654321"_s, u"12"_s});
            MessageBox::setNextFileName(path);
            page.fiscFiles(fiscalpage::FiscFilesSaveAs);
        }
        QVERIFY(QFile::exists(path));
        const Outcome cli = runCli(u"fiscalise"_s, path, {}, true);
        QCOMPARE(cli.refused, QString());
        QCOMPARE(cli.sent, (QStringList{u"P0,1"_s, u"P1,VT100234"_s, u"P3,987654321"_s, u"P5,12"_s, u"P200"_s}));

        XtPage page;
        page.OnInitialUpdate();
        MessageBox::setNextFileName(path);
        page.fiscFiles(fiscalpage::FiscFilesOpen);
        QCOMPARE(page.fieldEdit(FormXT::TaxNo)->text(), u"987654321"_s);
        QCOMPARE(page.fieldEdit(FormXT::UnitNo)->text(), u"12"_s);
    }
};

QTEST_MAIN(TestCountryXT)
#include "test_countryxt.moc"
