// The program on its built-in simulated device: started as "kassonic --simulate"
// starts it, the page finds the simulated USB port by itself, Read succeeds (and
// again) and the window shows all the time that no real device is connected.
// Run as root, ctest starts it as the user nobody (run-clean.sh --as-user), as a
// technician runs the window: root ignores a port's exclusive use.

#include "window/ProgramSetup.h"
#include "window/SimulatedDevice.h"
#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "window/MainFrame.h"
#include "app/ui/MessageBox.h"
#include "window/TabControlKassonic.h"
#include "fiscal/ui/CFiscView.h"
#include "platform/PortSimulation.h"
#include "simulator/SimLine.h"
#include "devicelink/FixedPort.h"
#include "support/Ser2net.h"
#include "protocol/Protocol.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The control id by which readThroughThePage and readThroughANamedNetworkPort look up the page's
// Read button through controlById.
constexpr int ReadButtonId = 1109;
// The upper bound for one whole Read to finish, passed to QTRY_VERIFY_WITH_TIMEOUT in place of
// that macro's default of 5 seconds.
constexpr int OperationTimeoutMs = 30000;

// True when some entry in the platform's list of simulated ports has exactly this path, and false
// on an empty list. The tests use it to check that start adds the port and stop removes it.
bool portRegistered(const QString &path)
{
    const QList<platform::SimulatedPort> ports = platform::simulatedPorts();
    return std::any_of(ports.begin(), ports.end(),
                       [&](const platform::SimulatedPort &p) { return p.Path == path; });
}

} // namespace

// Each test builds its application object through startApp, and cleanup drops it again, so every
// test and data row begins with a new CKassonicApp.
class TestSimulate : public QObject
{
    Q_OBJECT
private:
    // The application object of the running test. startApp replaces it and cleanup releases it.
    std::unique_ptr<CKassonicApp> m_app;

    /** The application object of a start with these arguments. */
    bool startApp(const QStringList &args)
    {
        // The reset comes first so the previous application object is destroyed before the next
        // one is built. Assigning the new one directly would construct it while the old one still
        // exists.
        m_app.reset();
        // The program name goes in front as the first argument, as on a command line:
        // {"--simulate"} becomes {"kassonic", "--simulate"}.
        m_app = std::make_unique<CKassonicApp>(QStringList{QStringLiteral("kassonic")} + args);
        return m_app->InitInstance();
    }

private slots:
    void initTestCase()
    {
        // Message boxes must not wait for a click, or a test would hang on the first one shown.
        MessageBox::setNonInteractive(true);
        // Installed once for the whole test case, before any test slot runs.
        programsetup::install();
    }

    void cleanup()
    {
        // The flag is set again after the reset, so the next test starts non-interactive whatever
        // reset leaves behind.
        MessageBox::reset();
        MessageBox::setNonInteractive(true);
        // Drops this test's application object so the next test builds its own.
        m_app.reset();
    }

    // Each row gives the arguments, the serial number the device must report and whether it must
    // report itself fiscalised. Without --sim-serial the serial is VT100234, and the third row
    // shows a single setting overriding the preset.
    void readThroughThePage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("fiscalised");
        QTest::newRow("bare --simulate: a fresh device")
            << QStringList{QStringLiteral("--simulate")} << QStringLiteral("VT100234") << false;
        QTest::newRow("fiscalised preset")
            << QStringList{QStringLiteral("--simulate=fiscalised")} << QStringLiteral("VT100234") << true;
        QTest::newRow("a single setting over the preset")
            << QStringList{QStringLiteral("--simulate=fresh"), QStringLiteral("--sim-serial=VT100777")}
            << QStringLiteral("VT100777") << false;
    }
    void readThroughThePage()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, serial);
        QFETCH(bool, fiscalised);
        // The same command line that startApp builds, passed to requested and start so that all
        // three see identical arguments.
        const QStringList arguments = QStringList{QStringLiteral("kassonic")} + args;
        QVERIFY(startApp(args));
        QVERIFY(SimulatedDevice::requested(arguments));

        SimulatedDevice simulated;
        QString error;
        // On failure start fills error, and that text becomes the failure message.
        QVERIFY2(simulated.start(arguments, &error), qPrintable(error));
        // The port the simulated device reports must already appear in the platform's list when
        // start returns.
        QVERIFY(portRegistered(simulated.portPath()));

        {
            // The frame lives in its own block, so it and its page are destroyed before the
            // simulated device is stopped below.
            CMainFrame frame;
            // Passing the marker text turns on the title suffix, the bar and the status pane that
            // are checked next.
            frame.setSimulatedDevice(simulated.markerText());
            frame.show();
            QVERIFY(QTest::qWaitForWindowExposed(&frame));

            // The marker is there and stays there: title, bar above the page, status pane.
            QVERIFY(frame.windowTitle().endsWith(CMainFrame::simulatedTitleSuffix()));
            QVERIFY(frame.simulatedBar() && frame.simulatedBar()->isVisible());
            QVERIFY(frame.simulatedBar()->text().contains(QStringLiteral("SIMULATED DEVICE")));
            QVERIFY(frame.simulatedPane() && frame.simulatedPane()->isVisible());
            // A temporary status bar message must not hide the simulated-device pane.
            frame.statusBar()->showMessage(QStringLiteral("a passing message"));
            QVERIFY(frame.simulatedPane()->isVisible());

            // dynamic_cast gives null when the live page is not a CFiscView, and the QVERIFY2
            // below then fails with its message.
            auto *page = dynamic_cast<CFiscView *>(frame.tabView()->livePage());
            QVERIFY2(page, "the country page of the build is live");
            auto *read = qobject_cast<QPushButton *>(page->controlById(ReadButtonId));
            QVERIFY(read);
            // The expected status is built from the same text tables the page uses. The last part
            // is message 25 when the row expects a fiscalised device and 26 otherwise.
            const QString expected = UiTexts(137) + QStringLiteral(" OK\r\n") + UiTexts(64) + QStringLiteral(" - ")
                + MessageTexts(fiscalised ? 25 : 26) + QLatin1Char('.');
            // Two Reads in a row: the first leaves the port free for the second (run as an ordinary user).
            for (int n = 1; n <= 2; ++n) {
                // Polls with QTRY's default timeout until Read is enabled, so the click never
                // lands on a disabled button.
                QTRY_VERIFY(read->isEnabled());
                read->click();
                QTRY_VERIFY_WITH_TIMEOUT(!page->starter().isBusy(), OperationTimeoutMs);
                // The comparison is exact, including the \r\n line end, and the failure message
                // names which of the two Reads went wrong.
                QVERIFY2(page->StatusText() == expected,
                         qPrintable(QStringLiteral("read %1: %2").arg(n).arg(page->StatusText())));
            }
            auto *box = qobject_cast<QPlainTextEdit *>(page->controlById(CFiscView::StatusBoxId));
            QVERIFY(box);
            // The box holds the same text with \n line ends. The replace works on a copy of
            // expected, so expected itself keeps its \r\n.
            QCOMPARE(box->toPlainText(), QString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            QVERIFY(page->LastOperationOk());
            // The serial comes from the row's data column, so the third row proves that
            // --sim-serial reached the device.
            QCOMPARE(page->Record().SerialNo, serial);
            // The exchange went over the simulated line, starting with the speed probe.
            QVERIFY(!simulated.line()->device().received().isEmpty());
            // received() is checked non-empty first, so taking first() is valid.
            QCOMPARE(simulated.line()->device().received().first().command, protocol::Status);
            QVERIFY(frame.simulatedBar()->isVisible());
        }

        // The path is kept before stop so the check after it can look for that same path.
        const QString path = simulated.portPath();
        simulated.stop();
        QVERIFY(!simulated.isRunning());
        QVERIFY(!portRegistered(path));
        simulated.stop(); // twice is harmless
    }

    // One language in one window: the device pane's captions, Stop and the simulated-device marks
    // speak the window's language, as the values beside them do.
    void oneLanguageInTheWindow_data()
    {
        // The sixth expected string is both the status pane text and the end of the title after an
        // em dash. The fifth is only the start of the bar text, which goes on after the preset
        // name.
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("expected"); // pane, serial caption, fiscal state, Stop, bar, status pane
        QTest::newRow("cs") << 1029
                            << QStringList{u"Zařízení"_s, u"Výrobní číslo:"_s, u"Nefiskalizováno"_s, u"&Zastavit"_s,
                                           u"SIMULOVANÉ ZAŘÍZENÍ (fresh"_s,
                                           u"SIMULOVANÉ ZAŘÍZENÍ"_s};
        QTest::newRow("ru") << 1049
                            << QStringList{u"Устройство"_s, u"Серийный номер:"_s, u"Не фискализировано"_s, u"&Стоп"_s,
                                           u"ИМИТИРУЕМОЕ УСТРОЙСТВО (fresh"_s, u"ИМИТИРУЕМОЕ УСТРОЙСТВО"_s};
        QTest::newRow("zh") << 2052
                            << QStringList{u"设备"_s, u"序列号:"_s, u"未初始化"_s, u"停止(&S)"_s,
                                           u"模拟设备（fresh"_s, u"模拟设备"_s};
    }
    void oneLanguageInTheWindow()
    {
        QFETCH(int, language);
        QFETCH(QStringList, expected);
        // The country stays CZ in every row, so only the language differs between them.
        const QStringList args{u"--language=%1"_s.arg(language), u"--country=CZ"_s, u"--simulate"_s};
        QVERIFY(startApp(args));
        SimulatedDevice simulated;
        QString error;
        QVERIFY2(simulated.start(QStringList{u"kassonic"_s} + args, &error), qPrintable(error));
        {
            CMainFrame frame;
            frame.setSimulatedDevice(simulated.markerText());
            frame.show();
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
            auto *page = dynamic_cast<CFiscView *>(frame.tabView()->livePage());
            QVERIFY(page);
            // The Read fills the device pane with values from the device, and the captions beside
            // them are checked afterwards.
            page->readButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(!page->starter().isBusy(), OperationTimeoutMs);
            QVERIFY2(page->LastOperationOk(), qPrintable(page->StatusText()));

            QCOMPARE(page->devicePane()->title(), expected[0]);
            QStringList captions;
            // findChildren searches recursively, so labels nested at any depth inside the pane are
            // collected.
            for (const QLabel *label : page->devicePane()->findChildren<QLabel *>())
                captions << label->text();
            QVERIFY2(captions.contains(expected[1]), qPrintable(captions.join(u" | "_s)));
            QVERIFY2(captions.contains(expected[2]), qPrintable(captions.join(u" | "_s)));
            QCOMPARE(page->stopButton()->text(), expected[3]);
            QVERIFY2(frame.simulatedBar()->text().startsWith(expected[4]), qPrintable(frame.simulatedBar()->text()));
            QCOMPARE(frame.simulatedPane()->text(), expected[5]);
            QVERIFY(frame.windowTitle().endsWith(u" — "_s + expected[5]));
        }
        simulated.stop();
    }

    // --port=rfc2217://…: the page reaches the device through a serial server, as the command line does,
    // and the stored port choice plays no part.
    void readThroughANamedNetworkPort()
    {
        // A missing ser2net makes this test fail rather than skip.
        QVERIFY2(testsupport::Ser2net::installed(), "ser2net is not installed (scripts/setup installs it)");
        const QStringList arguments{QStringLiteral("kassonic"), QStringLiteral("--simulate")};
        QVERIFY(startApp({QStringLiteral("--simulate")}));
        SimulatedDevice simulated;
        QString error;
        QVERIFY2(simulated.start(arguments, &error), qPrintable(error));
        // ser2net serves the simulated port over RFC 2217, and server.url() is the address the
        // page is then pointed at.
        testsupport::Ser2net server(simulated.portPath(), testsupport::Ser2net::Mode::Rfc2217);
        QVERIFY2(server.running(), qPrintable(server.output()));

        // A network address without a port number is refused: refusal() returns a non-empty
        // reason.
        QVERIFY(!FixedPort(QStringLiteral("rfc2217://127.0.0.1")).refusal().isEmpty());
        // The fixed port is set on CFiscView, not on one page. The scope guard clears it when the
        // function returns, including an early return from a failed QVERIFY, so later tests do not
        // inherit it.
        CFiscView::setFixedPort(std::make_shared<const FixedPort>(server.url()));
        const auto unset = qScopeGuard([] { CFiscView::setFixedPort(nullptr); });
        {
            CMainFrame frame;
            frame.show();
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
            auto *page = dynamic_cast<CFiscView *>(frame.tabView()->livePage());
            QVERIFY(page);
            auto *read = qobject_cast<QPushButton *>(page->controlById(ReadButtonId));
            QVERIFY(read);
            QTRY_VERIFY(read->isEnabled());
            read->click();
            QTRY_VERIFY_WITH_TIMEOUT(!page->starter().isBusy(), OperationTimeoutMs);
            QVERIFY2(page->LastOperationOk(), qPrintable(page->StatusText()));
            QCOMPARE(page->Record().SerialNo, QStringLiteral("VT100234"));
            // The page's starter must have used exactly the server's URL, whatever port choice is
            // stored.
            QCOMPARE(page->starter().Port.FullName, server.url());
            QVERIFY(!simulated.line()->device().received().isEmpty());
        }
        simulated.stop();
    }

    void realDeviceHasNoMarker()
    {
        // No --simulate here, so the frame must show none of the markers.
        QVERIFY(startApp({}));
        CMainFrame frame;
        QVERIFY(!frame.isSimulatedDevice());
        // Without a simulated device the bar does not exist, so simulatedBar() returns null.
        QVERIFY(!frame.simulatedBar());
        QVERIFY(!frame.windowTitle().contains(QStringLiteral("SIMULATED")));
        // Arguments are not matched by prefix: "--simulated-not" begins with "--simulate" but does
        // not request the simulated device.
        QVERIFY(!SimulatedDevice::requested({QStringLiteral("kassonic"), QStringLiteral("--simulated-not")}));
    }

    void f6MovesBetweenPanes()
    {
        QVERIFY(startApp({}));
        CMainFrame frame;
        frame.show();
        // The frame must be the active window, or the F6 key events would not reach the focus
        // widget.
        QApplication::setActiveWindow(&frame);
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QWidget *page = frame.tabView()->livePage()->pageWidget();
        QTabBar *tabs = frame.tabView()->tabWidget()->tabBar();

        const auto inPage = [page] {
            QWidget *f = QApplication::focusWidget();
            return f && page->isAncestorOf(f);
        };
        const auto onTabs = [tabs] { return QApplication::focusWidget() == tabs; };

        // The first F6 may land on the page or on the tab bar, depending on where focus started,
        // so the checks below are written relative to that first position.
        QTest::keyClick(&frame, Qt::Key_F6);
        QTRY_VERIFY(inPage() || onTabs());
        const bool startedOnTabs = onTabs();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QTRY_VERIFY(startedOnTabs ? inPage() : onTabs());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QTRY_VERIFY(startedOnTabs ? onTabs() : inPage());
        // Shift+F6 steps back one place. After two forward steps focus is back at the first
        // position, so stepping back lands on the other one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
        QTRY_VERIFY(startedOnTabs ? inPage() : onTabs());
    }

    // Each row gives bad arguments and a piece of text the error message must contain.
    void badOptionsStartNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown preset") << QStringList{QStringLiteral("--simulate=broken")}
                                        << QStringLiteral("Unknown preset \"broken\"");
        QTest::newRow("option without value")
            << QStringList{QStringLiteral("--simulate"), QStringLiteral("--sim-busy")}
            << QStringLiteral("\"--sim-busy\" needs a value");
        QTest::newRow("unknown setting")
            << QStringList{QStringLiteral("--simulate"), QStringLiteral("--sim-colour=red")}
            << QStringLiteral("colour");
        QTest::newRow("bad number")
            << QStringList{QStringLiteral("--simulate"), QStringLiteral("--sim-busy=soon")} << QStringLiteral("busy");
    }
    void badOptionsStartNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        // Counting the ports beforehand shows that a failed start adds none, even when earlier
        // tests have left ports registered.
        const qsizetype before = platform::simulatedPorts().size();
        SimulatedDevice simulated;
        QString error;
        QVERIFY(!simulated.start(QStringList{QStringLiteral("kassonic")} + args, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(!simulated.isRunning());
        QCOMPARE(platform::simulatedPorts().size(), before);
    }

    // Each row gives the country number and code page the device must report, its fiscal state,
    // and a piece of the marker text.
    void deviceOfThePagesCountry_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("country");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<bool>("fiscalised");
        QTest::addColumn<QString>("marker");
        QTest::newRow("--country=SI --simulate=fiscalised")
            << QStringList{QStringLiteral("--country=SI"), QStringLiteral("--simulate=fiscalised")} << 31 << 1250 << true
            << QStringLiteral("(fiscalised, SI)");
        // Without --country the device reports country 14, and the marker names CZ.
        QTest::newRow("the build's country") << QStringList{QStringLiteral("--simulate")} << 14 << 1250 << false
                                             << QStringLiteral("(fresh, CZ)");
        // --sim-country=24 changes only the number the device reports; the marker still names GR
        // from --country.
        QTest::newRow("--sim-country=N reports another number")
            << QStringList{QStringLiteral("--country=GR"), QStringLiteral("--simulate"), QStringLiteral("--sim-country=24")}
            << 24 << 1250 << false << QStringLiteral("(fresh, GR)");
        // --sim-country=KZ switches the whole device to that country, and it then reports code
        // page 1251 instead of 1250.
        QTest::newRow("--sim-country=XX another country's device")
            << QStringList{QStringLiteral("--simulate=fresh"), QStringLiteral("--sim-country=KZ")} << 11 << 1251 << false
            << QStringLiteral("(fresh, KZ)");
    }
    void deviceOfThePagesCountry()
    {
        QFETCH(QStringList, args);
        QFETCH(int, country);
        QFETCH(int, codePage);
        QFETCH(bool, fiscalised);
        QFETCH(QString, marker);
        QVERIFY(startApp(args));
        SimulatedDevice simulated;
        QString error;
        QVERIFY2(simulated.start(QStringList{QStringLiteral("kassonic")} + args, &error), qPrintable(error));
        // The state is read from the simulated device behind the line, not from anything the page
        // shows.
        const SimState state = simulated.line()->device().state();
        QCOMPARE(state.countryNo, country);
        QCOMPARE(state.codePage, codePage);
        QCOMPARE(state.fiscalised, fiscalised);
        QVERIFY2(simulated.markerText().contains(marker), qPrintable(simulated.markerText()));
    }

    // What the screenshots show: 1600 pixels at 150 % leave 1066 for the window, and there no
    // button, radio button or framed caption of any page gets less width than it needs.
    void everyPageFitsA1600PixelScreenAt150Percent_data()
    {
        QTest::addColumn<QString>("country");
        for (const char *code : {"CZ", "GR", "KZ", "PA", "SI", "TZ"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    void everyPageFitsA1600PixelScreenAt150Percent()
    {
        QFETCH(QString, country);
        QVERIFY(startApp({QStringLiteral("--country=") + country}));
        CMainFrame frame;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Integer arithmetic: 1600 * 2 = 3200, and 3200 / 3 truncates to 1066.
        constexpr int Width = 1600 * 2 / 3;
        frame.resize(Width, frame.height());
        // QTRY_COMPARE keeps polling, because the window system may apply the resize later.
        QTRY_COMPARE(frame.width(), Width);
        QWidget *page = frame.tabView()->livePage()->pageWidget();
        // Only controls visible relative to the page are measured; hidden ones may be narrower
        // than their size hint.
        for (const QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
            if (button->isVisibleTo(page))
                QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
        for (const QGroupBox *box : page->findChildren<QGroupBox *>()) {
            if (box->isVisibleTo(page))
                QVERIFY2(box->width() >= box->minimumSizeHint().width(), qPrintable(box->title()));
        }
    }

    void helpListsThePresets()
    {
        // helpText is static, so this test needs no application object and no started device.
        const QString help = SimulatedDevice::helpText();
        for (const QString &preset : {QStringLiteral("fresh"), QStringLiteral("fiscalised"), QStringLiteral("clock-off")})
            QVERIFY2(help.contains(preset), qPrintable(preset));
        QVERIFY(help.contains(QStringLiteral("--sim-KEY=VALUE")));
    }
};

// QTEST_MAIN creates the application object and runs each private slot in turn. The moc include
// supplies the code for the Q_OBJECT class declared in this file.
QTEST_MAIN(TestSimulate)
#include "test_simulate.moc"
