// The Greek page against a simulated Greek device on a pseudo-terminal: the
// checks with their messages and focus, what Read fills in, and Fiscalise:
// the read, the confirmation (also when the read is slow) and one 0x5B.

#include "app/KassonicApp.h"
#include "app/ui/MessageBox.h"
#include "countries/ui/CFiscViewGR.h"
#include "fiscal/ui/DialogFiscalConfirm.h"
#include "support/PageFixture.h"
#include "support/ProgramFixture.h"
#include "templates/TemplateFile.h"
#include "protocol/Protocol.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

namespace {

/** The page with the COM dialog refused and the confirmation answered; notes what it showed. */
class TestPage : public RefusingPage<CFiscViewGR>
{
public:
    // One snapshot per confirmation, taken after initDialog has filled the dialog, so each field
    // holds what a technician would have seen at that moment.
    struct Shown
    {
        // Comes from starter().isBusy() when the dialog runs: true means the confirmation came
        // before the read ended, which only the slow-read test expects.
        bool reading = false;   ///< the read was still running
        // The title of the group box around the serial edit; empty when that edit's parent is not
        // a QGroupBox.
        QString label;
        QString serial;
        QString deviceSerial;   ///< the device's current serial as shown; empty when not shown
        QString date;
        QString time;
        // Measured by clicked, which fiscalise starts just before the click; the slow-read test
        // expects it close to FormGR::ReadWaitMs.
        qint64 afterMs = 0;     ///< since Fiscalise was clicked
        QString readFailure;    ///< what the dialog says of a failed read; empty when nothing
    };
    // Returned by runConfirmation, so each test chooses confirm or cancel without a user; confirm
    // unless a test sets it.
    int answer = CDialogFiscalConfirm::ResultConfirm;
    // Gets one entry per runConfirmation call; the Fiscalise tests expect exactly one per click.
    QList<Shown> confirmations;
    QElapsedTimer clicked;
    // Optional hook, run after the snapshot and before answering; the slow-read test uses it to
    // drop the device's busy fault so the rest of the work runs at normal speed.
    std::function<void()> onConfirmation;

    /** Clicks Fiscalise with prefix and number typed. */
    void fiscalise(const QString &prefix, const QString &number)
    {
        // setText skips the key filtering that typingFollowsTheSets covers, so values such as
        // digits or an empty prefix reach the checks as given.
        fieldEdit(FormGR::Prefix)->setText(prefix);
        fieldEdit(FormGR::Number)->setText(number);
        // Started before the click so afterMs counts from the click itself and includes any wait
        // for the read.
        clicked.start();
        sendButton()->click();
    }

protected:
    // Fills the dialog without showing it, records what it holds, runs the optional hook, then
    // returns answer as the dialog's result.
    int runConfirmation(CDialogFiscalConfirm &dialog) override
    {
        dialog.initDialog();
        const auto *serialBox = qobject_cast<QGroupBox *>(dialog.serialEdit()->parentWidget());
        // isHidden rather than isVisible: the dialog is never shown, so isVisible would be false
        // for every child, while isHidden is true only after an explicit hide.
        const bool deviceShown = !dialog.deviceSerialEdit()->parentWidget()->isHidden();
        // The values follow the order of Shown's fields; readFailure stays empty when the dialog's
        // failure label is hidden.
        confirmations.append({starter().isBusy(), serialBox ? serialBox->title() : QString(),
                              dialog.serialEdit()->text(), deviceShown ? dialog.deviceSerialEdit()->text() : QString(),
                              dialog.dateEdit()->text(), dialog.timeEdit()->text(), clicked.elapsed(),
                              dialog.readFailureLabel()->isHidden() ? QString() : dialog.readFailureLabel()->text()});
        if (onConfirmation)
            onConfirmation();
        return answer;
    }
};

/** "1,ΑΒΓ12345678" as it goes over the line: 13 bytes of code page 1253. */
const QByteArray Written("1,\xC1\xC2\xC3" "12345678");
// Given to the device as its key; the read must show it in the key field, and the logs must never
// contain it in either letter case.
const QString Key = u"9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08"_s;

} // namespace

class TestPageGR : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and shared by every test function; logText reads its LogFolder.
    std::unique_ptr<CKassonicApp> m_app;
    // Started by startDevice in each test that needs a device and stopped in cleanup after every
    // test function.
    SimulatedPort m_port;
    // Holds the template file written by templateWithTabIsRefused; validity is checked once in
    // initTestCase.
    QTemporaryDir m_dir;

    /** A Greek device (country 1, code page 1253) speaking the frames of the model in use. */
    bool startDevice(const QString &serial, bool fiscalised = false)
    {
        // False when the pseudo-terminal cannot be opened, so the caller's QVERIFY fails before
        // any device setting is made.
        if (!m_port.start())
            return false;
        // Country 1 with code page 1253 is the Greek device;
        // deviceIsAskedAboutAfterTheConfirmation changes the country afterwards with setCountryNo.
        m_port.setCountry(1, 1253);
        m_port.device().setSerialNo(serial);
        m_port.device().setFiscalised(fiscalised);
        return true;
    }

    /** The commands the device received, first frames only. */
    QList<int> commands()
    {
        // Collects command numbers in the order the device received them.
        QList<int> list;
        for (const SimReceived &r : m_port.device().received()) {
            // Repeated frames are skipped so a resent command is counted once and the tail after
            // the registration command stays exact.
            if (!r.repeated)
                list << r.command;
        }
        return list;
    }

    /** Everything the program's log folder holds (operation logs, traces, journal). */
    QString logText() const
    {
        QString text;
        // Walks subfolders too; files that cannot be opened are skipped, and all text is read as
        // UTF-8.
        QDirIterator files(m_app->LogFolder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    /** True once the page's operations are over (a confirmation may start a second one). */
    static bool settle(TestPage &page)
    {
        // The middle wait, up to 30 s for Read to be enabled again, spans the gap between the read
        // ending and a registration started after a confirmation, which one waitIdle alone could
        // return inside.
        return waitIdle(page) && QTest::qWaitFor([&page] { return page.readButton()->isEnabled(); }, 30000)
               && waitIdle(page);
    }

private slots:
    // Starts the program once as the Greek version; the code page check makes sure Written is the
    // encoding actually in use.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_app = testsupport::startProgram({u"kassonic"_s, u"--country=GR"_s});
        QVERIFY(m_app);
        QCOMPARE(m_app->settings.CodePage, 1253);
    }
    void init()
    {
        // Reset before every test so lastShown and shownCount reflect only that test's messages.
        MessageBox::reset();
        // Non-interactive so no message box blocks the test; answers come from setNextAnswer.
        MessageBox::setNonInteractive(true);
    }
    void cleanup() { m_port.stop(); }

    // Rows list the checks in order: entry picks the message passed to missing(), 5 for an empty
    // field and 6 for one too short, and the prefix is reported first even when the number is also
    // wrong.
    void checksInOrder_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("focus");
        QTest::newRow("prefix empty") << QString() << u"12345678"_s << 5 << int(FormGR::Prefix);
        QTest::newRow("prefix empty, number empty") << QString() << QString() << 5 << int(FormGR::Prefix);
        QTest::newRow("prefix of one") << u"Α"_s << u"12345678"_s << 6 << int(FormGR::Prefix);
        QTest::newRow("prefix of two, number short") << u"ΑΒ"_s << u"1"_s << 6 << int(FormGR::Prefix);
        QTest::newRow("number empty") << u"ΑΒΓ"_s << QString() << 5 << int(FormGR::Number);
        QTest::newRow("number of seven") << u"ΑΒΓ"_s << u"1234567"_s << 6 << int(FormGR::Number);
    }
    void checksInOrder()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, number);
        QFETCH(int, entry);
        QFETCH(int, focus);
        // The device runs although nothing may reach it, so the test can prove that not even the
        // read was sent.
        QVERIFY(startDevice(u"VTG00100234"_s));
        TestPage page;
        page.OnInitialUpdate();
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.fiscalise(prefix, number);
        // The message names the caption of the field's group box: "UIN" for the prefix.
        const QString caption = FormGR::caption(FormGR::Field(focus));
        QCOMPARE(MessageBox::lastShown().text, missing(entry, caption));
        QLineEdit *edit = page.fieldEdit(FormGR::Field(focus));
        // QTRY because focus can move only after pending events are processed.
        QTRY_VERIFY(edit->hasFocus());
        // The whole text is selected, so the next keystroke replaces the wrong value.
        QCOMPARE(edit->selectedText(), edit->text());
        QVERIFY(!page.waitingForRead());
        QVERIFY(page.sendButton()->isEnabled());
        // Nothing sent, not even the read.
        QTest::qWait(100);
        QVERIFY(m_port.device().received().isEmpty());
        QVERIFY(page.confirmations.isEmpty());
    }

    // Rows of typed characters and what the field keeps: the final sigma "ς" also becomes the
    // capital "Σ", and read-only fields stay empty.
    void typingFollowsTheSets_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("small Greek letters become capitals") << int(FormGR::Prefix) << u"αβς"_s << u"ΑΒΣ"_s;
        QTest::newRow("digits leave the prefix") << int(FormGR::Prefix) << u"1α2β"_s << u"ΑΒ"_s;
        QTest::newRow("letters leave the number") << int(FormGR::Number) << u"12ab34"_s << u"1234"_s;
        QTest::newRow("VAT number is read-only") << int(FormGR::VatNo) << u"123"_s << QString();
        QTest::newRow("key is read-only") << int(FormGR::AesKey) << u"ab"_s << QString();
        QTest::newRow("company name is read-only") << int(FormGR::CompanyName) << u"Οδός"_s << QString();
    }
    // No device and no shown window: key presses go straight to the edit, with Qt::Key_unknown and
    // the character as text, so only the character decides what the edit keeps.
    void typingFollowsTheSets()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        TestPage page;
        page.OnInitialUpdate();
        QLineEdit *edit = page.fieldEdit(FormGR::Field(field));
        for (const QChar c : typed) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
        // Compared with the row's "kept" column.
        QTEST(edit->text(), "kept");
    }

    // The reported serial is split into a prefix of three characters and the rest: "ΕΛΦ40012345"
    // gives "ΕΛΦ" and "40012345", three characters fill only the prefix, and two fill only the
    // number.
    void readFillsThePage_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("number");
        QTest::newRow("2 characters") << u"12"_s << QString() << u"12"_s;
        QTest::newRow("2 letters, shown as reported") << u"AB"_s << QString() << u"AB"_s;
        QTest::newRow("3 characters") << u"ΕΛΦ"_s << u"ΕΛΦ"_s << QString();
        QTest::newRow("11 characters") << u"ΕΛΦ40012345"_s << u"ΕΛΦ"_s << u"40012345"_s;
    }
    void readFillsThePage()
    {
        QFETCH(QString, serial);
        // The device is marked fiscalised and given the VAT number and Key as its fiscal identity,
        // which the read must copy into the page.
        QVERIFY(startDevice(serial, true));
        m_port.device().setFiscalIdentity(u"094019245"_s, Key, QString(), 0);
        SimState s = m_port.device().state();
        // Parameters 40 to 43 carry the company name, address, occupation and tax office; 42 is
        // empty on purpose.
        s.parameters95 = {{40, u"Καφετέρια «Ο Ήλιος» Ο.Ε."_s},
                          {41, u"Ερμού 25, Αθήνα 105 63"_s},
                          {42, QString()},
                          {43, u"Δ.Ο.Υ. Α' Αθηνών"_s}};
        m_port.device().setState(s);
        TestPage page;
        page.OnInitialUpdate();
        // "earlier" shows that an empty text read from the device clears the field rather than
        // leaving the old value.
        page.fieldEdit(FormGR::CompanyOccupation)->setText(u"earlier"_s);
        page.readButton()->click();
        QVERIFY(waitIdle(page));
        QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));
        // Exactly four parameter reads, in this order, and no other parameter text.
        QCOMPARE(m_port.texts(protocol::ParameterText), (QStringList{u"R40"_s, u"R41"_s, u"R42"_s, u"R43"_s}));
        QTEST(page.fieldEdit(FormGR::Prefix)->text(), "prefix");
        QTEST(page.fieldEdit(FormGR::Number)->text(), "number");
        // The result text names a value the page shows as reported but could not send.
        QCOMPARE(page.StatusText().contains(u"'Cash Register Registration Number' (\"AB\")"_s), serial == u"AB"_s);
        QCOMPARE(page.fieldEdit(FormGR::VatNo)->text(), u"094019245"_s);
        QCOMPARE(page.fieldEdit(FormGR::AesKey)->text(), Key);
        QCOMPARE(page.fieldEdit(FormGR::CompanyName)->text(), u"Καφετέρια «Ο Ήλιος» Ο.Ε."_s);
        // A comma inside a text stays; an empty text stays empty.
        QCOMPARE(page.fieldEdit(FormGR::CompanyAddress)->text(), u"Ερμού 25, Αθήνα 105 63"_s);
        QCOMPARE(page.fieldEdit(FormGR::CompanyOccupation)->text(), QString());
        QCOMPARE(page.fieldEdit(FormGR::TaxOffice)->text(), u"Δ.Ο.Υ. Α' Αθηνών"_s);
        QVERIFY(page.fieldEdit(FormGR::AesKey)->isReadOnly());
        QVERIFY(page.sendButton()->isEnabled());
        // Read must never send the registration command.
        QVERIFY(m_port.texts(FormGR::RegistrationCommand).isEmpty());
        // The logs hold the read and its company texts, never the key.
        const QString logs = logText();
        QVERIFY(logs.contains(u"Ερμού 25, Αθήνα 105 63"_s));
        QVERIFY(!logs.contains(Key, Qt::CaseInsensitive));
    }

    void fiscaliseWritesTheRegistrationNumber_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("confirmed") << int(CDialogFiscalConfirm::ResultConfirm);
        QTest::newRow("cancelled") << int(CDialogFiscalConfirm::ResultCancel);
    }
    void fiscaliseWritesTheRegistrationNumber()
    {
        QFETCH(int, answer);
        // The "confirmed" row registers; the "cancelled" row must leave the device untouched.
        const bool confirmed = answer == CDialogFiscalConfirm::ResultConfirm;
        QVERIFY(startDevice(u"VTG00100234"_s));
        TestPage page;
        page.answer = answer;
        page.OnInitialUpdate();
        page.fiscalise(u"ΑΒΓ"_s, u"12345678"_s);
        // Right after the click the page is already waiting for the read that comes before the
        // confirmation.
        QVERIFY(page.waitingForRead());
        QVERIFY(settle(page));

        QCOMPARE(page.confirmations.size(), 1);
        const TestPage::Shown shown = page.confirmations.first();
        QVERIFY(!shown.reading);
        QCOMPARE(shown.label, u"Cash Register Registration Number"_s);
        QCOMPARE(shown.serial, u"ΑΒΓ12345678"_s);
        QCOMPARE(shown.deviceSerial, u"VTG00100234"_s);
        // The read finished in time, so the device's date and time replace "N/A".
        QVERIFY2(shown.date != u"N/A"_s && shown.time != u"N/A"_s, qPrintable(shown.date));
        // The read before the confirmation reads no company texts and leaves the page as typed.
        QVERIFY(m_port.texts(protocol::ParameterText).isEmpty());
        QCOMPARE(page.fieldEdit(FormGR::Prefix)->text(), u"ΑΒΓ"_s);
        QCOMPARE(page.fieldEdit(FormGR::Number)->text(), u"12345678"_s);
        QVERIFY(page.sendButton()->isEnabled());
        if (!confirmed) {
            QVERIFY(m_port.dataBytes(FormGR::RegistrationCommand).isEmpty());
            QVERIFY(!m_port.device().isFiscalised());
            return;
        }
        // One 0x5B of 13 bytes in code page 1253, verified with 0x5A "I", ended by 0x4A.
        QCOMPARE(m_port.dataBytes(FormGR::RegistrationCommand), QList<QByteArray>{Written});
        const QList<int> sent = commands();
        // From the registration command onward, only the identification check and a status query
        // follow, in that order.
        QCOMPARE(sent.mid(sent.indexOf(FormGR::RegistrationCommand)), (QList<int>{protocol::GreekRegistration, protocol::Identification, protocol::Status}));
        // The identification check after registration uses the text "I".
        QCOMPARE(m_port.texts(protocol::Identification).last(), u"I"_s);
        QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));
        // The device's serial is now the prefix plus the number: "ΑΒΓ" + "12345678" =
        // "ΑΒΓ12345678".
        QCOMPARE(m_port.device().serialNo(), u"ΑΒΓ12345678"_s);
        QVERIFY(m_port.device().isFiscalised());
    }

    void deviceIsAskedAboutAfterTheConfirmation_data()
    {
        QTest::addColumn<bool>("fiscalised");
        QTest::addColumn<int>("country");
        QTest::addColumn<QString>("difference");
        // Each row makes one requirement fail and gives the difference the question must show, in
        // device and needed (or form) lines.
        QTest::newRow("fiscalised already") << true << int(protocol::country::Greece)
                                            << u"Fiscal state\r\n    device: Fiscalized\r\n    needed: Not fiscalized"_s;
        QTest::newRow("a Czech device") << false << int(protocol::country::Czechia)
                                        << u"Country\r\n    device: 14 (CZ)\r\n    form:   1 (GR)"_s;
    }
    void deviceIsAskedAboutAfterTheConfirmation()
    {
        // What the confirmation showed carries what the device must be: a Greek one, not fiscalised yet.
        QFETCH(bool, fiscalised);
        QFETCH(int, country);
        // The device's serial differs from the typed one, so the end of the test can show that it
        // was not changed.
        QVERIFY(startDevice(u"ΕΛΦ40012345"_s, fiscalised));
        m_port.device().setCountryNo(country);
        TestPage page;
        page.OnInitialUpdate();
        // The question is answered No; shownCount of 1 proves it is the only message box shown.
        MessageBox::setNextAnswer(QMessageBox::No);
        page.fiscalise(u"ΑΒΓ"_s, u"12345678"_s);
        QVERIFY(settle(page));
        QCOMPARE(page.confirmations.size(), 1);
        QCOMPARE(MessageBox::shownCount(), 1);
        const QString asked = MessageBox::lastShown().text;
        QFETCH(QString, difference);
        QVERIFY2(asked.contains(difference), qPrintable(asked));
        QVERIFY(m_port.dataBytes(FormGR::RegistrationCommand).isEmpty());
        QCOMPARE(m_port.device().serialNo(), u"ΕΛΦ40012345"_s);
        // The fiscal state stays as the row set it.
        QCOMPARE(m_port.device().isFiscalised(), fiscalised);
        QVERIFY2(page.StatusText().contains(u"\"Nothing was sent: the device does not match the form, and the question was answered No.\""_s),
                 qPrintable(page.StatusText()));
    }

    void refusedReadStillLeadsToTheConfirmation_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("confirmed: registered and verified") << int(CDialogFiscalConfirm::ResultConfirm);
        QTest::newRow("cancelled: nothing sent") << int(CDialogFiscalConfirm::ResultCancel);
    }
    void refusedReadStillLeadsToTheConfirmation()
    {
        // A device that refuses 0x63 before it is registered: the technician decides, with "N/A".
        QFETCH(int, answer);
        QVERIFY(startDevice(u"VTG00100234"_s));
        // Error 501 on the fiscal identity read; the confirmation must still appear, with "N/A"
        // values and the failure text.
        m_port.device().setCommandError(protocol::FiscalIdentity, 501);
        TestPage page;
        page.answer = answer;
        page.OnInitialUpdate();
        page.fiscalise(u"ΑΒΓ"_s, u"12345678"_s);
        QVERIFY(settle(page));
        QCOMPARE(page.confirmations.size(), 1);
        const TestPage::Shown shown = page.confirmations.first();
        QCOMPARE(shown.serial, u"ΑΒΓ12345678"_s);
        QCOMPARE(shown.deviceSerial, u"N/A"_s);
        QCOMPARE(shown.date, u"N/A"_s);
        QCOMPARE(shown.time, u"N/A"_s);
        QVERIFY2(shown.readFailure.contains(u"Error: 501"_s), qPrintable(shown.readFailure));
        if (answer != CDialogFiscalConfirm::ResultConfirm) {
            QVERIFY(m_port.dataBytes(FormGR::RegistrationCommand).isEmpty());
            QVERIFY(!m_port.device().isFiscalised());
            return;
        }
        QCOMPARE(m_port.dataBytes(FormGR::RegistrationCommand), QList<QByteArray>{Written});
        QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));
        QCOMPARE(m_port.device().serialNo(), u"ΑΒΓ12345678"_s);
        QVERIFY(m_port.device().isFiscalised());
        // After a confirmed registration the record marks the serial as confirmed, even though the
        // read before it failed.
        QVERIFY(page.Record().Fiscalization.SerialConfirmed);
    }

    void slowReadStillLeadsToTheConfirmation()
    {
        // Every command keeps the device busy for 2 s: the read takes longer than the page waits.
        QVERIFY(startDevice(u"VTG00100234"_s));
        SimFaults slow;
        // A busy time of 2 s on every command makes the read outlast the page's wait of
        // FormGR::ReadWaitMs.
        slow.busySeconds = 2;
        m_port.device().setFaults(slow);
        TestPage page;
        // Clearing the faults at confirmation lets the rest of the read and the registration
        // finish quickly.
        page.onConfirmation = [this] { m_port.device().setFaults(SimFaults()); };
        page.OnInitialUpdate();
        page.fiscalise(u"ΑΒΓ"_s, u"12345678"_s);
        QVERIFY(page.waitingForRead());
        // Up to 15 s for the confirmation, well beyond the page's own wait.
        QTRY_VERIFY_WITH_TIMEOUT(!page.confirmations.isEmpty(), 15000);
        const TestPage::Shown shown = page.confirmations.first();
        QVERIFY(shown.reading);
        // 50 ms of slack below the wait for timer accuracy and 1.5 s above it for the event loop.
        QVERIFY2(shown.afterMs >= FormGR::ReadWaitMs - 50 && shown.afterMs < FormGR::ReadWaitMs + 1500,
                 qPrintable(QString::number(shown.afterMs)));
        QCOMPARE(shown.date, u"N/A"_s);
        QCOMPARE(shown.time, u"N/A"_s);
        QCOMPARE(shown.serial, u"ΑΒΓ12345678"_s);
        QCOMPARE(shown.deviceSerial, u"N/A"_s);
        // Nothing is written before the answer, even though the dialog is already up.
        QVERIFY(m_port.dataBytes(FormGR::RegistrationCommand).isEmpty());

        // Confirmed while the read ran: the read ends, changes nothing confirmed, and the number goes out.
        QVERIFY(settle(page));
        QCOMPARE(page.confirmations.size(), 1);
        QCOMPARE(m_port.dataBytes(FormGR::RegistrationCommand), QList<QByteArray>{Written});
        QCOMPARE(page.fieldEdit(FormGR::Prefix)->text(), u"ΑΒΓ"_s);
        QCOMPARE(page.fieldEdit(FormGR::Number)->text(), u"12345678"_s);
        QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));
    }

    // Each row puts a tab into one value; key is the template line's name, "UIN" for the prefix.
    void templateWithTabIsRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("prefix") << u"UIN"_s << u"ΑΒ\tΓ"_s;
        QTest::newRow("number") << u"Cash Register Registration Number"_s << u"1234\t5678"_s;
    }
    void templateWithTabIsRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QVERIFY(startDevice(u"VTG00100234"_s));
        const QString path = m_dir.filePath(u"tab.fsc"_s);
        // Both lines start valid; only the line whose key matches the row gets the value with the
        // tab.
        QList<TemplateLine> lines{{u"UIN"_s, u"ΑΒΓ"_s}, {u"Cash Register Registration Number"_s, u"12345678"_s}};
        for (TemplateLine &line : lines) {
            if (line.key == key)
                line.value = value;
        }
        // The template is written in code page 1253, the program's Greek code page.
        QVERIFY(TemplateFile::write(path, lines, 1253).ok());
        TestPage page;
        page.OnInitialUpdate();
        // A prefix typed beforehand shows that the refused template replaces nothing.
        page.fieldEdit(FormGR::Prefix)->setText(u"ΔΕ"_s);
        // The next file dialog answers with this path, so opening reads the template just written.
        MessageBox::setNextFileName(path);
        page.fiscFiles(fiscalpage::FiscFilesOpen);
        QCOMPARE(MessageBox::lastShown().text, u"'%1' does not take the characters \"<TAB>\""_s.arg(key));
        // The page keeps what it had; the shortened value never reaches the edits.
        QCOMPARE(page.fieldEdit(FormGR::Prefix)->text(), u"ΔΕ"_s);
        QCOMPARE(page.fieldEdit(FormGR::Number)->text(), QString());
        // With the prefix of two letters the checks stop the click, so the device still receives
        // nothing.
        page.sendButton()->click();
        QTest::qWait(100);
        QVERIFY(m_port.device().received().isEmpty());
    }
};

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TestPageGR)
#include "test_pagegr.moc"
