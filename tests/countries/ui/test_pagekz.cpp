// The Kazakh page in its three layouts against the simulated Kazakh device on a
// pseudo-terminal: the checks in order, the read before the confirmation, the
// 0xC2 texts in code page 1251 with a long busy P200, what a read fills, the
// greyed captions over usable edits, and the password kept out of the texts.

#include "app/KassonicApp.h"
#include "app/ui/MessageBox.h"
#include "countries/ui/CFiscViewKZ.h"
#include "fiscal/ui/DialogFiscalConfirm.h"
#include "simulator/SimCountry.h"
#include "support/PageFixture.h"
#include "support/ProgramFixture.h"
#include "platform/CodePage.h"
#include "protocol/Protocol.h"

#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

namespace {

// Tests the Kazakh fiscal page in its three layouts, chosen through settings.LayoutIndex before
// each page is built and set back to 0 in cleanup(). TestPage overrides the confirmation, so a
// test sets its answer and the page records the serial and button states the dialog saw. fill()
// writes values by field index, and fullValues() supplies a complete set in table order.
// Operations run against a SimulatedPort that startDevice() starts per test with a KZ device
// state. Results are read from the port's recorded texts and raw bytes, from the page's status,
// and from the log folder, where Password must never appear.
const QString Password = u"73105"_s;

/** The page with the COM dialog refused and the confirmation answered (and what it showed noted). */
class TestPage : public RefusingPage<CFiscViewKZ>
{
public:
    // Returned by runConfirmation; ResultConfirm by default, so fiscalisation goes on unless a
    // test sets ResultCancel.
    int answer = CDialogFiscalConfirm::ResultConfirm;
    // One entry for each confirmation shown, so its size counts how often the dialog came up.
    QStringList shownSerials;
    // True only when Send and Read were both disabled at the moment the dialog ran.
    bool captionsGreyWhileConfirming = false;

    /** The page's open of a verified template text, and the lines its save writes. */
    void open(const QString &text) { applyTemplate(text); }
    // templateLines() is read only when takeControls() succeeds; otherwise the list is empty, and
    // the test's size check fails.
    QList<TemplateLine> saved() { return takeControls() ? templateLines() : QList<TemplateLine>(); }

protected:
    int runConfirmation(CDialogFiscalConfirm &dialog) override
    {
        // initDialog() runs before serialEdit() is read, so the recorded serial is the one the
        // dialog filled in itself.
        dialog.initDialog();
        shownSerials << dialog.serialEdit()->text();
        captionsGreyWhileConfirming = !sendButton()->isEnabled() && !readButton()->isEnabled();
        return answer;
    }
};

/** The values of a complete page in table order: ЗНМ, BIN/IIN, РНМ, ID, second field, password. */
QStringList fullValues()
{
    // Indices follow FormKZ's table order, with Password last, so values[f] belongs to field f.
    return {u"010100234567"_s, u"123456789012"_s, u"010100077777"_s, u"12345"_s, u"600400"_s, Password};
}

// values.value(f) yields an empty string past the end of the list, so a shorter list clears the
// remaining edits.
void fill(CFiscViewKZ &page, const QStringList &values)
{
    for (int f = 0; f < FormKZ::FieldCount; ++f)
        page.fieldEdit(FormKZ::Field(f))->setText(values.value(f));
}

// Counts a caption as grey when its active WindowText colour equals the disabled one.
bool captionGrey(const QGroupBox *box)
{
    return box->palette().color(QPalette::Active, QPalette::WindowText)
           == box->palette().color(QPalette::Disabled, QPalette::WindowText);
}

} // namespace

class TestPageKZ : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CKassonicApp> m_app;
    SimulatedPort m_port;

    // Returns false when the port fails to start; fiscalised selects the simulated device's
    // starting state.
    bool startDevice(bool fiscalised = false)
    {
        if (!m_port.start())
            return false;
        m_port.device().setState(simcountry::deviceState(u"KZ"_s, fiscalised));
        m_port.device().setChecksumMode(m_app->CurrentModel.FirmPars.ChecksumMode);
        return true;
    }

    /** Fiscalise pressed; true once the operation (the read, the confirmation and the fiscalisation) has ended. */
    static bool fiscalise(TestPage &page)
    {
        page.sendButton()->click();
        // Send is disabled while the operation runs, so its return to enabled marks the end; false
        // once OperationTimeoutMs passes first.
        return QTest::qWaitFor([&page] { return page.sendButton()->isEnabled(); }, OperationTimeoutMs);
    }

private slots:
    void initTestCase()
    {
        m_app = testsupport::startProgram({u"kassonic"_s, u"--country=KZ"_s});
        QVERIFY(m_app);
        // The KZ program must use code page 1251; the byte check in fiscalisationTexts depends on
        // it.
        QCOMPARE(m_app->settings.CodePage, 1251);
        MessageBox::setNonInteractive(true);
    }
    void init()
    {
        // Clears the messages a previous test left, then makes boxes non-interactive again.
        MessageBox::reset();
        MessageBox::setNonInteractive(true);
    }
    void cleanup()
    {
        m_port.stop();
        // Later tests that set no layout get layout 0.
        m_app->settings.LayoutIndex = 0;
    }

    void layouts_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("captions");  // the six captions in table order
        QTest::addColumn<bool>("regNoShown");
        QTest::addColumn<QStringList>("buttons");
        const QString rnm = u"Регистрационный номер машины / РНМ"_s;
        const QString znm = u"Заводской номер машины / ЗНМ"_s;
        const QString password = u"Пароль налогового инспектора"_s;
        // Layout 0 shows the РНМ caption at entries 2 and 4 and hides the RegNo box; layouts 1 and
        // 2 share one caption set.
        QTest::newRow("0") << 0
                           << QStringList{znm, u"БИН / ИИН"_s, rnm, u"Системный идентификатор KKM / ID"_s, rnm, password}
                           << false << QStringList{u"Считать"_s, u"Фискализировать"_s};
        const QStringList other{znm, u"Индивидуальный идентификационный номер / ИИН"_s, rnm,
                                u"Системный идентификатор KKM"_s, u"Регистрационный номер КГД"_s, password};
        // Only layout 1 shows the RegNo box; layout 2 keeps it hidden like layout 0.
        QTest::newRow("1") << 1 << other << true << QStringList{u"Прочесть"_s, u"Фискализация"_s};
        QTest::newRow("2") << 2 << other << false << QStringList{u"Прочесть"_s, u"Фискализация"_s};
    }
    void layouts()
    {
        QFETCH(int, layout);
        QFETCH(QStringList, captions);
        QFETCH(bool, regNoShown);
        QFETCH(QStringList, buttons);
        m_app->settings.LayoutIndex = layout;
        TestPage page;
        page.show();
        // The template id follows the layout: 185, 186 and 187 for layouts 0, 1 and 2.
        QCOMPARE(page.templateId(), 185 + layout);
        QStringList shown;
        for (int f = 0; f < FormKZ::FieldCount; ++f)
            shown << page.fieldBox(f)->title();
        QCOMPARE(shown, captions);
        QCOMPARE(page.fieldBox(FormKZ::RegNo)->isVisible(), regNoShown);
        // The RegNo edit is read-only exactly when its box is hidden.
        QCOMPARE(page.fieldEdit(FormKZ::RegNo)->isReadOnly(), !regNoShown);
        // The '&' of a keyboard mnemonic is removed before the button texts are compared.
        QCOMPARE((QStringList{page.readButton()->text().remove(u'&'), page.sendButton()->text().remove(u'&')}),
                 buttons);
        QCOMPARE(page.fieldEdit(FormKZ::Password)->echoMode(), QLineEdit::Password);
        // Digits only, whatever reaches the edit by typing.
        for (int f = 0; f < FormKZ::FieldCount; ++f) {
            QLineEdit *edit = page.fieldEdit(FormKZ::Field(f));
            // Hidden, read-only edits are skipped because they take no typing.
            if (edit->isReadOnly())
                continue;
            edit->clear();
            // Typing "1a2x-3 " must leave only the digits, "123".
            QTest::keyClicks(edit, u"1a2x-3 "_s);
            QCOMPARE(edit->text(), u"123"_s);
        }
    }

    // Each row gives the layout, the fields emptied, and the field whose caption the message names
    // and whose edit takes focus, which is the first of the emptied fields in check order.
    void checksInOrder_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QList<int>>("emptied");
        QTest::addColumn<int>("focus");
        using F = FormKZ;
        QTest::newRow("0: ЗНМ first") << 0 << QList<int>{F::FactoryNo, F::Password} << int(F::FactoryNo);
        QTest::newRow("0: BIN") << 0 << QList<int>{F::TaxNo, F::UnitNo} << int(F::TaxNo);
        // In layout 0 the empty RegNo edit draws no message; the empty ID is the one reported.
        QTest::newRow("0: РНМ edit never checked") << 0 << QList<int>{F::UnitNo} << int(F::UnitNo);
        QTest::newRow("0: second field is the РНМ") << 0 << QList<int>{F::SecondRegNo, F::Password}
                                                     << int(F::SecondRegNo);
        QTest::newRow("0: password") << 0 << QList<int>{F::Password} << int(F::Password);
        QTest::newRow("1: РНМ before ID") << 1 << QList<int>{F::RegNo, F::UnitNo} << int(F::RegNo);
        QTest::newRow("1: ID before КГД") << 1 << QList<int>{F::UnitNo, F::SecondRegNo} << int(F::UnitNo);
        QTest::newRow("1: КГД before password") << 1 << QList<int>{F::SecondRegNo, F::Password}
                                                 << int(F::SecondRegNo);
        QTest::newRow("1: password") << 1 << QList<int>{F::Password} << int(F::Password);
        // In layout 2 the RegNo is hidden but still required, and it is checked before the ID.
        QTest::newRow("2: hidden РНМ required") << 2 << QList<int>{F::RegNo, F::UnitNo} << int(F::RegNo);
        QTest::newRow("2: BIN before it") << 2 << QList<int>{F::TaxNo, F::RegNo} << int(F::TaxNo);
        QTest::newRow("2: password") << 2 << QList<int>{F::Password} << int(F::Password);
    }
    void checksInOrder()
    {
        QFETCH(int, layout);
        QFETCH(QList<int>, emptied);
        QFETCH(int, focus);
        m_app->settings.LayoutIndex = layout;
        TestPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QStringList values = fullValues();
        for (int f : emptied)
            values[f].clear();
        fill(page, values);
        // Layout 0's hidden РНМ follows the second field; empty it after that to show it is not checked.
        if (layout == 0 && emptied.contains(FormKZ::UnitNo))
            page.fieldEdit(FormKZ::RegNo)->clear();
        page.sendButton()->click();
        // The message must name the caption of the expected field; focus is checked only when that
        // edit is visible, because the hidden RegNo of layout 2 cannot take it.
        QCOMPARE(MessageBox::lastShown().text, missing(5, page.fieldBox(focus)->title()));
        if (page.fieldEdit(FormKZ::Field(focus))->isVisible())
            QCOMPARE(QApplication::focusWidget(), page.fieldEdit(FormKZ::Field(focus)));
        // A failed check starts nothing and leaves Send enabled.
        QCOMPARE(page.starter().isBusy(), false);
        QVERIFY(page.sendButton()->isEnabled());
    }

    void fiscalisationTexts_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("sent");
        // The password goes out as P7; P0,1 opens each sequence and P200 ends it.
        const QString pw = u"P7,"_s + Password;
        QTest::newRow("0") << 0
                           << QStringList{u"P0,1"_s, u"P1,010100234567"_s, u"P2,123456789012"_s, u"P4,12345"_s,
                                          u"P5,600400"_s, pw, u"P200"_s};
        // Layouts 1 and 2 also send P3 with the РНМ; layout 0 sends no P3.
        const QStringList withRegNo{u"P0,1"_s, u"P1,010100234567"_s, u"P2,123456789012"_s, u"P3,010100077777"_s,
                                    u"P4,12345"_s, u"P5,600400"_s, pw, u"P200"_s};
        QTest::newRow("1") << 1 << withRegNo;
        QTest::newRow("2") << 2 << withRegNo;
    }
    void fiscalisationTexts()
    {
        QFETCH(int, layout);
        QFETCH(QStringList, sent);
        m_app->settings.LayoutIndex = layout;
        QVERIFY(startDevice());
        // P200 keeps the device busy longer than the ordinary busy limit of 5 s.
        SimFaults faults;
        // P200 is held busy for 6 seconds.
        faults.registrationBusySeconds = 6;
        m_port.device().setFaults(faults);
        TestPage page;
        page.show();
        fill(page, fullValues());
        // fill() also gives layout 2's hidden РНМ edit its value, as a template would.
        QVERIFY(fiscalise(page));
        // The confirmation came up once, showing the ЗНМ from the form.
        QCOMPARE(page.shownSerials, QStringList{u"010100234567"_s});
        QVERIFY(page.captionsGreyWhileConfirming);
        QCOMPARE(m_port.texts(protocol::Parameter), sent);
        // The bytes on the wire are the texts in code page 1251, one byte a character.
        for (const SimReceived &r : m_port.device().received()) {
            // Only first sends are checked, not repeated ones; each raw frame must hold its text
            // encoded in code page 1251.
            if (r.command == protocol::Parameter && !r.repeated)
                QVERIFY(r.raw.contains(platform::codepage::fromUnicode(r.text, 1251)));
        }
        QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));
        QVERIFY(m_port.device().isFiscalised());
        // The status text must not reveal the password after a successful fiscalisation.
        QVERIFY(!page.StatusText().contains(Password));
    }

    // Cancelling the confirmation still leaves the single identity read made before it, and sends
    // no parameter texts.
    void cancelledConfirmationSendsNothing()
    {
        QVERIFY(startDevice());
        TestPage page;
        page.answer = CDialogFiscalConfirm::ResultCancel;
        page.show();
        fill(page, fullValues());
        QVERIFY(fiscalise(page));
        QCOMPARE(page.shownSerials.size(), 1);
        QVERIFY(m_port.texts(protocol::Parameter).isEmpty());
        QCOMPARE(m_port.device().receivedCommands().count(protocol::FiscalIdentity), 1);
    }

    void captionsGreyEditsStayUsable()
    {
        QVERIFY(startDevice());
        SimFaults faults;
        // A one-second busy fault keeps the read running long enough to look at the page
        // mid-operation.
        faults.busySeconds = 1;
        m_port.device().setFaults(faults);
        TestPage page;
        page.show();
        page.readButton()->click();
        // Read becoming disabled shows that the operation has started.
        QVERIFY(QTest::qWaitFor([&page] { return !page.readButton()->isEnabled(); }, OperationTimeoutMs));
        for (int f = 0; f < FormKZ::FieldCount; ++f) {
            QVERIFY(captionGrey(page.fieldBox(f)));
            QVERIFY(page.fieldEdit(FormKZ::Field(f))->isEnabled());
            // The palette of the edit's text is not the grey of its caption.
            QCOMPARE(page.fieldEdit(FormKZ::Field(f))->palette().color(QPalette::Active, QPalette::Text),
                     page.palette().color(QPalette::Active, QPalette::Text));
        }
        QVERIFY(!page.fieldEdit(FormKZ::FactoryNo)->isReadOnly());
        // Send stays disabled while the read runs.
        QVERIFY(!page.sendButton()->isEnabled());
        QVERIFY(waitIdle(page));
        // The captions are checked only after Read is enabled again, so they must lose their grey
        // by then.
        QVERIFY(QTest::qWaitFor([&page] { return page.readButton()->isEnabled(); }, OperationTimeoutMs));
        for (int f = 0; f < FormKZ::FieldCount; ++f)
            QVERIFY(!captionGrey(page.fieldBox(f)));
    }

    void readFillsTheFields_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("after");   // table order
        // The Kazakh device's registration data: ЗНМ 010100234567, BIN 123456789012, РНМ 010100012345, ID 12345.
        QTest::newRow("0: РНМ into both РНМ edits") << 0
                                                    << QStringList{u"010100234567"_s, u"123456789012"_s,
                                                                   u"010100012345"_s, u"12345"_s,
                                                                   u"010100012345"_s, QString()};
        // Layout 1 keeps the КГД number and the password when only the view is updated.
        QTest::newRow("1: КГД kept") << 1
                                     << QStringList{u"010100234567"_s, u"123456789012"_s, u"010100012345"_s,
                                                    u"12345"_s, u"600400"_s, Password};
    }
    void readFillsTheFields()
    {
        QFETCH(int, layout);
        QFETCH(QStringList, after);
        m_app->settings.LayoutIndex = layout;
        QVERIFY(startDevice(true));
        TestPage page;
        page.show();
        // The values as a template puts them in, then the view update of a read (1, 0) alone:
        // the password and the КГД number stay.
        for (int f = 0; f < FormKZ::FieldCount; ++f)
            page.form().setValue(f, fullValues()[f]);
        // Pushes the form's values into the edits, as opening a template does.
        page.pushControls();
        // The record is reset, then given only the four members a read would set.
        page.Record() = CEcrPassport();
        page.Record().SerialNo = u"010100234567"_s;
        page.Record().TaxNo = u"123456789012"_s;
        page.Record().RegNo = u"010100012345"_s;
        page.Record().UnitNo = u"12345"_s;
        // Only the record-to-controls update runs here; nothing is read from the device.
        page.updateView(CFiscView::ViewUpdate::RecordToControls);
        QStringList shown;
        for (int f = 0; f < FormKZ::FieldCount; ++f)
            shown << page.fieldEdit(FormKZ::Field(f))->text();
        QStringList expected = after;
        // The layout 0 row describes the page after a read, so its password is empty; the update
        // alone keeps it.
        if (layout == 0)
            expected[FormKZ::Password] = Password;
        QCOMPARE(shown, expected);

        // Read itself clears the page first, then fills it from the device.
        page.readButton()->click();
        QVERIFY(waitIdle(page));
        QVERIFY(QTest::qWaitFor([&page] { return page.readButton()->isEnabled(); }, OperationTimeoutMs));
        QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));
        shown.clear();
        for (int f = 0; f < FormKZ::FieldCount; ++f)
            shown << page.fieldEdit(FormKZ::Field(f))->text();
        // After a real read the password is always empty, and in layouts 1 and 2 the КГД field
        // too, because Read clears the page before filling it.
        expected = after;
        expected[FormKZ::Password].clear();
        if (layout != 0)
            expected[FormKZ::SecondRegNo].clear();
        QCOMPARE(shown, expected);
    }

    void templates_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("text");
        // An empty refusal means the template is taken; the values column is what the edits hold
        // afterwards.
        QTest::addColumn<QString>("refusal");       // the warning; empty: the template is taken
        QTest::addColumn<QStringList>("values");    // the six edits afterwards, table order
        const QStringList kept = fullValues();
        // In layout 0 the hidden РНМ edit holds what the second field shows.
        QStringList keptFirst = kept;
        // Layout 0's hidden RegNo edit holds the second field's value after fill().
        keptFirst[FormKZ::RegNo] = kept[FormKZ::SecondRegNo];
        // A refused template leaves every edit as fill() set it, and its warning names the first
        // field at fault.
        QTest::newRow("0: a letter in BIN refused, the field named")
            << 0 << u"БИН / ИИН:12A4\nЗаводской номер машины / ЗНМ:999\n"_s
            << u"'БИН / ИИН' does not take the characters \"A\""_s << keptFirst;
        // A refused password is named by its caption only, without its characters.
        QTest::newRow("1: a letter in the password refused, not repeated")
            << 1 << u"Пароль налогового инспектора:7x1\n"_s
            << u"'Пароль налогового инспектора' holds characters its edit does not take"_s << kept;
        // In layout 0 the РНМ line fills both РНМ edits, and edits that the template does not name
        // are cleared.
        QTest::newRow("0: the РНМ line fills both РНМ edits")
            << 0 << u"Регистрационный номер машины / РНМ:808\nПароль налогового инспектора:4711\n"_s << QString()
            << QStringList{QString(), QString(), u"808"_s, QString(), u"808"_s, u"4711"_s};
        // A key that belongs only to layout 0 is ignored in layout 1; only the КГД line is taken.
        QTest::newRow("1: a layout-0 key is no key of layout 1")
            << 1 << u"Системный идентификатор KKM / ID:12345\nРегистрационный номер КГД:600400\n"_s << QString()
            << QStringList{QString(), QString(), QString(), QString(), u"600400"_s, QString()};
    }
    void templates()
    {
        QFETCH(int, layout);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(QStringList, values);
        m_app->settings.LayoutIndex = layout;
        TestPage page;
        page.show();
        // The pre-fill tells a refused template, which keeps these values, from an accepted one,
        // which replaces them.
        fill(page, fullValues());
        page.open(text);
        QCOMPARE(MessageBox::lastShown().text, refusal);
        QStringList shown;
        for (int f = 0; f < FormKZ::FieldCount; ++f)
            shown << page.fieldEdit(FormKZ::Field(f))->text();
        QCOMPARE(shown, values);
        // A save writes five lines, never the password; layout 0's РНМ line is the field the page shows.
        const QList<TemplateLine> lines = page.saved();
        // A save writes five lines, indexed here by field for RegNo, and none of them is keyed by
        // the password caption or holds the password.
        QCOMPARE(lines.size(), 5);
        for (const TemplateLine &line : lines) {
            QVERIFY(line.key != page.form().caption(FormKZ::Password));
            if (!values[FormKZ::Password].isEmpty())
                QVERIFY(!line.value.contains(values[FormKZ::Password]));
        }
        if (layout == 0)
            QCOMPARE(lines[FormKZ::RegNo].value, values[FormKZ::SecondRegNo]);
    }

    // A device error on P7 stops before P200, and every output shows the masked P7 text instead of
    // the password.
    void passwordErrorIsMasked()
    {
        QVERIFY(startDevice());
        m_port.device().setParameterError(7, 633);
        TestPage page;
        page.show();
        fill(page, fullValues());
        QVERIFY(fiscalise(page));
        QVERIFY(!page.LastOperationOk());
        QVERIFY2(page.StatusText().contains(u"'0xC2' 'P7,********'"_s), qPrintable(page.StatusText()));
        QVERIFY(!page.StatusText().contains(Password));
        QVERIFY(!m_port.texts(protocol::Parameter).contains(u"P200"_s));
        QVERIFY(!m_port.device().isFiscalised());
        // The page's record keeps no copy of the password after the operation.
        for (const structTrmPars &node : page.Record().Fiscalization.Params)
            QVERIFY(!node.Value.contains(Password));
        // The operation log (its line and its trace) shows the mask, never the password.
        bool traced = false;
        // Every file under the log folder is searched, subfolders included.
        QDirIterator it(m_app->LogFolder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            QVERIFY2(!text.contains(Password.toLatin1()), qPrintable(file.fileName()));
            traced = traced || text.contains("\"P7,********\"");
        }
        // At least one log file must hold the masked P7 text.
        QVERIFY(traced);
    }
};

QTEST_MAIN(TestPageKZ)
#include "test_pagekz.moc"
