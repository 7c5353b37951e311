/*
 * Qt Test suite for the main window, CMainFrame, and the About dialog. Each test gets a fresh
 * CKassonicApp from init(), which also clears any hooks an earlier test installed. initTestCase()
 * installs a page factory so every tab page is a RecordingPage. Tests then compare the page's call
 * log with what a menu action, key or runCommand should have forwarded. Hooks for opening folders,
 * error boxes and the test-mode dialog are set before each frame is constructed. Placement and
 * other settings are checked through ReadRegDword on the app's registry keys.
 */
#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "window/AboutDialog.h"
#include "app/LocaleFormat.h"
#include "window/MainFrame.h"
#include "app/ui/MessageBox.h"
#include "window/TabControlKassonic.h"
#include "platform/Registry.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

/** A page that records what the frame asked of it. */
class RecordingPage : public QWidget, public IFiscalPage
{
public:
    // Takes its parent from the page factory, so the page is owned by the tab view that builds it.
    explicit RecordingPage(QWidget *parent)
        : QWidget(parent)
    {
    }
    QWidget *pageWidget() override { return this; }
    // Logs the parameter it was given: CmdOpen arrives as "files 0" and CmdSaveAs as "files 1" in
    // commandsReachPage.
    void fiscFiles(int lParam) override { calls << QStringLiteral("files %1").arg(lParam); }
    // Logs both parameters; CmdComPort arrives here as "settings 2002 2002".
    void settingsChanged(int w, int l) override { calls << QStringLiteral("settings %1 %2").arg(w).arg(l); }
    void onCommand(int id) override { calls << QStringLiteral("command %1").arg(id); }
    // A command counts as enabled only when its id is listed in enabled. The list starts empty, so
    // every command starts refused until a test fills it.
    bool isCommandEnabled(int id) const override { return enabled.contains(id); }
    // Each forwarded call, in arrival order; tests compare the whole list to check that exactly
    // one call, or none, got through.
    QStringList calls;
    // Command ids this page accepts; the list is read on every isCommandEnabled query, so changing
    // it takes effect at the frame's next refresh.
    QList<int> enabled;
};

} // namespace

// Each private slot is one Qt Test case; init() and cleanup() run around every case, so each case
// starts with no hooks and a newly initialised application.
class TestMainFrame : public QObject
{
    Q_OBJECT
private:
    // Owns the application object for the current case; cleanup() destroys it so no state carries
    // into the next case.
    std::unique_ptr<CKassonicApp> m_app;

    // Restarts the application with the given arguments after a fixed program name, which stands
    // in the argv[0] position.
    void startApp(const QStringList &args)
    {
        // The previous application is destroyed before the new one is built, so two never exist at
        // once.
        m_app.reset();
        m_app = std::make_unique<CKassonicApp>(QStringList{QStringLiteral("kassonic")} + args);
        QVERIFY(m_app->InitInstance());
        // Marks the device idle, so commands start free of the busy gate that
        // busyGreysCommandsAndTabs exercises.
        m_app->DeviceIdle = 1;
    }
    // Returns null when the live page is not a RecordingPage; windowBasics asserts it is not.
    static RecordingPage *page(const CMainFrame &frame)
    {
        // windowBasics asserts this cast is non-null, confirming the factory built the live page.
        return dynamic_cast<RecordingPage *>(frame.tabView()->livePage());
    }

private slots:
    // The factory is installed once for the whole run, so every tab page built in any case is a
    // RecordingPage.
    void initTestCase()
    {
        CTabControlKassonic::setPageFactory(
            [](QWidget *parent) -> IFiscalPage * { return new RecordingPage(parent); });
    }

    void init()
    {
        // Hooks are static, so clearing them here keeps one case's stubs from reaching the next
        // case's frame.
        CMainFrame::setHooks({});
        startApp({});
    }

    void cleanup() { m_app.reset(); }

    // The instance number is read from the first argument with or without a leading slash.
    // "instance2" gives " (2)", "/instance10" gives " (10)", and no argument gives no suffix.
    void title_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("no instance") << QStringList{} << QString();
        QTest::newRow("instance 2") << QStringList{QStringLiteral("instance2")} << QStringLiteral(" (2)");
        QTest::newRow("instance 10") << QStringList{QStringLiteral("/instance10")} << QStringLiteral(" (10)");
    }
    void title()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, suffix);
        // The app is restarted with the row's arguments, replacing the one init() built.
        startApp(args);
        CMainFrame frame;
        QVERIFY(!m_app->AppTitle.isEmpty());
        QCOMPARE(frame.windowTitle(), m_app->AppTitle + suffix);
        // Refreshing again does not append the number twice.
        frame.refreshTitle();
        QCOMPARE(frame.windowTitle(), m_app->AppTitle + suffix);
    }

    void windowBasics()
    {
        CMainFrame frame;
        QCOMPARE(frame.minimumSize(), QSize(1010, 760));
        // With no test mode chosen, the caption bar shows the fiscalization warning,
        // ConfirmTexts(10).
        QCOMPARE(frame.captionBar()->text(), ConfirmTexts(10));
        // Status pane 9 is the last one: it exists and holds the clock, while index 10 returns
        // null.
        QVERIFY(frame.statusPane(9));
        QVERIFY(!frame.statusPane(10));
        QVERIFY(!frame.statusPane(9)->text().isEmpty()); // the clock
        // The status bar is at least one text line high, so pane texts are not clipped vertically.
        QVERIFY(frame.statusBar()->minimumHeight() >= frame.statusBar()->fontMetrics().height());
        QCOMPARE(frame.tabView()->tabWidget()->count(), 1);
        QCOMPARE(frame.tabView()->tabWidget()->tabText(0), QStringLiteral("Fiscal"));
        QVERIFY(page(frame));
        // The default -1 tells an absent value apart from a stored one; building the frame must
        // have written the app's ApplicationLook.
        QCOMPARE(ReadRegDword(m_app->RegistryRoot, QStringLiteral("ApplicationLook"), -1),
                 m_app->ApplicationLook);
    }

    // Started with --language, the window's own texts are in that language
    // wherever the language has its own table.
    void chosenLanguage_data()
    {
        // Language ids are the values passed as --language; the rows cover Czech, Russian and
        // Chinese.
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("bar");
        QTest::addColumn<QString>("caption");
        QTest::newRow("cs") << 1029
                            << QStringList{u"&Fiskální soubory"_s, u"&COM port"_s, u"Složka &protokolů"_s, u"&Historie"_s, QString(),
                                           u"&O programu"_s}
                            << u"UPOZORNĚNÍ: Operace fiskalizace je nevratná!"_s;
        QTest::newRow("ru") << 1049
                            << QStringList{u"&Фискальные файлы"_s, u"&COM-порт"_s, u"Папка &журналов"_s, u"&История"_s, QString(),
                                           u"&О программе"_s}
                            << u"ВНИМАНИЕ: Операция фискализации необратима!"_s;
        // Chinese has its own menu texts but no confirmation texts, so the caption falls back to
        // the English warning.
        QTest::newRow("zh: no Chinese confirmation texts")
            << 2052
            << QStringList{u"税控文件(&F)"_s, u"COM 端口(&C)"_s, u"日志文件夹(&L)"_s, u"历史记录(&H)"_s, QString(), u"关于(&A)"_s}
            << u"WARNING: The fiscalization operation is irreversible!"_s;
    }
    // Collects the menu bar's top-level action texts in order, including any text-less entry, and
    // compares the list with the row.
    void chosenLanguage()
    {
        QFETCH(int, language);
        startApp({u"--language=%1"_s.arg(language)});
        CMainFrame frame;
        QStringList bar;
        for (const QAction *action : frame.menuBar()->actions())
            bar << action->text();
        QTEST(bar, "bar");
        QTEST(frame.captionBar()->text(), "caption");
    }

    // Dates and times in the chosen locale's own form; a time-zone field is left out.
    void localeTexts_data()
    {
        // Every row formats the same fixed date and time, so only the locale's form differs. Czech
        // uses a two-digit year with leading-zero day and month; Chinese puts the full year first.
        // Bulgarian keeps its quoted suffixes " г." and " ч.".
        QTest::addColumn<int>("localeId");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("cs") << 1029 << u"05.11.26"_s << u"9:07:03"_s;
        QTest::newRow("es 1034, zone in brackets") << 1034 << u"5/11/26"_s << u"9:07:03"_s;
        QTest::newRow("bg, quoted text kept") << 1026 << u"5.11.26 г."_s << u"9:07:03 ч."_s;
        QTest::newRow("zh, zone in front") << 2052 << u"2026/11/5"_s << u"09:07:03"_s;
        QTest::newRow("zh_HK, zone in square brackets") << 3076 << u"5/11/2026"_s << u"上午9:07:03"_s;
    }
    // Calls the formatting functions directly; no frame is needed.
    void localeTexts()
    {
        QFETCH(int, localeId);
        QTEST(localeformat::dateText(QDate(2026, 11, 5), localeId), "date");
        QTEST(localeformat::timeText(QTime(9, 7, 3), localeId), "time");
    }

    // Placement is restored only when all four stored edges are nonzero; any zero edge leaves the
    // window where its constructor put it.
    void placementRestore_data()
    {
        QTest::addColumn<QList<int>>("edges"); // left, top, right, bottom
        QTest::addColumn<bool>("restored");
        QTest::newRow("all set") << QList<int>{40, 30, 1240, 930} << true;
        QTest::newRow("left 0") << QList<int>{0, 30, 1240, 930} << false;
        QTest::newRow("top 0") << QList<int>{40, 0, 1240, 930} << false;
        QTest::newRow("right 0") << QList<int>{40, 30, 0, 930} << false;
        QTest::newRow("bottom 0") << QList<int>{40, 30, 1240, 0} << false;
    }
    void placementRestore()
    {
        QFETCH(QList<int>, edges);
        QFETCH(bool, restored);
        // A numbered instance writes its placement under its own InstanceKey, so the values here
        // do not reach other instances.
        startApp({QStringLiteral("instance7")});
        const QString key = m_app->InstanceKey;
        const char *names[] = {"WNDSTATUS_LEFT", "WNDSTATUS_TOP", "WNDSTATUS_RIGHT", "WNDSTATUS_BOTTOM"};
        for (int i = 0; i < 4; ++i)
            QVERIFY(WriteRegDword(key, QLatin1String(names[i]), edges[i]));
        QVERIFY(WriteRegDword(key, QStringLiteral("WNDSTATUS_SHOWCMD"), 1));

        CMainFrame frame;
        const QRect before = frame.geometry();
        frame.restorePlacement();
        // Stored right and bottom are exclusive edges, while QRect's point constructor takes
        // inclusive corners. So {40, 30, 1240, 930} becomes a rectangle at 40,30 sized 1200 x 900.
        const QRect saved(QPoint(edges[0], edges[1]), QPoint(edges[2] - 1, edges[3] - 1));
        if (restored)
            QCOMPARE(frame.geometry(), saved);
        else
            QCOMPARE(frame.geometry(), before);
    }

    // Shows, resizes and closes a window so closing stores its placement, then checks the stored
    // edges and that a new frame restores them.
    void placementRoundTrip()
    {
        startApp({QStringLiteral("instance4")});
        const QString key = m_app->InstanceKey;
        {
            CMainFrame frame;
            // Geometry is set before showing and again once the window is exposed, so the final
            // geometry is the test's even if showing moved the window.
            frame.setGeometry(100, 80, 1100, 800);
            frame.show();
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
            frame.setGeometry(100, 80, 1100, 800);
            // Closing is what writes the placement read back below.
            frame.close();
        }
        QCOMPARE(ReadRegDword(key, QStringLiteral("WNDSTATUS_LEFT"), 0), 100);
        QCOMPARE(ReadRegDword(key, QStringLiteral("WNDSTATUS_TOP"), 0), 80);
        // The right edge is left plus width, 100 + 1100 = 1200; likewise the bottom is 80 + 800 =
        // 880. Both are exclusive edges, as placementRestore expects.
        QCOMPARE(ReadRegDword(key, QStringLiteral("WNDSTATUS_RIGHT"), 0), 1200);
        QCOMPARE(ReadRegDword(key, QStringLiteral("WNDSTATUS_BOTTOM"), 0), 880);
        // A normal, unmaximised window is stored with show command 1.
        QCOMPARE(ReadRegDword(key, QStringLiteral("WNDSTATUS_SHOWCMD"), 0), 1);
        // Another instance keeps its own placement.
        QCOMPARE(ReadRegDword(key + QStringLiteral("5"), QStringLiteral("WNDSTATUS_LEFT"), 0), 0);

        // Built under the same app and instance key, so it reads the values the first frame wrote.
        CMainFrame again;
        again.restorePlacement();
        QCOMPARE(again.geometry(), QRect(100, 80, 1100, 800));
    }

    void commandsReachPage_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("call");
        QTest::newRow("open") << int(CMainFrame::CmdOpen) << QStringLiteral("files 0");
        QTest::newRow("save as") << int(CMainFrame::CmdSaveAs) << QStringLiteral("files 1");
        QTest::newRow("com port") << int(CMainFrame::CmdComPort) << QStringLiteral("settings 2002 2002");
    }
    // Triggering the menu action forwards exactly one call to the page, with the parameters the
    // row expects.
    void commandsReachPage()
    {
        QFETCH(int, command);
        QFETCH(QString, call);
        CMainFrame frame;
        frame.action(CMainFrame::Command(command))->trigger();
        QCOMPARE(page(frame)->calls, QStringList{call});
    }

    void shortcuts()
    {
        CMainFrame frame;
        QCOMPARE(frame.action(CMainFrame::CmdOpen)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        QCOMPARE(frame.action(CMainFrame::CmdSaveAs)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        // The shortcut lives on the QAction itself; the text has no tab-separated key name
        // appended.
        QVERIFY(!frame.action(CMainFrame::CmdOpen)->text().contains(QLatin1Char('\t')));
    }

    // Each edit command has two key chords: Copy, Cut and Paste have a Ctrl form and an Insert or
    // Delete form, and Undo has Ctrl+Z and Alt+Backspace. Keys and modifiers are stored as int for
    // the data columns.
    void clipboardKeysReachPage_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+C") << int(CMainFrame::CmdEditCopy) << int(Qt::Key_C) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Insert") << int(CMainFrame::CmdEditCopy) << int(Qt::Key_Insert) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+X") << int(CMainFrame::CmdEditCut) << int(Qt::Key_X) << int(Qt::ControlModifier);
        QTest::newRow("Shift+Delete") << int(CMainFrame::CmdEditCut) << int(Qt::Key_Delete) << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+V") << int(CMainFrame::CmdEditPaste) << int(Qt::Key_V) << int(Qt::ControlModifier);
        QTest::newRow("Shift+Insert") << int(CMainFrame::CmdEditPaste) << int(Qt::Key_Insert) << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Z") << int(CMainFrame::CmdEditUndo) << int(Qt::Key_Z) << int(Qt::ControlModifier);
        QTest::newRow("Alt+Backspace") << int(CMainFrame::CmdEditUndo) << int(Qt::Key_Backspace) << int(Qt::AltModifier);
    }
    void clipboardKeysReachPage()
    {
        QFETCH(int, command);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        CMainFrame frame;
        RecordingPage *p = page(frame);
        // Parented to the page, so the key event starts inside the page and the page deletes the
        // button.
        auto *button = new QPushButton(QStringLiteral("Read"), p);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const auto press = [&] {
            QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        };

        // The page says the command cannot act: the key does not reach it.
        frame.updateCommands();
        QVERIFY(!frame.action(CMainFrame::Command(command))->isEnabled());
        press();
        QVERIFY(p->calls.isEmpty());

        // Enabled by the page, and not held back by a running device operation.
        p->enabled = {command};
        // Emitting false marks the device busy and refreshes the actions. The edit command still
        // turns enabled, unlike the file and settings commands in busyGreysCommandsAndTabs.
        emit frame.tabView()->deviceIdleChanged(false);
        QVERIFY(frame.action(CMainFrame::Command(command))->isEnabled());
        press();
        QCOMPARE(p->calls, QStringList{QStringLiteral("command %1").arg(command)});

        // The page is asked again when the command runs.
        p->enabled.clear();
        // The page now refuses. runCommand asks it again, forwards nothing and leaves the action
        // disabled.
        frame.runCommand(CMainFrame::Command(command));
        QCOMPARE(p->calls.size(), 1);
        QVERIFY(!frame.action(CMainFrame::Command(command))->isEnabled());

        // The menu bar keeps its own commands only.
        QVERIFY(!frame.menuBar()->actions().contains(frame.action(CMainFrame::Command(command))));
    }

    void busyGreysCommandsAndTabs()
    {
        int folders = 0;
        MainFrameHooks hooks;
        // Counts the folder requests that get past the busy check; returning true reports that a
        // file manager opened.
        hooks.openFolder = [&folders](const QString &) {
            ++folders;
            return true;
        };
        CMainFrame::setHooks(hooks);
        CMainFrame frame;
        QTabWidget *tabs = frame.tabView()->tabWidget();
        // A second tab makes a tab change possible, so refusing one is observable.
        tabs->addTab(new QWidget, QStringLiteral("Other"));
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        // the live page reports its device taken
        emit frame.tabView()->deviceIdleChanged(false);
        // The frame mirrors the page's busy signal into the app's DeviceIdle flag, 0 for busy.
        QCOMPARE(m_app->DeviceIdle.load(), 0);
        // All six file, settings and test commands turn grey while busy; About is the one checked
        // to stay enabled.
        for (auto c : {CMainFrame::CmdOpen, CMainFrame::CmdSaveAs, CMainFrame::CmdComPort,
                       CMainFrame::CmdLogFolder, CMainFrame::CmdTestModes, CMainFrame::CmdTesterLimits})
            QVERIFY2(!frame.action(c)->isEnabled(), qPrintable(QString::number(c)));
        QVERIFY(frame.action(CMainFrame::CmdAbout)->isEnabled());

        // Neither the keyboard nor a direct request reaches the page.
        QTest::keyClick(&frame, Qt::Key_O, Qt::ControlModifier);
        frame.runCommand(CMainFrame::CmdComPort);
        frame.runCommand(CMainFrame::CmdLogFolder);
        QVERIFY(page(frame)->calls.isEmpty());
        QCOMPARE(folders, 0);

        // No tab change: by request, by mouse, by keyboard.
        QVERIFY(!frame.tabView()->requestTabChange(1));
        // Clicks the centre of tab 1; the current index must stay 0 afterwards.
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
        QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 0);

        // Idle again: the page's word alone enables everything.
        emit frame.tabView()->deviceIdleChanged(true);
        QCOMPARE(m_app->DeviceIdle.load(), 1);
        QVERIFY(frame.action(CMainFrame::CmdOpen)->isEnabled());
        QTest::keyClick(&frame, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(page(frame)->calls, QStringList{QStringLiteral("files 0")});
        frame.runCommand(CMainFrame::CmdLogFolder);
        QCOMPARE(folders, 1);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
        QCOMPARE(tabs->currentIndex(), 1);
        // Switching tabs stores the new index under LastActiveMainTab in the app's registry root.
        QCOMPARE(ReadRegDword(m_app->RegistryRoot, QStringLiteral("LastActiveMainTab"), -1), 1);
    }

    // Without a file manager the message names the folder, in the window's language, under the
    // command's name without its accelerator mark.
    void logFolderWithoutFileManagerNamesThePath_data()
    {
        // The expected title is the menu text without its accelerator: "&" is dropped, and in
        // Chinese the whole "(&L)" goes. Rows where a file manager opened expect no box, so their
        // title and text are empty.
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("words");
        QTest::newRow("file manager started") << true << 1033 << QString() << QString();
        QTest::newRow("none could be started") << false << 1033 << u"Log Files Folder"_s
                                               << u"No file manager could be started"_s;
        QTest::newRow("cs") << false << 1029 << u"Složka protokolů"_s << u"Nepodařilo se spustit správce souborů"_s;
        QTest::newRow("zh: the mark in brackets") << false << 2052 << u"日志文件夹"_s << u"无法启动文件管理器"_s;
    }
    void logFolderWithoutFileManagerNamesThePath()
    {
        QFETCH(bool, opened);
        QFETCH(int, language);
        QFETCH(QString, title);
        QFETCH(QString, words);
        startApp({u"--language=%1"_s.arg(language)});
        QString asked;
        MainFrameHooks hooks;
        hooks.openFolder = [&asked, opened](const QString &folder) {
            asked = folder;
            return opened;
        };
        CMainFrame::setHooks(hooks);
        CMainFrame frame;
        // The shown-box count is cumulative, so only the difference from this starting value is
        // compared.
        const int before = MessageBox::shownCount();
        // A preset answer lets the box return without a user.
        MessageBox::setNextAnswer(QMessageBox::Ok);
        frame.runCommand(CMainFrame::CmdLogFolder);
        // The folder asked for is "Log Files" under the app's data folder.
        QCOMPARE(asked, QDir(m_app->AppDataFolder).filePath(QStringLiteral("Log Files")));
        QCOMPARE(MessageBox::shownCount() - before, opened ? 0 : 1);
        if (!opened) {
            const MessageBox::Shown shown = MessageBox::lastShown();
            QVERIFY2(shown.text.contains(asked), qPrintable(shown.text));
            QVERIFY2(shown.text.contains(words), qPrintable(shown.text));
            QCOMPARE(shown.title, title);
        }
        // Clears the preset answer and recorded boxes so later cases start without them.
        MessageBox::reset();
    }

    void communicationError()
    {
        QList<QStringList> shown;
        MainFrameHooks hooks;
        // Records each box's style, text and title, and returns 4 so the frame's result can be
        // compared with it.
        hooks.communicationErrorBox = [&shown](QWidget *, int style, const QString &text,
                                               const QString &title) {
            shown << QStringList{QString::number(style), text, title};
            return 4;
        };
        CMainFrame::setHooks(hooks);
        CMainFrame frame;
        const QString text = QStringLiteral("line lost");
        QCOMPARE(frame.communicationError(5, &text), 4);
        QCOMPARE(shown.size(), 1);
        // The title is UiTexts(97); the style and text are passed through unchanged.
        QCOMPARE(shown[0], (QStringList{QStringLiteral("5"), text, UiTexts(97)}));
        // A null text returns 0 without showing a box; the count stays 1, as checked below.
        QCOMPARE(frame.communicationError(5, nullptr), 0);
        frame.close();
        // After close, the frame returns 0 without showing a box, even when given a text.
        QCOMPARE(frame.communicationError(5, &text), 0); // closing: no box
        QCOMPARE(shown.size(), 1);
    }

    void testModeChangeShowsCaption_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("changed") << true;
        QTest::newRow("cancelled") << false;
    }
    void testModeChangeShowsCaption()
    {
        QFETCH(bool, changed);
        MainFrameHooks hooks;
        // Returns the chosen mode's name, or nothing when the dialog is cancelled.
        hooks.testModesDialog = [changed](QWidget *) -> std::optional<QString> {
            if (changed)
                return QStringLiteral("Burn-in");
            return std::nullopt;
        };
        // Panes are reported hidden while the frame is built, so pane 6 starts hidden. The flag is
        // switched on only before the command runs.
        bool panes = false;
        hooks.testModePanesShown = [&panes] { return panes; };
        CMainFrame::setHooks(hooks);
        CMainFrame frame;
        QVERIFY(frame.statusPane(6)->isHidden());
        panes = true;
        frame.runCommand(CMainFrame::CmdTestModes);
        if (changed) {
            // A changed mode shows UiTexts(176), a colon and the mode name in the caption bar, and
            // reveals pane 6 with a nonzero width.
            QCOMPARE(frame.captionBar()->text(), UiTexts(176) + QStringLiteral(": Burn-in"));
            QVERIFY(!frame.statusPane(6)->isHidden());
            QVERIFY(frame.statusPane(6)->width() > 0);
        } else {
            // Cancelling keeps the warning caption, and pane 6 stays hidden even though the panes
            // hook now reports true.
            QCOMPARE(frame.captionBar()->text(), ConfirmTexts(10));
            QVERIFY(frame.statusPane(6)->isHidden());
        }
    }

    // Without a build text, the line keeps the space before it; without a maker, the whole line is
    // empty.
    void aboutLine_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << QStringLiteral("Velmora Technology") << QStringLiteral("ver 1.0.0.1 Build 24.05.01")
                              << QStringLiteral("Kassonic for Velmora Technology ver 1.0.0.1 Build 24.05.01");
        QTest::newRow("no build") << QStringLiteral("M") << QString() << QStringLiteral("Kassonic for M ");
        QTest::newRow("neither") << QString() << QString() << QString();
    }
    void aboutLine()
    {
        QFETCH(QString, maker);
        QFETCH(QString, build);
        QFETCH(QString, expected);
        // firstLine is called statically; no dialog is built.
        QCOMPARE(CAboutDlg::firstLine(QStringLiteral("Kassonic"), maker, build), expected);
    }

    void aboutDialogShowsBuild()
    {
        CAboutDlg dlg;
        QCOMPARE(dlg.windowTitle(), UiTexts(7));
        // The dialog's first line contains the running app's BuildText and starts with the program
        // name and "for".
        QVERIFY(dlg.firstLineText().contains(m_app->BuildText));
        QVERIFY(dlg.firstLineText().startsWith(QStringLiteral("Kassonic for ")));
    }
};

// Supplies main(), which creates the application object and runs every slot of TestMainFrame in
// order.
QTEST_MAIN(TestMainFrame)
#include "test_mainframe.moc"
