/*
 * Panamanian page: a FormPA with the running layout's template.
 */
#include "CFiscViewPA.h"

CFiscViewPA::CFiscViewPA(QWidget *parent, PortSource source)
    : CFormView(std::make_unique<FormPA>(), layoutTemplateId(baseTemplateId(QStringLiteral("PA"))), parent, source)
{
}
