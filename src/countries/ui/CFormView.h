#pragma once

#include "countries/CountryForm.h"
#include "countries/FiscaliseFlow.h"
#include "fiscal/ui/CFiscView.h"

#include <memory>
#include <vector>

class CDialogFiscalConfirm;
class CertificateGroup;
class QGridLayout;
class QGroupBox;
class QLineEdit;

/**
 * A country page built from its form's tables: a group box with its
 * restricted edit per field and a control per choice, placed in the form grid
 * by row and column; tooltips, input rules, enabling, the value exchange
 * between controls and form, the checks with their message and focus, Read,
 * Send and the template lines. A country widget derives from it and adds only
 * what is its own (see countries/CountryForm.h).
 */
class CFormView : public CFiscView, private FiscaliseFlow::Front
{
    Q_OBJECT
public:
    CFormView(std::unique_ptr<CountryForm> form, int templateId, QWidget *parent = nullptr,
              PortSource source = PortSource::system());
    ~CFormView() override;

    void OnInitialUpdate() override;
    void updateView(ViewUpdate update) override;
    void onRead() override;
    void onSend() override;

    /** A page's template number: its base number plus the layout index of the running program. */
    static int layoutTemplateId(int baseTemplateId);
    /** The base template number of the country code's row (protocol/CountryList.h); -1 for none. */
    static int baseTemplateId(const QString &code);

    /** The form behind the controls. */
    CountryForm &form() { return *m_form; }
    const CountryForm &form() const { return *m_form; }
    /** The edit of a field. */
    QLineEdit *fieldEdit(int field) const { return m_edits.at(size_t(field)); }
    /** The group box of a field. */
    QGroupBox *fieldBox(int field) const { return m_boxes.at(size_t(field)); }
    /** The controls of a choice: one per radio button, else one. */
    const std::vector<QWidget *> &choiceControls(int choice) const { return m_choiceControls.at(size_t(choice)); }
    /** The grid the fields and choices sit in; a country widget adds its own parts to it. */
    QGridLayout *formGrid() const { return m_grid; }

    /** Pushes the form's values to the controls. */
    void pushControls();
    /** Takes the choices from their controls (the fields stay). */
    void takeChoices();
    /** Enables (true) or disables all inputs, each as its table says; also DeviceIdle. */
    void enableInputs(bool enable);
    /** Adds a control of the country widget to "all inputs". */
    void addInput(QWidget *control, InputLock lock = InputLock::Disable);
    /** Shows a failed check's message and focuses what it names. */
    void showCheck(const CountryForm::Check &check) override;

    /**
     * The certificate transfer of a group on this page: takes the controls,
     * empties the result and the record's fiscal part (the fields stay as typed),
     * extracts the certificates and starts the read that sends them.
     */
    void transferCertificates(CertificateGroup &group);
    /** The holder text shown by the page's certificate group; empty without one. */
    QString holderName() const;

    /** The result text when the link is still busy as the confirmed fiscalisation would start. */
    static QString busyAfterConfirmationText() { return FiscaliseFlow::busyAfterConfirmationText(); }
    /** True while a Send waits for its read before the confirmation opens. */
    bool waitingForRead() const { return m_flow.waitingForRead(); }

protected:
    QList<TemplateLine> templateLines() override;
    void applyTemplate(const QString &text) override;
    bool takeControls() override;
    QString readNote() const override;
    void showEvent(QShowEvent *event) override;

    /** The page's clearing before a read. */
    virtual void clearPage();
    /** Selects a field's whole text and focuses it (a choice: focus, a list opens). */
    void focusField(int field);
    void focusChoice(int choice);
    /** Shows the confirmation modally; returns its result (CDialogFiscalConfirm::ResultConfirm to go on). */
    virtual int runConfirmation(CDialogFiscalConfirm &dialog);

    CertificateGroup *m_certificates = nullptr;

private:
    void buildField(int field);
    void buildChoice(int choice);
    /** The keyboard's order: the page's rows from the top, each left to right, then the buttons. */
    void orderTabStops();
    // What the send flow asks of the page.
    bool confirm(const Confirmation &shown) override;
    void showResult() override { showStatusText(); }
    void formChanged() override { pushControls(); }
    void lockInputs(bool locked) override;
    bool closing() const override { return isClosing(); }

    std::unique_ptr<CountryForm> m_form;
    QGridLayout *m_grid = nullptr;
    std::vector<QLineEdit *> m_edits;
    std::vector<QGroupBox *> m_boxes;
    std::vector<std::vector<QWidget *>> m_choiceControls;
    std::vector<std::pair<QWidget *, InputLock>> m_extraInputs;
    bool m_setUp = false;
    bool m_keepFields = false; ///< the running read carries certificates: the fields stay as typed
    FiscaliseFlow m_flow;
};
