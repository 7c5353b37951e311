#pragma once

#include "platform/FileRead.h"

namespace platform::fileread {

/**
 * Reads an opened regular file's descriptor to its end into out (never more
 * than maxBytes) and closes it. False when the descriptor could not be taken
 * over: it is still open then, and out says why.
 */
bool readOpened(int fd, qint64 maxBytes, Outcome &out);

} // namespace platform::fileread
