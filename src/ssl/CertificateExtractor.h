#pragma once

#include <QString>

/** Which country's certificate scheme the extraction follows. */
enum class CertificateScheme {
    Czech,     ///< CA certificate from a separate PEM file; holder = common name
    Slovenian, ///< CA certificates from the PKCS#12 file; holder = all-digit OU; working files
};

/** What the page hands to the extraction; the password travels separately. */
struct CertificateRequest
{
    QString p12Path;
    QString serverCertPath; ///< Czech scheme: a PEM file holding the server certificate
    CertificateScheme scheme = CertificateScheme::Czech;
    int codePage = 1250; ///< the country's code page, used to turn the password into bytes
    QString
        workingFolder; ///< Slovenian scheme: folder of the working files (the start-up directory; empty: the current one)
    /** Czech scheme: the page's DIČ; a certificate issued to another tax number is refused. Empty: not compared. */
    QString expectedTaxNo;
};

/** The three texts for the device with their checksums, or the reason there are none. */
struct CertificateSet
{
    bool ok = false;
    bool inputRejected = false; ///< the input checks failed: message belongs in an information box
    QString CaCertPem;          ///< file 1: server/CA certificate(s), CR LF line ends
    QString CertPem;            ///< file 2: client certificate
    QString KeyPem;             ///< file 3: RSA private key, traditional unencrypted PEM
    QString CaCertSum;          ///< "%.8X" CRC-32 of CaCertPem
    QString CertSum;
    QString KeySum;
    QString HolderId; ///< shown on the page even when a later step failed
    QString message;  ///< failure text (exact lines, library errors included); empty on success
};

/**
 * Takes the client certificate, its private key and the CA certificate(s)
 * out of a password-protected PKCS#12 file and turns them into the PEM texts
 * and checksums the device stores. Reads files written by current OpenSSL
 * (AES/PBKDF2) and legacy ones (RC2/3DES); the legacy provider is loaded
 * the first time such a file needs it.
 *
 * The password is never logged, stored or put into a message; the byte copy
 * made for the library is wiped after use. Every failure after the input
 * checks is written to the error journal.
 *
 * Under the library's message a failure names its cause in plain words: a
 * wrong password, a file the library cannot read (damaged, or an encryption
 * it does not support), a certificate that has expired or is not yet valid,
 * a key that does not belong to the certificate, a certificate issued to
 * another tax number than the page's. All of these are found before anything
 * is sent.
 */
class CertificateExtractor
{
public:
    /** Journal codes of the places that catch a failure. */
    static constexpr int JournalFileException = 233;
    static constexpr int JournalOtherException = 234;
    static constexpr int JournalFailure = 235;

    /** Working file of the client certificate (Slovenian scheme). */
    static QString clientCertFileName() { return QStringLiteral("local_cl_cert.pem"); }
    /** Working file of the CA certificates (Slovenian scheme). */
    static QString caCertFileName() { return QStringLiteral("local_ca_cert.pem"); }

    /** The input checks in order; the first failing one's information-box text, or empty. */
    static QString checkInputs(const CertificateRequest &request, const QString &password);
    /** Runs the checks and the extraction. */
    static CertificateSet extract(const CertificateRequest &request, const QString &password);

    /**
     * The configured default p12 password (config::DefaultP12Password; empty
     * unless configured). The program never writes it.
     */
    static QString defaultPassword();
};
