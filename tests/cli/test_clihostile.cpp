// kassonic-cli given clumsy or hostile input, run as a program: control
// characters in values, the operation log's verdicts beside the exit status,
// the modes of the files it makes, a file-size limit, and output that cannot
// be written.

#include "simulator/SimCountry.h"
#include "simulator/SimLine.h"
#include "support/CliProcess.h"
#include "support/SimulatedPort.h"
#include "protocol/Protocol.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

namespace {

// Each test starts a fresh simulated device line in init, runs the kassonic-cli binary against its
// slave port, and then checks three things: the exit status and the messages the program prints,
// the files it leaves in a throwaway home, and what the device received. homeIn points HOME and
// the XDG folders at a temporary home, so settings and logs go there. logFolder and today rebuild
// the dated log file names the program writes. czechFile saves a template through the CLI itself,
// so later steps depend on that save. runLimited fixes the umask, restores default SIGXFSZ
// handling and can cap file size; other tests drive QProcess directly so they can stop the child
// or redirect its output.
const QString CashRegisterId = u"Sériové číslo pokladny"_s;
const QString FiscalMemoryNo = u"Fiskální paměť No"_s;

/** A complete Czech template for the simulated device's fiscal memory number. */
QStringList czechTemplate()
{
    // Each entry is one name=value argument, appended after "template save <path>" on the command
    // line.
    return {CashRegisterId + u"=KASA-01"_s, FiscalMemoryNo + u"=50100234"_s, u"Daňové identifikační číslo=CZ12345678"_s,
            u"Číslo pokladny na provozovně=12"_s, u"Identifikační číslo provozovny=7"_s};
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as an empty array, so comparisons against it still run
    // instead of failing early.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/** The environment of a run whose settings and logs live in home (a fresh one per test). */
QProcessEnvironment homeIn(const QString &home)
{
    // Starts from an empty environment; callers either merge it over the system environment or
    // pass it to runCli.
    QProcessEnvironment env;
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
    return env;
}

QString logFolder(const QString &home)
{
    // The path sits under the XDG_DATA_HOME that homeIn sets; the tests add dated names such as
    // "Operations <date>.txt" to it.
    return home + u"/data/Kassonic/Log Files"_s;
}

QString today()
{
    // Same yyyy-MM-dd form as the log file names the tests look for.
    return QDate::currentDate().toString(u"yyyy-MM-dd"_s);
}

/** How a run started by runLimited ended. */
struct Ended
{
    // These defaults are what a run that outlived the two-minute wait returns: exitCode -1 and
    // signal 0.
    int exitCode = -1; ///< -1: killed by a signal (signal holds it) or hung
    int signal = 0;
    QString out;
    QString err;
};

/**
 * Runs kassonic-cli with SIGXFSZ as the system leaves it (the program must
 * ignore it itself), the umask 022, and at most limit bytes per file when limit > 0.
 */
Ended runLimited(const QStringList &args, const QProcessEnvironment &extra, qint64 limit = 0,
                 const QString &workingDir = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDir);
    // The modifier runs in the child between fork and exec, so the signal, umask and limit apply
    // only to kassonic-cli. With SIGXFSZ at its default, a write past the limit kills the program
    // unless it ignores the signal itself. With umask 022, files would come out 0644 unless the
    // program chooses their modes.
    process.setChildProcessModifier([limit] {
        ::signal(SIGXFSZ, SIG_DFL);
        ::umask(022);
        if (limit > 0) {
            struct rlimit r = {};
            ::getrlimit(RLIMIT_FSIZE, &r);
            // Only the soft limit is lowered and the hard limit read back is kept, so setrlimit
            // needs no privilege. With limit 262144, any write that would take a file beyond 256
            // KiB fails.
            r.rlim_cur = rlim_t(limit);
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
    });
    process.start(Cli, args);
    // With stdin closed, any prompt reads end of file instead of waiting for input.
    process.closeWriteChannel();
    Ended ended;
    // On timeout the child is killed and the untouched defaults are returned.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return ended;
    }
    // On a crash exit, exitCode stays -1 and signal takes whatever QProcess reports as the exit
    // code.
    if (process.exitStatus() == QProcess::NormalExit)
        ended.exitCode = process.exitCode();
    else
        ended.signal = process.exitCode();
    ended.out = QString::fromUtf8(process.readAllStandardOutput());
    ended.err = QString::fromUtf8(process.readAllStandardError());
    return ended;
}

} // namespace

class TestCliHostile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SimLine> m_line;

    QString port() const { return u"--port="_s + m_line->slavePath(); }

    /** The Czech template saved in folder; empty when it could not be. */
    QString czechFile(const QProcessEnvironment &env)
    {
        // The path is fixed inside the shared m_dir, so each call overwrites the file left by an
        // earlier test.
        const QString path = m_dir.filePath(u"cz.fsc"_s);
        const CliRun run = runCli(QStringList{u"template"_s, u"save"_s, path} + czechTemplate(), env);
        // An empty string means the save failed; every caller checks for it with QVERIFY.
        return run.exitCode == 0 ? path : QString();
    }

private slots:
    void initTestCase() { QVERIFY(QFile::exists(Cli) && m_dir.isValid()); }

    void init()
    {
        // A new line per test keeps received() and fault settings from carrying over. The device
        // starts as an unfiscalised CZ device in checksum mode 1.
        m_line = std::make_unique<SimLine>();
        QVERIFY(m_line->start());
        m_line->device().setState(simcountry::deviceState(u"CZ"_s, false));
        m_line->device().setChecksumMode(1);
    }

    void cleanup() { m_line.reset(); }

    void controlCharactersAreRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("value");
        // Each row is added twice, once for each way of giving the value, under names like "--set:
        // LF".
        for (const QString &how : {u"--set"_s, u"template save"_s}) {
            // TAB has a rule of its own; NUL cannot be given on a command line.
            const struct
            {
                const char *name;
                QString value;
            } rows[] = {
                {"LF", u"3\nVRN:\t\tINJECTED"_s}, {"CR", u"3\rVRN:\t\tINJECTED"_s}, {"CR LF", u"3\r\n"_s},
                {"SOH", u"3\u0001"_s},             {"ESC", u"\u001b[2J3"_s},          {"DEL", u"3\u007f"_s},
                {"NEL", u"3\u0085X"_s},            {"line separator", u"3\u2028X"_s},
            };
            for (const auto &row : rows)
                QTest::newRow(qPrintable(how + u": "_s + QLatin1StringView(row.name))) << how << row.value;
        }
    }

    void controlCharactersAreRefused()
    {
        // The Tanzanian record goes out TAB-separated: a line break in a value would make fields of its own.
        QFETCH(QString, how);
        QFETCH(QString, value);
        // Switched to TZ before any run, because the values go into the TZ template below.
        m_line->device().setState(simcountry::deviceState(u"TZ"_s, false));
        m_line->device().setChecksumMode(1);
        // A complete TZ template; only Floor is given the hostile value.
        const QStringList good{u"TIN=100200300"_s,    u"SerialNo=TYPED9"_s,      u"VRN=40012345A"_s,
                               u"Region=Kilimanjaro"_s, u"Company Name=Obchod"_s, u"Floor=3"_s,
                               u"MSISDN=255712345678"_s, u"Street=Uhuru"_s,       u"Supplier TIN=123456789"_s,
                               u"UIN=TZ-0042"_s};
        const QString path = m_dir.filePath(u"tz.fsc"_s);
        QFile::remove(path);
        CliRun run;
        if (how == u"--set"_s) {
            // First a valid file is saved. Then fiscalise overrides Floor with --set, and the file
            // must stay byte-identical.
            QVERIFY(runCli(QStringList{u"--country=TZ"_s, u"template"_s, u"save"_s, path} + good).exitCode == 0);
            const QByteArray before = readAll(path);
            run = runCli({u"--country=TZ"_s, port(), u"--sync-clock=no"_s, u"fiscalise"_s, path, u"--yes"_s,
                          u"--set"_s, u"Floor="_s + value});
            QCOMPARE(readAll(path), before);
        } else {
            // The hostile Floor= comes after Floor=3 from the good list. The file was removed
            // beforehand, so its absence shows that nothing was written.
            run = runCli(QStringList{u"--country=TZ"_s, u"template"_s, u"save"_s, path} + good
                         + QStringList{u"Floor="_s + value});
            QVERIFY(!QFile::exists(path));
        }
        // Exit 2 for refused input, with the offending field named on stderr.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(u"Floor"_s), qPrintable(run.err));
        // Nothing reached the device, on either path.
        QVERIFY(m_line->device().received().isEmpty());
    }

    void operationLogSaysWhatTheExitStatusSays_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outcome");
        // An empty fault means no fault is injected.
        QTest::newRow("success") << QString() << 0 << u"(ok)"_s;
        QTest::newRow("device refuses a parameter") << u"refuse"_s << 1 << u"(failed: device error 633)"_s;
        QTest::newRow("silent device") << u"silent"_s << 1 << u"(failed: not answered)"_s;
        // (Stopped before the registration command: once that has gone out the run waits for the device.)
        QTest::newRow("stopped while busy") << u"stop"_s << 1 << u"(failed: stopped)"_s;
    }

    void operationLogSaysWhatTheExitStatusSays()
    {
        QFETCH(QString, fault);
        QFETCH(int, exitCode);
        QFETCH(QString, outcome);
        QTemporaryDir home;
        const QProcessEnvironment env = homeIn(home.path());
        const QString path = czechFile(env);
        QVERIFY(!path.isEmpty());
        SimDevice &device = m_line->device();
        SimFaults faults;
        if (fault == u"refuse"_s)
            device.setParameterError(3, 633);
        if (fault == u"silent"_s)
            faults.silent = true;
        if (fault == u"stop"_s)
            faults.busySeconds = 60;
        device.setFaults(faults);
        // Counted before the run, so the stop case can wait for the first request this run sends.
        const qsizetype before = device.received().size();

        QProcess process;
        QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
        all.insert(env);
        process.setProcessEnvironment(all);
        process.start(Cli, {port(), u"--sync-clock=no"_s, u"fiscalise"_s, path, u"--yes"_s});
        process.closeWriteChannel();
        // Once the busy device has seen a request, the run is still in progress; SIGTERM then ends
        // it.
        if (fault == u"stop"_s) {
            QTRY_VERIFY_WITH_TIMEOUT(device.received().size() > before, 60000);
            process.terminate(); // SIGTERM stops the operation as the Stop button does
        }
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);

        const QString folder = logFolder(home.path());
        const QStringList lines = QString::fromUtf8(readAll(folder + u"/Operations "_s + today() + u".txt"_s))
                                      .split(u'\n', Qt::SkipEmptyParts);
        // Exactly one line, since the home, and so the day's log, is new for this run.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(u"\tfiscalise ("_s) && lines[0].contains(outcome), qPrintable(lines[0]));
        // Every failure is found by one grep, and no failure says ok anywhere.
        QCOMPARE(lines[0].contains(u"failed"_s), exitCode != 0);
        const QString trace = QString::fromUtf8(readAll(folder + u"/Trace "_s + today() + u".txt"_s));
        // Takes the text from the first "=== end " marker on; that marker's line must carry the
        // same outcome.
        const QString end = trace.mid(trace.indexOf(u"=== end "_s));
        QVERIFY2(end.left(end.indexOf(u'\n')).contains(outcome), qPrintable(end));
        // "(ok)" appears anywhere in the trace only on success.
        QCOMPARE(trace.contains(u"(ok)"_s), exitCode == 0);
    }

    void privateFilesUnderUmask022()
    {
        QTemporaryDir home;
        const QProcessEnvironment env = homeIn(home.path());
        const QString path = czechFile(env);
        QVERIFY(!path.isEmpty());
        // A run that stores settings, writes the operation log and its trace, and the error journal.
        Ended run = runLimited({port(), u"--sync-clock=no"_s, u"fiscalise"_s, path, u"--yes"_s}, env);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        run = runLimited({u"template"_s, u"show"_s, m_dir.filePath(u"no-such.fsc"_s)}, env);
        QCOMPARE(run.exitCode, 2);

        int files = 0;
        // Walks every entry, hidden ones included, under the fake home.
        QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info = it.nextFileInfo();
            struct stat st = {};
            // lstat checks a symlink itself rather than its target.
            QVERIFY(::lstat(QFile::encodeName(info.filePath()).constData(), &st) == 0);
            // Masking with 07777 keeps the setuid, setgid and sticky bits, so 0600 must match
            // exactly.
            const int mode = int(st.st_mode & 07777);
            if (S_ISDIR(st.st_mode)) {
                QVERIFY2(mode == 0700, qPrintable(u"%1 %2"_s.arg(info.filePath()).arg(mode, 0, 8)));
            } else {
                ++files;
                QVERIFY2(mode == 0600, qPrintable(u"%1 %2"_s.arg(info.filePath()).arg(mode, 0, 8)));
            }
        }
        // settings, their lock, the operation log, the trace, the journal
        QVERIFY2(files >= 5, qPrintable(QString::number(files)));
        QVERIFY(QFile::exists(logFolder(home.path()) + u"/Errors "_s + today() + u".txt"_s));
    }

    void damagedSettingsCopyIsNoMoreOpenThanTheOriginal_data()
    {
        // The rows map original to copy as 0644→0600, 0600→0600 and 0400→0400: the copy never
        // gains a bit the original lacks, and group and other access is dropped.
        QTest::addColumn<int>("original");
        QTest::addColumn<int>("copy");
        QTest::newRow("0644 original") << 0644 << 0600;
        QTest::newRow("0600 original") << 0600 << 0600;
        QTest::newRow("0400 original") << 0400 << 0400;
    }

    void damagedSettingsCopyIsNoMoreOpenThanTheOriginal()
    {
        QFETCH(int, original);
        QFETCH(int, copy);
        QTemporaryDir home;
        const QProcessEnvironment env = homeIn(home.path());
        const QString folder = home.path() + u"/config/Kassonic"_s;
        QVERIFY(QDir().mkpath(folder));
        const QString settings = folder + u"/registry.conf"_s;
        {
            QFile f(settings);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The last line has no "=", which makes the file damaged for the settings reader.
            f.write("[Settings]\n\"DefaultP12Password\"=\"Heslo-123\"\nthis line is damaged\n");
        }
        // chmod after writing, because the mode at creation follows the umask.
        QVERIFY(::chmod(QFile::encodeName(settings).constData(), mode_t(original)) == 0);
        // Remembering the chosen p12 file stores a setting: the damaged file is kept whole first.
        QProcessEnvironment withPassword = env;
        withPassword.insert(u"KASSONIC_P12_PASSWORD"_s, u"x"_s);
        // The exit status is ignored, and the p12 and certificate files do not exist. The password
        // comes from the environment so there is no prompt. Only the kept copy is checked.
        runLimited({u"send-certificates"_s, u"--p12="_s + m_dir.filePath(u"none.p12"_s),
                    u"--server-cert="_s + m_dir.filePath(u"none.pem"_s)},
                   withPassword);
        // Exactly one copy must match the pattern.
        const QStringList copies = QDir(folder).entryList({u"registry.conf.damaged-*"_s}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        const QString kept = QDir(folder).filePath(copies.first());
        QVERIFY(readAll(kept).contains("Heslo-123"));
        struct stat st = {};
        QVERIFY(::stat(QFile::encodeName(kept).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), copy);
    }

    void fileSizeLimitAndFullLogFiles()
    {
        QTemporaryDir home;
        const QProcessEnvironment env = homeIn(home.path());
        const QString path = czechFile(env);
        QVERIFY(!path.isEmpty());
        // The log files already hold as much as a file may: the next line does not fit, as on a full disk.
        const QString folder = logFolder(home.path());
        QVERIFY(QDir().mkpath(folder));
        // 256 KiB, used both as the prefilled size and as RLIMIT_FSIZE.
        constexpr qint64 Limit = 256 * 1024;
        // Each log already holds exactly Limit bytes, so any append goes past the limit. The write
        // then fails with "File too large" or, if SIGXFSZ is not ignored, kills the program.
        for (const QString &name : {u"Operations "_s, u"Trace "_s}) {
            QFile f(folder + u'/' + name + today() + u".txt"_s);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(Limit, 'x'));
        }
        const Ended run = runLimited({port(), u"--sync-clock=no"_s, u"fiscalise"_s, path, u"--yes"_s}, env, Limit);
        // not killed: the registration went through and is reported as such, with the log that is missing
        QCOMPARE(run.signal, 0);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(u"The operation log could not be written: "_s) && run.out.contains(u"File too large"_s),
                 qPrintable(run.out));
        QVERIFY(m_line->device().state().fiscalised);
        for (const QString &name : {u"Operations "_s, u"Trace "_s})
            QCOMPARE(QFileInfo(folder + u'/' + name + today() + u".txt"_s).size(), Limit);
    }

    void outputThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("where");
        // Writes to /dev/full fail because there is no space.
        QTest::newRow("full disk") << u"/dev/full"_s;
        QTest::newRow("closed pipe") << u"pipe"_s;
    }

    void outputThatCannotBeWritten()
    {
        QFETCH(QString, where);
        QTemporaryDir home;
        const QProcessEnvironment env = homeIn(home.path());
        const QString path = czechFile(env);
        QVERIFY(!path.isEmpty());
        QProcess process;
        QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
        all.insert(env);
        process.setProcessEnvironment(all);
        if (where == u"pipe"_s) {
            // In the child, stdout becomes the write end of a pipe whose read end is already
            // closed, so every write to stdout fails.
            process.setChildProcessModifier([] {
                int fds[2];
                if (::pipe(fds) == 0) {
                    ::close(fds[0]); // nobody will read
                    ::dup2(fds[1], STDOUT_FILENO);
                    ::close(fds[1]);
                }
            });
        } else {
            // Only stdout is redirected; stderr is still captured for the message checked below.
            process.setStandardOutputFile(where);
        }
        process.start(Cli, {u"template"_s, u"show"_s, path});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // A normal exit with status 1 means the write failure was reported as an error, not ended
        // by a signal.
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains(u"the output could not be written: "_s), qPrintable(err));
    }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestCliHostile)
#include "test_clihostile.moc"
