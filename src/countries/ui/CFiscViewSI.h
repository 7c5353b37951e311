#pragma once

#include "countries/FormSI.h"
#include "countries/ui/CFormView.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QRadioButton;

/**
 * The Slovenian business-premises page: sends the data about a business
 * premises (or its closure) to the device, reads the device's identity back,
 * and stores the client certificate, its key and the CA certificates of a
 * PKCS#12 file in the device. The fields, checks and parameters are FormSI's;
 * the page adds the movable group (check box and type list in one frame, the
 * movable rule), the certificate group and the tab order of its layout.
 */
class CFiscViewSI : public CFormView
{
    Q_OBJECT
public:
    explicit CFiscViewSI(QWidget *parent = nullptr, PortSource source = PortSource::system());

    /** The Slovenian form behind the controls. */
    FormSI &form() { return static_cast<FormSI &>(CFormView::form()); }
    /** The edit of a field. */
    QLineEdit *fieldEdit(FormSI::Field field) const { return CFormView::fieldEdit(field); }
    QCheckBox *movableBox() const;
    QComboBox *typeList() const;
    QDateEdit *validityPicker() const;
    QRadioButton *operationButton(FormSI::Operation operation) const;
    /** The certificate transfer (button 1318). */
    void OnBnSendPemToEcr();
    CertificateGroup &certificates() const { return *m_certificates; }

    /** The layout index of a template number (345, 346, 347 -> 0, 1, 2). */
    static int layoutIndexOf(int templateId) { return templateId - baseTemplateId(QStringLiteral("SI")); }

private:
    /** Movable: the type list enabled and the nine address edits read-only; fixed: the reverse. */
    void applyMovableRule();
    void placeMovableGroup();
    void applyTabOrder();
};
