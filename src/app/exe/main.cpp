// Kassonic: the desktop program that puts fiscal devices into service.

#include "app/KassonicApp.h"
#include "app/ui/IFiscalPage.h"
#include "app/ui/MainFrame.h"
#include "app/ui/TabControlKassonic.h"
#include "catalogue/TestMode.h"
#include "catalogue/ui/DialogTestModes.h"
#include "catalogue/ui/DialogTesterLimits.h"
#include "fiscal/ui/ImageMesBox.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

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

QString optionValue(const QStringList &args, const QString &name)
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (const QString &a : args) {
        if (a.startsWith(prefix))
            return a.mid(prefix.size());
    }
    return QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kassonic"));
    QApplication::setOrganizationName(QStringLiteral("Velmora Technology"));
    QApplication::setDesktopFileName(QStringLiteral("kassonic"));

    CKassonicApp app(QApplication::arguments());
    if (!app.InitInstance())
        return 1;

    CTabControlKassonic::setPageFactory(
        [](QWidget *parent) -> IFiscalPage * { return new EmptyFiscalPage(parent); });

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

    CMainFrame frame;
    frame.show();

    // --screenshot=FILE: grab the window to a PNG once it is laid out, then quit.
    const QString shot = optionValue(QApplication::arguments(), QStringLiteral("screenshot"));
    if (!shot.isEmpty()) {
        QTimer::singleShot(800, &frame, [&frame, shot] {
            const bool saved = frame.grab().save(shot, "PNG");
            if (!saved)
                std::fprintf(stderr, "cannot write %s\n", qPrintable(shot));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return qapp.exec();
}
