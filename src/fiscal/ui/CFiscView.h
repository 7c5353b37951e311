#pragma once

#include "app/ui/IFiscalPage.h"
#include "devicelink/PortDiscovery.h"
#include "fiscal/OperationStarter.h"
#include "templates/TemplateDocument.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <QPlainTextEdit>
#include <QProgressBar>

class FixedPort;
class CDialogCOM;
class CImageMesBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;

/**
 * The base of every country fiscalisation page: the device record, the page's
 * port, the running operation (through OperationStarter), and the frame every
 * page shares: its form area on top, then the result box (1142), the progress
 * bar (1010) and the Read (1109) and Fiscalise/Send (1108) buttons, laid out
 * with one margin. While an operation runs a Stop button stands beside them
 * and a line under the progress bar names the port, the speed and the
 * seconds waited; after every operation the device pane beside the result
 * box shows what the device is. A country page fills formArea(), names its buttons, answers
 * onRead/onSend and updateView, and registers the controls at the end of its
 * OnInitialUpdate; runOperation() is its disable-start-restore block.
 */
class CFiscView : public QWidget, public IFiscalPage, protected OperationStarter::Host, protected ITemplateUi
{
    Q_OBJECT
public:
    /** Edit command numbers of the main frame. */
    enum Command {
        IdEditCopy = fiscalpage::EditCopy,
        IdEditCut = fiscalpage::EditCut,
        IdEditPaste = fiscalpage::EditPaste,
        IdEditUndo = fiscalpage::EditUndo
    };
    /** The dynamic property carrying a control's number (e.g. 1142 for the result box). */
    static constexpr char ControlIdProperty[] = "controlId";
    /** Numbers of the controls the base owns. */
    static constexpr int StatusBoxId = 1142;
    static constexpr int ProgressId = 1010;
    static constexpr int SendId = 1108;
    static constexpr int ReadId = 1109;
    static constexpr int IconId = 1303;
    /** Numbers of the parts added to the page's frame: Stop, the progress line, the device pane. */
    static constexpr int StopId = 1111;
    static constexpr int ProgressTextId = 1112;
    static constexpr int DevicePaneId = 1113;
    static constexpr int ProtocolId = 1114;
    /** The margin around and between the page's parts. */
    static constexpr int Margin = 7;
    /** The progress bar's height: a thin line without text. */
    static constexpr int ProgressHeight = 12;

    /** WM_VIEW_UPDATE's (wParam, lParam) pairs. */
    enum class ViewUpdate {
        DisableInputs,    ///< (0, 0)
        EnableInputs,     ///< (0, 1)
        RecordToControls, ///< (1, 0): show what the record holds
        ControlsToRecord, ///< (1, 1): take the controls into the record
    };
    /** The pair of a WM_VIEW_UPDATE; nullopt for a pair without a meaning. */
    static std::optional<ViewUpdate> viewUpdateOf(int wParam, int lParam);
    /** Where the pages learn of the program run they serve (the window's start, or a test, installs it). */
    static void setProgramSource(std::function<ProgramContext()> source);
    /** The program run the pages serve; a default ProgramContext while no source is installed. */
    static ProgramContext runningProgram();
    /**
     * The one port every page built from now on uses (the window's --port); nullptr for the
     * ports the system lists and the stored choice.
     */
    static void setFixedPort(std::shared_ptr<const FixedPort> port);

    /** False while an operation of this page has the device. */
    bool isDeviceIdle() const { return m_deviceIdle; }

    /** templateId: the dialog template number of the country form; source: where ports are found. */
    explicit CFiscView(int templateId, QWidget *parent = nullptr, PortSource source = PortSource::system());
    ~CFiscView() override;

    int templateId() const { return m_templateId; }

    /** First showing: frame layout, USB notices, config::LastTemplateFile. */
    virtual void OnInitialUpdate();
    /** WM_VIEW_UPDATE: passes a known pair to updateView; returns 0. */
    virtual int OnViewUpdate(int wParam, int lParam);
    /** What a country page does for one view update; the base does nothing. */
    virtual void updateView(ViewUpdate update) { Q_UNUSED(update); }

    /** Called by the country page at the end of its OnInitialUpdate. */
    void registerControls(QProgressBar *progressBar, QPlainTextEdit *statusBox, QWidget *notifyWindow);
    /** Registers the base's own progress bar and result box, and the page itself. */
    void registerControls() { registerControls(m_progress, m_status, this); }

    /** Where the country page puts its fields. */
    QWidget *formArea() const { return m_formArea; }
    QPushButton *readButton() const { return m_readButton; }
    QPushButton *sendButton() const { return m_sendButton; }
    QProgressBar *progressBar() const { return m_progress; }
    QPlainTextEdit *statusBox() const { return m_status; }
    QPushButton *stopButton() const { return m_stopButton; }
    /** "Protocol…": the PDF of the last operation on record; shown once there is one. */
    QPushButton *protocolButton() const { return m_protocolButton; }
    /** Writes the protocol of the last operation on record to a file the user chooses. */
    void writeProtocol();
    QLabel *progressText() const { return m_progressText; }
    QGroupBox *devicePane() const { return m_devicePane; }
    /** The value the device pane shows for a caption ("Model", "Port" ...); empty when none. */
    QString deviceValue(const QString &caption) const;
    /** Names the Read and Fiscalise/Send buttons. */
    void setButtonTexts(const QString &read, const QString &send);
    /** Read (button 1109); the base does nothing. */
    virtual void onRead() { }
    /** Fiscalise/Send (button 1108); the base does nothing. */
    virtual void onSend() { }

    /**
     * The block every command ends with: disables the inputs, starts a read
     * (false) or fiscalisation (true), and when nothing started shows the
     * reason and enables the inputs again. True when an operation runs.
     */
    bool runOperation(bool fiscalise);

    /** Starts a read (false) or fiscalisation (true); false with the reason in StatusText(). */
    bool StartOperation(bool fiscalise) { return m_starter.StartOperation(fiscalise); }
    /** The operation core (port, record, result, worker). */
    OperationStarter &starter() { return m_starter; }
    /** The result text. */
    QString &StatusText() { return m_starter.StatusText; }
    /** The page's device record. */
    CEcrPassport &Record() { return m_starter.Record; }
    /** The page's port settings. */
    PortSettings &Port() { return m_starter.Port; }
    bool LastOperationOk() const { return m_starter.LastOperationOk; }
    /** Shows StatusText in the result box (when registered and not closing). */
    void showStatusText();

    /**
     * Copy, cut, paste or undo sent to the focused window. An edit that refuses
     * pasting, or a read-only one, keeps its text: only copy reaches those.
     */
    void onCommand(int id) override;
    /** The command-state rule of copy, cut, paste and undo. */
    bool isCommandEnabled(int id) const override;

    /** Adds a tooltip for a control of the page. */
    void addTool(QWidget *control, const QString &text);
    /** The control carrying number id among the page's children; null when none. */
    QWidget *controlById(int id) const;
    /** Marks control with number id. */
    static void setControlId(QWidget *control, int id);
    /** The display text of a label control (group box caption, button or label text). */
    static QString displayText(const QWidget *control);

    /** Loads a template chosen by the user. */
    void OnFileOpen();
    /** Writes the template to the current path (save as when there is none). */
    void OnFileSave();
    /** Asks for a path, makes it current and saves. */
    void OnFileSaveAs();
    /** The current template path. */
    QString TemplatePath() const { return m_templates.path(); }
    void setTemplatePath(const QString &path) { m_templates.setPath(path); }

    /** Template files: wParam must be 0; lParam 0 opens, any other saves as. */
    void onFiscFiles(int wParam, int lParam);

    // IFiscalPage
    QWidget *pageWidget() override { return this; }
    void fiscFiles(int lParam) override { onFiscFiles(0, lParam); }
    void settingsChanged(int wParam, int lParam) override;
    bool confirmClose() override;
    /** The question closing asks while the device works on what cannot be undone. */
    static QString closeQuestion();

signals:
    /** The device became free (true) or was taken by an operation of this page (false). */
    void deviceIdleChanged(bool idle);

protected:
    /**
     * The button the keyboard goes back to after the operation about to start: the focused one
     * of the page, else fallback (or, with keepEarlier, the one a command before it chose).
     */
    void rememberFocus(QWidget *fallback, bool keepEarlier);
    /** The lines the country page writes to a template, in its order. */
    virtual QList<TemplateLine> templateLines() { return {}; }
    /** Fills the country page's fields from a verified template text and shows them. */
    virtual void applyTemplate(const QString &text) { Q_UNUSED(text); }
    /** Takes the controls into the page's fields with validation; false stops a save. */
    virtual bool takeControls() { return true; }
    /** Shows the COM port dialog modally; returns its result (QDialog::Accepted for OK). */
    virtual int runComDialog(CDialogCOM &dialog);
    /** Shows the communication-error question modally; returns its result. */
    virtual int runImageMesBox(CImageMesBox &box);

    /** Stops a running operation and lets it deliver its end (the shutdown of the page). */
    void shutdown();

    // OperationStarter::Host
    void stepProgress() override;
    void setProgress(int position) override;
    bool hasStatusBox() const override { return bool(m_statusBox); }
    void showStatus(const QString &text) override;
    void viewUpdate(int wParam, int lParam) override;
    bool isClosing() const override { return m_closing; }
    int askQuestion(int kind, const QString &text) override;
    int askDevice(const QString &text) override;
    void showProgress(const QString &text) override;
    void showDevice(const DeviceFacts &facts) override;
    void operationRunning(bool running) override;
    void operationUninterruptible() override;
    bool chooseComPort() override;
    ProgramContext program() const override;
    void setDeviceIdle(bool idle) override;

    // ITemplateUi
    QString chooseOpenPath(const QString &current) override;
    QString chooseSavePath(const QString &current) override;
    void showMessage(const QString &text) override;

private:
    /** Enter presses the focused button of the page, as Space does. */
    void keyPressEvent(QKeyEvent *event) override;
    /** After an operation: the result and the buttons in view, the keyboard on the button that started it. */
    void showOutcome();
    /** Shows a new COM port dialog; true when it ended with OK. */
    bool showComDialog();
    int codePage() const;

    int m_templateId;
    PortSource m_source;
    OperationStarter m_starter;
    TemplateDocument m_templates;
    QPointer<QProgressBar> m_progressBar;
    QPointer<QPlainTextEdit> m_statusBox;
    QPointer<QWidget> m_notifyWindow;
    QWidget *m_formArea = nullptr;
    QPlainTextEdit *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_readButton = nullptr;
    QPushButton *m_sendButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QPushButton *m_protocolButton = nullptr;
    QLabel *m_progressText = nullptr;
    QGroupBox *m_devicePane = nullptr;
    QFormLayout *m_deviceLines = nullptr;
    QLabel *m_icon = nullptr;
    QWidget *m_buttonRow = nullptr;
    /** Where the keyboard goes back to once an operation has ended: the button that started it. */
    QPointer<QWidget> m_resumeFocus;
    std::unique_ptr<CDialogCOM> m_comDialog;
    bool m_comDialogChanged = false;
    bool m_initialised = false;
    bool m_closing = false;
    bool m_deviceIdle = true;
};
