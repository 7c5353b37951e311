#pragma once

// What a test's child process (a window on a screen of its own) tells its parent: a line per
// fault on stdout, and its exit status.

#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdio>

namespace testsupport {

/** Keeps the window open for SECONDS of the variable name (for a screenshot), when it is set. */
inline void holdForPicture(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return;
    std::printf("holding\n");
    std::fflush(stdout);
    QTest::qWait(qEnvironmentVariableIntValue(name) * 1000);
}

/** Prints each fault on a line of its own; the exit status: 0 without faults. */
inline int reportFaults(const QStringList &faults)
{
    for (const QString &fault : faults)
        std::printf("%s\n", qPrintable(fault));
    std::fflush(stdout);
    return faults.isEmpty() ? 0 : 1;
}

} // namespace testsupport
