#include "platform/ThreadExit.h"

namespace platform {

void prepareThreadExit()
{
}

} // namespace platform
