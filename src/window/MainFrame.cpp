#include "MainFrame.h"

#include "app/KassonicApp.h"
#include "app/LocaleFormat.h"
#include "app/Texts.h"
#include "app/ui/MessageBox.h"
#include "history/ServerPush.h"
#include "history/ui/HistoryWindow.h"
#include "platform/Config.h"
#include "window/AboutDialog.h"
#include "window/TabControlKassonic.h"
#include "window/WindowFit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <QtMath>

using namespace Qt::Literals::StringLiterals;

namespace {

MainFrameHooks &registeredHooks()
{
    static MainFrameHooks hooks;
    return hooks;
}

// Show states as stored in config::WindowShowState.
constexpr int ShowNormal = 1;
constexpr int ShowMinimized = 2;
constexpr int ShowMaximized = 3;

// Width of each status pane in average characters; pane 0 stretches.
constexpr int kPaneChars[CMainFrame::PaneCount] = {0, 19, 14, 14, 6, 6, 19, 12, 14, 11};

bool isEditCommand(CMainFrame::Command command)
{
    return command == CMainFrame::CmdEditCopy || command == CMainFrame::CmdEditCut
           || command == CMainFrame::CmdEditPaste || command == CMainFrame::CmdEditUndo;
}

/**
 * The width the clock pane needs: the widest time of day in the pane's font and the settings'
 * locale (a Greek "μ.μ." or a Chinese "上午" is wider than the digits a character count allows),
 * with a character's room on each side.
 */
int clockWidth(const QFontMetrics &metrics, int localeId)
{
    int widest = 0;
    for (int hour = 0; hour < 24; ++hour) {
        for (const int minute : {0, 44, 58}) {
            const QString text = localeformat::timeText(QTime(hour, minute, minute), localeId);
            widest = qMax(widest, metrics.horizontalAdvance(text));
        }
    }
    return widest + 2 * metrics.averageCharWidth();
}

bool deviceIdle()
{
    const CKassonicApp *app = CKassonicApp::instance();
    return !app || app->DeviceIdle.load() != 0;
}

} // namespace

void CMainFrame::setHooks(MainFrameHooks hooks)
{
    registeredHooks() = std::move(hooks);
}

CMainFrame::CMainFrame(QWidget *parent)
    : QMainWindow(parent)
    , m_hooks(registeredHooks())
{
    setObjectName(QStringLiteral("CMainFrame"));
    fitToScreen();

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_captionBar = new QLabel(ConfirmTexts(texts::confirm::Irreversible), central);
    m_captionBar->setObjectName(QStringLiteral("captionBar"));
    m_captionBar->setAlignment(Qt::AlignCenter);
    m_captionBar->setWordWrap(true);
    layout->addWidget(m_captionBar);

    m_tabView = new CTabControlKassonic(central);
    layout->addWidget(m_tabView, 1);
    setCentralWidget(central);

    const CKassonicApp *app = CKassonicApp::instance();
    applyLook(app ? app->ApplicationLook : 214);

    buildMenu();
    shareHistory();
    buildStatusBar();
    m_tabView->initialUpdate();

    // the device's commands follow the page's operations; the clock and the page's
    // selection-dependent clipboard commands have no signal and are looked at on each tick
    connect(m_tabView, &CTabControlKassonic::deviceIdleChanged, this, &CMainFrame::updateCommands);
    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(250);
    connect(m_clockTimer, &QTimer::timeout, this, [this] {
        updateClock();
        updateEditCommands();
    });
    m_clockTimer->start();

    refreshTitle();
    refreshStatusBar();
    updateClock();
    updateCommands();
}

CMainFrame::~CMainFrame()
{
    // The children go after this body; focus moving away from them must not reach
    // a frame that is half gone.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
}

void CMainFrame::applyLook(int look)
{
    // 214 is the default look; the looks above it draw the caption bar as a message bar.
    if (const CKassonicApp *app = CKassonicApp::instance())
        config::write(app->configPlace(), config::ApplicationLook, look);

    QFont font = m_captionBar->font();
    font.setBold(true);
    m_captionBar->setFont(font);
    const int pad = m_captionBar->fontMetrics().height() / 2;
    if (look > 214) {
        m_captionBar->setStyleSheet(QStringLiteral("QLabel#captionBar { background: #fff4ce; color: #5c3c00;"
                                                   " border-bottom: 1px solid #e0c060; padding: %1px; }")
                                        .arg(pad));
    } else {
        m_captionBar->setStyleSheet(QStringLiteral("QLabel#captionBar { background: #fde7e9; color: #8a1c1c;"
                                                   " border-bottom: 1px solid #e8a3a9; padding: %1px; }")
                                        .arg(pad));
    }
}

void CMainFrame::buildMenu()
{
    using localeformat::plainUiText;
    QMenuBar *bar = menuBar();

    QMenu *files = bar->addMenu(plainUiText(UiTexts(texts::ui::FiscFiles)));
    m_open = files->addAction(plainUiText(UiTexts(texts::ui::OpenTemplate)));
    m_open->setShortcut(QKeySequence::Open);
    m_saveAs = files->addAction(plainUiText(UiTexts(texts::ui::SaveTemplateAs)));
    m_saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));

    m_comPort = bar->addAction(plainUiText(UiTexts(texts::ui::ComPort)));
    m_logFolder = bar->addAction(plainUiText(UiTexts(texts::ui::LogFilesFolder)));
    m_history = bar->addAction(UiTexts(texts::ui::History));
    m_history->setObjectName(u"history"_s);
    bar->addSeparator();
    m_about = bar->addAction(plainUiText(UiTexts(texts::ui::AboutCommand)));

    // The tester's commands are not on the bar itself: the bar's context menu and
    // keyboard shortcuts reach them.
    m_testModes = new QAction(plainUiText(UiTexts(texts::ui::TestModes)), this);
    m_testModes->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T));
    m_testerLimits = new QAction(plainUiText(UiTexts(texts::ui::TesterLimits)), this);
    m_testerLimits->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L));
    addAction(m_testModes);
    addAction(m_testerLimits);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint &pos) {
        updateCommands();
        QMenu menu(bar);
        menu.addAction(m_testModes);
        menu.addAction(m_testerLimits);
        menu.exec(bar->mapToGlobal(pos));
    });

    connect(files, &QMenu::aboutToShow, this, &CMainFrame::updateCommands);
    connect(m_open, &QAction::triggered, this, [this] { runCommand(CmdOpen); });
    connect(m_saveAs, &QAction::triggered, this, [this] { runCommand(CmdSaveAs); });
    connect(m_comPort, &QAction::triggered, this, [this] { runCommand(CmdComPort); });
    connect(m_logFolder, &QAction::triggered, this, [this] { runCommand(CmdLogFolder); });
    connect(m_testModes, &QAction::triggered, this, [this] { runCommand(CmdTestModes); });
    connect(m_testerLimits, &QAction::triggered, this, [this] { runCommand(CmdTesterLimits); });
    connect(m_about, &QAction::triggered, this, [this] { runCommand(CmdAbout); });
    connect(m_history, &QAction::triggered, this, &CMainFrame::showHistory);

    // Ctrl+N is the document New of a program with one empty document: it takes
    // the key and changes nothing.
    m_newDocument = new QAction(this);
    m_newDocument->setObjectName(QStringLiteral("newDocument"));
    m_newDocument->setShortcut(QKeySequence::New);
    addAction(m_newDocument);

    buildEditCommands();

    auto *nextPane = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(nextPane, &QShortcut::activated, this, [this] { focusNextPane(true); });
    auto *previousPane = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
    connect(previousPane, &QShortcut::activated, this, [this] { focusNextPane(false); });
}

void CMainFrame::buildEditCommands()
{
    // The clipboard commands have no place on the bar: only the keyboard reaches
    // them. An edit with the focus takes these keys itself first.
    const auto add = [this](Command command, const char *name, QList<QKeySequence> keys) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, command] { runCommand(command); });
        return a;
    };
    m_editCopy =
        add(CmdEditCopy, "editCopy", {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    m_editCut =
        add(CmdEditCut, "editCut", {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
    m_editPaste =
        add(CmdEditPaste, "editPaste", {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
    m_editUndo =
        add(CmdEditUndo, "editUndo", {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)});

    connect(qApp, &QApplication::focusChanged, this, &CMainFrame::updateEditCommands);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &CMainFrame::updateEditCommands);
}

void CMainFrame::updateEditCommands()
{
    IFiscalPage *page = livePage();
    for (Command command : {CmdEditCopy, CmdEditCut, CmdEditPaste, CmdEditUndo}) {
        if (QAction *a = action(command))
            a->setEnabled(page && page->isCommandEnabled(command));
    }
}

void CMainFrame::focusNextPane(bool forward)
{
    // The panes are the tab strip and the page in it; focus goes to the page's
    // first control that takes the keyboard.
    QList<QWidget *> panes;
    if (QTabWidget *tabs = m_tabView->tabWidget()) {
        if (tabs->tabBar()->isVisible())
            panes.append(tabs->tabBar());
    }
    IFiscalPage *page = livePage();
    QWidget *pageWidget = page ? page->pageWidget() : nullptr;
    QWidget *pageFocus = nullptr;
    if (pageWidget) {
        for (QWidget *w = pageWidget->nextInFocusChain(); w && w != pageWidget; w = w->nextInFocusChain()) {
            if (pageWidget->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                pageFocus = w;
                break;
            }
        }
        if (pageFocus)
            panes.append(pageFocus);
    }
    if (panes.isEmpty())
        return;

    int current = -1;
    QWidget *focus = QApplication::focusWidget();
    for (int i = 0; i < panes.size(); ++i) {
        const bool inPage = panes[i] == pageFocus && pageWidget && focus && pageWidget->isAncestorOf(focus);
        if (panes[i] == focus || inPage)
            current = i;
    }
    const int n = int(panes.size());
    const int next = current < 0 ? (forward ? 0 : n - 1) : (current + (forward ? 1 : n - 1)) % n;
    panes[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void CMainFrame::setSimulatedDevice(const QString &text)
{
    if (!m_simulatedBar) {
        // A bar of its own above the warning bar: it has no close button and no
        // command hides it, so the window never looks like one on real hardware.
        m_simulatedBar = new QLabel(centralWidget());
        m_simulatedBar->setObjectName(QStringLiteral("simulatedBar"));
        m_simulatedBar->setAlignment(Qt::AlignCenter);
        m_simulatedBar->setWordWrap(true);
        m_simulatedBar->setTextFormat(Qt::PlainText);
        QFont font = m_simulatedBar->font();
        font.setBold(true);
        m_simulatedBar->setFont(font);
        const int pad = m_simulatedBar->fontMetrics().height() / 3;
        m_simulatedBar->setStyleSheet(QStringLiteral("QLabel#simulatedBar { background: #1f5fbf; color: white;"
                                                     " padding: %1px; }")
                                          .arg(pad));
        if (auto *layout = qobject_cast<QVBoxLayout *>(centralWidget()->layout()))
            layout->insertWidget(0, m_simulatedBar);

        m_simulatedPane = new QLabel(UiTexts(texts::ui::SimulatedDevice), statusBar());
        m_simulatedPane->setObjectName(QStringLiteral("simulatedPane"));
        m_simulatedPane->setAlignment(Qt::AlignCenter);
        m_simulatedPane->setStyleSheet(QStringLiteral("QLabel#simulatedPane { background: #1f5fbf; color: white;"
                                                      " font-weight: bold; padding: 0 6px; }"));
        // First of the permanent panes, right after the stretching pane 0.
        statusBar()->insertPermanentWidget(1, m_simulatedPane);
    }
    m_simulatedBar->setText(text);
    m_simulatedBar->setToolTip(text);
    m_simulatedPane->setToolTip(text);
    refreshTitle();
}

QString CMainFrame::simulatedTitleSuffix()
{
    return QStringLiteral(" \u2014 ") + UiTexts(texts::ui::SimulatedDevice);
}

void CMainFrame::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    for (int i = 0; i < PaneCount; ++i) {
        auto *pane = new QLabel(bar);
        pane->setObjectName(QStringLiteral("pane%1").arg(i));
        if (i == ClockPane)
            pane->setAlignment(Qt::AlignCenter);
        if (i == 0)
            bar->addWidget(pane, 1);
        else
            bar->addPermanentWidget(pane);
        m_panes[i] = pane;
    }
    bar->setMinimumHeight(qCeil(bar->fontMetrics().height() * 1.3));
    bar->setSizeGripEnabled(true);
}

QAction *CMainFrame::action(Command command) const
{
    switch (command) {
    case CmdOpen: return m_open;
    case CmdSaveAs: return m_saveAs;
    case CmdComPort: return m_comPort;
    case CmdTestModes: return m_testModes;
    case CmdLogFolder: return m_logFolder;
    case CmdTesterLimits: return m_testerLimits;
    case CmdAbout: return m_about;
    case CmdEditCopy: return m_editCopy;
    case CmdEditCut: return m_editCut;
    case CmdEditPaste: return m_editPaste;
    case CmdEditUndo: return m_editUndo;
    }
    return nullptr;
}

QLabel *CMainFrame::statusPane(int pane) const
{
    return pane >= 0 && pane < PaneCount ? m_panes[pane] : nullptr;
}

void CMainFrame::refreshTitle()
{
    const CKassonicApp *app = CKassonicApp::instance();
    QString title = app ? app->AppTitle : QString();
    if (title.isEmpty())
        title = UiTexts(texts::ui::AppName);
    if (app && !app->InstanceSuffix.isEmpty())
        title += QStringLiteral(" (") + app->InstanceSuffix + QLatin1Char(')');
    if (isSimulatedDevice())
        title += simulatedTitleSuffix();
    setWindowTitle(title);
}

void CMainFrame::refreshStatusBar()
{
    const int charWidth = statusBar()->fontMetrics().averageCharWidth();
    const bool testPanes = m_hooks.testModePanesShown && m_hooks.testModePanesShown();
    for (int i = 1; i < PaneCount; ++i) {
        const bool shown = testPanes || (i < 6 || i > 8);
        m_panes[i]->setVisible(shown);
        m_panes[i]->setFixedWidth(shown ? kPaneChars[i] * charWidth : 0);
    }
    // The clock is the one pane with a text: it gets at least the width that text needs.
    const CKassonicApp *app = CKassonicApp::instance();
    const int clock = clockWidth(m_panes[ClockPane]->fontMetrics(), app ? app->settings.LocaleId : 1024);
    m_panes[ClockPane]->setFixedWidth(qMax(kPaneChars[ClockPane] * charWidth, clock));
}

void CMainFrame::updateCommands()
{
    const bool idle = deviceIdle();
    for (QAction *a : {m_open, m_saveAs, m_comPort, m_logFolder, m_testModes, m_testerLimits})
        a->setEnabled(idle);
    m_about->setEnabled(true);
    updateEditCommands();
}

void CMainFrame::updateClock()
{
    if (!m_panes[ClockPane])
        return;
    const QTime now = QTime::currentTime();
    if (!now.isValid())
        return;
    const CKassonicApp *app = CKassonicApp::instance();
    m_panes[ClockPane]->setText(localeformat::timeText(now, app ? app->settings.LocaleId : 1024));
}

void CMainFrame::runCommand(Command command)
{
    QAction *a = action(command);
    if (!a || !a->isEnabled())
        return;
    IFiscalPage *page = livePage();
    if (isEditCommand(command)) {
        // Their state belongs to the page and does not wait for the device; it is
        // asked again because the focus or the selection may have moved since.
        if (page && page->isCommandEnabled(command))
            page->onCommand(command);
        updateEditCommands();
        return;
    }
    if (command != CmdAbout && !deviceIdle()) {
        updateCommands();
        return;
    }
    switch (command) {
    case CmdOpen:
        if (page)
            page->fiscFiles(fiscalpage::FiscFilesOpen);
        break;
    case CmdSaveAs:
        if (page)
            page->fiscFiles(fiscalpage::FiscFilesSaveAs);
        break;
    case CmdComPort:
        if (page)
            page->settingsChanged(fiscalpage::SettingsComPort, fiscalpage::SettingsComPort);
        break;
    case CmdLogFolder: onLogFolder(); break;
    case CmdTestModes: onTestModes(); break;
    case CmdTesterLimits:
        if (m_hooks.testerLimitsDialog)
            m_hooks.testerLimitsDialog(this);
        break;
    case CmdAbout: {
        CAboutDlg dlg(this);
        dlg.exec();
        break;
    }
    case CmdEditCopy:
    case CmdEditCut:
    case CmdEditPaste:
    case CmdEditUndo: break; // the page's, above
    }
}

void CMainFrame::onTestModes()
{
    if (!m_hooks.testModesDialog)
        return;
    const std::optional<QString> name = m_hooks.testModesDialog(this);
    if (!name)
        return;
    refreshTitle();
    refreshStatusBar();
    m_captionBar->setText(UiTexts(texts::ui::SelectedTestMode) + QStringLiteral(": ") + *name);
}

void CMainFrame::onLogFolder()
{
    const CKassonicApp *app = CKassonicApp::instance();
    if (!app || app->AppDataFolder.isEmpty())
        return;
    const QString folder = QDir(app->AppDataFolder).filePath(QStringLiteral("Log Files"));
    const bool opened =
        m_hooks.openFolder ? m_hooks.openFolder(folder) : QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    // Without a file manager (a bare or remote session) the user still learns where the logs are.
    if (!opened)
        MessageBox::information(this, localeformat::captionText(UiTexts(texts::ui::LogFilesFolder)),
                                UiTexts(texts::ui::NoFileManager).arg(QDir::toNativeSeparators(folder)));
}

void CMainFrame::showHistory()
{
    const CKassonicApp *app = CKassonicApp::instance();
    if (!app || app->AppDataFolder.isEmpty())
        return;
    if (!m_historyWindow) {
        m_historyWindow = new HistoryWindow(app->AppDataFolder, app->context().settings, this);
        m_historyWindow->setObjectName(u"historyWindow"_s);
        // Within the screen, whatever the window's own size.
        const QRect screen = this->screen()->availableGeometry();
        m_historyWindow->resize(qMin(width(), screen.width()) * 9 / 10, qMin(height(), screen.height()) * 3 / 4);
        m_historyWindow->move(screen.center() - m_historyWindow->rect().center());
    } else {
        m_historyWindow->reload();
    }
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

void CMainFrame::shareHistory()
{
    // Rows an offline technician recorded go to the team's server as soon as it is reachable again.
    const CKassonicApp *app = CKassonicApp::instance();
    if (app && !app->AppDataFolder.isEmpty())
        history::ServerPush::afterOperation(app->AppDataFolder, app->context().settings);
    // Closing waits for the batch under way at most the connection time-out; the rest goes with the next start.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] {
        history::ServerPush::stopBackground();
        if (!history::ServerPush::waitIdle(history::ServerPush::ConnectTimeoutSeconds * 1000))
            history::ServerPush::abandonBackground();
    });
}

IFiscalPage *CMainFrame::livePage() const
{
    return m_tabView ? m_tabView->livePage() : nullptr;
}

int CMainFrame::communicationError(int style, const QString *text)
{
    if (m_closing || !text || !m_hooks.communicationErrorBox)
        return 0;
    return m_hooks.communicationErrorBox(this, style, *text, UiTexts(texts::ui::CommunicationError));
}

void CMainFrame::restorePlacement()
{
    if (m_placementRestored)
        return;
    m_placementRestored = true;
    const CKassonicApp *app = CKassonicApp::instance();
    if (!app)
        return;
    const config::Place place = app->configPlace();
    const int left = config::read(place, config::WindowLeft);
    const int top = config::read(place, config::WindowTop);
    const int right = config::read(place, config::WindowRight);
    const int bottom = config::read(place, config::WindowBottom);
    if (left == 0 || top == 0 || right == 0 || bottom == 0)
        return;
    const int showCmd = config::read(place, config::WindowShowState);

    QRect rect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    if (!rect.isValid())
        return;
    // A rectangle saved on a screen that is gone, on a bigger one or at another scale would put
    // the window, or its buttons, out of reach: it comes back within the screen it is nearest.
    const QScreen *screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        setMinimumSize(windowfit::minimum(QSize(MinWidth, MinHeight), windowfit::room(available, frameMargins())));
        rect = windowfit::within(rect, frameMargins(), available);
    }
    setGeometry(rect);
    // A window closed while minimised opens normally; only the maximised state returns.
    if (showCmd == ShowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void CMainFrame::savePlacement()
{
    const CKassonicApp *app = CKassonicApp::instance();
    if (!app)
        return;
    const config::Place place = app->configPlace();
    const QRect rect = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    int showCmd = ShowNormal;
    if (isMinimized())
        showCmd = ShowMinimized;
    else if (isMaximized())
        showCmd = ShowMaximized;
    config::write(place, config::WindowFlags, 0);
    config::write(place, config::WindowShowState, showCmd);
    config::write(place, config::WindowLeft, rect.left());
    config::write(place, config::WindowTop, rect.top());
    config::write(place, config::WindowRight, rect.left() + rect.width());
    config::write(place, config::WindowBottom, rect.top() + rect.height());
}

QMargins CMainFrame::frameMargins() const
{
    const QWindow *window = windowHandle();
    return window ? window->frameMargins() : QMargins();
}

void CMainFrame::fitToScreen()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = frameMargins();
    m_fittedFrame = frame;
    setMinimumSize(windowfit::minimum(QSize(MinWidth, MinHeight), windowfit::room(available, frame)));
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    if (!isVisible()) {
        // Not placed yet: the window system places it; only its size is kept within reach.
        resize(size().boundedTo(windowfit::room(available, frame)));
        return;
    }
    const QRect fitted = windowfit::within(geometry(), frame, available);
    if (fitted != geometry())
        setGeometry(fitted);
}

void CMainFrame::followScreen()
{
    QWindow *window = windowHandle();
    if (!window || m_followedWindow == window)
        return;
    m_followedWindow = window;
    // Moved to another screen, or the task bar moved: the window fits again.
    const auto watch = [this](QScreen *screen) {
        disconnect(m_screenConnection);
        if (screen)
            m_screenConnection = connect(screen, &QScreen::availableGeometryChanged, this, &CMainFrame::fitToScreen);
        fitToScreen();
    };
    connect(window, &QWindow::screenChanged, this, watch);
    watch(window->screen());
}

void CMainFrame::showEvent(QShowEvent *event)
{
    restorePlacement();
    QMainWindow::showEvent(event);
    followScreen();
    fitToScreen();
    // The frame's size is known once the window system has framed it.
    QTimer::singleShot(0, this, &CMainFrame::fitToScreen);
    if (!m_broughtForward && !event->spontaneous()) {
        // The first showing of a run brings the window to the top and gives it the keyboard,
        // also when it was started from another program's window.
        m_broughtForward = true;
        raise();
        activateWindow();
    }
}

bool CMainFrame::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    // The window manager puts its frame around the window some time after it is shown (and a
    // theme may change it): the fit counted no frame, or another one.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowStateChange) && isVisible()
        && frameMargins() != m_fittedFrame)
        QTimer::singleShot(0, this, &CMainFrame::fitToScreen);
    return handled;
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    if (IFiscalPage *page = livePage(); page && !page->confirmClose()) {
        event->ignore();
        return;
    }
    m_closing = true;
    savePlacement();
    m_clockTimer->stop();
    QMainWindow::closeEvent(event);
}
