#include "CFiscViewSI.h"

#include "countries/ui/CertificateGroup.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

using namespace Qt::Literals::StringLiterals;

CFiscViewSI::CFiscViewSI(QWidget *parent, PortSource source)
    : CFormView(std::make_unique<FormSI>(), layoutTemplateId(baseTemplateId(u"SI"_s)), parent, source)
{
    // The two long operation captions stand one above the other.
    if (auto *radios = qobject_cast<QBoxLayout *>(operationButton(FormSI::PremisesData)->parentWidget()->layout()))
        radios->setDirection(QBoxLayout::TopToBottom);
    placeMovableGroup();

    m_certificates = new CertificateGroup(
        CertificateScheme::Slovenian,
        {.caption = u"p12 file"_s, .passwordLabel = u"Geslo / Password"_s, .send = u"Send to ECR"_s}, *this);
    // Below the fields across the whole width: beside them the page would need more width than a
    // 1366 x 768 screen at 150 % gives, and the group would be cut at the right edge.
    formGrid()->addWidget(m_certificates, formGrid()->rowCount(), 0, 1, formGrid()->columnCount());
    applyTabOrder();

    connect(movableBox(), &QCheckBox::toggled, this, [this] { applyMovableRule(); });
    applyMovableRule();
}

QCheckBox *CFiscViewSI::movableBox() const
{
    return static_cast<QCheckBox *>(choiceControls(FormSI::MovableChoice).front());
}

QComboBox *CFiscViewSI::typeList() const
{
    return static_cast<QComboBox *>(choiceControls(FormSI::TypeChoice).front());
}

QDateEdit *CFiscViewSI::validityPicker() const
{
    return static_cast<QDateEdit *>(choiceControls(FormSI::ValidityChoice).front());
}

QRadioButton *CFiscViewSI::operationButton(FormSI::Operation operation) const
{
    return static_cast<QRadioButton *>(choiceControls(FormSI::OperationChoice).at(size_t(operation)));
}

void CFiscViewSI::placeMovableGroup()
{
    // The check box stands before the type list inside the frame "Movable"; its own holder goes.
    QWidget *holder = movableBox()->parentWidget();
    auto *frame = qobject_cast<QGroupBox *>(typeList()->parentWidget());
    auto *row = frame ? qobject_cast<QBoxLayout *>(frame->layout()) : nullptr;
    if (!row)
        return;
    formGrid()->removeWidget(holder);
    movableBox()->setText(QString());
    row->insertWidget(0, movableBox());
    row->addStretch(1);
    delete holder;
}

void CFiscViewSI::applyTabOrder()
{
    // The three layouts differ only here: layout 0 visits the data button first, the others closure first.
    QRadioButton *data = operationButton(FormSI::PremisesData);
    QRadioButton *closure = operationButton(FormSI::Closure);
    if (layoutIndexOf(templateId()) == 0)
        QWidget::setTabOrder(data, closure);
    else
        QWidget::setTabOrder(closure, data);
}

void CFiscViewSI::applyMovableRule()
{
    const bool movable = movableBox()->isChecked();
    typeList()->setEnabled(movable);
    for (int f = FormSI::FirstAddressField; f < FormSI::FirstAddressField + FormSI::AddressFieldCount; ++f)
        fieldEdit(FormSI::Field(f))->setReadOnly(movable);
}

void CFiscViewSI::OnBnSendPemToEcr()
{
    transferCertificates(*m_certificates);
}
