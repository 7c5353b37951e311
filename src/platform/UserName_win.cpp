/*
 * Asks Windows for the account name in a 257-character buffer, and falls back to USERNAME on
 * failure.
 */
#include "platform/UserName.h"

#include <windows.h>

namespace platform {

QString currentUserName()
{
    wchar_t name[257] = {};
    DWORD size = 257;
    if (::GetUserNameW(name, &size))
        return QString::fromWCharArray(name);
    return qEnvironmentVariable("USERNAME");
}

} // namespace platform
