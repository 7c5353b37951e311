#include "platform/HeadlessGui.h"

namespace platform {

const char *headlessGuiPlatform()
{
    // Windows' own plugin is always shipped and works without a window; the
    // offscreen one is not installed and finds no fonts on Windows.
    return nullptr;
}

} // namespace platform
