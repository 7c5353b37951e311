#include "CFiscViewGR.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>

CFiscViewGR::CFiscViewGR(QWidget *parent, PortSource source)
    : CFormView(std::make_unique<FormGR>(), layoutTemplateId(baseTemplateId(QStringLiteral("GR"))), parent, source)
{
    // The prefix's own group box stays hidden: its caption only names the prefix in
    // messages and templates. Its edit goes before the number, in the number's box.
    QGroupBox *numberBox = fieldBox(FormGR::Number);
    QLineEdit *prefix = fieldEdit(FormGR::Prefix);
    QLineEdit *number = fieldEdit(FormGR::Number);
    fieldBox(FormGR::Prefix)->layout()->removeWidget(prefix);
    fieldBox(FormGR::Prefix)->hide();
    auto *box = static_cast<QBoxLayout *>(numberBox->layout());
    box->removeWidget(number);
    auto *row = new QHBoxLayout;
    row->addWidget(prefix);
    row->addWidget(number, 1);
    // Room for three wide capitals; the number takes the rest of the row.
    prefix->setMinimumWidth(prefix->fontMetrics().horizontalAdvance(QStringLiteral("ΨΨΨΨ")));
    prefix->setMaximumWidth(prefix->fontMetrics().horizontalAdvance(QStringLiteral("ΨΨΨΨΨ")));
    box->addLayout(row);
}
