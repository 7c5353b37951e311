#pragma once

#include "app/ProgramContext.h"
#include "ssl/CertificateExtractor.h"

#include <QString>

class CEcrPassport;

/**
 * The part of the certificate transfer of the Czech and Slovenian pages that
 * needs no widgets: the request for the running program, the remembered file
 * paths and the device record's certificate texts.
 */
class CertificateTransfer
{
public:
    /** The remembered p12 path; empty when none. */
    static QString lastP12Path();
    /** The PKCS#12 password a page starts with: the Czech scheme's default, empty for the others. */
    static QString defaultPassword(CertificateScheme scheme);
    /** The remembered server certificate path; empty when none. */
    static QString lastServerCertPath();
    /** Remembers a chosen p12 path at once; false when it could not be stored. */
    static bool rememberP12Path(const QString &path);
    /** Remembers a chosen server certificate path at once. */
    static bool rememberServerCertPath(const QString &path);

    /**
     * The request for a program run: its code page and, for the Slovenian
     * scheme, its start-up folder for the working files.
     */
    static CertificateRequest request(const ProgramContext &program, CertificateScheme scheme, const QString &p12Path,
                                      const QString &serverCertPath = QString());

    /**
     * The network address a private key sent over portName would cross the
     * network to, unencrypted: empty for a serial line and for a server on
     * this machine. The window asks before sending to it; kassonic-cli needs --yes.
     */
    static QString keyCrossesNetwork(const QString &portName);

    /** Empties the record's three texts and checksums and its send flag. */
    static void clearRecord(CEcrPassport &record);
    /** Stores a successful set in the record and marks it to be sent; false (record unchanged) for a failed set. */
    static bool storeInRecord(const CertificateSet &set, CEcrPassport &record);
};
