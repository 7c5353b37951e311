#include "platform/PortAccess.h"

#include "platform/PortEnumerator.h"
#include "platform/SystemError.h"

#include <windows.h>

namespace platform {

// Windows gives every user its serial ports; a port held by another program is
// "in use", which the open itself reports. Nothing here can be denied.
PortAccess portAccess(const QString &path)
{
    PortAccess access;
    access.path = resolvePortPath(path);
    if (!access.path.isEmpty() && portExists(access.path))
        access.state = PortAccess::State::Allowed;
    return access;
}

QString portAccessMessage(const PortAccess &)
{
    return {};
}

QString portAccessProblem(const QString &)
{
    return {};
}

QString portInUseMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("The serial port %1 is in use by another program (%2).").arg(path, reason);
}

QString portInUseProblem(const QString &path)
{
    const QString node = resolvePortPath(path);
    if (node.isEmpty())
        return {};
    // A COM port opens for one handle only: another program's handle makes the open fail as "access denied".
    HANDLE h = ::CreateFileW(reinterpret_cast<const wchar_t *>(node.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return {};
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
        return {};
    return portInUseMessage(node, systemErrorText(error));
}

} // namespace platform
