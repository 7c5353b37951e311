#pragma once

#include "countries/FormPA.h"
#include "countries/ui/CFormView.h"

/**
 * The Panamanian fiscalisation page: reads the five values from a fiscalised
 * device and sends them as one registration command, without a read before
 * and without a confirmation. The fields, checks and command are FormPA's.
 */
class CFiscViewPA : public CFormView
{
    Q_OBJECT
public:
    explicit CFiscViewPA(QWidget *parent = nullptr, PortSource source = PortSource::system());

    /** The Panamanian form behind the controls. */
    FormPA &form() { return static_cast<FormPA &>(CFormView::form()); }
    /** The edit of a field. */
    QLineEdit *fieldEdit(FormPA::Field field) const { return CFormView::fieldEdit(field); }
};
