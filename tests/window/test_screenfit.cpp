// Every country's window on the screens technicians work on: a 1366 x 768 laptop, a 1920 x 1080
// screen at 150 % and a 1600 x 1200 screen, in English and in the languages with their own texts.
// The window lies within the screen's free area, normally and maximised, before and after a Read
// (which brings the device pane), and every button, edit, framed box and caption of the page can
// be scrolled to and is at least as wide as its text.
//
// A screen and its scale are fixed when the program starts, so each row runs this test program
// again as a child on a virtual screen of that size; the child shows the window, measures it and
// prints what it finds wrong.

#include "app/Texts.h"
#include "app/ui/MessageBox.h"
#include "fiscal/ui/CFiscView.h"
#include "platform/Registry.h"
#include "support/ChildReport.h"
#include "support/ProgramFixture.h"
#include "window/MainFrame.h"
#include "window/ProgramSetup.h"
#include "window/SimulatedDevice.h"
#include "window/TabControlKassonic.h"
#include "window/WindowFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const char *const ChildCountry = "KASSONIC_SCREENFIT_COUNTRY";
const char *const ChildLanguage = "KASSONIC_SCREENFIT_LANGUAGE";
const char *const ChildSaved = "KASSONIC_SCREENFIT_SAVED";
const char *const ChildHold = "KASSONIC_SCREENFIT_HOLD";

QString rectText(const QRect &r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString nameOf(const QWidget *w)
{
    const QString text = CFiscView::displayText(w).simplified();
    return QString::fromLatin1(w->metaObject()->className()) + (text.isEmpty() ? QString() : u" \""_s + text + u'"');
}

/** The width a control needs for its text; 0 for a control without one to check. */
int neededWidth(const QWidget *w)
{
    if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QDateEdit *>(w))
        return w->sizeHint().width();
    if (qobject_cast<const QGroupBox *>(w))
        return w->minimumSizeHint().width(); // its caption included
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->wordWrap() || label->text().isEmpty() ? 0 : label->sizeHint().width();
    if (const auto *edit = qobject_cast<const QLineEdit *>(w)) {
        if (edit->echoMode() != QLineEdit::Normal)
            return edit->minimumSizeHint().width();
        // The text and the edit's own frame and margins around it.
        const int chrome = edit->sizeHint().width() - edit->fontMetrics().horizontalAdvance(QString(17, u'x'));
        return std::max(edit->minimumSizeHint().width(), edit->fontMetrics().horizontalAdvance(edit->text()) + chrome);
    }
    return 0;
}

/** What is wrong with the window as it stands: one line per fault. */
QStringList faultsOf(CMainFrame &frame, const QString &when)
{
    QStringList faults;
    QApplication::processEvents();
    const QRect available = frame.screen()->availableGeometry();
    if (!available.contains(frame.frameGeometry()))
        faults << u"%1: the window %2 is not within the free area %3"_s.arg(when, rectText(frame.frameGeometry()),
                                                                            rectText(available));
    QWidget *page = frame.tabView()->livePage()->pageWidget();
    auto *scroller = qobject_cast<QScrollArea *>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr);
    if (!scroller) {
        faults << when + u": the page is not in a scroll area"_s;
        return faults;
    }
    QList<QWidget *> controls = page->findChildren<QWidget *>();
    for (QWidget *w : std::as_const(controls)) {
        const bool checked = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
                             || qobject_cast<QGroupBox *>(w) || qobject_cast<QComboBox *>(w)
                             || qobject_cast<QDateEdit *>(w) || qobject_cast<QLabel *>(w);
        // Edits inside a list or date field are that control's own.
        if (!checked || !w->isVisibleTo(page) || qobject_cast<QComboBox *>(w->parentWidget())
            || qobject_cast<QDateEdit *>(w->parentWidget()))
            continue;
        const int needed = neededWidth(w);
        if (w->width() < needed)
            faults << u"%1: %2 is %3 wide, its text needs %4"_s.arg(when, nameOf(w)).arg(w->width()).arg(needed);
        // Reachable: scrolled to, it lies within what the window shows of the page.
        scroller->ensureWidgetVisible(w, 0, 0);
        QApplication::processEvents();
        const QRect shown(scroller->viewport()->mapTo(&frame, QPoint(0, 0)), scroller->viewport()->size());
        const QRect at(w->mapTo(&frame, QPoint(0, 0)), w->size());
        const bool fits = w->width() <= shown.width() && w->height() <= shown.height();
        if (fits ? !shown.contains(at) : !shown.intersects(at))
            faults << u"%1: %2 at %3 cannot be brought into the window's view %4"_s.arg(when, nameOf(w), rectText(at),
                                                                                    rectText(shown));
    }
    if (!frame.rect().contains(QRect(scroller->mapTo(&frame, QPoint(0, 0)), scroller->size())))
        faults << when + u": the page's scroll area reaches out of the window"_s;
    const QLabel *clock = frame.statusPane(CMainFrame::ClockPane);
    if (clock->contentsRect().width() < clock->fontMetrics().horizontalAdvance(clock->text()))
        faults << u"%1: the clock \"%2\" is cut"_s.arg(when, clock->text());
    return faults;
}

/** The child: opens the window of one country on the screen it was started on and prints its faults. */
int showAndMeasure(const QString &country)
{
    MessageBox::setNonInteractive(true);
    QStringList arguments{u"kassonic"_s, u"--country="_s + country, u"--simulate"_s};
    if (qEnvironmentVariableIsSet(ChildLanguage))
        arguments << u"--language="_s + qEnvironmentVariable(ChildLanguage);
    QString refused;
    startup::languageFromArguments(arguments, &refused);
    std::unique_ptr<CKassonicApp> program = testsupport::startProgram(arguments);
    if (!program) {
        std::puts("the program did not start");
        return 1;
    }
    const QStringList saved = qEnvironmentVariable(ChildSaved).split(u',', Qt::SkipEmptyParts);
    const char *edges[] = {"WNDSTATUS_LEFT", "WNDSTATUS_TOP", "WNDSTATUS_RIGHT", "WNDSTATUS_BOTTOM"};
    for (qsizetype i = 0; i < saved.size() && i < 4; ++i)
        WriteRegDword(program->InstanceKey, QLatin1String(edges[i]), saved[i].toInt());
    SimulatedDevice simulated;
    QString error;
    if (!simulated.start(arguments, &error)) {
        std::printf("the simulated device did not start: %s\n", qPrintable(error));
        return 1;
    }
    programsetup::install();

    QStringList faults;
    {
        CMainFrame frame;
        frame.setSimulatedDevice(simulated.markerText());
        frame.show();
        if (!QTest::qWaitForWindowExposed(&frame)) {
            std::puts("the window was not shown");
            return 1;
        }
        QTest::qWait(50);
        std::printf("screen %dx%d\n", frame.screen()->availableGeometry().width(),
                    frame.screen()->availableGeometry().height());
        faults << faultsOf(frame, u"shown"_s);

        // A Read brings the device pane beside the result box.
        auto *page = dynamic_cast<CFiscView *>(frame.tabView()->livePage());
        page->readButton()->click();
        if (!QTest::qWaitFor([page] { return !page->starter().isBusy(); }, 30000) || !page->LastOperationOk())
            faults << u"the Read against the simulated device failed: "_s + page->StatusText().simplified();
        faults << faultsOf(frame, u"after a Read"_s);

        frame.showMaximized();
        QTest::qWait(50);
        faults << faultsOf(frame, u"maximised"_s);
        // Kept open for a screenshot: KASSONIC_SCREENFIT_HOLD=SECONDS.
        if (qEnvironmentVariableIsSet(ChildHold)) {
            frame.showNormal();
            QTest::qWait(200);
            testsupport::holdForPicture(ChildHold);
        }
    }
    simulated.stop();
    return testsupport::reportFaults(faults);
}

} // namespace

class TestScreenFit : public QObject
{
    Q_OBJECT

private slots:
    void windowFitsTheScreen_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("saved"); // a placement stored by an earlier run: left,top,right,bottom
        struct Screen
        {
            const char *name;
            QSize size;
            double scale;
        };
        const Screen screens[] = {{"1366x768 at 100 %", {1366, 768}, 1.0},
                                  {"1920x1080 at 150 %", {1920, 1080}, 1.5},
                                  {"1600x1200 at 100 %", {1600, 1200}, 1.0}};
        for (const char *country : {"CZ", "GR", "KZ", "PA", "SI", "TZ"}) {
            for (const Screen &screen : screens)
                QTest::addRow("%s, %s", country, screen.name)
                    << QString::fromLatin1(country) << screen.size << screen.scale << 1033 << QString();
        }
        // The languages with texts of their own, where captions grow and the clock reads otherwise.
        for (const int language : {1029, 1049, 1032, 2052}) {
            for (const char *country : {"CZ", "SI"})
                QTest::addRow("%s in %d, 1920x1080 at 150 %%", country, language)
                    << QString::fromLatin1(country) << QSize(1920, 1080) << 1.5 << language << QString();
        }
        // Placed last on a 2560 x 1440 screen, or at 100 % where the window was wider.
        QTest::newRow("SI placed on a bigger screen, 1366x768")
            << u"SI"_s << QSize(1366, 768) << 1.0 << 1033 << u"1400,600,2500,1400"_s;
        QTest::newRow("CZ placed at 100 %, 1920x1080 at 150 %")
            << u"CZ"_s << QSize(1920, 1080) << 1.5 << 1033 << u"300,200,1500,1100"_s;
    }
    void windowFitsTheScreen()
    {
        QFETCH(QString, country);
        QFETCH(QSize, screen);
        QFETCH(double, scale);
        QFETCH(int, language);
        QFETCH(QString, saved);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile config(dir.filePath(u"screen.json"_s));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(u"{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2,"
                     " \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}"_s.arg(screen.width())
                         .arg(screen.height())
                         .toUtf8());
        config.close();

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen:configfile="_s + config.fileName());
        env.insert(u"QT_SCALE_FACTOR"_s, QString::number(scale));
        env.insert(QLatin1String(ChildCountry), country);
        env.insert(QLatin1String(ChildLanguage), QString::number(language));
        env.insert(QLatin1String(ChildSaved), saved);
        // Settings of its own: no placement of another row reaches it.
        env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, dir.filePath(u"data"_s));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(120000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString err = QString::fromUtf8(child.readAllStandardError());

        // The child ran on the screen asked for: its size in the program's units at that scale.
        const QSize logical(qRound(screen.width() / scale), qRound(screen.height() / scale));
        const QString screenLine = u"screen %1x%2"_s.arg(logical.width()).arg(logical.height());
        QVERIFY2(out.startsWith(screenLine), qPrintable(out + err));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out + err));
    }

    // The arithmetic of fitting, with a task bar and a frame the virtual screens above do not have.
    void fitting_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("client");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("fitted");
        // The frame below: borders of 4, a title bar of 30.
        // 1366 x 768 less a 40-pixel task bar: 760 does not fit under a 30-pixel title.
        QTest::newRow("laptop with a task bar") << QRect(0, 0, 1366, 728) << QRect(100, 60, 1010, 760)
                                                << QSize(1010, 694) << QRect(100, 30, 1010, 694);
        // 1920 x 1080 at 150 % is 1280 x 720, a task bar of 32 leaves 688.
        QTest::newRow("150 % with a task bar") << QRect(0, 0, 1280, 688) << QRect(0, 0, 1515, 1140)
                                               << QSize(1010, 654) << QRect(4, 30, 1272, 654);
        QTest::newRow("room enough keeps the minimum")
            << QRect(0, 0, 1600, 1160) << QRect(200, 100, 1100, 800) << QSize(1010, 760) << QRect(200, 100, 1100, 800);
        // Saved right of a screen that is gone: back at the nearest place, as large as before.
        QTest::newRow("saved beyond the right edge") << QRect(0, 0, 1600, 1160) << QRect(2000, 300, 1100, 800)
                                                     << QSize(1010, 760) << QRect(496, 300, 1100, 800);
        QTest::newRow("second screen on the left") << QRect(-1280, 0, 1280, 1024) << QRect(-1500, -50, 1000, 700)
                                                   << QSize(1010, 760) << QRect(-1276, 30, 1000, 700);
    }
    void fitting()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, client);
        QFETCH(QSize, minimum);
        QFETCH(QRect, fitted);
        const QMargins frame(4, 30, 4, 4);
        QCOMPARE(windowfit::minimum(QSize(CMainFrame::MinWidth, CMainFrame::MinHeight),
                                    windowfit::room(available, frame)),
                 minimum);
        QCOMPARE(windowfit::within(client, frame, available), fitted);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString country = qEnvironmentVariable(ChildCountry);
    if (!country.isEmpty())
        return showAndMeasure(country);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestScreenFit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_screenfit.moc"
