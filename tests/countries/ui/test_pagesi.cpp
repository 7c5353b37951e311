// The Slovenian business-premises page: checks with their messages and focus,
// the movable rule, enabling, templates, and whole operations against the
// simulated device on a pseudo-terminal.

#include "app/KassonicApp.h"
#include "app/ui/MessageBox.h"
#include "app/ui/ReadOnlyLook.h"
#include "countries/ui/CFiscViewSI.h"
#include "countries/ui/CertificateGroup.h"
#include "countries/ui/CountryPages.h"
#include "platform/CodePage.h"
#include "platform/Registry.h"
#include "simulator/SimCountry.h"
#include "support/OpenSsl.h"
#include "support/PageFixture.h"
#include "support/ProgramFixture.h"
#include "templates/TemplateFile.h"
#include "templates/TemplateFormat.h"
#include "protocol/Protocol.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace testsupport;
using TestPage = RefusingPage<CFiscViewSI>;

// Shorthand for FormSI::caption. The data rows build their expected messages from it and the
// templates use it as line keys, so both follow any change to a caption.
QString caption(FormSI::Field field)
{
    return FormSI::caption(field);
}

/** Values of the fourteen fields in table order; the street and town carry letters of code page 1250. */
const QStringList Filled{u"10300234"_s, u"50300234"_s, u"12345678"_s, u"PP1"_s,         u"BL2"_s,   u"1234"_s, u"567"_s,
                         u"8"_s,     u"Čopova ulica"_s, u"14"_s, u"a"_s, u"Šentjur"_s, u"Žalec"_s, u"3310"_s};

// Looks the control up by its numeric id and casts it with qobject_cast. The result is null when
// no control has that id or when the control is not a QPushButton.
QPushButton *button(const CFiscView &page, int id)
{
    return qobject_cast<QPushButton *>(page.controlById(id));
}

} // namespace

// A Qt Test class. Each private slot is one test, run in declaration order after initTestCase,
// with init and cleanup around it. The program, both temporary folders and the simulated port are
// shared by every test.
class TestPageSI : public QObject
{
    Q_OBJECT

private:
    // Holds the templates and certificate files the tests write. It is removed with the test
    // object.
    QTemporaryDir m_dir;
    // The start-up folder handed to startProgram. certificatesReachTheDevice counts the files in
    // it, so no other test may leave files there.
    QTemporaryDir m_startup;
    // The running program. Tests change its settings directly, so a test that changes one has to
    // put it back.
    std::unique_ptr<CKassonicApp> m_app;
    // The simulated device on a pseudo-terminal. Only the tests that need a device start it,
    // through startDevice, and cleanup stops it after every test.
    SimulatedPort m_port;

    /** Types values into the edits (a read-only address edit takes them from the program all the same). */
    static void fill(CFiscViewSI &page, const QStringList &values)
    {
        // QStringList::value gives an empty string past the end of the list. A list shorter than
        // FieldCount therefore clears the trailing fields instead of reading out of range.
        for (int f = 0; f < FormSI::FieldCount; ++f)
            page.fieldEdit(FormSI::Field(f))->setText(values.value(f));
    }

    // Writes the lines to m_dir as a code page 1250 template. It returns the path, or a null
    // string when the write fails.
    QString writeTemplate(const QString &name, const QList<TemplateLine> &lines)
    {
        const QString path = m_dir.filePath(name);
        return TemplateFile::write(path, lines, 1250).ok() ? path : QString();
    }

    /** A Slovenian device, fresh or with premises data, speaking the frames of the model in use. */
    bool startDevice(bool fiscalised = false)
    {
        // When the port does not start, the caller's QVERIFY fails before any device state is set.
        if (!m_port.start())
            return false;
        // The fiscalised flag chooses a device that already holds premises data; the closure test
        // asks for it.
        m_port.device().setState(simcountry::deviceState(u"SI"_s, fiscalised));
        // The simulator uses the same checksum mode as the model the program runs, so both ends
        // agree on the frames exchanged.
        m_port.device().setChecksumMode(m_app->CurrentModel.FirmPars.ChecksumMode);
        return true;
    }

    // The path is queued as the answer to the next file dialog before the open action asks for a
    // file name. Reversing the two steps would leave the open without its file.
    static void open(CFiscViewSI &page, const QString &path)
    {
        MessageBox::setNextFileName(path);
        page.fiscFiles(fiscalpage::FiscFilesOpen);
    }

    /** Identity lines, movable B, every address line and validity date 2026-01-15. */
    static QList<TemplateLine> fullTemplate(const QString &movable)
    {
        // Lines follow a fixed order: identity fields SerialNo to DeviceMark, the movable flag,
        // the type, the address fields, then the date. Because the two movable lines sit before
        // the address, an address field's line is at its field index plus 2 (see
        // lines[FormSI::Street + 2] in the closure test).
        QList<TemplateLine> lines;
        for (int f = FormSI::SerialNo; f <= FormSI::DeviceMark; ++f)
            lines.append({caption(FormSI::Field(f)), Filled[f]});
        // The caller sets the flag value: the movable test passes "1" and expects the box checked,
        // the closure test passes "0" and expects it clear.
        lines.append({FormSI::movableKey(), movable});
        lines.append({FormSI::movableCaption(), u"B"_s});
        for (int f = FormSI::FirstAddressField; f < FormSI::FieldCount; ++f)
            lines.append({caption(FormSI::Field(f)), Filled[f]});
        lines.append({FormSI::validityCaption(), u"2026-01-15"_s});
        return lines;
    }

private slots:
    void initTestCase()
    {
        // Both folders must exist before the program is started in one of them.
        QVERIFY(m_dir.isValid() && m_startup.isValid());
        // The page runs in a program started for "SI": code page 1250, working files in its start-up folder.
        m_app = testsupport::startProgram({u"kassonic"_s, u"--country=SI"_s}, m_startup.path());
        QVERIFY(m_app);
        // Later tests depend on both values: 1250 for the bytes compared in the closure and
        // template tests, and 345 as the base template id that the layout index is added to.
        QCOMPARE(m_app->settings.CodePage, 1250);
        QCOMPARE(m_app->settings.ViewId, 345);
        // Message boxes record what they would show instead of blocking, and the tests read that
        // record through shownCount and lastShown.
        MessageBox::setNonInteractive(true);
        readonlylook::install();
    }

    void init()
    {
        // Every test starts with no recorded message, so a shownCount of 0 or 1 refers to the
        // current test only.
        MessageBox::reset();
        MessageBox::setNonInteractive(true);
    }

    // Runs after every test, including the many that never start the port.
    void cleanup() { m_port.stop(); }

    // Each row takes the full Filled set and spoils at most one thing. The row names the message
    // that must appear and where focus must land.
    void checksInOrder_data()
    {
        QTest::addColumn<bool>("movable");
        QTest::addColumn<int>("field");     // the field given value, -1 none
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("type");  // the movable type shown; empty: the list shows none
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");     // the field focused; -1: the type list opens; -2: nothing (passes)

        // Builds a failing row with type A shown. The message is missing(entry, caption) and focus
        // goes to the broken field. In the rows below, entry 5 is used for empty fields and 6 for
        // values that are too short.
        auto row = [](const char *name, bool movable, FormSI::Field field, const QString &value, int entry) {
            QTest::newRow(name) << movable << int(field) << value << u"A"_s << missing(entry, caption(field))
                                << int(field);
        };
        row("serial empty", true, FormSI::SerialNo, QString(), 5);
        row("fiscal memory empty", true, FormSI::FiscalMemoryNo, QString(), 5);
        row("tax number empty", true, FormSI::TaxNo, QString(), 5);
        // A short tax number is refused with entry 6 whether the premises are movable (this row)
        // or fixed (the next).
        row("tax number of 7", true, FormSI::TaxNo, u"1234567"_s, 6);
        row("tax number of 1", false, FormSI::TaxNo, u"1"_s, 6);
        row("premises mark empty", true, FormSI::PremisesMark, QString(), 5);
        row("device mark empty", true, FormSI::DeviceMark, QString(), 5);
        // Movable with no type: findText on an empty string matches no item and returns -1, so the
        // list shows nothing. Focus -1 means the check opens the type list.
        QTest::newRow("movable without a type") << true << -1 << QString() << QString()
                                                << missing(5, u"Movable"_s) << -1;
        // For movable premises the address is not checked, so an empty cadastral number passes and
        // the run goes on to the port choice.
        QTest::newRow("movable: an empty address passes") << true << int(FormSI::Cadastral) << QString() << u"C"_s
                                                          << QString() << -2;
        // Once the premises are fixed, the same empty address fields are refused one by one.
        row("cadastral empty", false, FormSI::Cadastral, QString(), 5);
        row("building empty", false, FormSI::Building, QString(), 5);
        row("part of the building empty", false, FormSI::BuildingPart, QString(), 5);
        row("town empty", false, FormSI::Town, QString(), 5);
        row("post office empty", false, FormSI::PostOffice, QString(), 5);
        row("postcode empty", false, FormSI::Postcode, QString(), 5);
        row("postcode of 3", false, FormSI::Postcode, u"331"_s, 6);
        row("street empty", false, FormSI::Street, QString(), 5);
        row("house number empty", false, FormSI::HouseNo, QString(), 5);
        row("house number addition empty", false, FormSI::HouseNoAddition, QString(), 5);
        // For fixed premises a four-letter postcode passes and an empty type list is accepted, so
        // this row passes too.
        QTest::newRow("fixed: four-letter postcode, no type") << false << int(FormSI::Postcode) << u"ABCD"_s
                                                              << QString() << QString() << -2;
    }

    void checksInOrder()
    {
        QFETCH(bool, movable);
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(QString, type);
        QFETCH(QString, message);
        QFETCH(int, focus);
        WriteRegDword(portKey(), u"Com-RealNumber"_s, 0);   // a passing row ends at the (refused) port choice

        TestPage page;
        page.show();
        page.activateWindow();
        // The window must be active; otherwise setFocus and the later hasFocus check prove
        // nothing.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        fill(page, Filled);
        if (field >= 0)
            page.fieldEdit(FormSI::Field(field))->setText(value);
        page.movableBox()->setChecked(movable);
        // An empty type makes findText return -1, and setCurrentIndex(-1) clears the selection.
        page.typeList()->setCurrentIndex(page.typeList()->findText(type));
        // Focus starts on a different field from the one under test, so the hasFocus check below
        // shows that the page itself moved focus.
        page.fieldEdit(field == FormSI::SerialNo ? FormSI::FiscalMemoryNo : FormSI::SerialNo)->setFocus();
        // The click runs the checks; when they all pass, the run goes on to the port choice.
        button(page, 1108)->click();

        if (focus == -2) {
            QCOMPARE(MessageBox::shownCount(), 0);
            // A passing run stores its parameters before the port choice: 9 for movable, 17 for
            // fixed. These are the same counts the operation tests see on the wire.
            QCOMPARE(page.Record().Fiscalization.Params.size(), size_t(movable ? 9 : 17));
            // comDialogs counts the refused port dialogs. Exactly one means the run got past every
            // check.
            QCOMPARE(page.comDialogs, 1);
            return;
        }
        QCOMPARE(MessageBox::shownCount(), 1);
        QCOMPARE(MessageBox::lastShown().text, message);
        // The failing field must have focus and its whole text selected, so typing replaces it.
        if (focus >= 0) {
            QLineEdit *edit = page.fieldEdit(FormSI::Field(focus));
            QTRY_VERIFY(edit->hasFocus());
            QCOMPARE(edit->selectedText(), edit->text());
        } else {
            // Focus -1: the check opens the type list's popup instead. The popup is hidden again
            // before the page is destroyed.
            QTRY_VERIFY(page.typeList()->view()->isVisible());
            page.typeList()->hidePopup();
        }
        // A failed check stores no parameters and never reaches the port choice.
        QVERIFY(page.Record().Fiscalization.Params.empty());
        QCOMPARE(page.comDialogs, 0);
    }

    void movableRuleAndEnabling()
    {
        TestPage page;
        page.OnInitialUpdate();
        // templateId is ViewId plus LayoutIndex; with layout 0 that is 345 + 0.
        QCOMPARE(page.templateId(), 345);
        // A read-only edit looks it: the window's background instead of an edit's.
        const QPalette standard = QApplication::palette(page.fieldEdit(FormSI::SerialNo));
        // If the style drew both roles in the same colour, the look check could not tell read-only
        // edits from editable ones, so the test stops here.
        QVERIFY(standard.color(QPalette::Window) != standard.color(QPalette::Base));
        // True when the edit's read-only flag matches and its Base colour is the window colour
        // when read-only, or the normal Base colour otherwise.
        auto looks = [&standard](const QLineEdit *edit, bool readOnly) {
            return edit->isReadOnly() == readOnly
                   && edit->palette().color(QPalette::Base) == standard.color(readOnly ? QPalette::Window : QPalette::Base);
        };
        // All address edits must be in the given state, while SerialNo, an identity field, stays
        // editable either way.
        auto addressReadOnly = [&page, &looks](bool readOnly) {
            for (int f = FormSI::FirstAddressField; f < FormSI::FieldCount; ++f) {
                if (!looks(page.fieldEdit(FormSI::Field(f)), readOnly))
                    return false;
            }
            return looks(page.fieldEdit(FormSI::SerialNo), false);
        };
        // At start the premises are movable, of type A, valid from today.
        QVERIFY(page.movableBox()->isChecked());
        // The check box has no text of its own; the next line shows it sits inside the group with
        // id MovableGroupId.
        QVERIFY(page.movableBox()->text().isEmpty());
        QCOMPARE(page.movableBox()->parentWidget(), page.controlById(FormSI::MovableGroupId));
        QCOMPARE(page.typeList()->currentText(), u"A"_s);
        QCOMPARE(page.validityPicker()->date(), QDate::currentDate());
        QVERIFY(page.operationButton(FormSI::PremisesData)->isChecked());
        QVERIFY(page.typeList()->isEnabled());
        QVERIFY(addressReadOnly(true));

        // click toggles the box to fixed: the type list is disabled and the address becomes
        // editable.
        page.movableBox()->click();
        QVERIFY(!page.typeList()->isEnabled());
        QVERIFY(addressReadOnly(false));

        // A template with the flag set applies the rule again.
        open(page, writeTemplate(u"flag.fsc"_s, {{FormSI::movableKey(), u"1"_s}, {FormSI::movableCaption(), u"C"_s}}));
        QVERIFY(page.movableBox()->isChecked());
        QCOMPARE(page.typeList()->currentText(), u"C"_s);
        QVERIFY(addressReadOnly(true));

        // While an operation runs only the check box and the four buttons are off.
        const int locked[] = {FormSI::MovableCheckId, CertificateGroup::IdBrowseP12, CertificateGroup::IdSend, 1109,
                              1108};
        const int usable[] = {1360, 1361, FormSI::TypeListId, FormSI::ValidityPickerId, CertificateGroup::IdPassword};
        // The test treats OnViewUpdate(0, 0) as the start of an operation and OnViewUpdate(0, 1)
        // as its end.
        page.OnViewUpdate(0, 0);
        for (int id : locked)
            QVERIFY2(!page.controlById(id)->isEnabled(), qPrintable(QString::number(id)));
        for (int id : usable)
            QVERIFY2(page.controlById(id)->isEnabled(), qPrintable(QString::number(id)));
        // While an operation runs, the password edit stays writable, not just enabled.
        QVERIFY(!qobject_cast<QLineEdit *>(page.controlById(CertificateGroup::IdPassword))->isReadOnly());
        // The running state leaves the movable rule alone: the address is still read-only.
        QVERIFY(addressReadOnly(true));
        page.OnViewUpdate(0, 1);
        for (int id : locked)
            QVERIFY(page.controlById(id)->isEnabled());
    }

    // Each row name is the expected template id, 345 plus the layout index. Only layout 0 puts
    // PremisesData before Closure in the focus chain.
    void layoutsDifferOnlyInTheTabOrder_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("closureFirst");
        QTest::newRow("345") << 0 << false;
        QTest::newRow("346") << 1 << true;
        QTest::newRow("347") << 2 << true;
    }

    void layoutsDifferOnlyInTheTabOrder()
    {
        QFETCH(int, layout);
        QFETCH(bool, closureFirst);
        // LayoutIndex only affects a page built while it is set, so it is set just around the
        // constructor and restored at once; the templateId check shows the page kept its layout.
        m_app->settings.LayoutIndex = layout;
        TestPage page;
        m_app->settings.LayoutIndex = 0;
        QCOMPARE(page.templateId(), 345 + layout);
        QRadioButton *data = page.operationButton(FormSI::PremisesData);
        QRadioButton *closure = page.operationButton(FormSI::Closure);
        // Each layout is checked only for which of the two operation buttons passes focus to the
        // other.
        QCOMPARE(closureFirst ? closure->nextInFocusChain() : data->nextInFocusChain(),
                 closureFirst ? static_cast<QWidget *>(data) : closure);
    }

    void movableSendsNineParametersAndNoAddress()
    {
        QVERIFY(startDevice());
        TestPage page;
        page.OnInitialUpdate();
        // The template holds every address line; the premises are movable of type B.
        open(page, writeTemplate(u"movable.fsc"_s, fullTemplate(u"1"_s)));
        // Street is filled from the template even though the premises are movable; it just will
        // not be sent.
        QCOMPARE(page.fieldEdit(FormSI::Street)->text(), Filled[FormSI::Street]);
        QCOMPARE(page.validityPicker()->date(), QDate(2026, 1, 15));
        button(page, 1108)->click();
        // The button turns off as soon as the click starts the operation, before waitIdle.
        QVERIFY(!button(page, 1108)->isEnabled());
        QVERIFY(waitIdle(page));
        QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));
        // The template held every address line, yet none of P6 to P14 is sent for movable
        // premises; P15 carries the type. P0 is 1 here, and 3 in the closure test.
        QCOMPARE(m_port.texts(protocol::Parameter), (QStringList{u"P0,1"_s, u"P1,10300234"_s, u"P2,50300234"_s, u"P3,12345678"_s,
                                                  u"P4,PP1"_s, u"P5,BL2"_s, u"P15,B"_s, u"P16,2026-01-15"_s,
                                                  u"P200"_s}));
        // After the premises data arrives, the device reports itself fiscalised.
        QVERIFY(m_port.device().isFiscalised());
        QVERIFY(button(page, 1108)->isEnabled());
    }

    void fixedClosureSendsTheAddressInCodePage1250()
    {
        QVERIFY(startDevice(true));
        QList<TemplateLine> lines = fullTemplate(u"0"_s);
        // P9 in the expected list shows that the TAB is dropped from what is sent.
        lines[FormSI::Street + 2].value = u"Čopova\tulica"_s;   // a TAB only a template can hold
        TestPage page;
        page.OnInitialUpdate();
        open(page, writeTemplate(u"fixed.fsc"_s, lines));
        QVERIFY(!page.movableBox()->isChecked());
        // The template does not set the operation, so Closure is chosen here after it is opened.
        page.operationButton(FormSI::Closure)->setChecked(true);
        button(page, 1108)->click();
        QVERIFY(waitIdle(page));
        QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));

        // Fixed premises send the address as P6 to P14 and no P15 type. P0 is 3 for the closure.
        const QStringList expected{u"P0,3"_s,       u"P1,10300234"_s, u"P2,50300234"_s,          u"P3,12345678"_s,
                                   u"P4,PP1"_s,     u"P5,BL2"_s,   u"P6,1234"_s,          u"P7,567"_s,
                                   u"P8,8"_s,       u"P9,Čopovaulica"_s, u"P10,14"_s,     u"P11,a"_s,
                                   u"P12,Šentjur"_s, u"P13,Žalec"_s, u"P14,3310"_s,       u"P16,2026-01-15"_s,
                                   u"P200"_s};
        QCOMPARE(m_port.texts(protocol::Parameter), expected);
        // The letters left the program as code page 1250 bytes.
        QByteArray frames;
        // Joining the raw frames lets each search below cover every command the device received.
        for (const SimReceived &r : m_port.device().received())
            frames += r.raw;
        // Each search includes the parameter name, so the bytes are found in the parameter they
        // were sent in.
        QVERIFY(frames.contains("P9,\xC8opovaulica"));
        QVERIFY(frames.contains("P12,\x8A" "entjur"));
        QVERIFY(frames.contains("P13,\x8E" "alec"));
    }

    // Only a well-formed real date is taken from the template. A real date in 1999 is ignored as
    // well, and so are an 11-character line and a day that does not exist.
    void templateDateLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QDate>("shown");   // invalid: the picker keeps its date
        QTest::newRow("leap day") << u"2024-02-29"_s << QDate(2024, 2, 29);
        QTest::newRow("1999") << u"1999-01-01"_s << QDate();
        QTest::newRow("11 characters") << u"2024-02-290"_s << QDate();
        QTest::newRow("no such day") << u"2023-02-30"_s << QDate();
    }

    void templateDateLine()
    {
        QFETCH(QString, line);
        QFETCH(QDate, shown);
        TestPage page;
        page.OnInitialUpdate();
        // No row uses this date, so a date the picker kept can be told apart from one the template
        // set.
        page.validityPicker()->setDate(QDate(2031, 7, 8));
        open(page, writeTemplate(u"date.fsc"_s, {{FormSI::validityCaption(), line}}));
        QCOMPARE(page.validityPicker()->date(), shown.isValid() ? shown : QDate(2031, 7, 8));
        // A rejected date line is ignored without a message.
        QCOMPARE(MessageBox::shownCount(), 0);
    }

    void savedTemplateReopens()
    {
        const QString path = m_dir.filePath(u"saved.fsc"_s);
        {
            TestPage page;
            page.OnInitialUpdate();
            fill(page, Filled);
            page.typeList()->setCurrentIndex(page.typeList()->findText(u"B"_s));
            page.validityPicker()->setDate(QDate(2027, 3, 4));
            MessageBox::setNextFileName(path);
            page.fiscFiles(fiscalpage::FiscFilesSaveAs);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file ends in 40 upper-case hex characters: the SHA-1 of all text before them, taken
        // after CRLF is turned into LF.
        const QByteArray text = bytes.left(bytes.size() - 40);
        QCOMPARE(bytes.right(40), QCryptographicHash::hash(QByteArray(text).replace("\r\n", "\n"),
                                                           QCryptographicHash::Sha1)
                                      .toHex()
                                      .toUpper());
        QByteArray expected;
        // Values in template order: five identity fields, the movable flag "1" and type B; the
        // address fields and the date are appended below.
        const QStringList values{Filled[0], Filled[1], Filled[2], Filled[3], Filled[4], u"1"_s, u"B"_s};
        // A fresh page's form supplies the keys in the order they are saved; only the keys are
        // used.
        const QList<TemplateLine> written = TestPage().form().templateLines();
        QStringList keys;
        for (const TemplateLine &line : written)
            keys << line.key;
        QStringList all = values + Filled.mid(FormSI::FirstAddressField) + QStringList{u"2027-03-04"_s};
        // Each line is the key, a colon, two TABs and the value, converted to code page 1250 and
        // ended with CRLF.
        for (int i = 0; i < keys.size(); ++i)
            expected += platform::codepage::fromUnicode(keys[i] + u":\t\t"_s + all[i], 1250) + "\r\n";
        QCOMPARE(text, expected);
        // One line is checked by its bytes, so the caption's encoding is tested too, not just the
        // value's.
        QVERIFY(text.contains("Dav\xE8na \x9Atevilka / Tax No:\t\t12345678\r\n"));
        // The movable flag line is followed directly by the type line.
        QVERIFY(text.contains("Movable business premises:\t\t1\r\nMovable:\t\tB\r\n"));

        // Reopened on a page that shows other values: everything comes back, the type from its own line.
        TestPage page;
        page.OnInitialUpdate();
        // Every setting the template holds is first set to something else, so anything that comes
        // back was read from the file.
        page.movableBox()->setChecked(false);
        page.typeList()->setCurrentIndex(0);
        page.operationButton(FormSI::Closure)->setChecked(true);
        open(page, path);
        for (int f = 0; f < FormSI::FieldCount; ++f)
            QCOMPARE(page.fieldEdit(FormSI::Field(f))->text(), Filled[f]);
        QVERIFY(page.movableBox()->isChecked());
        QCOMPARE(page.typeList()->currentText(), u"B"_s);
        QCOMPARE(page.validityPicker()->date(), QDate(2027, 3, 4));
        QVERIFY(page.operationButton(FormSI::Closure)->isChecked());   // not part of a template
    }

    void readFillsTheIdentity()
    {
        QVERIFY(startDevice());
        // The tax number and the two marks that the read should bring back.
        m_port.device().setFiscalIdentity(u"87654321"_s, u"PP9"_s, u"BL9"_s, 0);
        TestPage page;
        page.OnInitialUpdate();
        fill(page, Filled);
        // The movable state, type and date are set away from their start values, to show which of
        // them the read resets.
        page.movableBox()->setChecked(false);
        page.typeList()->setCurrentIndex(page.typeList()->findText(u"C"_s));
        page.validityPicker()->setDate(QDate(2030, 1, 1));
        button(page, 1109)->click();
        // The fields are cleared by the click itself, before the operation runs.
        QVERIFY(page.fieldEdit(FormSI::Street)->text().isEmpty());   // cleared first
        QVERIFY(waitIdle(page));
        QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));

        QCOMPARE(page.fieldEdit(FormSI::SerialNo)->text(), m_port.device().serialNo());
        QCOMPARE(page.fieldEdit(FormSI::FiscalMemoryNo)->text(), m_port.device().fiscalMemoryNo());
        QCOMPARE(page.fieldEdit(FormSI::TaxNo)->text(), u"87654321"_s);
        QCOMPARE(page.fieldEdit(FormSI::PremisesMark)->text(), u"PP9"_s);
        QCOMPARE(page.fieldEdit(FormSI::DeviceMark)->text(), u"BL9"_s);
        for (int f = FormSI::FirstAddressField; f < FormSI::FieldCount; ++f)
            QVERIFY(page.fieldEdit(FormSI::Field(f))->text().isEmpty());
        // The read resets the validity date to today but leaves the movable box and the type as
        // they were set.
        QCOMPARE(page.validityPicker()->date(), QDate::currentDate());
        QVERIFY(!page.movableBox()->isChecked());
        QCOMPARE(page.typeList()->currentText(), u"C"_s);
        // A read sends no parameter frames.
        QVERIFY(m_port.texts(protocol::Parameter).isEmpty());
    }

    void certificatesReachTheDevice()
    {
        const QDir dir(m_dir.path());
        const QString caKey = dir.filePath(u"ca-key.pem"_s), ca = dir.filePath(u"ca.pem"_s);
        const QString key = dir.filePath(u"key.pem"_s), csr = dir.filePath(u"client.csr"_s);
        const QString cert = dir.filePath(u"client.pem"_s), p12 = dir.filePath(u"client.p12"_s);
        bool ok = false;
        // The steps make a self-signed CA, then a client key and request signed by that CA, then a
        // PKCS#12 bundle holding the key, the client certificate and the CA. The bundle is
        // protected by the password typed later.
        openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"30"_s,
                         u"-keyout"_s, caKey, u"-out"_s, ca, u"-subj"_s, u"/O=Tax Authority/CN=Test CA"_s}, &ok);
        QVERIFY(ok);
        openssl({u"req"_s, u"-new"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s, key, u"-out"_s,
                         csr, u"-subj"_s, u"/O=Trgovina/OU=Sales/OU=12345678/CN=Blagajna 1"_s}, &ok);
        QVERIFY(ok);
        openssl({u"x509"_s, u"-req"_s, u"-in"_s, csr, u"-CA"_s, ca, u"-CAkey"_s, caKey, u"-CAcreateserial"_s,
                         u"-days"_s, u"30"_s, u"-out"_s, cert}, &ok);
        QVERIFY(ok);
        openssl({u"pkcs12"_s, u"-export"_s, u"-inkey"_s, key, u"-in"_s, cert, u"-certfile"_s, ca, u"-out"_s,
                         p12, u"-passout"_s, u"pass:geslo 7"_s}, &ok);
        QVERIFY(ok);
        // The expected texts: the key in traditional RSA form and the two certificates in PEM,
        // with CRLF line ends, which is the form the device store is compared in.
        const QByteArray keyText = withCrLf(openssl({u"rsa"_s, u"-in"_s, key, u"-traditional"_s}, &ok));
        QVERIFY(ok);
        const QByteArray certText = withCrLf(openssl({u"x509"_s, u"-in"_s, cert}, &ok));
        QVERIFY(ok);
        const QByteArray caText = withCrLf(openssl({u"x509"_s, u"-in"_s, ca}, &ok));
        QVERIFY(ok);

        QVERIFY(startDevice());
        TestPage page;
        page.OnInitialUpdate();
        // No server certificate on this page; the password starts empty.
        QVERIFY(!page.controlById(CertificateGroup::IdBrowseServer));
        auto *password = qobject_cast<QLineEdit *>(page.controlById(CertificateGroup::IdPassword));
        QVERIFY(password->text().isEmpty());
        // The browse button takes its path from the next file dialog and saves it in the registry
        // as LastUsedPemFile1.
        MessageBox::setNextFileName(p12);
        button(page, CertificateGroup::IdBrowseP12)->click();
        QCOMPARE(ReadRegString(u"Settings"_s, u"LastUsedPemFile1"_s), p12);

        // Without a password, Send shows a message and starts nothing.
        button(page, CertificateGroup::IdSend)->click();
        QCOMPARE(MessageBox::lastShown().text, u"Please, enter password for p12 file!"_s);
        QVERIFY(!page.starter().isBusy());

        password->setText(u"geslo 7"_s);
        fill(page, Filled);
        button(page, CertificateGroup::IdSend)->click();
        // The holder is shown as soon as Send is clicked, before the sending finishes.
        QCOMPARE(page.holderName(), u"12345678"_s);
        QCOMPARE(qobject_cast<QPlainTextEdit *>(page.controlById(CertificateGroup::IdHolder))->toPlainText(),
                 u"12345678"_s);
        QVERIFY(waitIdle(page));
        QCOMPARE(page.StatusText(), u"p12 file successfully sent to ECR."_s);
        QCOMPARE(page.fieldEdit(FormSI::Street)->text(), Filled[FormSI::Street]);   // the fields stay as typed

        const QMap<int, SimCertificate> store = m_port.device().certificates();
        const QByteArray texts[] = {caText, certText, keyText};
        // Device files 1, 2 and 3 hold the CA, the client certificate and the key, in that order.
        // Each must be closed, and its closing value must equal crcText of its content.
        for (int file = 1; file <= 3; ++file) {
            const SimCertificate &c = store.value(file);
            QVERIFY(c.closed);
            QCOMPARE(c.text.toLatin1(), texts[file - 1]);
            QCOMPARE(c.closing, crcText(texts[file - 1]));
        }
        // The working files sit in the start-up folder; the key never went to a file there.
        const QDir startup(m_startup.path());
        QCOMPARE(withCrLf(readFile(startup.filePath(u"local_cl_cert.pem"_s))), certText);
        QCOMPARE(withCrLf(readFile(startup.filePath(u"local_ca_cert.pem"_s))), caText);
        // Exactly the two certificate files, so no other working file is left in the folder.
        QCOMPARE(startup.entryList(QDir::Files).size(), 2);
    }

    void factoryMakesTheSlovenianPage()
    {
        QWidget parent;
        IFiscalPage *page = countrypages::create(u"SI"_s, &parent);
        // A null page gives a null widget here, so the cast check fails instead of dereferencing
        // it.
        QVERIFY(qobject_cast<CFiscViewSI *>(page ? page->pageWidget() : nullptr));
    }
};

QTEST_MAIN(TestPageSI)
#include "test_pagesi.moc"
