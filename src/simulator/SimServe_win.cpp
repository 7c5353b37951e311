/*
 * Fails on Windows: the SimLine is started only to take the reason it refuses, which becomes the
 * error.
 */
#include "simulator/SimServe.h"

#include "simulator/SimLine.h"

namespace simulator {

bool serveUntilSignalled(const SimOptions &, const std::function<void(const QString &)> &, QString *error)
{
    SimLine line;
    QString startError;
    line.start(&startError);
    if (error)
        *error = QStringLiteral("cannot open the line: ") + startError;
    return false;
}

} // namespace simulator
