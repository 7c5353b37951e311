#include "ProgramSetup.h"

#include "app/KassonicApp.h"
#include "app/ui/IFiscalPage.h"
#include "app/ui/MainFrame.h"
#include "app/ui/TabControlKassonic.h"
#include "catalogue/TestMode.h"
#include "catalogue/ui/DialogTestModes.h"
#include "catalogue/ui/DialogTesterLimits.h"
#include "countries/ui/CountryPages.h"
#include "fiscal/ui/ImageMesBox.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

/** Holds the "Fiscal" tab's place while no country page is built into the program. */
class EmptyFiscalPage : public QWidget, public IFiscalPage
{
public:
    explicit EmptyFiscalPage(QWidget *parent)
        : QWidget(parent)
    {
        auto *label = new QLabel(this);
        label->setAlignment(Qt::AlignCenter);
        label->setEnabled(false);
        const CKassonicApp *app = CKassonicApp::instance();
        label->setText(app ? app->CountryCode : QString());
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(label);
    }
    QWidget *pageWidget() override { return this; }
    void fiscFiles(int) override {}
    void settingsChanged(int, int) override {}
};

/** The country code of the page start-up made live (its view id is set); empty when none. */
QString liveCountry(const Settings &s)
{
    const std::pair<int, const char *> pages[] = {
        {s.ViewIdCZ, "CZ"}, {s.ViewIdGR, "GR"}, {s.ViewIdKZ, "KZ"},
        {s.ViewIdPA, "PA"}, {s.ViewIdSI, "SI"}, {s.ViewIdTZ, "TZ"},
    };
    for (const auto &[viewId, code] : pages) {
        if (viewId != -1)
            return QString::fromLatin1(code);
    }
    return QString();
}

IFiscalPage *createPage(QWidget *parent)
{
    const CKassonicApp *app = CKassonicApp::instance();
    const QString country = app ? liveCountry(app->settings) : QString();
    if (!country.isEmpty()) {
        if (IFiscalPage *page = countrypages::create(country, parent))
            return page;
    }
    return new EmptyFiscalPage(parent);
}

} // namespace

namespace programsetup {

void install()
{
    CTabControlKassonic::setPageFactory(&createPage);

    MainFrameHooks hooks;
    hooks.testModesDialog = [](QWidget *parent) -> std::optional<QString> {
        CKassonicApp *a = CKassonicApp::instance();
        CDialogTestModes dlg(a->CurrentModel, a->InstanceKey, parent);
        if (dlg.exec() != QDialog::Accepted || !dlg.isChanged())
            return std::nullopt;
        ApplyTestMode(false, a->CurrentModel);
        return a->CurrentModel.TestMode.TestName;
    };
    hooks.testerLimitsDialog = [](QWidget *parent) {
        CDialogTesterLimits dlg(CKassonicApp::instance()->RegistryRoot, parent);
        dlg.exec();
    };
    hooks.communicationErrorBox = [](QWidget *parent, int style, const QString &text,
                                     const QString &title) {
        CImageMesBox box(parent, style, text);
        box.setTitle(title);
        return box.exec();
    };
    hooks.testModePanesShown = [] {
        return CKassonicApp::instance()->CurrentModel.TestMode.showsStatusPanes();
    };
    CMainFrame::setHooks(std::move(hooks));
}

} // namespace programsetup
