#pragma once

#include "app/ui/IFiscalPage.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QTimer;
class QWindow;
class CTabControlKassonic;

/**
 * What the frame needs from the layers above it, registered by main.cpp: the
 * test-mode and tester-limits dialogs, the communication-error box and whether
 * the status bar shows its test-mode panes.
 */
struct MainFrameHooks
{
    /** Runs the settings dialog; the new test-mode name when the user changed it. */
    std::function<std::optional<QString>(QWidget *parent)> testModesDialog;
    /** Runs the tester-limits dialog. */
    std::function<void(QWidget *parent)> testerLimitsDialog;
    /** Shows the communication-error box (style, text, title) and returns its result. */
    std::function<int(QWidget *parent, int style, const QString &text, const QString &title)> communicationErrorBox;
    /** Whether the test mode of the model in use wants status panes 6, 7 and 8. */
    std::function<bool()> testModePanesShown;
    /** Opens a folder in the desktop's file manager; false when none could be started. */
    std::function<bool(const QString &folder)> openFolder;
};

/**
 * The main window: menu bar, warning bar, the tab view with the live country
 * page, and a ten-pane status bar with a clock. Commands that talk to the device
 * are greyed while CKassonicApp::DeviceIdle is 0.
 */
class HistoryWindow;

class CMainFrame : public QMainWindow
{
    Q_OBJECT
public:
    /** Command numbers of the menu bar and keyboard. */
    enum Command {
        CmdOpen = 32777,
        CmdSaveAs = 32778,
        CmdComPort = 32771,
        CmdTestModes = 32772,
        CmdLogFolder = 32773,
        CmdTesterLimits = 32776,
        CmdAbout = 57664,
        CmdEditCopy = fiscalpage::EditCopy,
        CmdEditCut = fiscalpage::EditCut,
        CmdEditPaste = fiscalpage::EditPaste,
        CmdEditUndo = fiscalpage::EditUndo,
    };

    static constexpr int MinWidth = 1010;
    static constexpr int MinHeight = 760;
    static constexpr int PaneCount = 10;
    static constexpr int ClockPane = 9;

    explicit CMainFrame(QWidget *parent = nullptr);
    ~CMainFrame() override;

    /** Registers the hooks used by frames created afterwards. */
    static void setHooks(MainFrameHooks hooks);

    /** The action of a command. */
    QAction *action(Command command) const;
    /** The tab view. */
    CTabControlKassonic *tabView() const { return m_tabView; }
    /** The warning bar across the top. */
    QLabel *captionBar() const { return m_captionBar; }
    /** A status-bar pane 0..9. */
    QLabel *statusPane(int pane) const;

    /** Title: AppTitle, with " (N)" for instance N. */
    void refreshTitle();
    /** Pane widths (6, 7, 8 only when the test mode wants them). */
    void refreshStatusBar();
    /**
     * Greys the device commands while a device operation runs; the clipboard
     * commands take their state from the live page.
     */
    void updateCommands();
    /** Restores the saved placement once, when all four saved edges are non-zero. */
    void restorePlacement();
    /** Stores flags, show state and normal rectangle under InstanceKey. */
    void savePlacement();
    /** Shows the clock in pane 9. */
    void updateClock();
    /**
     * Keeps the window within its screen's free area: the minimum of MinWidth x MinHeight where
     * the screen has room, else the room (the page scrolls); a shown window is moved and shrunk
     * back within the area.
     */
    void fitToScreen();

    /**
     * Marks the window, for the rest of its life, as talking to a simulated
     * device: a title suffix, a coloured bar above the page and a status pane.
     */
    void setSimulatedDevice(const QString &text);
    /** True once setSimulatedDevice was called. */
    bool isSimulatedDevice() const { return m_simulatedBar != nullptr; }
    /** The simulated-device bar; null for a real device. */
    QLabel *simulatedBar() const { return m_simulatedBar; }
    /** The simulated-device status pane; null for a real device. */
    QLabel *simulatedPane() const { return m_simulatedPane; }
    /** The title suffix of a window on a simulated device. */
    static QString simulatedTitleSuffix();

    /** F6 (forward) and Shift+F6: focus the next pane (menu bar, page, status bar). */
    void focusNextPane(bool forward);

    /** Communication-error request: shows the box unless closing; its result, else 0. */
    int communicationError(int style, const QString *text);

    /** Runs a command as the menu or keyboard would (nothing when it is greyed). */
    void runCommand(Command command);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildMenu();
    void buildStatusBar();
    void applyLook(int look);
    void onTestModes();
    void onLogFolder();
    /** Shows the service history window (made on first use, read again on every later one). */
    void showHistory();
    /** Pushes the rows not yet shared, in the background, and waits for that push when the program quits. */
    void shareHistory();
    void buildEditCommands();
    void updateEditCommands();
    IFiscalPage *livePage() const;
    /** The window's frame (title bar and borders) as the window system draws it; none before it is shown. */
    QMargins frameMargins() const;
    /** Fits the window again when it moves to another screen or that screen's free area changes. */
    void followScreen();

    CTabControlKassonic *m_tabView = nullptr;
    QLabel *m_captionBar = nullptr;
    QLabel *m_simulatedBar = nullptr;
    QLabel *m_simulatedPane = nullptr;
    std::array<QLabel *, PaneCount> m_panes{};
    QTimer *m_clockTimer = nullptr;
    QWindow *m_followedWindow = nullptr;
    QMetaObject::Connection m_screenConnection;
    /** The frame the last fit counted; a window manager frames the window after it is shown. */
    QMargins m_fittedFrame;
    QAction *m_open = nullptr;
    QAction *m_saveAs = nullptr;
    QAction *m_comPort = nullptr;
    QAction *m_logFolder = nullptr;
    QAction *m_history = nullptr;
    HistoryWindow *m_historyWindow = nullptr;
    QAction *m_testModes = nullptr;
    QAction *m_testerLimits = nullptr;
    QAction *m_about = nullptr;
    QAction *m_editCopy = nullptr;
    QAction *m_editCut = nullptr;
    QAction *m_editPaste = nullptr;
    QAction *m_editUndo = nullptr;
    QAction *m_newDocument = nullptr;
    MainFrameHooks m_hooks;
    bool m_closing = false;
    bool m_placementRestored = false;
    bool m_broughtForward = false;
};
