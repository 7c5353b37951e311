#pragma once

#include <QString>

namespace platform {

/**
 * The folder of OpenSSL's provider modules (the legacy provider that old
 * PKCS#12 files need) shipped beside the programs, in native form; empty
 * where the system's own OpenSSL finds them, or where OPENSSL_MODULES names
 * another folder.
 */
QString bundledCryptoModules();

} // namespace platform
