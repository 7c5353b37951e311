#include "platform/PortAccess.h"

#include "platform/PortEnumerator.h"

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

} // namespace platform
