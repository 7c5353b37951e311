/*
 * Wires the program's layers together before the main window exists. install hands the tab control
 * a page factory, installs the read-only look, gives CFiscView a way to read the program context,
 * and registers the main frame's dialog hooks. The factory returns the page of the current country
 * code when that code has a view id of 0 or more and countrypages::create makes a page, and an
 * EmptyFiscalPage otherwise. install has to run before the tab control builds its tabs and before
 * any CMainFrame is made, because both read what it registers.
 */
#include "window/ProgramSetup.h"

#include "app/KassonicApp.h"
#include "app/ui/IFiscalPage.h"
#include "app/ui/ReadOnlyLook.h"
#include "catalogue/TestMode.h"
#include "catalogue/ui/DialogTestModes.h"
#include "catalogue/ui/DialogTesterLimits.h"
#include "countries/ui/CountryPages.h"
#include "fiscal/ui/CFiscView.h"
#include "fiscal/ui/ImageMesBox.h"
#include "window/MainFrame.h"
#include "window/TabControlKassonic.h"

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
        // The greyed, centred label shows the country code, or nothing when no CKassonicApp
        // exists.
        auto *label = new QLabel(this);
        label->setAlignment(Qt::AlignCenter);
        label->setEnabled(false);
        const CKassonicApp *app = CKassonicApp::instance();
        label->setText(app ? app->CountryCode : QString());
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(label);
    }
    QWidget *pageWidget() override { return this; }
    // The empty page ignores fiscal-file and settings notices, since it has nothing to update.
    void fiscFiles(int) override { }
    void settingsChanged(int, int) override { }
};

IFiscalPage *createPage(QWidget *parent)
{
    const CKassonicApp *app = CKassonicApp::instance();
    // Start-up made the page of its country code live when the code is in the country list.
    if (app && startup::countryPage(app->CountryCode).baseViewId >= 0) {
        if (IFiscalPage *page = countrypages::create(app->CountryCode, parent))
            return page;
    }
    // Reached when there is no app, when the code is not in the country list, or when create
    // returned null.
    return new EmptyFiscalPage(parent);
}

} // namespace

namespace programsetup {

void install()
{
    CTabControlKassonic::setPageFactory(&createPage);
    readonlylook::install();
    // The lambda reads the context on each call rather than once here, so it follows later
    // changes; with no app it gives a default ProgramContext.
    CFiscView::setProgramSource([] {
        const CKassonicApp *app = CKassonicApp::instance();
        return app ? app->context() : ProgramContext();
    });

    MainFrameHooks hooks;
    hooks.testModesDialog = [](QWidget *parent) -> std::optional<QString> {
        CKassonicApp *a = CKassonicApp::instance();
        CDialogTestModes dlg(a->CurrentModel, a->configPlace(), parent);
        // Cancel, or OK without a change, returns nullopt, so the frame keeps its current
        // test-mode name.
        if (dlg.exec() != QDialog::Accepted || !dlg.isChanged())
            return std::nullopt;
        // The mode is applied to the current model before its name is returned, so the caller gets
        // the name that is now in effect.
        ApplyTestMode(false, a->CurrentModel);
        return a->CurrentModel.TestMode.TestName;
    };
    hooks.testerLimitsDialog = [](QWidget *parent) {
        CDialogTesterLimits dlg(CKassonicApp::instance()->configPlace(), parent);
        dlg.exec();
    };
    hooks.communicationErrorBox = [](QWidget *parent, int style, const QString &text, const QString &title) {
        CImageMesBox box(parent, style, text);
        box.setTitle(title);
        // The box's exec result is returned as it is.
        return box.exec();
    };
    hooks.testModePanesShown = [] { return CKassonicApp::instance()->CurrentModel.TestMode.showsStatusPanes(); };
    CMainFrame::setHooks(std::move(hooks));
}

} // namespace programsetup
