#pragma once

#include "countries/FormCZ.h"
#include "countries/ui/CFormView.h"

/**
 * The Czech registration page: registers a cash register with the sales
 * registration scheme or deregisters it, reads the values back from the
 * device, and stores the client certificate, its key and the server
 * certificate in the device. The fields, checks and parameters are FormCZ's;
 * the page adds the certificate group.
 */
class CFiscViewCZ : public CFormView
{
    Q_OBJECT
public:
    explicit CFiscViewCZ(QWidget *parent = nullptr, PortSource source = PortSource::system());

    /** The Czech form behind the controls. */
    FormCZ &form() { return static_cast<FormCZ &>(CFormView::form()); }
    /** The edit of a field. */
    QLineEdit *fieldEdit(FormCZ::Field field) const { return CFormView::fieldEdit(field); }
    /** The certificate transfer (button 1318). */
    void OnBnSendPemToEcr();
    CertificateGroup &certificates() const { return *m_certificates; }
};
