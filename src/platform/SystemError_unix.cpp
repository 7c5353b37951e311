/*
 * Uses strerror for the text; an empty text gives the bare number instead.
 */
#include "platform/SystemError.h"

#include <cstring>

namespace platform {

QString systemErrorText(unsigned long code)
{
    const char *text = std::strerror(int(code));
    return text && *text ? QString::fromLocal8Bit(text) : QString::number(code);
}

} // namespace platform
