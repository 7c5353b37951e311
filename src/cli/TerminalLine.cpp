/*
 * Writes text as UTF-8 bytes to stdout or stderr and flushes it. On failure it gives the C
 * library's error text.
 */
#include "TerminalLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace terminal {

bool writeUtf8(Stream stream, const QString &text, QString *error)
{
    FILE *file = stream == Stream::Out ? stdout : stderr;
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
    if (written && std::fflush(file) == 0)
        return true;
    // When errno stayed zero, EIO's text is given.
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    return false;
}

} // namespace terminal
