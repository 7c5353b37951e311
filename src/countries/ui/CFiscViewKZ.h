#pragma once

#include "countries/FormKZ.h"
#include "countries/ui/CFormView.h"

/**
 * The Kazakh fiscalisation page in the layout the program runs with: six
 * digits-only numbers whose captions grey during an operation while the edits
 * stay usable; Fiscalise reads the device, asks for the confirmation and sends
 * the numbered parameters. In layout 0 the hidden РНМ edit follows the second
 * registration field as it is typed.
 */
class CFiscViewKZ : public CFormView
{
    Q_OBJECT
public:
    explicit CFiscViewKZ(QWidget *parent = nullptr, PortSource source = PortSource::system());

    /** The Kazakh form behind the controls. */
    FormKZ &form() { return static_cast<FormKZ &>(CFormView::form()); }
    /** The edit of a field. */
    QLineEdit *fieldEdit(FormKZ::Field field) const { return CFormView::fieldEdit(field); }
};
