#pragma once

#include <QString>

namespace platform {

/** The system's own text for an error number (errno on Linux, a Win32 error code on Windows). */
QString systemErrorText(unsigned long code);

} // namespace platform
