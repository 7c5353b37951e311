#pragma once

#include "records/EcrDateTime.h"

#include <QDialog>

#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * The last question before an irreversible fiscalisation: shows the serial
 * number and the device time about to be written; on the Tanzanian page the
 * user must type the taxpayer (TIN) and registration (VRN) numbers again.
 * exec() returns 11 when confirmed and 3 when cancelled in any way.
 */
class CDialogFiscalConfirm : public QDialog
{
    Q_OBJECT
public:
    enum Result { ResultCancel = 3, ResultConfirm = 11 };
    static constexpr int MaxTextLength = 50;

    explicit CDialogFiscalConfirm(QWidget *parent = nullptr);

    void setSerialNumber(const QString &serial) { m_serialNumber = serial; }
    void setSerialLabel(const QString &label) { m_serialLabel = label; }
    /** The serial the device reports now, shown below the one about to be written; nullopt: none, empty: "N/A". */
    void setDeviceSerialNumber(const QString &label, const std::optional<QString> &serial)
    {
        m_deviceSerialLabel = label;
        m_deviceSerial = serial;
    }
    /** The device time (the record's DeviceTime); not valid shows "N/A". */
    void setFiscalizationTime(const EcrDateTime &time) { m_time = time; }
    void setExpectedTin(const QString &tin) { m_expectedTin = tin; }
    void setExpectedVrn(const QString &vrn) { m_expectedVrn = vrn; }
    QString enteredTin() const { return m_enteredTin; }
    QString enteredVrn() const { return m_enteredVrn; }

    /** Why the read before the confirmation failed, shown above the numbers; empty: it did not fail. */
    void setReadFailure(const QString &text) { m_readFailure = text; }
    /** The lines that say the read failed and why (hidden when it did not). */
    QLabel *readFailureLabel() const { return m_readFailureLabel; }

    /** Whether the retyping rule applies; by default when the Tanzanian page is live. */
    void setTanzanian(bool on) { m_tanzanian = on; }

    QLineEdit *serialEdit() const { return m_serialEdit; }
    /** The device's current serial number (hidden when not set). */
    QLineEdit *deviceSerialEdit() const { return m_deviceSerialEdit; }
    QLineEdit *dateEdit() const { return m_dateEdit; }
    QLineEdit *timeEdit() const { return m_timeEdit; }
    QLineEdit *tinEdit() const { return m_tinEdit; }
    QLineEdit *vrnEdit() const { return m_vrnEdit; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    /** Fills the controls from the members (done when the dialog is shown). */
    void initDialog();
    /** The Confirm button: checks the retyped numbers and closes with 11. */
    void onConfirm();
    /** Cancel, Escape and closing the window all close with 3. */
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_serialNumber;
    QString m_serialLabel = QStringLiteral("SerialNo");
    QString m_deviceSerialLabel;
    std::optional<QString> m_deviceSerial;
    EcrDateTime m_time{QDateTime::fromSecsSinceEpoch(0)};
    QString m_expectedTin;
    QString m_expectedVrn;
    QString m_enteredTin;
    QString m_enteredVrn;
    QString m_readFailure;
    bool m_tanzanian;
    bool m_initialised = false;

    QLabel *m_intro = nullptr;
    QLabel *m_warning = nullptr;
    QLabel *m_readFailureLabel = nullptr;
    QLabel *m_traQuestion = nullptr;
    QGroupBox *m_serialGroup = nullptr;
    QGroupBox *m_deviceSerialGroup = nullptr;
    QGroupBox *m_dateGroup = nullptr;
    QGroupBox *m_timeGroup = nullptr;
    QGroupBox *m_dateTimeGroup = nullptr;
    QGroupBox *m_confirmGroup = nullptr;
    QGroupBox *m_tinGroup = nullptr;
    QGroupBox *m_vrnGroup = nullptr;
    QLineEdit *m_serialEdit = nullptr;
    QLineEdit *m_deviceSerialEdit = nullptr;
    QLineEdit *m_dateEdit = nullptr;
    QLineEdit *m_timeEdit = nullptr;
    QLineEdit *m_tinEdit = nullptr;
    QLineEdit *m_vrnEdit = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
};
