// A serial port that exists but that this user may not open: the command
// line, the port layer and the page say so and say how to get access.
//
// Run as root (as CI does), rights stop nobody, so the program first readies a
// pseudo-terminal owned by root and the group dialout (mode 0660, as udev
// leaves a serial adapter) and then carries on as the user nobody. Run as a
// plain user it takes the rights of its own pseudo-terminal away instead.

#include "app/ui/MessageBox.h"
#include "countries/ui/CFiscViewCZ.h"
#include "devicelink/SerialPort.h"
#include "devicelink/ui/CDialogCOM.h"
#include "platform/PortAccess.h"
#include "platform/PortSimulation.h"
#include "support/CliProcess.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using testsupport::CliRun;
using testsupport::runProgram;

namespace {

/** What main() readied before the test started. */
struct Fixture
{
    bool droppedRoot = false;   ///< the test runs as nobody after starting as root
    QString cli;                ///< the kassonic-cli this user may run
    QString deniedPath;         ///< a pseudo-terminal this user may not open
    QString openPath;           ///< one this user may open
    std::unique_ptr<QTemporaryDir> home;
    int masters[2] = {-1, -1};
};

Fixture g_fixture;

/** A new pseudo-terminal: its master stays open in masters[i]; the slave's path. */
QString openPty(int &master)
{
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return {};
    const char *name = ::ptsname(master);
    return name ? QString::fromLocal8Bit(name) : QString();
}

/** Readies g_fixture; as root, ends as the user nobody. False with a reason. */
bool prepare(QString *reason)
{
    auto fail = [reason](const QString &text) {
        *reason = text;
        return false;
    };
    g_fixture.cli = QStringLiteral(KASSONIC_BINARY_DIR "/src/kassonic-cli");
    g_fixture.home = std::make_unique<QTemporaryDir>();
    if (!g_fixture.home->isValid())
        return fail(u"no temporary folder"_s);
    const QString home = g_fixture.home->path();
    g_fixture.deniedPath = openPty(g_fixture.masters[0]);
    if (g_fixture.deniedPath.isEmpty())
        return fail(u"no pseudo-terminal"_s);
    const QByteArray denied = QFile::encodeName(g_fixture.deniedPath);

    if (::geteuid() == 0) {
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            return fail(u"there is no user nobody to run as"_s);
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        const group *dialout = ::getgrnam("dialout");
        if (::chown(denied.constData(), 0, dialout ? dialout->gr_gid : 20) != 0
            || ::chmod(denied.constData(), 0660) != 0)
            return fail(u"cannot give the pseudo-terminal to dialout"_s);
        // The build tree may be closed to nobody: it runs its own copy of the program.
        const QString copy = home + u"/kassonic-cli"_s;
        if (!QFile::copy(g_fixture.cli, copy))
            return fail(u"cannot copy kassonic-cli"_s);
        g_fixture.cli = copy;
        const QByteArray homeBytes = QFile::encodeName(home);
        const QByteArray copyBytes = QFile::encodeName(copy);
        if (::chown(homeBytes.constData(), uid, gid) != 0 || ::chown(copyBytes.constData(), uid, gid) != 0)
            return fail(u"cannot hand the temporary folder to nobody"_s);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::setuid(0) == 0)
            return fail(u"cannot become nobody"_s);
        g_fixture.droppedRoot = true;
    } else if (::chmod(denied.constData(), 0) != 0) {
        return fail(u"cannot take the rights of the pseudo-terminal away"_s);
    }

    g_fixture.openPath = openPty(g_fixture.masters[1]);
    if (g_fixture.openPath.isEmpty())
        return fail(u"no second pseudo-terminal"_s);

    // Settings, data and runtime folders this user may write.
    for (const char *name : {"config", "data", "cache", "run"}) {
        if (!QDir(home).mkpath(QString::fromLatin1(name)))
            return fail(u"cannot make the test's folders"_s);
    }
    ::chmod(QFile::encodeName(home + u"/run"_s).constData(), 0700);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + u"/config"_s));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + u"/data"_s));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + u"/cache"_s));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + u"/run"_s));
    return true;
}

/** The CZ page with the COM port dialog counted and refused instead of shown. */
class TestPage : public CFiscViewCZ
{
public:
    TestPage() : CFiscViewCZ(nullptr, PortSource::system()) {}
    int comDialogs = 0;

protected:
    int runComDialog(CDialogCOM &) override
    {
        ++comDialogs;
        return QDialog::Rejected;
    }
};

/** KASSONIC_SIM_PORTS showing both lines as the maker's USB ports. */
QProcessEnvironment simulatedPorts()
{
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(platform::SimulatedPortsVariable),
               g_fixture.deniedPath + u",0483,5740,DENIED1;"_s + g_fixture.openPath + u",0483,5740,OPEN1"_s);
    return env;
}

} // namespace

class TestDeniedPort : public QObject
{
    Q_OBJECT

private:
    QString m_message;

private slots:
    void initTestCase()
    {
        QVERIFY(::access(QFile::encodeName(g_fixture.deniedPath).constData(), R_OK | W_OK) != 0);
        QVERIFY(::access(QFile::encodeName(g_fixture.openPath).constData(), R_OK | W_OK) == 0);
        m_message = platform::portAccessProblem(g_fixture.deniedPath);
        MessageBox::setNonInteractive(true);
    }

    void messageNamesPortAndRemedy()
    {
        QVERIFY(m_message.startsWith(u"This user may not open the serial port "_s + g_fixture.deniedPath));
        QVERIFY(platform::portAccessProblem(g_fixture.openPath).isEmpty());
        if (!g_fixture.droppedRoot)
            QSKIP("only root can give a pseudo-terminal to the group dialout; the message form is checked above");
        const QString group = QString::fromLocal8Bit(getgrgid(QFileInfo(g_fixture.deniedPath).groupId())->gr_name);
        QCOMPARE(group, u"dialout"_s);
        QVERIFY2(m_message.contains(u"\"sudo usermod -aG dialout nobody\", then log out and log in again."_s),
                 qPrintable(m_message));
    }

    void openFailsWithTheMessage()
    {
        PortSettings settings;
        settings.FullName = g_fixture.deniedPath;
        SerialPort port(settings);
        QVERIFY(!port.Open());
        QVERIFY(!settings.IsOpen);
        QCOMPARE(settings.PortError, m_message);
    }

    void portsShowWhoMayOpen()
    {
        const CliRun text = runProgram(g_fixture.cli, {u"ports"_s}, simulatedPorts());
        QCOMPARE(text.exitCode, 0);
        const QStringList lines = text.out.split(u'\n', Qt::SkipEmptyParts);
        auto lineOf = [&lines](const QString &path) {
            for (const QString &line : lines) {
                if (line.split(u'\t').value(2) == path)
                    return line.split(u'\t');
            }
            return QStringList();
        };
        QCOMPARE(lineOf(g_fixture.openPath).value(3), u"may open"_s);
        QVERIFY2(lineOf(g_fixture.deniedPath).value(3).startsWith(u"no access ("_s), qPrintable(text.out));
        if (g_fixture.droppedRoot)
            QCOMPARE(lineOf(g_fixture.deniedPath).value(3), u"no access (group dialout)"_s);

        const CliRun json = runProgram(g_fixture.cli, {u"--json"_s, u"ports"_s}, simulatedPorts());
        QCOMPARE(json.exitCode, 0);
        int seen = 0;
        for (const QJsonValue &v : QJsonDocument::fromJson(json.out.toUtf8()).object().value(u"ports"_s).toArray()) {
            const QJsonObject row = v.toObject();
            const bool denied = row.value(u"path"_s).toString() == g_fixture.deniedPath;
            if (!denied && row.value(u"path"_s).toString() != g_fixture.openPath)
                continue;
            ++seen;
            QCOMPARE(row.value(u"may_open"_s).toBool(denied), !denied);
            QCOMPARE(row.value(u"access_problem"_s).toString(), denied ? m_message : QString());
        }
        QCOMPARE(seen, 2);
    }

    void findListsThePortAsClosed()
    {
        // Listed or only named, the port is not probed: it is reported as closed, with the remedy.
        for (const QProcessEnvironment &env : {simulatedPorts(), QProcessEnvironment()}) {
            const CliRun run =
                runProgram(g_fixture.cli, {u"find"_s, u"--json"_s, u"--port="_s + g_fixture.deniedPath}, env);
            QCOMPARE(run.exitCode, 1); // no device found
            const QJsonObject port = QJsonDocument::fromJson(run.out.section(u'\n', 0, 0).toUtf8()).object();
            QCOMPARE(port.value(u"path"_s).toString(), g_fixture.deniedPath);
            QCOMPARE(port.value(u"state"_s).toString(), u"no_access"_s);
            QCOMPARE(port.value(u"message"_s).toString(), m_message);
        }
    }

    void commandsCannotRun_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("onlyDenied");
        // The port named on the command line, and the maker's USB port the automatic choice would take.
        QTest::newRow("--port") << QStringList{u"--port="_s + g_fixture.deniedPath, u"read"_s} << false;
        QTest::newRow("automatic USB port") << QStringList{u"read"_s} << true;
        QTest::newRow("--json") << QStringList{u"--port="_s + g_fixture.deniedPath, u"--json"_s, u"read"_s}
                                << false;
    }
    void commandsCannotRun()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, onlyDenied);
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(platform::SimulatedPortsVariable), g_fixture.deniedPath + u",0483,5740"_s);
        const CliRun run = runProgram(g_fixture.cli, args, onlyDenied ? env : QProcessEnvironment());
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(run.err, u"kassonic-cli: "_s + m_message + u'\n');
    }

    void pageShowsTheMessage()
    {
        platform::registerSimulatedPort({g_fixture.deniedPath, platform::MakerUsbPort.vendor, platform::MakerUsbPort.product, u"DENIED1"_s, QString()});
        TestPage page;
        page.OnInitialUpdate();
        auto *read = qobject_cast<QPushButton *>(page.controlById(1109));
        QVERIFY(read);
        read->click();
        platform::unregisterSimulatedPort(g_fixture.deniedPath);

        QCOMPARE(page.StatusText(), m_message);
        auto *box = qobject_cast<QPlainTextEdit *>(page.controlById(CFiscView::StatusBoxId));
        QVERIFY(box);
        QCOMPARE(box->toPlainText(), m_message);
        // No empty port dialog: the message says what to do instead.
        QCOMPARE(page.comDialogs, 0);
        QCOMPARE(MessageBox::shownCount(), 0);
        QVERIFY(!page.starter().isBusy());
        QVERIFY(read->isEnabled());
    }
};

int main(int argc, char **argv)
{
    QString reason;
    if (!prepare(&reason)) {
        std::fprintf(stderr, "test_deniedport: %s\n", qPrintable(reason));
        g_fixture.home.reset();
        return 1;
    }
    QApplication app(argc, argv);
    TestDeniedPort test;
    const int failures = QTest::qExec(&test, argc, argv);
    // Removed before main ends: left to the static destructor, the folder stayed behind.
    g_fixture.home.reset();
    return failures;
}

#include "test_deniedport.moc"
