// The whole window within the work area on a desktop: an X server (Xvfb) with a real window
// manager (openbox), which frames the window some time after it is shown, and a panel (tint2)
// that reserves the bottom of the screen. On a 1366 x 768 laptop at 100 % and a 1920 x 1080
// screen at 150 %, every country's window, frame included, lies within the work area when
// shown and after a Read; the status bar is in it too, and after the Read the result box and the
// buttons are in view with the keyboard on Read, and no page needs a horizontal scroll (nothing is
// cut at the right edge). 1366 x 768 at 150 % is the narrowest of them.
//
// Each row runs this program again as a child on its own X server; the child shows the window,
// measures it and prints what it finds wrong.

#include "app/ui/MessageBox.h"
#include "fiscal/ui/CFiscView.h"
#include "support/ChildReport.h"
#include "support/ProgramFixture.h"
#include "window/MainFrame.h"
#include "window/ProgramSetup.h"
#include "window/SimulatedDevice.h"
#include "window/TabControlKassonic.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const char *const ChildCountry = "KASSONIC_WORKAREA_COUNTRY";
const char *const ChildShot = "KASSONIC_WORKAREA_SHOT"; // seconds to hold the window for a picture
const char *const ChildLanguage = "KASSONIC_WORKAREA_LANGUAGE";

QString rectText(const QRect &r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

/** The window's faults against the work area, in the screen's units. */
QStringList faultsOf(CMainFrame &frame, const QString &when)
{
    QStringList faults;
    const QRect area = frame.screen()->availableGeometry();
    if (!area.contains(frame.frameGeometry()))
        faults << u"%1: the window with its frame %2 is not within the work area %3"_s.arg(
            when, rectText(frame.frameGeometry()), rectText(area));
    const QRect status(frame.statusBar()->mapToGlobal(QPoint(0, 0)), frame.statusBar()->size());
    if (!frame.statusBar()->isVisible() || !area.contains(status))
        faults << u"%1: the status bar %2 is not within the work area %3"_s.arg(when, rectText(status), rectText(area));
    return faults;
}

/** Whether the page needs a horizontal scroll: wider than the part the scroll area shows. */
QStringList widthFaults(QScrollArea *scroller, const QString &when)
{
    if (!scroller || !scroller->widget())
        return {};
    const int page = std::max(scroller->widget()->width(), scroller->widget()->minimumSizeHint().width());
    if (page <= scroller->viewport()->width() && !scroller->horizontalScrollBar()->isVisible())
        return {};
    return {u"%1: the page is %2 wide and needs a horizontal scroll in %3"_s.arg(when).arg(page).arg(
        scroller->viewport()->width())};
}

/** Whether w is wholly in the part of the page the scroll area shows. */
bool inView(QScrollArea *scroller, QWidget *w)
{
    const QRect shown(scroller->viewport()->mapToGlobal(QPoint(0, 0)), scroller->viewport()->size());
    return shown.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
}

/** The child: one country's window on the X server of DISPLAY. */
int showAndMeasure(const QString &country)
{
    MessageBox::setNonInteractive(true);
    QStringList arguments{u"kassonic"_s, u"--country="_s + country, u"--simulate"_s};
    if (qEnvironmentVariableIsSet(ChildLanguage))
        arguments << u"--language="_s + qEnvironmentVariable(ChildLanguage);
    startup::languageFromArguments(arguments);
    std::unique_ptr<CKassonicApp> program = testsupport::startProgram(arguments);
    SimulatedDevice simulated;
    QString error;
    if (!program || !simulated.start(arguments, &error)) {
        std::printf("the program did not start: %s\n", qPrintable(error));
        return 1;
    }
    programsetup::install();
    // The panel reserves its strut once it runs; the work area is smaller than the screen then.
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!QTest::qWaitFor([screen] { return screen->availableGeometry().height() < screen->geometry().height(); },
                         10000)) {
        std::puts("no panel reserves a strut on this screen");
        return 1;
    }
    QStringList faults;
    {
        CMainFrame frame;
        frame.setSimulatedDevice(simulated.markerText());
        frame.show();
        if (!QTest::qWaitForWindowExposed(&frame)) {
            std::puts("the window was not shown");
            return 1;
        }
        // The window manager frames the window after it is shown.
        if (!QTest::qWaitFor([&frame] { return frame.frameGeometry() != frame.geometry(); }, 5000))
            faults << u"the window manager put no frame around the window"_s;
        QTest::qWait(500);
        std::printf("work area %s\n", qPrintable(rectText(screen->availableGeometry())));
        faults << faultsOf(frame, u"shown"_s);

        auto *page = dynamic_cast<CFiscView *>(frame.tabView()->livePage());
        page->readButton()->setFocus();
        page->readButton()->click();
        if (!QTest::qWaitFor([page] { return page->isDeviceIdle(); }, 30000) || !page->LastOperationOk())
            faults << u"the Read against the simulated device failed: "_s + page->StatusText().simplified();
        QTest::qWait(300);
        faults << faultsOf(frame, u"after a Read"_s);
        auto *scroller = qobject_cast<QScrollArea *>(page->parentWidget()->parentWidget());
        faults << widthFaults(scroller, u"after a Read"_s);
        if (!scroller || !inView(scroller, page->readButton()))
            faults << u"after a Read: the Read button is out of view"_s;
        if (scroller && !inView(scroller, page->statusBox())) {
            // Where the page is taller than the window, the result box shows at least some lines.
            const QRect shown(scroller->viewport()->mapToGlobal(QPoint(0, 0)), scroller->viewport()->size());
            const QRect box(page->statusBox()->mapToGlobal(QPoint(0, 0)), page->statusBox()->size());
            if (shown.intersected(box).height() < 3 * page->statusBox()->fontMetrics().height())
                faults << u"after a Read: the result box %1 is out of view %2"_s.arg(rectText(box), rectText(shown));
        }
        if (QApplication::focusWidget() != page->readButton())
            faults << u"after a Read: the keyboard is not on Read"_s;
        testsupport::holdForPicture(ChildShot);
    }
    simulated.stop();
    return testsupport::reportFaults(faults);
}

/** A desktop of its own: X server, window manager and panel; stopped in reverse order. */
class Desktop
{
public:
    ~Desktop()
    {
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
            (*it)->terminate();
            if (!(*it)->waitForFinished(3000))
                (*it)->kill();
            (*it)->waitForFinished(3000);
        }
    }

    /** Starts it on a screen of that size; false with the reason. */
    bool start(const QSize &size, const QString &home, QString *why)
    {
        auto *server = add(u"Xvfb"_s);
        // The server picks a free display itself and writes its number to us.
        server->start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                                  u"%1x%2x24"_s.arg(size.width()).arg(size.height())});
        if (!server->waitForStarted(5000) || !QTest::qWaitFor([server] { return server->canReadLine(); }, 10000)) {
            *why = u"Xvfb did not start: "_s + QString::fromLocal8Bit(server->readAllStandardError());
            return false;
        }
        m_display = u':' + QString::fromLatin1(server->readLine()).trimmed();
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(u"DISPLAY"_s, m_display);
        m_env.insert(u"HOME"_s, home);
        m_env.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
        m_env.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
        m_env.remove(u"QT_QPA_PLATFORM"_s);
        for (const auto &[program, arguments] :
             {std::pair{u"openbox"_s, QStringList{u"--sm-disable"_s}}, std::pair{u"tint2"_s, QStringList{}}}) {
            QProcess *p = add(program);
            p->setProcessEnvironment(m_env);
            p->start(program, arguments);
            if (!p->waitForStarted(5000)) {
                *why = program + u" did not start"_s;
                return false;
            }
        }
        return true;
    }
    QProcessEnvironment environment() const { return m_env; }
    QString display() const { return m_display; }

private:
    QProcess *add(const QString &name)
    {
        m_processes.push_back(std::make_unique<QProcess>());
        m_processes.back()->setObjectName(name);
        return m_processes.back().get();
    }

    std::vector<std::unique_ptr<QProcess>> m_processes;
    QProcessEnvironment m_env;
    QString m_display;
};

} // namespace

class TestWorkArea : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const QString &program : {u"Xvfb"_s, u"openbox"_s, u"tint2"_s}) {
            if (QStandardPaths::findExecutable(program).isEmpty())
                QSKIP(qPrintable(program + u" is not installed (scripts/setup installs it)"_s));
        }
    }

    void windowInTheWorkArea_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<double>("scale");
        for (const char *country : {"CZ", "GR", "KZ", "PA", "SI", "TZ"}) {
            QTest::addRow("%s, 1366x768 at 100 %%", country) << QString::fromLatin1(country) << QSize(1366, 768) << 1.0;
            QTest::addRow("%s, 1366x768 at 150 %%", country) << QString::fromLatin1(country) << QSize(1366, 768) << 1.5;
            QTest::addRow("%s, 1920x1080 at 150 %%", country)
                << QString::fromLatin1(country) << QSize(1920, 1080) << 1.5;
        }
    }
    void windowInTheWorkArea()
    {
        QFETCH(QString, country);
        QFETCH(QSize, screen);
        QFETCH(double, scale);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        Desktop desktop;
        QString why;
        QVERIFY2(desktop.start(screen, home.path(), &why), qPrintable(why));

        QProcess child;
        QProcessEnvironment env = desktop.environment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"QT_SCALE_FACTOR"_s, QString::number(scale));
        env.insert(QLatin1String(ChildCountry), country);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(120000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString err = QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(out.startsWith(u"work area"_s), qPrintable(out + err));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out + err));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString country = qEnvironmentVariable(ChildCountry);
    if (!country.isEmpty())
        return showAndMeasure(country);
    TestWorkArea test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_workarea.moc"
