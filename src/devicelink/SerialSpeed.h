#pragma once

#include <cstdint>

/** Line speeds that termios has no constant for. */
namespace serialspeed {

/** Sets an arbitrary input and output speed on an open port; false with errno set on failure. */
bool setCustomSpeed(int fd, std::uint32_t baudRate);

} // namespace serialspeed
