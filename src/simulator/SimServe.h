#pragma once

#include "simulator/SimOptions.h"

#include <QString>

#include <functional>

namespace simulator {

/**
 * Serves the device the options describe on a new pseudo-terminal until the
 * process gets SIGINT or SIGTERM. onReady receives the slave path once the
 * line is up. False, with error set, when the line cannot be served.
 */
bool serveUntilSignalled(const SimOptions &options, const std::function<void(const QString &)> &onReady,
                         QString *error);

} // namespace simulator
