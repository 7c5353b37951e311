#pragma once

#include "countries/FormTZ.h"
#include "countries/ui/CFormView.h"

class QLabel;

/**
 * The Tanzanian fiscalisation page: the twenty-two values of FormTZ, read,
 * confirmed with TIN and VRN typed again, and sent as one record. The page
 * adds the outdated-firmware hint, a line it keeps hidden.
 */
class CFiscViewTZ : public CFormView
{
    Q_OBJECT
public:
    /** Control number of the firmware hint line. */
    static constexpr int FirmwareHintId = 1412;

    explicit CFiscViewTZ(QWidget *parent = nullptr, PortSource source = PortSource::system());

    /** The Tanzanian form behind the controls. */
    FormTZ &form() { return static_cast<FormTZ &>(CFormView::form()); }
    /** The edit of a field. */
    QLineEdit *fieldEdit(FormTZ::Field field) const { return CFormView::fieldEdit(field); }
    /** The outdated-firmware hint (never shown). */
    QLabel *firmwareHint() const { return m_firmwareHint; }

    void onSend() override;

private:
    QLabel *m_firmwareHint = nullptr;
};
