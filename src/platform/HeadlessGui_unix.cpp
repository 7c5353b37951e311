#include "platform/HeadlessGui.h"

namespace platform {

const char *headlessGuiPlatform()
{
    // no display is needed, and none may be there (a terminal over SSH, CI)
    return "offscreen";
}

} // namespace platform
