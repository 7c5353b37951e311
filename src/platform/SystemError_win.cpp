/*
 * Asks FormatMessageW for the system's text of a Win32 code and trims its trailing line break; a
 * code without a text gives "error N".
 */
#include "platform/SystemError.h"

#include <windows.h>

namespace platform {

QString systemErrorText(unsigned long code)
{
    wchar_t *text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length && text ? QString::fromWCharArray(text, int(length)).trimmed() : QString();
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the buffer, which must be freed
    // with LocalFree.
    if (text)
        ::LocalFree(text);
    return message.isEmpty() ? QStringLiteral("error %1").arg(code) : message;
}

} // namespace platform
