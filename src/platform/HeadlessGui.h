#pragma once

namespace platform {

/**
 * The toolkit platform a program without windows (the protocol's PDF needs
 * fonts, so a GUI application) runs on: null for the system's own, which
 * shows nothing unless asked to and finds the system's fonts.
 */
const char *headlessGuiPlatform();

} // namespace platform
