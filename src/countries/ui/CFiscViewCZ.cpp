/*
 * Builds the Czech registration page on CFormView with a FormCZ and the template of the running
 * program's layout, then adds a certificate group with Czech captions; its send button runs the
 * shared certificate transfer.
 */
#include "CFiscViewCZ.h"

#include "app/Texts.h"
#include "countries/ui/CertificateGroup.h"

#include <QGridLayout>

using namespace Qt::Literals::StringLiterals;

CFiscViewCZ::CFiscViewCZ(QWidget *parent, PortSource source)
    : CFormView(std::make_unique<FormCZ>(), layoutTemplateId(baseTemplateId(u"CZ"_s)), parent, source)
{
    m_certificates = new CertificateGroup(CertificateScheme::Czech,
                                          {.caption = u"p12 soubor"_s,
                                           .passwordLabel = u"Heslo"_s,
                                           .send = u"Poslat do ECR"_s,
                                           .serverCaption = u"Certifikát servera"_s,
                                           .browse = UiTexts(texts::ui::BrowseFiles),
                                           .p12Tooltip = u"p12 soubor / p12 file"_s,
                                           .passwordTooltip = u"Heslo / Password"_s,
                                           .serverTooltip = u"Certifikát servera / Server Certificate"_s,
                                           .sendTooltip = u"Poslat do ECR / Send to ECR"_s},
                                          *this);
    // Row 0, column 2, three rows high: the group stands beside the fields, and the tab order
    // visits it with row 2.
    formGrid()->addWidget(m_certificates, 0, 2, 3, 1);
}

void CFiscViewCZ::OnBnSendPemToEcr()
{
    transferCertificates(*m_certificates);
}
