// The Tanzanian page: edits and their rules, the checks with message and
// focus, Read, and the read-confirm-fiscalise flow against the simulated
// device on a pseudo-terminal, down to the bytes of command 0x62.

#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "app/ui/MessageBox.h"
#include "countries/ui/CFiscViewTZ.h"
#include "countries/ui/CountryPages.h"
#include "devicelink/FrameCodec.h"
#include "fiscal/ui/DialogFiscalConfirm.h"
#include "support/PageFixture.h"
#include "support/ProgramFixture.h"
#include "protocol/Protocol.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

namespace {

/** The page with the COM dialog refused and the confirmation answered by typing TIN and VRN. */
class TzPage : public RefusingPage<CFiscViewTZ>
{
public:
    // One entry per confirmation dialog, captured after initDialog so it shows what the dialog was
    // filled with.
    struct Shown
    {
        bool busy = true;       ///< an operation was running when the confirmation opened
        bool retype = false;    ///< the TIN and VRN boxes were there
        // The serial, date and time as the dialog displayed them.
        QString serial;
        QString date;
        QString time;
    };
    QString typedTin;           ///< typed into the dialog; null: Cancel
    QString typedVrn;
    // One entry for each confirmation opened; tests compare its size to count them.
    QList<Shown> confirmations;

protected:
    // Stands in for the modal run. It fills the dialog and records what it shows, then either
    // cancels or types TIN and VRN key by key and clicks Confirm. Typing key by key means the
    // dialog's input rules apply, which is how a lower-case VRN comes out in capitals.
    int runConfirmation(CDialogFiscalConfirm &dialog) override
    {
        dialog.initDialog();
        // isBusy is read here to show that the confirmation opens only after the read has ended.
        confirmations.append({starter().isBusy(), !dialog.tinEdit()->isHidden(), dialog.serialEdit()->text(),
                              dialog.dateEdit()->text(), dialog.timeEdit()->text()});
        if (typedTin.isNull())
            return CDialogFiscalConfirm::ResultCancel;
        QTest::keyClicks(dialog.tinEdit(), typedTin);
        QTest::keyClicks(dialog.vrnEdit(), typedVrn);
        dialog.confirmButton()->click();
        return dialog.result();
    }
};

/** A full set of values, with letters of the Czech range in the free-text fields. */
const QMap<FormTZ::Field, QString> &fullSet()
{
    // Built once; tests that change values copy the map first.
    static const QMap<FormTZ::Field, QString> values{
        {FormTZ::Tin, u"100200300"_s},           {FormTZ::SerialNo, u"TYPED9"_s},
        {FormTZ::Vrn, u"40012345A"_s},           {FormTZ::Region, u"Kilimanjaro"_s},
        {FormTZ::UserId, u"Růžena"_s},           {FormTZ::Uin, u"TZ-0042"_s},
        {FormTZ::CompanyName, u"Šťastný Obchod"_s}, {FormTZ::ShopNumber, u"7"_s},
        {FormTZ::BusinessType, u"Retail"_s},     {FormTZ::Location, u"Moshi"_s},
        {FormTZ::AreaCode, u"25101"_s},          {FormTZ::AreaDescription, u"Ředitelství"_s},
        {FormTZ::Street, u"Žižkova"_s},          {FormTZ::PlotNo, u"12"_s},
        {FormTZ::Floor, u"3"_s},                 {FormTZ::TradingAs, u"Dvořák & Syn"_s},
        {FormTZ::SupplierTin, u"123456789"_s},   {FormTZ::ServiceExpiryDate, u"2026-12-31"_s},
        {FormTZ::MobileOperator, u"Vodačom"_s},  {FormTZ::Msisdn, u"255712345678"_s},
        {FormTZ::RegisteredId, u"REG-1"_s},      {FormTZ::RegisteredDate, u"2025-01-15"_s},
    };
    return values;
}

void fill(CFiscViewTZ &page, const QMap<FormTZ::Field, QString> &values)
{
    // setText does not go through typing, so the input rules that inputRules tests are not applied
    // here.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        page.fieldEdit(it.key())->setText(it.value());
}

bool isFiltered(FormTZ::Field field)
{
    // Any field whose kind is not NoPaste counts as filtered. pasteAndContextMenu expects a paste
    // to leave these unchanged, and counts six of them.
    return FormTZ::table().fields[field].kind != EditKind::NoPaste;
}

} // namespace

class TestPageTZ : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CKassonicApp> m_app;
    SimulatedPort m_port;

    /** A Tanzanian device (country 24) with serial number serial, not fiscalised. */
    bool startDevice(const QString &serial = u"EFD00042"_s)
    {
        if (!m_port.start())
            return false;
        // The simulator checks frames in the checksum mode of the model the program runs.
        m_port.device().setChecksumMode(m_app->CurrentModel.FirmPars.ChecksumMode);
        m_port.device().setCountryNo(24);
        m_port.device().setSerialNo(serial);
        return true;
    }

    /** True once the read, and a fiscalisation the confirmation started, are over. */
    static bool settle(TzPage &page)
    {
        // Both conditions are waited for, up to OperationTimeoutMs: the read button marks the end
        // of the read, and isBusy covers a fiscalisation the confirmation started.
        return QTest::qWaitFor([&page] { return page.readButton()->isEnabled() && !page.starter().isBusy(); },
                               OperationTimeoutMs);
    }

    /** The commands the device received after the first frame of command, repeats left out. */
    QList<int> commandsAfter(int command)
    {
        // Example: received A, B, A (repeated), C, with command A gives B, C. The repeated A is
        // skipped; an A that was not repeated would be listed.
        QList<int> after;
        bool seen = false;
        for (const SimReceived &r : m_port.device().received()) {
            if (r.repeated)
                continue;
            if (seen)
                after << r.command;
            // seen is updated after the push, so the first matching frame itself is not listed.
            seen = seen || r.command == command;
        }
        return after;
    }

private slots:
    void initTestCase()
    {
        // The program as started for this page: code page 1250, the Tanzanian texts.
        m_app = testsupport::startProgram({u"kassonic"_s, u"--country=TZ"_s});
        QVERIFY(m_app);
        QCOMPARE(m_app->settings.CodePage, 1250);
    }
    void init()
    {
        MessageBox::reset();
        MessageBox::setNonInteractive(true);
    }
    void cleanup() { m_port.stop(); }

    void pageParts()
    {
        QWidget parent;
        // The factory check comes first; the tests below use a page made directly.
        IFiscalPage *made = countrypages::create(u"TZ"_s, &parent);
        QVERIFY(qobject_cast<CFiscViewTZ *>(made ? made->pageWidget() : nullptr));

        TzPage page;
        page.OnInitialUpdate();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.readButton()->text(), u"&Read the following parameters"_s);
        QCOMPARE(page.sendButton()->text(), u"F&iscalization"_s);
        // The firmware hint is there with its link, and never shown.
        QLabel *hint = page.firmwareHint();
        QCOMPARE(page.controlById(CFiscViewTZ::FirmwareHintId), hint);
        QVERIFY(hint->text().startsWith(u"Fiscal device firmware is outdated. Please, update fiscal device firmware "
                                        "with <a href="_s));
        QVERIFY(hint->text().endsWith(u">Kassonic</a> application before fiscalization!"_s));
        QVERIFY(hint->isHidden());
        // Five columns: TIN, UIN, Area Code, Trading As and Registered ID head them, left to right.
        int left = -1;
        for (FormTZ::Field f : {FormTZ::Tin, FormTZ::Uin, FormTZ::AreaCode, FormTZ::TradingAs, FormTZ::RegisteredId}) {
            const QRect box = page.fieldBox(f)->geometry();
            QVERIFY2(box.x() > left, qPrintable(FormTZ::caption(f)));
            QCOMPARE(box.y(), page.fieldBox(FormTZ::Tin)->geometry().y());
            left = box.x();
        }
        // UserId sits in the TIN column, below Region.
        QCOMPARE(page.fieldBox(FormTZ::UserId)->geometry().x(), page.fieldBox(FormTZ::Tin)->geometry().x());
        QVERIFY(page.fieldBox(FormTZ::UserId)->geometry().y() > page.fieldBox(FormTZ::Region)->geometry().y());
    }

    void inputRules_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("kept");
        // Typed: "aB-1 ř"
        QTest::newRow("TIN") << int(FormTZ::Tin) << u"AB1"_s;
        // Worked from "aB-1 ř": TIN, serial and VRN upper-case the letter a and drop the dash, the
        // space and ř, giving AB1. Supplier TIN drops the lower-case a (B1), UIN also keeps the
        // dash (B-1), MSISDN keeps only the digit, and Region and Registered Date keep everything.
        QTest::newRow("SerialNo") << int(FormTZ::SerialNo) << u"AB1"_s;
        QTest::newRow("VRN") << int(FormTZ::Vrn) << u"AB1"_s;
        QTest::newRow("Supplier TIN") << int(FormTZ::SupplierTin) << u"B1"_s;
        QTest::newRow("UIN") << int(FormTZ::Uin) << u"B-1"_s;
        QTest::newRow("MSISDN") << int(FormTZ::Msisdn) << u"1"_s;
        QTest::newRow("Region") << int(FormTZ::Region) << u"aB-1 ř"_s;
        QTest::newRow("Registered Date") << int(FormTZ::RegisteredDate) << u"aB-1 ř"_s;
    }
    void inputRules()
    {
        QFETCH(int, field);
        QFETCH(QString, kept);
        TzPage page;
        page.OnInitialUpdate();
        QLineEdit *edit = page.fieldEdit(FormTZ::Field(field));
        QTest::keyClicks(edit, u"aB-1 "_s);
        // The non-ASCII letter goes in as a key press that carries only text, with Key_unknown as
        // its key.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"ř"_s);
        QApplication::sendEvent(edit, &press);
        QCOMPARE(edit->text(), kept);
    }

    void pasteAndContextMenu()
    {
        TzPage page;
        page.OnInitialUpdate();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Each edit starts as "9" and gets "12" pasted. A filtered field stays "9"; any other
        // becomes "912".
        QApplication::clipboard()->setText(u"12"_s);
        int filtered = 0;
        for (int f = 0; f < FormTZ::FieldCount; ++f) {
            const auto field = FormTZ::Field(f);
            const QByteArray name = FormTZ::caption(field).toUtf8();
            QLineEdit *edit = page.fieldEdit(field);
            edit->setText(u"9"_s);
            edit->setFocus();
            // keySequence sends the platform's standard paste shortcut.
            QTest::keySequence(edit, QKeySequence(QKeySequence::Paste));
            QVERIFY2(edit->text() == (isFiltered(field) ? u"9"_s : u"912"_s), name);
            filtered += isFiltered(field) ? 1 : 0;

            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(edit, &event);
            // No edit may open a context menu, filtered or not.
            QVERIFY2(!qobject_cast<QMenu *>(QApplication::activePopupWidget()), name);
        }
        QCOMPARE(filtered, 6);
    }

    // An empty Floor is reported before a short MSISDN. The 199-character total is reported only
    // when both are valid: on Area Description when it has text, otherwise on Area Code. Length
    // errors use the Information icon, the others Warning.
    void checksWithMessageAndFocus_data()
    {
        QTest::addColumn<QString>("floor");
        QTest::addColumn<QString>("msisdn");
        QTest::addColumn<QString>("areaDescription");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("focus");
        const QString full = u"255712345678"_s;
        QTest::newRow("Floor empty, MSISDN short") << QString() << u"2557"_s << u"x"_s
                                                   << missing(5, u"Floor"_s) << int(QMessageBox::Warning)
                                                   << int(FormTZ::Floor);
        QTest::newRow("MSISDN short") << u"3"_s << u"2557"_s << u"x"_s << missing(6, u"MSISDN"_s)
                                      << int(QMessageBox::Warning) << int(FormTZ::Msisdn);
        QTest::newRow("199, Area Description") << u"3"_s << full << u"x"_s << FormTZ::lengthMessage(199)
                                               << int(QMessageBox::Information) << int(FormTZ::AreaDescription);
        QTest::newRow("199, Area Code") << u"3"_s << full << QString() << FormTZ::lengthMessage(199)
                                        << int(QMessageBox::Information) << int(FormTZ::AreaCode);
    }
    void checksWithMessageAndFocus()
    {
        QFETCH(QString, floor);
        QFETCH(QString, msisdn);
        QFETCH(QString, areaDescription);
        QFETCH(int, icon);
        QFETCH(int, focus);
        TzPage page;
        page.OnInitialUpdate();
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // 50 + 50 + 50 + 27 + 9 characters, and Floor and MSISDN: 199 in all.
        page.fieldEdit(FormTZ::Tin)->setText(QString(50, u'1'));
        page.fieldEdit(FormTZ::Vrn)->setText(QString(50, u'2'));
        page.fieldEdit(FormTZ::Street)->setText(QString(50, u's'));
        page.fieldEdit(FormTZ::Location)->setText(QString(27, u'l'));
        // Area Code and Area Description share 9 characters: with "x" that is 8 + 1. The total
        // therefore stays 50+50+50+27+9 plus Floor 1 and MSISDN 12, which is 199 in every valid
        // row.
        page.fieldEdit(FormTZ::AreaCode)->setText(QString(9 - areaDescription.size(), u'c'));
        page.fieldEdit(FormTZ::AreaDescription)->setText(areaDescription);
        page.fieldEdit(FormTZ::Floor)->setText(floor);
        page.fieldEdit(FormTZ::Msisdn)->setText(msisdn);
        // Focus starts away from every field under test.
        page.fieldEdit(FormTZ::Region)->setFocus();
        page.sendButton()->click();

        QCOMPARE(MessageBox::shownCount(), 1);
        // QTEST compares against the row's "message" column without a QFETCH.
        QTEST(MessageBox::lastShown().text, "message");
        QCOMPARE(int(MessageBox::lastShown().icon), icon);
        QLineEdit *edit = page.fieldEdit(FormTZ::Field(focus));
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->selectedText(), edit->text());
        // A failed check starts no operation, opens no port dialog and leaves Send usable.
        QVERIFY(!page.starter().isBusy());
        QCOMPARE(page.comDialogs, 0);
        QVERIFY(page.sendButton()->isEnabled());
    }

    void readEmptiesTheFieldsAndFillsOnlySerialNo()
    {
        QVERIFY(startDevice());
        TzPage page;
        page.OnInitialUpdate();
        fill(page, fullSet());
        page.readButton()->click();
        // The click empties every field before the read runs.
        for (int f = 0; f < FormTZ::FieldCount; ++f)
            QVERIFY2(page.fieldEdit(FormTZ::Field(f))->text().isEmpty(), qPrintable(FormTZ::caption(FormTZ::Field(f))));
        // While it runs the edits stay usable; the buttons do not.
        QVERIFY(page.fieldEdit(FormTZ::Tin)->isEnabled() && !page.fieldEdit(FormTZ::Tin)->isReadOnly());
        QVERIFY(!page.sendButton()->isEnabled());
        QVERIFY(waitIdle(page));

        QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));
        for (int f = 0; f < FormTZ::FieldCount; ++f) {
            const auto field = FormTZ::Field(f);
            // Only SerialNo is filled from the device; every other field stays empty after the
            // read.
            QCOMPARE(page.fieldEdit(field)->text(), field == FormTZ::SerialNo ? u"EFD00042"_s : QString());
        }
        QVERIFY(page.fieldEdit(FormTZ::Tin)->isEnabled());
        // A read never sends the record command.
        QVERIFY(m_port.texts(FormTZ::RecordCommand).isEmpty());
    }

    void fiscalisationSendsTheRecord()
    {
        QVERIFY(startDevice());
        // Longer than the usual busy limit of 5 seconds: the record command waits up to 600.
        SimFaults busy;
        busy.command = FormTZ::RecordCommand;
        busy.busySeconds = 6;
        m_port.device().setFaults(busy);
        TzPage page;
        page.typedTin = u"100200300"_s;
        page.typedVrn = u"40012345a"_s;    // typed small, arrives as a capital
        page.OnInitialUpdate();
        fill(page, fullSet());
        page.sendButton()->click();
        QVERIFY(page.confirmations.isEmpty());  // not before the read has ended
        QVERIFY(settle(page));

        // The confirmation came after the read, with the serial and clock it obtained.
        QCOMPARE(page.confirmations.size(), 1);
        const TzPage::Shown shown = page.confirmations.first();
        QVERIFY(!shown.busy);
        QVERIFY(shown.retype);
        QCOMPARE(shown.serial, u"EFD00042"_s);
        // The dialog shows the date and time the device reported, not a placeholder.
        QVERIFY2(!shown.date.isEmpty() && shown.date != u"N/A"_s, qPrintable(shown.date));
        QVERIFY2(!shown.time.isEmpty() && shown.time != u"N/A"_s, qPrintable(shown.time));
        QCOMPARE(page.fieldEdit(FormTZ::SerialNo)->text(), u"EFD00042"_s);

        // The record in code page 1250, byte for byte (Windows-1250: Š 8A, ť 9D, ý FD, Ř D8, í ED, Ž 8E,
        // ž 9E, ř F8, á E1, ů F9, č E8).
        const QByteArray data = "100200300\t" "EFD00042\t" "TZ-0042\t" "Kilimanjaro\t" "255712345678\t"
                                "Voda\xE8" "om\t" "\x8A\x9D" "astn\xFD" " Obchod\t" "7\t" "Retail\t" "Moshi\t"
                                "25101\t" "\xD8" "editelstv\xED" "\t" "\x8E" "i\x9E" "kova\t" "12\t" "3\t"
                                "Dvo\xF8\xE1" "k & Syn\t" "123456789\t" "2026-12-31\t" "40012345A\t"
                                "R\xF9\x9E" "ena\t" "REG-1\t" "2025-01-15";
        QList<SimReceived> records;
        for (const SimReceived &r : m_port.device().received()) {
            if (r.command == FormTZ::RecordCommand && !r.repeated)
                records << r;
        }
        QCOMPARE(records.size(), 1);
        // The frame is rebuilt with the simulator's sequence number and checksum mode, so framing
        // and data are compared in one step.
        QCOMPARE(records.first().raw, framecodec::buildRequest(FormTZ::RecordCommand, data, records.first().seq,
                                                               m_port.device().checksumMode()));
        // Verified by the identification and the final status.
        QCOMPARE(commandsAfter(FormTZ::RecordCommand), (QList<int>{protocol::Identification, protocol::Status}));
        QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));
        // The expected status is built from the program's text tables and compared exactly.
        QCOMPARE(page.StatusText(), UiTexts(137) + u" OK\r\n"_s + UiTexts(64) + u" - "_s + MessageTexts(25) + u"."_s);
        QVERIFY(m_port.device().isFiscalised());
        QVERIFY(page.sendButton()->isEnabled());
    }

    void recordTooLongWithTheDevicesSerialIsRefused()
    {
        // 198 characters as typed, SerialNo empty; the read puts in the device's ten: 208 would go out.
        QVERIFY(startDevice(u"10TZ100234"_s));
        QMap<FormTZ::Field, QString> values = fullSet();
        values[FormTZ::SerialNo].clear();
        FormTZ typed;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            typed.setValue(it.key(), it.value());
        // The typed values are padded to exactly MaxRecordLength, at most 40 characters each in
        // Location, Street and PlotNo. For example, 50 missing adds 40 L, 10 S and no P.
        const int missingChars = FormTZ::MaxRecordLength - typed.recordLength();
        QVERIFY(missingChars > 0 && missingChars <= 3 * 40);
        values[FormTZ::Location] += QString(std::min(missingChars, 40), u'L');
        values[FormTZ::Street] += QString(std::clamp(missingChars - 40, 0, 40), u'S');
        values[FormTZ::PlotNo] += QString(std::max(missingChars - 80, 0), u'P');
        TzPage page;
        page.typedTin = u"100200300"_s;
        page.typedVrn = u"40012345A"_s;
        page.OnInitialUpdate();
        fill(page, values);
        page.sendButton()->click();
        QVERIFY(settle(page));

        QCOMPARE(MessageBox::shownCount(), 0); // the typed values passed the checks
        QCOMPARE(page.confirmations.size(), 0);
        QVERIFY(m_port.texts(FormTZ::RecordCommand).isEmpty());
        QVERIFY(!m_port.device().isFiscalised());
        // The message gives the length that would have been sent: MaxRecordLength plus the 10
        // characters of the device's serial.
        QVERIFY2(page.StatusText().contains(FormTZ::lengthMessage(FormTZ::MaxRecordLength + 10)),
                 qPrintable(page.StatusText()));
        QVERIFY(page.sendButton()->isEnabled());
    }

    void refusedRecordNamesTheTraErrorClass()
    {
        QVERIFY(startDevice());
        // The device refuses the record command with error 606.
        m_port.device().setCommandError(FormTZ::RecordCommand, 606);
        TzPage page;
        page.typedTin = u"100200300"_s;
        page.typedVrn = u"40012345A"_s;
        page.OnInitialUpdate();
        fill(page, fullSet());
        page.sendButton()->click();
        QVERIFY(settle(page));
        // The record goes out exactly once; no second attempt follows the refusal.
        QCOMPARE(m_port.texts(FormTZ::RecordCommand).size(), 1);
        QVERIFY(!page.LastOperationOk());
        QVERIFY2(page.StatusText().contains(u"TRA Error Timeout "_s), qPrintable(page.StatusText()));
        QVERIFY(!m_port.device().isFiscalised());
    }

    void nothingSentWithoutAGoodReadAndConfirmation_data()
    {
        QTest::addColumn<QString>("serial");       // the device's; empty: it reports none
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<QString>("typedTin");     // null: Cancel
        QTest::addColumn<int>("confirmations");
        QTest::addColumn<QString>("message");      // a message box, or the end of the result text
        QTest::newRow("cancelled") << u"EFD00042"_s << false << QString() << 1 << QString();
        QTest::newRow("TIN retyped wrong") << u"EFD00042"_s << false << u"100200301"_s << 1
                                           << u"Entered TIN not match!"_s;
        QTest::newRow("read failed") << u"EFD00042"_s << true << u"100200300"_s << 0 << QString();
        QTest::newRow("no serial number read")
            << QString() << false << u"100200300"_s << 0
            << u"The device did not report its serial number: the fiscalization was not started."_s;
    }
    void nothingSentWithoutAGoodReadAndConfirmation()
    {
        QFETCH(QString, serial);
        QFETCH(bool, readFails);
        QFETCH(QString, typedTin);
        QFETCH(int, confirmations);
        QFETCH(QString, message);
        QVERIFY(startDevice(serial));
        // In the row with an empty serial, the fiscal memory number is cleared as well.
        if (serial.isEmpty())
            m_port.device().setFiscalMemoryNo(QString());
        if (readFails)
            m_port.device().setCommandError(protocol::FiscalIdentity, 501);
        TzPage page;
        page.typedTin = typedTin;
        page.typedVrn = u"40012345A"_s;
        page.OnInitialUpdate();
        fill(page, fullSet());
        page.sendButton()->click();
        QVERIFY(settle(page));

        QCOMPARE(page.confirmations.size(), confirmations);
        QVERIFY(m_port.texts(FormTZ::RecordCommand).isEmpty());
        QVERIFY(!m_port.device().isFiscalised());
        // After a confirmation, a non-empty message is the box shown next, such as the TIN
        // mismatch.
        if (confirmations > 0 && !message.isEmpty())
            QCOMPARE(MessageBox::lastShown().text, message);
        if (confirmations == 0) {
            QVERIFY(!page.StatusText().isEmpty());
            // The status box shows the same text with LF in place of CRLF.
            QCOMPARE(page.statusBox()->toPlainText(), QString(page.StatusText()).replace(u"\r\n"_s, u"\n"_s));
            // Why nothing was sent comes first: the read's "Operation OK" is not how it ended.
            QVERIFY2(!page.StatusText().startsWith(u"Operation OK"_s), qPrintable(page.StatusText()));
            if (!message.isEmpty())
                QVERIFY2(page.StatusText().startsWith(message + u"\r\n"_s), qPrintable(page.StatusText()));
        }
        // Whatever the outcome, Send and the edits are usable again.
        QVERIFY(page.sendButton()->isEnabled());
        QVERIFY(page.fieldEdit(FormTZ::Tin)->isEnabled());
    }
};

QTEST_MAIN(TestPageTZ)
#include "test_pagetz.moc"
