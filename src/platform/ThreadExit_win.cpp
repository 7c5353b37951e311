/*
 * Turns off the regular-expression JIT unless the environment already sets QT_ENABLE_REGEXP_JIT.
 */
#include "platform/ThreadExit.h"

#include <QtGlobal>

namespace platform {

void prepareThreadExit()
{
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
}

} // namespace platform
