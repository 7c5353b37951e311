#include "CFiscViewTZ.h"

#include <QGridLayout>
#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace {

// Where the hint's link leads: the program's download page.
const QString DownloadAddress = u"https://www.example.com/kassonic/download"_s;

} // namespace

CFiscViewTZ::CFiscViewTZ(QWidget *parent, PortSource source)
    : CFormView(std::make_unique<FormTZ>(), layoutTemplateId(baseTemplateId(u"TZ"_s)), parent, source)
{
    m_firmwareHint = new QLabel(formArea());
    setControlId(m_firmwareHint, FirmwareHintId);
    m_firmwareHint->setTextFormat(Qt::RichText);
    m_firmwareHint->setOpenExternalLinks(true);
    m_firmwareHint->setText(u"Fiscal device firmware is outdated. Please, update fiscal device firmware with "
                            "<a href=\"%1\">Kassonic</a> application before fiscalization!"_s.arg(DownloadAddress));
    m_firmwareHint->hide();
    formGrid()->addWidget(m_firmwareHint, 5, 0, 1, form().table().columns);
}

void CFiscViewTZ::onSend()
{
    // The page never shows the hint; a fiscalisation hides it all the same.
    m_firmwareHint->hide();
    CFormView::onSend();
}
