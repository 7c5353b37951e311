/*
 * Always empty here, leaving the system's OpenSSL to find its own modules.
 */
#include "platform/Bundle.h"

namespace platform {

QString bundledCryptoModules()
{
    return QString();
}

} // namespace platform
