#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

/**
 * Appends bytes to file (created when missing) as one piece: under an
 * exclusive lock on the file, waited for up to waitMs while another writer
 * (another instance) holds it; a write that fails half-way (a full disk) is
 * cut back so the file ends with the lines it had. False when the file could
 * not be opened or locked, or the bytes were not all written, with errno
 * saying why. The file is created for this user only; anything but a regular
 * file (a FIFO put in its place) is refused without waiting.
 */
bool appendLocked(const QString &file, const QByteArray &bytes, int waitMs);

} // namespace platform
