#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>

namespace platform {

// The Windows programs carry the modules in "ossl-modules" beside them.
QString bundledCryptoModules()
{
    if (qEnvironmentVariableIsSet("OPENSSL_MODULES"))
        return QString();
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/ossl-modules"));
}

} // namespace platform
