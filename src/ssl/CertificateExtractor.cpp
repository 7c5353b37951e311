#include "CertificateExtractor.h"

#include "HolderIdentifier.h"
#include "PemChecksum.h"
#include "app/Journal.h"
#include "platform/Bundle.h"
#include "platform/CodePage.h"
#include "platform/Config.h"
#include "platform/FileRead.h"
#include "platform/FileReplace.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

namespace {

// A working file holds one PEM: a certificate or a key, a few kilobytes.
constexpr qint64 MaxWorkingFileSize = 1 << 20;

struct FileCloser
{
    void operator()(FILE *f) const { std::fclose(f); }
};
struct Pkcs12Free
{
    void operator()(PKCS12 *p) const { PKCS12_free(p); }
};
struct PkeyFree
{
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
};
struct X509Free
{
    void operator()(X509 *p) const { X509_free(p); }
};
struct StackFree
{
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
struct BioFree
{
    void operator()(BIO *p) const { BIO_free_all(p); }
};

using FilePtr = std::unique_ptr<FILE, FileCloser>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

/** Failure with its message for the result text. */
struct Failure
{
    QString message;
};

/** The library's error queue: its text and what it says about the cause. */
struct LibraryErrors
{
    QString text;               ///< one "\r\n"-terminated line per entry
    bool wrongPassword = false; ///< the integrity check or the decryption failed
    bool unsupported = false;   ///< an algorithm the library does not have
    bool noMac = false;         ///< the file has no integrity code to check the password against
};

/** Takes the library's error queue, emptying it. */
LibraryErrors takeLibraryErrors()
{
    LibraryErrors errors;
    char line[256];
    while (unsigned long code = ERR_get_error()) {
        ERR_error_string_n(code, line, sizeof line);
        errors.text += QString::fromLatin1(line) + QLatin1String("\r\n");
        const int lib = ERR_GET_LIB(code);
        const int reason = ERR_GET_REASON(code);
        if ((lib == ERR_LIB_PKCS12
             && (reason == PKCS12_R_MAC_VERIFY_FAILURE || reason == PKCS12_R_PKCS12_CIPHERFINAL_ERROR))
            || (lib == ERR_LIB_EVP && reason == EVP_R_BAD_DECRYPT))
            errors.wrongPassword = true;
        if (lib == ERR_LIB_PKCS12 && reason == PKCS12_R_MAC_ABSENT)
            errors.noMac = true;
        if (reason == ERR_R_UNSUPPORTED || (lib == ERR_LIB_PKCS12 && reason == PKCS12_R_UNKNOWN_DIGEST_ALGORITHM)
            || (lib == ERR_LIB_EVP
                && (reason == EVP_R_UNSUPPORTED_CIPHER || reason == EVP_R_UNSUPPORTED_ALGORITHM
                    || reason == EVP_R_UNSUPPORTED_KEY_DERIVATION_FUNCTION || reason == EVP_R_UNSUPPORTED_PRF
                    || reason == EVP_R_UNKNOWN_CIPHER)))
            errors.unsupported = true;
    }
    return errors;
}

QString libraryErrors()
{
    return takeLibraryErrors().text;
}

/** A plain sentence under a message of the library's kind. */
QString withCause(const QString &message, const QString &cause)
{
    QString text = message;
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1String("\r\n");
    return text + cause + QLatin1String("\r\n");
}

/** The text every failure without a message of its own has. */
const QString OtherFailure = QStringLiteral("Error in OnBnSendPemToEcr");

/** The date of an ASN.1 time as YYYY-MM-DD; empty when it cannot be read. */
QString dateOf(const ASN1_TIME *time)
{
    struct tm tm = {};
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1)
        return QString();
    return QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).toString(Qt::ISODate);
}

/** Refuses a certificate outside its validity period, naming which one (client or server). */
void checkValidity(X509 *cert, const QString &which)
{
    if (X509_cmp_current_time(X509_get0_notAfter(cert)) < 0)
        throw Failure{withCause(
            OtherFailure,
            QStringLiteral("The %1 certificate expired on %2.").arg(which, dateOf(X509_get0_notAfter(cert))))};
    if (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0)
        throw Failure{withCause(OtherFailure, QStringLiteral("The %1 certificate is not valid before %2.")
                                                  .arg(which, dateOf(X509_get0_notBefore(cert))))};
}

/** The certificate's common name, wherever it stands in the subject; empty when it has none. */
QString commonName(X509 *cert)
{
    X509_NAME *name = X509_get_subject_name(cert);
    const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (at < 0)
        return QString();
    const ASN1_STRING *data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
    unsigned char *utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0)
        return QString();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
    OPENSSL_free(utf8);
    return text;
}

/** A Czech certificate is issued to a tax number (its common name): it must be the page's. */
void checkTaxNumber(X509 *cert, const QString &expected)
{
    static const QRegularExpression taxNumber(QStringLiteral("^CZ[0-9]{8,10}$"));
    const QString holder = commonName(cert);
    if (expected.isEmpty() || !taxNumber.match(holder).hasMatch() || holder == expected)
        return;
    throw Failure{withCause(OtherFailure, QStringLiteral("The certificate is issued to the tax number %1, "
                                                         "the page's DIČ is %2.")
                                              .arg(holder, expected))};
}

/** The password prompt the library must never show: PEM files read here are not encrypted. */
int noPassword(char *, int, int, void *)
{
    return 0;
}

/**
 * Makes the "legacy" provider (RC2, RC4, DES, ...) available next to
 * "default". True only on the call that loaded it, so the caller knows a
 * retry can change the outcome. The providers stay loaded until the process exits.
 */
bool loadLegacyProvider()
{
    // Released at exit, before the library's own clean-up (which was registered
    // earlier, when the first file was parsed).
    struct Providers
    {
        OSSL_PROVIDER *standard = nullptr;
        OSSL_PROVIDER *legacy = nullptr;
        ~Providers()
        {
            if (legacy)
                OSSL_PROVIDER_unload(legacy);
            if (standard)
                OSSL_PROVIDER_unload(standard);
        }
    };
    static std::mutex mutex;
    static Providers providers;
    static bool tried = false;
    std::lock_guard lock(mutex);
    if (tried)
        return false;
    tried = true;
    providers.standard = OSSL_PROVIDER_load(nullptr, "default");
    if (!providers.standard)
        return false;
    if (const QString modules = platform::bundledCryptoModules(); !modules.isEmpty())
        OSSL_PROVIDER_set_default_search_path(nullptr, modules.toLocal8Bit().constData());
    providers.legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    return providers.legacy != nullptr;
}

QByteArray bioBytes(BIO *bio)
{
    BUF_MEM *mem = nullptr;
    BIO_get_mem_ptr(bio, &mem);
    if (!mem || !mem->data)
        return QByteArray();
    return QByteArray(mem->data, static_cast<qsizetype>(mem->length));
}

QString withCrLf(QByteArray bytes)
{
    bytes.replace("\n", "\r\n");
    return QString::fromLatin1(bytes);
}

BioPtr newMemoryBio(bool secret)
{
    BioPtr bio(BIO_new(secret ? BIO_s_secmem() : BIO_s_mem()));
    if (!bio)
        throw Failure{QStringLiteral("Failed to allocate memory in OnBnSendPemToEcr\r\n")};
    return bio;
}

/** The traditional (PKCS#1) unencrypted PEM of an RSA key, LF line ends; empty when the key is not RSA. */
QByteArray rsaKeyPem(EVP_PKEY *key)
{
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
        return QByteArray();
    BioPtr bio = newMemoryBio(true);
    if (!PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr))
        return QByteArray();
    (void)BIO_flush(bio.get());
    return bioBytes(bio.get());
}

/** The PEM of one certificate, LF line ends; empty when it cannot be written. */
QByteArray certificatePem(X509 *cert)
{
    BioPtr bio = newMemoryBio(false);
    if (!PEM_write_bio_X509(bio.get(), cert))
        return QByteArray();
    (void)BIO_flush(bio.get());
    return bioBytes(bio.get());
}

QString subjectLine(X509 *cert)
{
    char *line = X509_NAME_oneline(X509_get_subject_name(cert), nullptr, 0);
    if (!line)
        return QString();
    const QString text = QString::fromLatin1(line);
    OPENSSL_free(line);
    return text;
}

/**
 * Writes a working file: replaced as a whole (a full disk keeps the old one),
 * never written through a symbolic link planted under its name, this user's
 * only. Returns the system's text of the failure, empty on success.
 */
QString writeWorkingFile(const QString &path, const QByteArray &bytes)
{
    return platform::filereplace::replace(path, bytes, platform::filereplace::Links::Replace,
                                          platform::filereplace::Access::Private)
        .systemText();
}

/** Reads a working file back as text lines, each followed by CR LF. */
bool readWorkingFile(const QString &path, QString *text)
{
    // Never through a link planted under the working file's name; a working file is small.
    const platform::fileread::Outcome file =
        platform::fileread::read(path, platform::fileread::Links::Refuse, MaxWorkingFileSize);
    if (!file.ok())
        return false;
    const QByteArray &bytes = file.bytes;
    text->clear();
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        *text += QString::fromLatin1(line) + QLatin1String("\r\n");
    }
    // split() leaves an empty piece after the final line break: that is no line.
    if (bytes.endsWith('\n') || bytes.isEmpty())
        text->chop(2);
    return true;
}

/** Writes the PEM to the working file and reads it back with CR LF line ends. */
QString throughWorkingFile(const QString &folder, const QString &fileName, const QByteArray &pem)
{
    const QString path = QDir(folder.isEmpty() ? QDir::currentPath() : folder).filePath(fileName);
    const QString reason = writeWorkingFile(path, pem);
    if (!reason.isEmpty())
        throw Failure{QStringLiteral("File Error while create %1 file in OnBnSendPemToEcr\n").arg(path) + reason
                      + u'\n'};
    QString text;
    if (!readWorkingFile(path, &text))
        throw Failure{QStringLiteral("File Error while open %1 file in OnBnSendPemToEcr\n").arg(path)};
    return text;
}

/** The parsed content of a PKCS#12 file. */
struct Pkcs12Content
{
    std::unique_ptr<EVP_PKEY, PkeyFree> key;
    std::unique_ptr<X509, X509Free> cert;
    std::unique_ptr<STACK_OF(X509), StackFree> ca;
};

Pkcs12Content parsePkcs12(const CertificateRequest &request, const QString &password)
{
    const bool czech = request.scheme == CertificateScheme::Czech;
    const QString path = request.p12Path;

    errno = 0;
    FilePtr file(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file) {
        const QString end = czech ? QStringLiteral("\r\n") : QStringLiteral("\n");
        throw Failure{
            QStringLiteral("File Error while open %1 file in OnBnSendPemToEcr (Returned code:%2)").arg(path).arg(errno)
            + end};
    }
    std::unique_ptr<PKCS12, Pkcs12Free> p12(d2i_PKCS12_fp(file.get(), nullptr));
    file.reset();
    if (!p12) {
        throw Failure{withCause(
            QStringLiteral("File Error while parse %1 file in OnBnSendPemToEcr\r\n%2\r\n").arg(path, libraryErrors()),
            QStringLiteral("The file cannot be read: it is damaged or it is not a p12 file."))};
    }

    // The country's code page is the reference form of the password. A password
    // with other characters may also have been set as UTF-8 (as current tools do),
    // so that form is tried second.
    QByteArray forms[2];
    try {
        forms[0] = platform::codepage::fromUnicode(password, request.codePage);
        forms[1] = password.toUtf8();
    } catch (const std::bad_alloc &) {
        for (QByteArray &form : forms)
            OPENSSL_cleanse(form.data(), static_cast<size_t>(form.size()));
        throw Failure{QStringLiteral("Error while allocating memory for Certificate password\r\n")};
    }
    const int formCount = forms[1] == forms[0] ? 1 : 2;
    const auto parse = [&](Pkcs12Content *content) {
        for (int i = 0; i < formCount; ++i) {
            EVP_PKEY *key = nullptr;
            X509 *cert = nullptr;
            STACK_OF(X509) *ca = nullptr;
            if (i > 0)
                ERR_clear_error();
            const int ok = PKCS12_parse(p12.get(), forms[i].constData(), &key, &cert, &ca);
            content->key.reset(key);
            content->cert.reset(cert);
            content->ca.reset(ca);
            if (ok == 1)
                return true;
        }
        return false;
    };
    Pkcs12Content content;
    bool parsed = parse(&content);
    // Files exported for older systems use RC2 or similar, which only the legacy provider has.
    if (!parsed && loadLegacyProvider()) {
        ERR_clear_error();
        parsed = parse(&content);
    }
    for (QByteArray &form : forms)
        OPENSSL_cleanse(form.data(), static_cast<size_t>(form.size()));
    if (!parsed) {
        const LibraryErrors errors = takeLibraryErrors();
        const QString cause =
            errors.unsupported     ? QStringLiteral("The file is protected by an algorithm this program cannot read.")
            : errors.noMac         ? QStringLiteral("The file has no integrity code to check the password with; "
                                                            "this program cannot read such a file.")
            : errors.wrongPassword ? QStringLiteral("The password is not correct.")
                                   : QStringLiteral("The file cannot be read: it is damaged.");
        throw Failure{
            withCause(QStringLiteral("File Error while parse %1 file in OnBnSendPemToEcr (Returned code:%2)\r\n%3\r\n")
                          .arg(path, QString::number(0), errors.text),
                      cause)};
    }
    return content;
}

QString keyText(EVP_PKEY *key)
{
    QByteArray pem = rsaKeyPem(key);
    if (pem.isEmpty())
        throw Failure{QStringLiteral("Failed to extract Private Key in OnBnSendPemToEcr\r\n")};
    const QString text = withCrLf(pem);
    OPENSSL_cleanse(pem.data(), static_cast<size_t>(pem.size()));
    return text;
}

void extractCzech(const CertificateRequest &request, const QString &password, CertificateSet *set)
{
    Pkcs12Content content = parsePkcs12(request, password);
    if (!content.key || !content.cert) {
        // The library pairs the key with the certificate it belongs to; one that does not match is left over.
        const bool mismatch = content.key && content.ca && sk_X509_num(content.ca.get()) > 0;
        const QString cause = mismatch
                                  ? QStringLiteral("The private key does not belong to the certificate in the file.")
                              : content.key ? QStringLiteral("The file holds no certificate.")
                                            : QStringLiteral("The file holds no private key.");
        throw Failure{withCause(QStringLiteral("EVP_PKEY Error in OnBnSendPemToEcr\n"), cause)};
    }

    set->KeyPem = keyText(content.key.get());
    const QByteArray certPem = certificatePem(content.cert.get());
    if (certPem.isEmpty())
        throw Failure{QStringLiteral("Failed to extract Local Cert in OnBnSendPemToEcr\r\n")};
    set->CertPem = withCrLf(certPem);
    set->KeySum = PemChecksum::of(set->KeyPem);
    set->CertSum = PemChecksum::of(set->CertPem);
    set->HolderId = holder::czechIdentifier(subjectLine(content.cert.get()));
    checkValidity(content.cert.get(), QStringLiteral("client"));
    checkTaxNumber(content.cert.get(), request.expectedTaxNo);

    const QString &serverPath = request.serverCertPath;
    errno = 0;
    FilePtr file(std::fopen(QFile::encodeName(serverPath).constData(), "rb"));
    if (!file) {
        throw Failure{
            QStringLiteral("File Error while open %1 file in OnBnSendPemToEcr (%2)\r\n").arg(serverPath).arg(errno)};
    }
    std::unique_ptr<X509, X509Free> server(PEM_read_X509(file.get(), nullptr, noPassword, nullptr));
    file.reset();
    if (!server) {
        throw Failure{QStringLiteral("Failed to read LocalCa Cert in OnBnSendPemToEcr\r\n%1\r\n").arg(libraryErrors())};
    }
    checkValidity(server.get(), QStringLiteral("server"));
    const QByteArray serverPem = certificatePem(server.get());
    if (serverPem.isEmpty())
        throw Failure{QStringLiteral("Failed to extract LocalCa Cert in OnBnSendPemToEcr\r\n")};
    set->CaCertPem = withCrLf(serverPem);
    set->CaCertSum = PemChecksum::of(set->CaCertPem);
}

void extractSlovenian(const CertificateRequest &request, const QString &password, CertificateSet *set)
{
    Pkcs12Content content = parsePkcs12(request, password);
    // The device needs all three files; what the file lacks is said before anything is written or sent.
    const bool noCa = !content.ca || sk_X509_num(content.ca.get()) == 0;
    if (!content.key || !content.cert || noCa) {
        const QString cause = !content.key    ? QStringLiteral("The file holds no private key.")
                              : !content.cert ? QStringLiteral("The file holds no certificate.")
                                              : QStringLiteral("The file holds no CA certificate.");
        throw Failure{withCause(QStringLiteral("EVP_PKEY Error in OnBnSendPemToEcr\n"), cause)};
    }
    if (content.key) {
        set->KeyPem = keyText(content.key.get());
        set->KeySum = PemChecksum::of(set->KeyPem);
    }
    if (content.cert) {
        const QByteArray pem = certificatePem(content.cert.get());
        if (pem.isEmpty())
            throw Failure{QStringLiteral("Failed to extract Local Cert in OnBnSendPemToEcr\r\n")};
        set->CertPem = throughWorkingFile(request.workingFolder, CertificateExtractor::clientCertFileName(), pem);
        set->CertSum = PemChecksum::of(set->CertPem);
        set->HolderId = holder::slovenianIdentifier(subjectLine(content.cert.get()));
        checkValidity(content.cert.get(), QStringLiteral("client"));
    }
    if (content.ca && sk_X509_num(content.ca.get()) > 0) {
        QByteArray pem;
        for (int i = 0; i < sk_X509_num(content.ca.get()); ++i) {
            const QByteArray one = certificatePem(sk_X509_value(content.ca.get(), i));
            if (one.isEmpty())
                throw Failure{QStringLiteral("Error in OnBnSendPemToEcr")};
            pem += one;
        }
        set->CaCertPem = throughWorkingFile(request.workingFolder, CertificateExtractor::caCertFileName(), pem);
        set->CaCertSum = PemChecksum::of(set->CaCertPem);
    }
}

} // namespace

QString CertificateExtractor::checkInputs(const CertificateRequest &request, const QString &password)
{
    if (request.p12Path.isEmpty() || !QFileInfo(request.p12Path).isFile())
        return QStringLiteral("Please, choose p12 file first!");
    if (password.isEmpty())
        return QStringLiteral("Please, enter password for p12 file!");
    if (request.scheme == CertificateScheme::Czech
        && (request.serverCertPath.isEmpty() || !QFileInfo(request.serverCertPath).isFile()))
        return QStringLiteral("Please, choose certificate file first!");
    return QString();
}

CertificateSet CertificateExtractor::extract(const CertificateRequest &request, const QString &password)
{
    CertificateSet set;
    set.message = checkInputs(request, password);
    if (!set.message.isEmpty()) {
        set.inputRejected = true;
        return set;
    }

    ERR_clear_error();
    bool journalled = false;
    try {
        if (request.scheme == CertificateScheme::Czech)
            extractCzech(request, password, &set);
        else
            extractSlovenian(request, password, &set);
        set.ok = true;
    } catch (const Failure &failure) {
        set.message = failure.message;
    } catch (const std::bad_alloc &) {
        set.message = QStringLiteral("Failed to allocate memory in OnBnSendPemToEcr\r\n");
    } catch (const std::exception &e) {
        LogException(e, JournalOtherException);
        journalled = true;
        set.message = QStringLiteral("Error in OnBnSendPemToEcr");
    }
    ERR_clear_error();

    if (!set.ok) {
        // Nothing is sent after a failure: keep no half of the set, and no key text.
        set.KeyPem.fill(QLatin1Char(' ')); // overwrite in place before the buffer goes
        set.KeyPem.clear();
        set.CertPem.clear();
        set.CaCertPem.clear();
        set.KeySum.clear();
        set.CertSum.clear();
        set.CaCertSum.clear();
        if (!journalled)
            LogError(set.message, JournalFailure);
    }
    return set;
}

QString CertificateExtractor::defaultPassword()
{
    return config::read(config::Place(), config::DefaultP12Password);
}
