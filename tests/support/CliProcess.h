#pragma once

// kassonic-cli and the other programs run as programs by the command-line tests.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace testsupport {

/** The built kassonic-cli. */
inline const QString Cli = QStringLiteral(KASSONIC_BINARY_DIR "/src/kassonic-cli");

/** How one run ended: its exit status (-1 when it crashed or hung) and its output. */
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

/**
 * Runs program with args in workingDir (empty: the test's own), standard input
 * closed; the environment is the test's own plus extra. With a file size limit
 * no file of the run may grow beyond it, as on a full file system (a negative
 * limit: not beyond 0 bytes).
 */
inline CliRun runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &extra = {},
                         const QString &workingDir = {}, qint64 fileSizeLimit = 0)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDir);
    if (fileSizeLimit != 0) {
        process.setChildProcessModifier([fileSizeLimit] {
            ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
            struct rlimit limit = {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(std::max<qint64>(fileSizeLimit, 0));
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(program, args);
    process.closeWriteChannel();
    CliRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

/** runProgram on the built kassonic-cli. */
inline CliRun runCli(const QStringList &args, const QProcessEnvironment &extra = {}, const QString &workingDir = {},
                     qint64 fileSizeLimit = 0)
{
    return runProgram(Cli, args, extra, workingDir, fileSizeLimit);
}

/** "kassonic-cli simulate ..." serving for the life of the object. */
class Simulator
{
public:
    explicit Simulator(const QStringList &options, const QStringList &global = {})
    {
        m_process.start(Cli, global + QStringList{QStringLiteral("simulate")} + options);
        if (!m_process.waitForStarted(30000))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        m_path = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~Simulator()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    QString path() const { return m_path; }
    QString port() const { return QStringLiteral("--port=") + m_path; }

private:
    QProcess m_process;
    QString m_path;
};

} // namespace testsupport
