#pragma once

// kassonic-cli run as a program by the command-line tests.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct CliRun
{
    int exitCode = -1;  ///< -1 when it crashed or did not end in time
    QString out;
    QString err;
};

/**
 * Runs program with args and no input, in workingDir (empty: the test's own);
 * the environment is the test's own plus extra.
 */
inline CliRun runCliProgram(const QString &program, const QStringList &args, const QProcessEnvironment &extra = {},
                            const QString &workingDir = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDir);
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
