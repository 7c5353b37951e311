/*
 * Tests the base fiscal page through a small subclass that adds one named field in a group box and
 * replaces the COM port dialog and the image message box with counters and canned answers. Some
 * tests feed device notifications and messages straight into the page's operation starter. Others
 * run real operations against a simulated device whose line is registered as a port with the
 * maker's USB vendor and product IDs. They check the status text, progress bar, device pane, idle
 * signal, edit commands routed through the page, and template files saved and opened by label
 * text. Each test starts with the message box helper reset and non-interactive and the stored COM
 * port number set to 0.
 */
#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "app/ui/EditNoPaste.h"
#include "app/ui/HexEdit.h"
#include "app/ui/MessageBox.h"
#include "devicelink/Worker.h"
#include "devicelink/ui/CDialogCOM.h"
#include "fiscal/ui/CFiscView.h"
#include "fiscal/ui/ImageMesBox.h"
#include "platform/PortSimulation.h"
#include "platform/Registry.h"
#include "protocol/Protocol.h"
#include "records/EcrPassport.h"
#include "simulator/SimLine.h"
#include "support/ProgramFixture.h"
#include "templates/TemplateDocument.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

/** A minimal country page: one field framed by a group box in the form area, and the base's frame. */
class TestPage : public CFiscView
{
public:
    // The port source defaults to the system's; tests that must find no port pass noPorts. The
    // base's read button, progress bar and status box are kept in public fields so tests can reach
    // them.
    explicit TestPage(PortSource source = PortSource::system())
        : CFiscView(1000, nullptr, source)
    {
        auto *layout = new QVBoxLayout(formArea());
        // The group box title is the key used for template lines, so changing it changes what an
        // opened template can match.
        group = new QGroupBox(u"Company name"_s, formArea());
        setControlId(group, 1001);
        auto *inner = new QVBoxLayout(group);
        name = new QLineEdit(group);
        inner->addWidget(name);
        layout->addWidget(group);
        setButtonTexts(u"Read"_s, u"Send"_s);
        button = readButton();
        progress = progressBar();
        status = statusBox();
    }

    // registerControls runs after the base setup, once every widget built in the constructor
    // exists.
    void OnInitialUpdate() override
    {
        CFiscView::OnInitialUpdate();
        registerControls();
    }
    // Records each update pair instead of acting on it, so tests can check what the operation
    // sent; it always returns 0.
    int OnViewUpdate(int wParam, int lParam) override
    {
        updates.append({wParam, lParam});
        return 0;
    }
    // The read button's handler starts an operation through the base's runOperation.
    void onRead() override { runOperation(false); }

    // The stubbed dialogs return comDialogResult and imageBoxAnswer; comDialogs and imageBoxes
    // count how often each was asked for.
    int comDialogResult = QDialog::Rejected;
    int comDialogs = 0;
    int imageBoxAnswer = CImageMesBox::ResultLeft;
    int imageBoxes = 0;
    QList<QPair<int, int>> updates;
    QGroupBox *group = nullptr;
    QLineEdit *name = nullptr;
    QPushButton *button = nullptr;
    QProgressBar *progress = nullptr;
    QPlainTextEdit *status = nullptr;

protected:
    // One template line, keyed by the group box's display text, with the edit's text as its value.
    QList<TemplateLine> templateLines() override { return {{displayText(group), name->text()}}; }
    // Looks the value up by the same display text, so after the group box is renamed an open finds
    // nothing and empties the edit.
    void applyTemplate(const QString &text) override { name->setText(FindFiscValueByText(text, displayText(group))); }
    // Stands in for the modal COM port dialog: counts the call and returns comDialogResult
    // (Rejected unless changed) without showing anything.
    int runComDialog(CDialogCOM &) override
    {
        ++comDialogs;
        return comDialogResult;
    }
    // Stands in for the image message box: counts it, records its text for checks and returns
    // imageBoxAnswer.
    int runImageMesBox(CImageMesBox &box) override
    {
        ++imageBoxes;
        lastBoxText = box.messageText();
        return imageBoxAnswer;
    }

public:
    QString lastBoxText;
};

// A port source that lists no ports and accepts no port name, so a start cannot find a device by
// itself.
PortSource noPorts()
{
    PortSource source;
    source.inventory = [] { return platform::PortInventory(); };
    source.usable = [](const QString &) { return false; };
    return source;
}

// The COM port settings key under the running instance's key; init writes Com-RealNumber 0 there.
QString portKey()
{
    return CKassonicApp::instance()->InstanceKey + u"\\ComPortSettings"_s;
}

} // namespace

class TestFiscView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_app = testsupport::startProgram({u"kassonic"_s});
        QVERIFY(m_app);
    }
    void init()
    {
        MessageBox::reset();
        MessageBox::setNonInteractive(true);
        // A stored port number of 0 keeps earlier tests' ports from being reused, so port lookup
        // depends only on the page's port source.
        WriteRegDword(portKey(), u"Com-RealNumber"_s, 0);
    }

    // Two busy notifications, 3 and then 11 in the low bits, must replace the waiting sentence
    // rather than append a second one, keep the earlier status line and leave the bar at 2.
    void twoBusyEventsLeaveOneSentence()
    {
        TestPage page(noPorts());
        page.OnInitialUpdate();
        // The CRLF in the status text shows as a single newline in the status box.
        page.StatusText() = u"'Reading'\r\n"_s;
        page.starter().onDeviceNotify(NotifyBusy, (0xC2u << 16) | 3, nullptr, nullptr);
        page.starter().onDeviceNotify(NotifyBusy, (0xC2u << 16) | 11, nullptr, nullptr);
        const QString shown = page.status->toPlainText();
        QCOMPARE(shown.count(u"The previous operation is still running for"_s), 1);
        QVERIFY(shown.endsWith(u" 11 seconds..."_s));
        QVERIFY(shown.startsWith(u"'Reading'\n"_s));
        QCOMPARE(page.progress->value(), 2);
    }

    // Kind 7 answers 6 without asking; kind 4 asks a standard Yes/No box whose queued No comes
    // back as 7; kind 6 asks the image box, whose stubbed default answer comes back as 4.
    void questionsAskTheRightBox_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<int>("imageBoxes");
        QTest::newRow("kind 7: yes without asking") << 7 << 6 << 0 << 0;
        QTest::newRow("kind 4: standard box, No") << 4 << 7 << 1 << 0;
        QTest::newRow("kind 6: Continue/Check box") << 6 << 4 << 0 << 1;
    }
    void questionsAskTheRightBox()
    {
        QFETCH(int, kind);
        QFETCH(int, answer);
        QFETCH(int, boxes);
        QFETCH(int, imageBoxes);
        TestPage page(noPorts());
        page.OnInitialUpdate();
        // Queued for the next standard box only, so it affects only the row that shows one.
        MessageBox::setNextAnswer(QMessageBox::No);
        DeviceMessage message;
        message.Message = WM_DEVICE_QUESTION;
        message.WParam = kind;
        // The question text is owned by the message through a unique_ptr.
        message.Text = std::make_unique<QString>(u"Set the device clock?"_s);
        QCOMPARE(page.starter().handleMessage(message), answer);
        QCOMPARE(MessageBox::shownCount(), boxes);
        QCOMPARE(page.imageBoxes, imageBoxes);
        // The standard box must be a question with exactly Yes and No buttons.
        if (boxes) {
            QCOMPARE(MessageBox::lastShown().icon, QMessageBox::Question);
            QCOMPARE(MessageBox::lastShown().buttons, QMessageBox::Yes | QMessageBox::No);
        }
        if (imageBoxes)
            QCOMPARE(page.lastBoxText, u"Set the device clock?"_s);
    }

    // Edit commands follow the focused widget: copy and cut need a selection in the focused edit,
    // and all four are off when a button has focus.
    void editCommandStates()
    {
        TestPage page(noPorts());
        page.OnInitialUpdate();
        // The window must be active for focus to land on the edit; QTRY_COMPARE waits until the
        // focus change has been processed.
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));

        page.name->setText(u"Acme"_s);
        page.name->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), page.name);
        // With no selection, neither copy nor cut may be offered.
        page.name->deselect();
        QVERIFY(!page.isCommandEnabled(CFiscView::IdEditCopy));
        QVERIFY(!page.isCommandEnabled(CFiscView::IdEditCut));
        page.name->selectAll();
        QVERIFY(page.isCommandEnabled(CFiscView::IdEditCopy));
        QVERIFY(page.isCommandEnabled(CFiscView::IdEditCut));

        // Cut empties the edit and makes paste and undo available; undo then brings Acme back.
        page.onCommand(CFiscView::IdEditCut);
        QVERIFY(page.name->text().isEmpty());
        QVERIFY(page.isCommandEnabled(CFiscView::IdEditPaste));
        QVERIFY(page.isCommandEnabled(CFiscView::IdEditUndo));
        page.onCommand(CFiscView::IdEditUndo);
        QCOMPARE(page.name->text(), u"Acme"_s);

        page.button->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), page.button);
        // With the button focused, every edit command is disabled.
        for (int id : {CFiscView::IdEditCopy, CFiscView::IdEditCut, CFiscView::IdEditPaste, CFiscView::IdEditUndo})
            QVERIFY(!page.isCommandEnabled(id));
    }

    // The commands change the text through the edit's slots, so the page itself
    // keeps the refusal of the restricted and read-only edits.
    void editCommandsKeepRefusals_data()
    {
        // Read-only refuses both paste and cut; the hex edit refuses pasting 987 but allows cut;
        // no-paste mode 1 refuses paste and mode 4 allows it.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("pastes");
        QTest::addColumn<bool>("cuts");
        QTest::newRow("plain edit") << u"plain"_s << true << true;
        QTest::newRow("read-only edit") << u"read-only"_s << false << false;
        QTest::newRow("hex edit") << u"hex"_s << false << true;
        QTest::newRow("no-paste mode 1") << u"no-paste 1"_s << false << true;
        QTest::newRow("no-paste mode 4") << u"no-paste 4"_s << true << true;
    }
    void editCommandsKeepRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(bool, pastes);
        QFETCH(bool, cuts);
        TestPage page(noPorts());
        QLineEdit *edit = nullptr;
        if (kind == u"hex"_s) {
            auto *hex = new CHexEdit(&page);
            hex->setMode(CHexEdit::ModeNoFilter);
            edit = hex;
        } else if (kind.startsWith(u"no-paste"_s)) {
            auto *noPaste = new CEditNoPaste(&page);
            // The last character of the row's kind gives the mode, 1 or 4.
            noPaste->setMode(kind.back().digitValue());
            edit = noPaste;
        } else {
            edit = new QLineEdit(&page);
            edit->setReadOnly(kind == u"read-only"_s);
        }
        // The extra edit is added before OnInitialUpdate, so it already exists when
        // registerControls runs.
        page.layout()->addWidget(edit);
        page.OnInitialUpdate();
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);

        // With 987 on the clipboard and the cursor after 12, an accepted paste gives 12987 and a
        // refused one leaves 12.
        QApplication::clipboard()->setText(u"987"_s);
        edit->setText(u"12"_s);
        edit->setCursorPosition(2);
        // Paste is enabled for every kind, including read-only, so any refusal has to happen when
        // the command runs.
        QVERIFY(page.isCommandEnabled(CFiscView::IdEditPaste));
        page.onCommand(CFiscView::IdEditPaste);
        QCOMPARE(edit->text(), pastes ? u"12987"_s : u"12"_s);

        edit->setText(u"34"_s);
        edit->selectAll();
        page.onCommand(CFiscView::IdEditCut);
        // A refused cut leaves 34 in place.
        QCOMPARE(edit->text(), cuts ? QString() : u"34"_s);
        // Copy works on every edit.
        edit->setText(u"56"_s);
        edit->selectAll();
        page.onCommand(CFiscView::IdEditCopy);
        // Copy works on every kind, read-only included.
        QCOMPARE(QApplication::clipboard()->text(), u"56"_s);
    }

    // With no ports, the stubbed COM dialog is shown once and rejects, so the start fails, the
    // status names COM0 from the stored number, and the device stays idle.
    void startWithoutPortShowsTheDialogAndFails()
    {
        TestPage page(noPorts());
        page.OnInitialUpdate();
        QVERIFY(!page.StartOperation(false));
        QCOMPARE(page.comDialogs, 1);
        QCOMPARE(page.StatusText(), u"COM port was not selected: COM0"_s);
        QVERIFY(page.isDeviceIdle());
    }

    void liveReadAndRemovalThroughTheView()
    {
        SimLine line;
        QVERIFY(line.start());
        line.device().setSerialNo(u"VT900100"_s);
        // The simulated device uses the current model's checksum mode so its replies match what
        // the program expects.
        line.device().setChecksumMode(m_app->CurrentModel.FirmPars.ChecksumMode);
        // Registering the line with the maker's USB IDs lets the default system port source find
        // it, which is why no COM dialog is expected.
        platform::registerSimulatedPort(
            {line.slavePath(), platform::MakerUsbPort.vendor, platform::MakerUsbPort.product, u"SIMFV1"_s, QString()});

        auto page = std::make_unique<TestPage>();
        page->OnInitialUpdate();
        // Attached before the start, so the spy catches both the busy and the idle change.
        QSignalSpy idle(page.get(), &CFiscView::deviceIdleChanged);
        QVERIFY(page->StartOperation(false));
        QCOMPARE(page->comDialogs, 0);
        // The found port is opened at 115200 baud.
        QCOMPARE(page->Port().BaudRate, 115200u);
        QVERIFY(!page->isDeviceIdle());
        // The run may take up to 20 seconds before the starter is free again.
        QTRY_VERIFY_WITH_TIMEOUT(!page->starter().isBusy(), 20000);
        // the window hears the device taken, then free again
        QCOMPARE(idle.size(), 2);
        QCOMPARE(idle.at(0).at(0).toBool(), false);
        QCOMPARE(idle.at(1).at(0).toBool(), true);
        QVERIFY2(page->LastOperationOk(), qPrintable(page->StatusText()));
        QVERIFY(page->status->toPlainText().startsWith(u"Operation OK"_s));
        QCOMPARE(page->Record().SerialNo, u"VT900100"_s);
        QCOMPARE(page->progress->value(), 100);
        // The last update pair is (0, 1), and (1, 0) also appears among the updates sent during
        // the run.
        QCOMPARE(page->updates.last(), qMakePair(0, 1));
        QVERIFY(page->updates.contains(qMakePair(1, 0)));

        // The device falls silent; pulling it out while the next read waits ends that read.
        SimFaults faults;
        // The device stops answering, so the next read stays waiting once the port is open.
        faults.silent = true;
        line.device().setFaults(faults);
        QVERIFY(page->StartOperation(false));
        QTRY_VERIFY_WITH_TIMEOUT(page->Port().IsOpen, 10000);
        QElapsedTimer timer;
        timer.start();
        // Removing the port while the read waits must end it within DrainMs plus one second, with
        // ResultPortOpenFailed, a Not connected status, the earlier serial number cleared and the
        // device idle.
        QVERIFY(platform::unregisterSimulatedPort(line.slavePath()));
        QTRY_VERIFY_WITH_TIMEOUT(!page->starter().isBusy(), 5000);
        QVERIFY(timer.elapsed() < OperationStarter::DrainMs + 1000);
        QCOMPARE(page->starter().lastResult(), ResultPortOpenFailed);
        QVERIFY(page->status->toPlainText().contains(u"Not connected"_s));
        QVERIFY(page->Record().SerialNo.isEmpty());
        QVERIFY(page->isDeviceIdle());
    }

    // While an operation runs the device pane says so, not what an earlier device said; the bar
    // only moves forward, however long the device keeps it waiting; at the end the keyboard is on
    // the button that started it, pressed with Enter.
    void whileAnOperationRuns()
    {
        SimLine line;
        QVERIFY(line.start());
        line.device().setSerialNo(u"VT900300"_s);
        line.device().setChecksumMode(m_app->CurrentModel.FirmPars.ChecksumMode);
        SimFaults faults;
        // The status command is made busy for 1.5 seconds, giving the run a wait that drives the
        // progress bar.
        faults.command = protocol::Status;
        faults.busySeconds = 1.5;
        line.device().setFaults(faults);
        platform::registerSimulatedPort(
            {line.slavePath(), platform::MakerUsbPort.vendor, platform::MakerUsbPort.product, u"SIMFV4"_s, QString()});

        auto page = std::make_unique<TestPage>();
        page->OnInitialUpdate();
        // An earlier device in the pane.
        auto earlier = std::make_unique<CEcrPassport>();
        earlier->Model = u"KS-100"_s;
        earlier->SerialNo = u"OTHER001"_s;
        // A done notification carrying a passport fills the pane with an earlier device; the
        // passport is moved into the starter.
        page->starter().onDeviceNotify(NotifyDone, 0, nullptr, std::move(earlier));
        QCOMPARE(page->deviceValue(UiTexts(texts::ui::SerialNumber)), u"OTHER001"_s);
        page->show();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QList<int> values;
        // Records every bar value so the test can check that it never goes backwards.
        connect(page->progress, &QProgressBar::valueChanged, page.get(), [&values](int v) { values << v; });
        page->button->setFocus();
        // Enter on the focused read button starts the operation through onRead.
        QTest::keyClick(page->button, Qt::Key_Return);
        QTRY_VERIFY(!page->isDeviceIdle());
        // While running, the pane drops the earlier serial number and the device row shows the
        // checking text.
        QCOMPARE(page->deviceValue(UiTexts(texts::ui::SerialNumber)), QString());
        QCOMPARE(page->deviceValue(UiTexts(texts::ui::Device)), UiTexts(texts::ui::Checking));
        QTRY_VERIFY_WITH_TIMEOUT(page->isDeviceIdle(), 20000);
        QVERIFY2(page->LastOperationOk(), qPrintable(page->StatusText()));
        QCOMPARE(page->deviceValue(UiTexts(texts::ui::SerialNumber)), u"VT900300"_s);
        // When it ends, focus is back on the button that started it.
        QTRY_COMPARE(QApplication::focusWidget(), page->button);
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QCOMPARE(values.last(), 100);
        QVERIFY(platform::unregisterSimulatedPort(line.slavePath()));

        // A wait far longer than the bar: it stops short of full instead of starting again.
        page->progress->setValue(0);
        values.clear();
        // 150 busy notifications with 0 to 149 in the low bits: the bar must never fall and must
        // stop at 99, short of full.
        for (int i = 0; i < 150; ++i)
            page->starter().onDeviceNotify(NotifyBusy, (0xC2u << 16) | i, nullptr, nullptr);
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QCOMPARE(page->progress->value(), 99);
    }

    void destroyingTheViewStopsTheOperation()
    {
        SimLine line;
        QVERIFY(line.start());
        SimFaults faults;
        faults.silent = true;
        line.device().setFaults(faults);
        platform::registerSimulatedPort(
            {line.slavePath(), platform::MakerUsbPort.vendor, platform::MakerUsbPort.product, u"SIMFV2"_s, QString()});
        auto page = std::make_unique<TestPage>();
        page->OnInitialUpdate();
        QVERIFY(page->StartOperation(false));
        // Waits until the port is open, so the page is destroyed while the silent device keeps the
        // read waiting.
        QTRY_VERIFY_WITH_TIMEOUT(page->Port().IsOpen, 10000);
        // Kept before reset so the worker can still be waited on after the page is gone.
        const auto worker = page->starter().Worker;
        // Created after the start, so it records only the idle changes from here on.
        QSignalSpy idle(page.get(), &CFiscView::deviceIdleChanged);
        QElapsedTimer timer;
        timer.start();
        page.reset();
        // Destroying the page must return within DrainMs plus one second rather than waiting for
        // the read to time out.
        QVERIFY(timer.elapsed() < OperationStarter::DrainMs + 1000);
        QVERIFY(worker->wait(5000));
        // The worker ends as stopped, not with a port or device result.
        QCOMPARE(worker->result(), ResultStopped);
        // the page's last word is that the device is free
        QVERIFY(!idle.isEmpty() && idle.last().at(0).toBool());
        platform::unregisterSimulatedPort(line.slavePath());
    }

    void templateSaveAsAndOpen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"shop.fsc"_s);
        TestPage page(noPorts());
        page.OnInitialUpdate();
        page.name->setText(u"Acme s.r.o."_s);
        // The helper supplies this path instead of showing the save dialog.
        MessageBox::setNextFileName(path);
        page.fiscFiles(fiscalpage::FiscFilesSaveAs);
        QCOMPARE(page.TemplatePath(), path);
        // Save As writes the file and makes it the page's template path.
        QVERIFY(QFile::exists(path));

        page.name->setText(u"changed"_s);
        page.onFiscFiles(1, fiscalpage::FiscFilesOpen); // wParam other than 0: ignored
        QCOMPARE(page.name->text(), u"changed"_s);
        MessageBox::setNextFileName(path);
        page.fiscFiles(fiscalpage::FiscFilesOpen);
        QCOMPARE(page.name->text(), u"Acme s.r.o."_s);
        // Opening also stores the path as LastUsedFiscFile under Settings.
        QCOMPARE(ReadRegString(u"Settings"_s, u"LastUsedFiscFile"_s), path);

        // Keys follow the label texts: under another caption nothing is found.
        page.group->setTitle(u"Trade name"_s);
        MessageBox::setNextFileName(path);
        page.fiscFiles(fiscalpage::FiscFilesOpen);
        QVERIFY(page.name->text().isEmpty());
    }

    void templateDialogsAddTheDefaultSuffix()
    {
        // The real dialogs: a name typed without an extension becomes NAME.fsc.
        QTemporaryDir dir;
        TestPage page(noPorts());
        page.OnInitialUpdate();
        page.name->setText(u"Acme s.r.o."_s);
        MessageBox::reset();
        // Turned off so the real QFileDialog opens; init turns it back on before the next test
        // even if a check here fails.
        MessageBox::setNonInteractive(false);
        int dialogs = 0;
        QTimer typer;
        // A timer polls every 10 ms for the modal file dialog, types a path without an extension
        // and accepts it; this is needed because the dialog's own loop blocks the test until it
        // closes.
        connect(&typer, &QTimer::timeout, &typer, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            ++dialogs;
            dialog->selectFile(dir.filePath(u"shop"_s));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        typer.start(10);
        page.fiscFiles(fiscalpage::FiscFilesSaveAs);
        QCOMPARE(page.TemplatePath(), dir.filePath(u"shop.fsc"_s));
        QVERIFY(QFile::exists(dir.filePath(u"shop.fsc"_s)));
        // The suffix is added before saving, so no file without the extension is created.
        QVERIFY(!QFile::exists(dir.filePath(u"shop"_s)));

        page.name->clear();
        // Open goes through the same dialog, and the name typed without an extension still finds
        // shop.fsc.
        page.fiscFiles(fiscalpage::FiscFilesOpen);
        QCOMPARE(page.name->text(), u"Acme s.r.o."_s);
        // Exactly one dialog each for Save As and Open.
        QCOMPARE(dialogs, 2);
        MessageBox::setNonInteractive(true);
    }

private:
    // Holds the program started in initTestCase for every test; m_app->CurrentModel supplies the
    // checksum mode for the simulated devices.
    std::unique_ptr<CKassonicApp> m_app;
};

// QTEST_MAIN creates the QApplication that the page, clipboard and file dialogs need.
QTEST_MAIN(TestFiscView)
#include "test_fiscview.moc"
