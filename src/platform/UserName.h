#pragma once

#include <QString>

namespace platform {

/** The account this process runs as, asked of the system (the environment may not name it). */
QString currentUserName();

} // namespace platform
