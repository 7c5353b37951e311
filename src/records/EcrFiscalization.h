#pragma once

#include "DeviceCheck.h"
#include "TrmPars.h"

#include <QString>
#include <cstdint>
#include <list>

/** A field of a device answer that carries a secret: the TAB-separated field Field (from 0) of the answer to Command. */
struct structSecretAnswer
{
    std::uint16_t Command = 0;
    int Field = -1;

    bool operator==(const structSecretAnswer &) const = default;
};

/** The commands and certificate texts a fiscalisation sends, and its flags. */
class CEcrFiscalization
{
public:
    CEcrFiscalization() = default;
    CEcrFiscalization(const CEcrFiscalization &) = default;
    CEcrFiscalization &operator=(const CEcrFiscalization &) = default;
    virtual ~CEcrFiscalization() = default;

    /** Empties Params, the six texts and Expected; class number and flags to 0. */
    void Reset();
    /** Copies every member; the list becomes a copy of the source's nodes in order. */
    void CopyFrom(const CEcrFiscalization &source);
    /** Removes every TAB from the Value of every node (TAB separates device fields). */
    void StripTabs();
    /** Overwrites and empties the Value of every secret node (structTrmPars::Secret). */
    void WipeSecrets();

    /** Commands to send, in order; a node is removed once its command succeeded. */
    std::list<structTrmPars> Params;
    QString CaCertPem; ///< file 1
    QString CertPem;   ///< file 2
    QString KeyPem;    ///< file 3
    QString CaCertSum; ///< "%.8X" checksum of CaCertPem
    QString CertSum;
    QString KeySum;
    std::int32_t DeviceErrorClass = 0; ///< 600..636 from an "F<TAB>nnn" answer
    bool ReadMode = false;
    bool FiscaliseMode = false;
    bool SerialConfirmed = false;
    bool SendCertificates = false;
    bool CertificatesSent = false;
    /** A fiscalisation sent a command that writes to the device (false: it found nothing to write). */
    bool Written = false;
    /** What the device must report before the first irreversible command (nothing compared by default). */
    structDeviceCheck Expected;
    /** Answer fields the page declares secret (a key the device reports): shown nowhere but masked. */
    std::list<structSecretAnswer> SecretAnswers;
};
