/*
 * Looks up the effective user's account name in the password database, and falls back to USER.
 */
#include "platform/UserName.h"

#include <pwd.h>
#include <unistd.h>

namespace platform {

QString currentUserName()
{
    if (const passwd *account = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(account->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace platform
