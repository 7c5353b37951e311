#pragma once

#include "countries/FormCZ.h"
#include "fiscal/ui/CFiscView.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <array>

class CHexEdit;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

/**
 * The Czech registration page: registers a cash register with the sales
 * registration scheme or deregisters it, reads the values back from the
 * device, and stores the client certificate, its key and the server
 * certificate in the device. The fields, checks and parameters are FormCZ's.
 */
class CFiscViewCZ : public CFiscView
{
    Q_OBJECT
public:
    /** Dialog template number of the page. */
    static constexpr int TemplateId = 373;

    explicit CFiscViewCZ(QWidget *parent = nullptr, PortSource source = PortSource::system());
    ~CFiscViewCZ() override;

    void OnInitialUpdate() override;
    int OnViewUpdate(int wParam, int lParam) override;

    /** Read (button 1109). */
    void onRead();
    /** Send (button 1108): checks, then registers or deregisters. */
    void onSend();
    /** Browse for the p12 file (button 1034). */
    void onBrowseP12();
    /** Browse for the server certificate (button 1035). */
    void onBrowseCertificate();
    /** The certificate transfer (button 1318). */
    void OnBnSendPemToEcr();

    /** The form behind the controls. */
    FormCZ &form() { return m_form; }
    /** The edit of a field. */
    CHexEdit *fieldEdit(FormCZ::Field field) const { return m_edits[field]; }
    /** Pushes the form's values to the controls. */
    void pushControls();
    /** Enables (true) or disables all inputs; edits become read-only instead of disabled. */
    void enableInputs(bool enable);

    QString p12Path() const { return m_p12Path; }
    QString certificatePath() const { return m_certificatePath; }
    QString holderName() const { return m_holderName; }

protected:
    QList<TemplateLine> templateLines() override;
    void applyTemplate(const QString &text) override;
    bool takeControls() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void addTooltips();
    void clearPage();
    /** Takes the operation choice and the flag from their controls (the fields stay). */
    void takeChoices();
    /** Selects the whole text of a field's edit and focuses it. */
    void focusField(int field);
    /** Positions buttons, progress bar and result box for the page's size. */
    void layoutBottom();

    FormCZ m_form;
    std::array<CHexEdit *, FormCZ::FieldCount> m_edits{};
    std::array<QGroupBox *, FormCZ::FieldCount> m_captions{};
    QWidget *m_top = nullptr;
    QRadioButton *m_registration = nullptr;
    QRadioButton *m_deregistration = nullptr;
    QCheckBox *m_simplified = nullptr;
    QLineEdit *m_p12Edit = nullptr;
    QLineEdit *m_certificateEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QPlainTextEdit *m_holderEdit = nullptr;
    QPushButton *m_browseP12 = nullptr;
    QPushButton *m_browseCertificate = nullptr;
    QPushButton *m_sendPem = nullptr;
    QPushButton *m_read = nullptr;
    QPushButton *m_send = nullptr;
    QPlainTextEdit *m_statusBox = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_icon = nullptr;
    QString m_p12Path;
    QString m_certificatePath;
    QString m_holderName;
    bool m_setUp = false;
};
