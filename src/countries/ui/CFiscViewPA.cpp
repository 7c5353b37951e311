#include "CFiscViewPA.h"

#include "app/KassonicApp.h"

CFiscViewPA::CFiscViewPA(QWidget *parent, PortSource source)
    : CFormView(std::make_unique<FormPA>(), TemplateId + (CKassonicApp::instance() ? CKassonicApp::instance()->settings.LayoutIndex : 0),
                parent, source)
{
}
