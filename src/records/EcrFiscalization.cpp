/*
 * Empties a fiscalisation record back to its defaults, fills it from another record, and cleans
 * its command values. Before sending, every TAB is taken out. Afterwards, the values of secret
 * commands are erased through platform::wipe.
 */
#include "EcrFiscalization.h"

#include "platform/Secret.h"

void CEcrFiscalization::Reset()
{
    Params.clear();
    CaCertPem.clear();
    CertPem.clear();
    KeyPem.clear();
    CaCertSum.clear();
    CertSum.clear();
    KeySum.clear();
    DeviceErrorClass = 0;
    ReadMode = false;
    FiscaliseMode = false;
    SerialConfirmed = false;
    SendCertificates = false;
    CertificatesSent = false;
    Written = false;
    Expected = structDeviceCheck();
    SecretAnswers.clear();
}

void CEcrFiscalization::CopyFrom(const CEcrFiscalization &source)
{
    // Copying onto itself returns early, because clearing Params first would otherwise empty the
    // very list being copied.
    if (&source == this)
        return;
    Params.clear();
    for (const structTrmPars &node : source.Params)
        Params.push_back(node);
    CaCertPem = source.CaCertPem;
    CertPem = source.CertPem;
    KeyPem = source.KeyPem;
    CaCertSum = source.CaCertSum;
    CertSum = source.CertSum;
    KeySum = source.KeySum;
    DeviceErrorClass = source.DeviceErrorClass;
    ReadMode = source.ReadMode;
    FiscaliseMode = source.FiscaliseMode;
    SerialConfirmed = source.SerialConfirmed;
    SendCertificates = source.SendCertificates;
    CertificatesSent = source.CertificatesSent;
    Written = source.Written;
    Expected = source.Expected;
    SecretAnswers = source.SecretAnswers;
}

void CEcrFiscalization::StripTabs()
{
    // A TAB inside a value would shift every later field of the command, so each one is removed;
    // for example, "A\tB" becomes "AB".
    for (structTrmPars &node : Params)
        node.Value.remove(QLatin1Char('\t'));
}

void CEcrFiscalization::WipeSecrets()
{
    for (structTrmPars &node : Params) {
        // Only nodes marked Secret are wiped; every other node keeps its value.
        if (node.Secret)
            platform::wipe(node.Value);
    }
}
