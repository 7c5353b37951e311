/*
 * A page widget that runs fiscal device operations: it builds the form area, the result box, the
 * progress bar, a device pane and a row of Read, Send, Stop and Protocol buttons, and hands
 * operations to m_starter. The starter calls back into the page's progress, status, question,
 * device and running-state methods, and these return early once m_closing is set by shutdown(). A
 * fixed port and a program-context source are kept process-wide by static setters, so they must be
 * set before the pages that use them are built. Templates go through m_templates, and edit-menu
 * commands are forwarded to whichever edit has the focus.
 */
#include "CFiscView.h"

#include "app/Texts.h"
#include "app/ui/EditNoPaste.h"
#include "app/ui/MessageBox.h"
#include "app/ui/ReadOnlyLook.h"
#include "devicelink/FixedPort.h"
#include "devicelink/ui/CDialogCOM.h"
#include "fiscal/ui/ImageMesBox.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "history/print/ProtocolPdf.h"
#include "templates/TemplateFormat.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

/** The standard message-box buttons of a button-set number (0 OK ... 5 Retry/Cancel). */
MessageBox::Buttons buttonsOfKind(int kind)
{
    // Kinds 1 to 5 pick fixed button sets; 0 and any unknown kind show only OK.
    switch (kind) {
    case 1: return QMessageBox::Ok | QMessageBox::Cancel;
    case 2: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case 3: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case 4: return QMessageBox::Yes | QMessageBox::No;
    case 5: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
    }
}

/** The button number the worker understands (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No). */
int answerOfButton(MessageBox::Button button)
{
    // Cancel, and any button not listed here, maps to 2.
    switch (button) {
    case QMessageBox::Ok: return 1;
    case QMessageBox::Abort: return 3;
    case QMessageBox::Retry: return 4;
    case QMessageBox::Ignore: return 5;
    case QMessageBox::Yes: return AnswerYes;
    case QMessageBox::No: return 7;
    default: return 2;
    }
}

// Only line edits, plain-text edits and rich-text edits count as edit controls here.
bool isEditControl(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
           || qobject_cast<const QTextEdit *>(w);
}

// Widgets that are not one of the three edit types are never treated as read-only.
bool isReadOnlyEdit(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return line->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(w))
        return rich->isReadOnly();
    return false;
}

/** The window's --port, for every page built after it is set. */
std::shared_ptr<const FixedPort> &fixedPort()
{
    // A function-local static shared by every page; it stays empty until setFixedPort() is called.
    static std::shared_ptr<const FixedPort> port;
    return port;
}

} // namespace

// m_starter's PortDiscovery is built from m_source, so this relies on m_source being initialised
// before m_starter. When a fixed port is set, its source overrides the source argument.
CFiscView::CFiscView(int templateId, QWidget *parent, PortSource source)
    : QWidget(parent)
    , m_templateId(templateId)
    , m_source(fixedPort() ? fixedPort()->source() : source)
    , m_starter(*this, this, PortDiscovery(m_source))
    , m_templates(*this)
{
    // The lambda holds its own copy of the shared pointer, so the fixed port stays alive for as
    // long as the starter keeps the setup; it rewrites both the task and the starter's port
    // settings.
    if (const std::shared_ptr<const FixedPort> fixed = fixedPort()) {
        m_starter.setTaskSetup([fixed, this](DeviceTask &task) {
            fixed->fixTask(task);
            fixed->fixPort(m_starter.Port);
        });
    }
    // Every widget is parented to the page or its button row, so Qt deletes them along with the
    // page.
    m_formArea = new QWidget(this);
    m_status = new QPlainTextEdit(this);
    m_status->setReadOnly(true);
    readonlylook::showFocus(m_status);
    m_progress = new QProgressBar(this);
    // Control ids let controlById() find widgets later by number rather than by pointer.
    setControlId(m_progress, ProgressId);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(ProgressHeight);
    // 0 to 100; stepProgress() never goes past 99, so only setProgress() can fill the bar.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    auto *buttonRow = new QWidget(this);
    m_buttonRow = buttonRow;
    m_readButton = new QPushButton(buttonRow);
    setControlId(m_readButton, ReadId);
    m_sendButton = new QPushButton(buttonRow);
    setControlId(m_sendButton, SendId);
    m_stopButton = new QPushButton(UiTexts(texts::ui::Stop), buttonRow);
    setControlId(m_stopButton, StopId);
    m_stopButton->setToolTip(UiTexts(texts::ui::StopTooltip));
    // Stop and Protocol stay hidden until operationRunning() decides whether to show them.
    m_stopButton->hide();
    m_protocolButton = new QPushButton(UiTexts(texts::ui::ProtocolButton), buttonRow);
    setControlId(m_protocolButton, ProtocolId);
    m_protocolButton->setToolTip(UiTexts(texts::ui::ProtocolTooltip));
    m_protocolButton->hide();
    m_progressText = new QLabel(this);
    setControlId(m_progressText, ProgressTextId);
    m_progressText->hide();
    m_devicePane = new QGroupBox(UiTexts(texts::ui::Device), this);
    setControlId(m_devicePane, DevicePaneId);
    m_deviceLines = new QFormLayout(m_devicePane);
    m_devicePane->hide();
    m_icon = new QLabel(this);
    setControlId(m_icon, IconId);
    m_icon->hide();

    // The form on top; the result box takes the height left; the buttons sit centred at the bottom.
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(Margin, Margin, Margin, Margin);
    page->setSpacing(Margin);
    page->addWidget(m_formArea);
    // The device pane, once there is something to show, stands beside the result box.
    auto *results = new QHBoxLayout;
    results->setSpacing(Margin);
    results->addWidget(m_status, 1);
    results->addWidget(m_devicePane, 0);
    // Stretch 1 gives the results row all the height left over; inside it the status box stretches
    // and the device pane keeps its natural width.
    page->addLayout(results, 1);
    page->addWidget(m_progress);
    page->addWidget(m_progressText);
    auto *buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(Margin);
    buttons->addWidget(m_readButton);
    buttons->addWidget(m_sendButton);
    buttons->addWidget(m_stopButton);
    buttons->addWidget(m_protocolButton);
    page->addWidget(buttonRow, 0, Qt::AlignHCenter);

    connect(m_readButton, &QPushButton::clicked, this, [this] { onRead(); });
    connect(m_sendButton, &QPushButton::clicked, this, [this] { onSend(); });
    connect(m_stopButton, &QPushButton::clicked, this, [this] {
        // The worker ends at its next wait; its end re-enables the page as any end does.
        m_stopButton->setEnabled(false);
        m_starter.stop();
    });
    connect(m_protocolButton, &QPushButton::clicked, this, &CFiscView::writeProtocol);
}

// Looks up the last operation's history row, flushing the spool once if the row is missing. For
// the reason shown, a store error wins over a flush error, which wins over the generic "row not
// kept" text.
void CFiscView::writeProtocol()
{
    const ProgramContext context = program();
    // path() is the parent folder, e.g. a logFolder of "/data/logs" gives "/data".
    const QString dataFolder = QFileInfo(context.logFolder).path(); // the folder the logs are in
    history::HistoryStore store(history::HistoryStore::fileIn(dataFolder));
    std::optional<history::HistoryRow> row = store.row(m_starter.lastHistoryId());
    QString why = store.error();
    if (!row) {
        // A row still waiting in the spool is written first.
        const history::SpoolFlush flushed = history::HistoryRecorder(dataFolder).flushSpool();
        row = store.row(m_starter.lastHistoryId());
        why = !store.error().isEmpty() ? store.error() : flushed.error;
    }
    if (!row) {
        MessageBox::warning(
            this, UiTexts(texts::ui::ProtocolTitle),
            UiTexts(texts::ui::NotInHistoryYet).arg(why.isEmpty() ? UiTexts(texts::ui::RowNotKept) : why));
        return;
    }
    // The suggested name sits in the working folder; an empty result means the user cancelled the
    // dialog.
    const QString file =
        MessageBox::getSaveFileName(this, UiTexts(texts::ui::ProtocolSaveCaption),
                                    QDir(context.workingFolder).filePath(history::ProtocolPdf::suggestedFileName(*row)),
                                    UiTexts(texts::ui::PdfFiles), u"pdf"_s);
    if (file.isEmpty())
        return;
    QString error;
    if (!history::ProtocolPdf::write(*row, history::ProtocolHeader::ofProgram(context.settings), file, &error))
        MessageBox::warning(this, UiTexts(texts::ui::ProtocolTitle), error);
}

void CFiscView::setButtonTexts(const QString &read, const QString &send)
{
    m_readButton->setText(read);
    m_sendButton->setText(send);
    // Both buttons share one size, at least 100 pixels wide.
    const QSize size = m_readButton->sizeHint().expandedTo(m_sendButton->sizeHint()).expandedTo(QSize(100, 0));
    m_readButton->setFixedSize(size);
    m_sendButton->setFixedSize(size);
    m_stopButton->setFixedSize(size);
    m_protocolButton->setMinimumSize(size);
}

// Returns false when the operation could not start; in that case the starter's status text is
// shown and the inputs come back, so the page is not left disabled.
bool CFiscView::runOperation(bool fiscalise)
{
    // Taken before the inputs are disabled, which moves the focus away.
    rememberFocus(fiscalise ? m_sendButton : m_readButton, true);
    updateView(ViewUpdate::DisableInputs);
    if (StartOperation(fiscalise))
        return true;
    showStatusText();
    updateView(ViewUpdate::EnableInputs);
    return false;
}

// wParam 0 toggles the inputs, wParam 1 moves data between the record and the controls (lParam
// picks the direction); any other wParam is ignored.
std::optional<CFiscView::ViewUpdate> CFiscView::viewUpdateOf(int wParam, int lParam)
{
    if (wParam == 0)
        return lParam != 0 ? ViewUpdate::EnableInputs : ViewUpdate::DisableInputs;
    if (wParam == 1)
        return lParam != 0 ? ViewUpdate::ControlsToRecord : ViewUpdate::RecordToControls;
    return std::nullopt;
}

CFiscView::~CFiscView()
{
    shutdown();
}

void CFiscView::shutdown()
{
    // Set first so that callbacks arriving while the worker drains do nothing to widgets being
    // torn down.
    m_closing = true;
    m_starter.stopAndDrain(OperationStarter::DrainMs);
    m_comDialog.reset();
}

void CFiscView::OnInitialUpdate()
{
    // Runs only once, even if the framework calls it again.
    if (m_initialised)
        return;
    m_initialised = true;

    // The frame fits the page where the screen allows: not the two thirds of the screen that
    // adjustSize() stops at, which squeezed a wide page at 150 %.
    QWidget *frame = window();
    // Skipped when the page is its own window. Example: a hint of 1400x900 on an available area of
    // 1280x1000 becomes 1280x900.
    if (frame && frame != this) {
        QSize size = frame->sizeHint().expandedTo(frame->minimumSize());
        if (const QScreen *screen = frame->screen())
            size = size.boundedTo(screen->availableGeometry().size());
        frame->resize(size);
    }
    m_starter.watchDevices();
    m_templates.loadLastUsed();
    // The move happens after the resize and the template load, so it corrects the final geometry
    // whenever the top or left edge ends up off screen.
    if (frame && (frame->geometry().top() < 0 || frame->geometry().left() < 0))
        frame->move(0, 0);
}

int CFiscView::OnViewUpdate(int wParam, int lParam)
{
    if (const std::optional<ViewUpdate> update = viewUpdateOf(wParam, lParam))
        updateView(*update);
    // Always returns 0, whether or not the message was recognised.
    return 0;
}

// The callbacks use these registered widgets, not the page's own m_progress and m_status; any of
// them may be null, and the callbacks check for that. Only the status box gets a control id.
void CFiscView::registerControls(QProgressBar *progressBar, QPlainTextEdit *statusBox, QWidget *notifyWindow)
{
    m_progressBar = progressBar;
    m_statusBox = statusBox;
    m_notifyWindow = notifyWindow;
    if (m_statusBox)
        setControlId(m_statusBox, StatusBoxId);
}

void CFiscView::showStatusText()
{
    showStatus(m_starter.StatusText);
}

// ---- what the operation core asks of the page ----------------------------------------

void CFiscView::stepProgress()
{
    // After QProgressBar::reset() the value is minimum()-1; qMax lifts it back to the minimum.
    // Example on 0 to 100: a reset bar steps to 1, 42 steps to 43, and 99 stays at 99.
    if (m_closing || !m_progressBar)
        return;
    // A long wait holds the bar short of full instead of wrapping it back to the start;
    // only the operation's end fills it.
    const int value = qMax(m_progressBar->value(), m_progressBar->minimum());
    m_progressBar->setValue(qMin(m_progressBar->maximum() - 1, value + 1));
}

void CFiscView::setProgress(int position)
{
    if (!m_closing && m_progressBar)
        m_progressBar->setValue(position);
}

void CFiscView::showStatus(const QString &text)
{
    if (m_closing || !m_statusBox)
        return;
    QString shown = text;
    // Windows line ends become single newlines before display.
    shown.replace(u"\r\n"_s, u"\n"_s);
    m_statusBox->setPlainText(shown);
}

void CFiscView::viewUpdate(int wParam, int lParam)
{
    // Without a registered notify window, view updates from the core are dropped.
    if (!m_closing && m_notifyWindow)
        OnViewUpdate(wParam, lParam);
}

int CFiscView::askQuestion(int kind, const QString &text)
{
    // Kind 6 shows the image box and returns the box's own exec() result without going through
    // answerOfButton().
    if (kind == 6) {
        CImageMesBox box(this, 5, text, UiTexts(texts::ui::Continue), UiTexts(texts::ui::Check));
        return runImageMesBox(box);
    }
    const MessageBox::Button pressed =
        MessageBox::show(this, QMessageBox::Question, QString(), text, buttonsOfKind(kind));
    return answerOfButton(pressed);
}

int CFiscView::askDevice(const QString &text)
{
    // What follows may not be undone: the safe answer is the default one. The question itself
    // answers for Stop meanwhile (No sends nothing), so Stop waits until it has been answered.
    const bool stopEnabled = m_stopButton->isEnabled();
    m_stopButton->setEnabled(false);
    // No is the default button, so pressing Enter declines.
    const MessageBox::Button pressed = MessageBox::show(this, QMessageBox::Warning, QString(), text,
                                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Restores the earlier state rather than simply enabling Stop, because an uninterruptible
    // phase may have disabled it.
    m_stopButton->setEnabled(stopEnabled);
    return answerOfButton(pressed);
}

void CFiscView::showProgress(const QString &text)
{
    if (m_closing)
        return;
    m_progressText->setText(text);
    // Empty text hides the label so it takes no space.
    m_progressText->setVisible(!text.isEmpty());
}

void CFiscView::showDevice(const DeviceFacts &facts)
{
    if (m_closing)
        return;
    // removeRow() also deletes the row's widgets, so old labels do not pile up.
    while (m_deviceLines->rowCount() > 0)
        m_deviceLines->removeRow(0);
    for (const auto &[caption, value] : facts.lines(DeviceFacts::Captions::Shown, program().localeId)) {
        auto *shown = new QLabel(value, m_devicePane);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // deviceValue() matches on this caption-plus-colon text.
        m_deviceLines->addRow(caption + u':', shown);
    }
    m_devicePane->show();
}

// A linear scan of the rows; returns an empty string when no caption matches or the pane has no
// rows.
QString CFiscView::deviceValue(const QString &caption) const
{
    for (int row = 0; row < m_deviceLines->rowCount(); ++row) {
        const auto *label = qobject_cast<QLabel *>(m_deviceLines->itemAt(row, QFormLayout::LabelRole)->widget());
        const auto *value = qobject_cast<QLabel *>(m_deviceLines->itemAt(row, QFormLayout::FieldRole)->widget());
        if (label && value && label->text() == caption + u':')
            return value->text();
    }
    return QString();
}

void CFiscView::operationRunning(bool running)
{
    if (m_closing)
        return;
    m_stopButton->setEnabled(running);
    m_stopButton->setVisible(running);
    m_protocolButton->setEnabled(!running);
    // Protocol is shown only once the starter has a history id for its last operation.
    m_protocolButton->setVisible(!m_starter.lastHistoryId().isEmpty());
    // The inputs come back after this call: the outcome is shown once they have.
    if (!running)
        QTimer::singleShot(0, this, &CFiscView::showOutcome);
}

// A focused button inside the page is preferred. Otherwise fallback is used, unless keepEarlier is
// set and something is already remembered; runOperation() passes true so that an earlier choice
// survives.
void CFiscView::rememberFocus(QWidget *fallback, bool keepEarlier)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus) && qobject_cast<QAbstractButton *>(focus))
        m_resumeFocus = focus;
    else if (!keepEarlier || !m_resumeFocus)
        m_resumeFocus = fallback;
}

void CFiscView::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget());
    // Enter on a focused, enabled push button inside the page clicks it, with the keypad flag
    // allowed and any other modifier rejected; everything else gets the default handling.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && button && isAncestorOf(button)
        && button->isEnabled()) {
        button->animateClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CFiscView::showOutcome()
{
    if (m_closing)
        return;
    QScrollArea *scroller = nullptr;
    // Walks up the ancestors to the nearest scroll area, if there is one.
    for (QWidget *w = parentWidget(); w && !scroller; w = w->parentWidget())
        scroller = qobject_cast<QScrollArea *>(w);
    if (scroller) {
        // The result box first, then the buttons below it: both in view where the page scrolls.
        scroller->ensureWidgetVisible(m_status, 0, 0);
        scroller->ensureWidgetVisible(m_buttonRow, 0, 0);
    }
    // Focus returns only if the remembered widget still exists, is enabled and visible, and the
    // device is idle.
    if (m_resumeFocus && m_resumeFocus->isEnabled() && m_resumeFocus->isVisible() && isDeviceIdle())
        m_resumeFocus->setFocus(Qt::OtherFocusReason);
}

void CFiscView::operationUninterruptible()
{
    if (m_closing)
        return;
    // Stopping now would only stop the PC listening, not the device working.
    m_stopButton->setEnabled(false);
}

QString CFiscView::closeQuestion()
{
    return UiTexts(texts::ui::CloseWhileRegistering);
}

bool CFiscView::confirmClose()
{
    // Closing is asked about only during the uninterruptible phase; only Yes allows it.
    if (!m_starter.isUninterruptible())
        return true;
    return MessageBox::show(this, QMessageBox::Warning, QString(), closeQuestion(), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No)
           == QMessageBox::Yes;
}

int CFiscView::runImageMesBox(CImageMesBox &box)
{
    return box.exec();
}

int CFiscView::runComDialog(CDialogCOM &dialog)
{
    return dialog.exec();
}

bool CFiscView::showComDialog()
{
    // Any earlier dialog is destroyed first; the new one is kept as a member so that changed() can
    // be read after exec() returns.
    m_comDialog.reset();
    const ProgramContext program = runningProgram();
    m_comDialog = std::make_unique<CDialogCOM>(program.settings, this, m_source);
    // Find speaks to devices as an operation would.
    m_comDialog->findSettings().codePage = program.codePage;
    m_comDialog->findSettings().checksumMode = program.checksumMode;
    const bool ok = runComDialog(*m_comDialog) == QDialog::Accepted;
    // The null check guards against the dialog having been reset while it ran modally, for example
    // by shutdown().
    m_comDialogChanged = m_comDialog && m_comDialog->changed();
    return ok;
}

bool CFiscView::chooseComPort()
{
    return showComDialog();
}

void CFiscView::settingsChanged(int wParam, int lParam)
{
    // Acts only when both parameters equal SettingsComPort.
    if (wParam != fiscalpage::SettingsComPort || lParam != fiscalpage::SettingsComPort)
        return;
    if (!showComDialog() || !m_comDialogChanged)
        return;
    PortSettings &port = m_starter.Port;
    // Only a positive number that differs from the applied one is taken over; if the port is
    // already open, the user is told that the change applies later.
    if (port.ComNumber != port.AppliedComNumber && port.ComNumber > 0) {
        port.AppliedComNumber = port.ComNumber;
        if (port.IsOpen)
            MessageBox::information(this, QString(), UiTexts(texts::ui::PortChangeLater));
    }
}

// ---- edit commands -------------------------------------------------------------------

void CFiscView::onCommand(int id)
{
    QWidget *focus = QApplication::focusWidget();
    // With no focused widget, the command does nothing.
    if (!focus)
        return;
    const char *slot = nullptr;
    switch (id) {
    case IdEditCopy: slot = "copy"; break;
    case IdEditCut: slot = "cut"; break;
    case IdEditPaste: slot = "paste"; break;
    case IdEditUndo: slot = "undo"; break;
    default: return;
    }
    // The slots change the text directly, past the checks the edits make on the keyboard.
    if (id != IdEditCopy && isReadOnlyEdit(focus))
        return;
    if (id == IdEditPaste && editinput::refusesPaste(focus))
        return;
    // The slot is called by name; a focused widget without that slot is left unchanged.
    QMetaObject::invokeMethod(focus, slot);
}

bool CFiscView::isCommandEnabled(int id) const
{
    const QWidget *focus = QApplication::focusWidget();
    // Any focus outside the three edit types disables all edit commands.
    if (!isEditControl(focus))
        return false;
    const auto *line = qobject_cast<const QLineEdit *>(focus);
    const auto *plain = qobject_cast<const QPlainTextEdit *>(focus);
    const auto *rich = qobject_cast<const QTextEdit *>(focus);
    switch (id) {
    case IdEditCopy:
    case IdEditCut:
        if (line)
            return line->hasSelectedText();
        if (plain)
            return plain->textCursor().hasSelection();
        // rich cannot be null here, because isEditControl() passed and the focus is neither a line
        // edit nor a plain-text edit.
        return rich->textCursor().hasSelection();
    case IdEditPaste: {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        // Paste depends only on the clipboard holding text.
        return data && data->hasText();
    }
    case IdEditUndo:
        if (line)
            return line->isUndoAvailable();
        if (plain)
            return plain->document()->isUndoAvailable();
        return rich->document()->isUndoAvailable();
    default: return false;
    }
}

// ---- controls and tooltips -----------------------------------------------------------

void CFiscView::addTool(QWidget *control, const QString &text)
{
    if (control)
        control->setToolTip(text);
}

void CFiscView::setControlId(QWidget *control, int id)
{
    if (control)
        control->setProperty(ControlIdProperty, id);
}

QWidget *CFiscView::controlById(int id) const
{
    // Searches all descendants recursively and returns the first match in findChildren() order, or
    // nullptr when there is none.
    const auto children = findChildren<QWidget *>();
    for (QWidget *child : children) {
        const QVariant value = child->property(ControlIdProperty);
        if (value.isValid() && value.toInt() == id)
            return child;
    }
    return nullptr;
}

QString CFiscView::displayText(const QWidget *control)
{
    // Returns an empty string for widget types not listed here.
    if (const auto *box = qobject_cast<const QGroupBox *>(control))
        return box->title();
    if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (const auto *line = qobject_cast<const QLineEdit *>(control))
        return line->text();
    return QString();
}

// ---- templates -----------------------------------------------------------------------

int CFiscView::codePage() const
{
    return runningProgram().codePage;
}

namespace {

std::function<ProgramContext()> &programSource()
{
    // Shared by all pages, like fixedPort(); it stays empty until setProgramSource() is called.
    static std::function<ProgramContext()> source;
    return source;
}

} // namespace

void CFiscView::setFixedPort(std::shared_ptr<const FixedPort> port)
{
    fixedPort() = std::move(port);
}

void CFiscView::setProgramSource(std::function<ProgramContext()> source)
{
    programSource() = std::move(source);
}

ProgramContext CFiscView::runningProgram()
{
    const std::function<ProgramContext()> &source = programSource();
    // Without a source, a default-constructed ProgramContext is returned.
    return source ? source() : ProgramContext();
}

ProgramContext CFiscView::program() const
{
    return runningProgram();
}

void CFiscView::setDeviceIdle(bool idle)
{
    // The signal fires only when the idle state actually changes.
    if (idle == m_deviceIdle)
        return;
    m_deviceIdle = idle;
    emit deviceIdleChanged(idle);
}

void CFiscView::OnFileOpen()
{
    // nullopt means nothing was opened, and the controls are left untouched.
    const std::optional<QString> text = m_templates.open(codePage());
    if (text)
        applyTemplate(*text);
}

void CFiscView::OnFileSave()
{
    // If takeControls() fails, nothing is saved.
    if (!takeControls())
        return;
    m_templates.save(templateLines(), codePage());
}

void CFiscView::OnFileSaveAs()
{
    if (!takeControls())
        return;
    m_templates.saveAs(templateLines(), codePage());
}

void CFiscView::onFiscFiles(int wParam, int lParam)
{
    // Non-zero wParam is ignored; any lParam other than FiscFilesOpen means Save As.
    if (wParam != 0)
        return;
    if (lParam == fiscalpage::FiscFilesOpen)
        OnFileOpen();
    else
        OnFileSaveAs();
}

QString CFiscView::chooseOpenPath(const QString &current)
{
    return MessageBox::getOpenFileName(this, QString(), current, TemplateDocument::fileFilter(),
                                       TemplateDocument::defaultSuffix());
}

QString CFiscView::chooseSavePath(const QString &current)
{
    return MessageBox::getSaveFileName(this, QString(), current, TemplateDocument::fileFilter(),
                                       TemplateDocument::defaultSuffix());
}

void CFiscView::showMessage(const QString &text)
{
    MessageBox::warning(this, QString(), text);
}
