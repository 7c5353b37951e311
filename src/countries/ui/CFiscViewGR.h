#pragma once

#include "countries/FormGR.h"
#include "countries/ui/CFormView.h"

/**
 * The Greek fiscalisation page: the registration number typed in two parts,
 * what Read shows of the device (VAT number, AES-256 key, company texts), and
 * Fiscalise, which reads the device, asks for a confirmation and writes the
 * registration number. The fields, checks and commands are FormGR's; the page
 * puts the prefix and the number side by side in one group box.
 */
class CFiscViewGR : public CFormView
{
    Q_OBJECT
public:
    explicit CFiscViewGR(QWidget *parent = nullptr, PortSource source = PortSource::system());

    /** The Greek form behind the controls. */
    FormGR &form() { return static_cast<FormGR &>(CFormView::form()); }
    /** The edit of a field. */
    QLineEdit *fieldEdit(FormGR::Field field) const { return CFormView::fieldEdit(field); }
};
