#pragma once

#include "app/ui/IFiscalPage.h"
#include "devicelink/PortDiscovery.h"
#include "fiscal/OperationStarter.h"
#include "templates/TemplateDocument.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class CDialogCOM;
class CImageMesBox;
#include <QPlainTextEdit>
#include <QProgressBar>

/**
 * The base of every country fiscalisation page: the device record, the page's
 * port, the running operation (through OperationStarter), the result box, the
 * progress bar, tooltips, the edit commands, the COM port dialog request and
 * the template commands. A country page builds its form, registers its
 * controls at the end of OnInitialUpdate and answers OnViewUpdate.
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
    /** Number of the result box. */
    static constexpr int StatusBoxId = 1142;

    /** templateId: the dialog template number of the country form; source: where ports are found. */
    explicit CFiscView(int templateId, QWidget *parent = nullptr, PortSource source = PortSource::system());
    ~CFiscView() override;

    /** The live page's window (set by OnInitialUpdate); null when none. */
    static CFiscView *FiscalViewWindow();

    int templateId() const { return m_templateId; }

    /** First showing: frame layout, FiscalViewWindow, USB notices, "LastUsedFiscFile", tooltips. */
    virtual void OnInitialUpdate();
    /** WM_VIEW_UPDATE: (0,1) enable inputs, (0,0) disable, (1,1) controls to Record, (1,0) Record to controls. */
    virtual int OnViewUpdate(int wParam, int lParam);

    /** Called by the country page at the end of its OnInitialUpdate. */
    void registerControls(QProgressBar *progressBar, QPlainTextEdit *statusBox, QWidget *notifyWindow);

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

    /** The value text holds for the key that is the display text of control id; "" when none. */
    QString FindFiscValue(const QString &text, int controlId) const;
    /** The value text holds for a fixed key; "" when none. */
    static QString FindFiscValueByText(const QString &text, const QString &key);

    /** Loads a template chosen by the user. */
    void OnFileOpen();
    /** Writes the template to the current path (save as when there is none). */
    void OnFileSave();
    /** Asks for a path, makes it current and saves. */
    void OnFileSaveAs();
    /** The current template path. */
    QString TemplatePath() const { return m_templates.path(); }
    void setTemplatePath(const QString &path) { m_templates.setPath(path); }

    /** WM_FISC_FILES: wParam must be 0; lParam 0 opens, any other saves as. */
    void onFiscFiles(int wParam, int lParam);
    /** Set while the page is being destroyed. */
    bool Closing() const { return m_closing; }

    // IFiscalPage
    QWidget *pageWidget() override { return this; }
    void fiscFiles(int lParam) override { onFiscFiles(0, lParam); }
    void settingsChanged(int wParam, int lParam) override;

protected:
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
    bool chooseComPort() override;

    // ITemplateUi
    QString chooseOpenPath(const QString &current) override;
    QString chooseSavePath(const QString &current) override;
    void showMessage(const QString &text) override;

private:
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
    std::unique_ptr<CDialogCOM> m_comDialog;
    bool m_comDialogChanged = false;
    bool m_initialised = false;
    bool m_closing = false;
    bool m_toolTipsActive = false;
};
