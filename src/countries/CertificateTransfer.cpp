/*
 * Keeps the part of certificate transfer that needs no widgets. The last chosen p12 path and
 * server certificate path are read from and written to config storage. A CertificateRequest is
 * built from the running program's context. A device record's certificate texts, checksums and
 * send flag are emptied, or filled from an extracted set. keyCrossesNetwork tells a caller whether
 * a private key sent over a port would go to another host.
 */
#include "CertificateTransfer.h"

#include "devicelink/NetworkPort.h"
#include "platform/Config.h"
#include "records/EcrPassport.h"

QString CertificateTransfer::lastP12Path()
{
    return config::read(config::Place(), config::LastP12File);
}

QString CertificateTransfer::lastServerCertPath()
{
    return config::read(config::Place(), config::LastServerCertificateFile);
}

bool CertificateTransfer::rememberP12Path(const QString &path)
{
    return config::write(config::Place(), config::LastP12File, path);
}

bool CertificateTransfer::rememberServerCertPath(const QString &path)
{
    return config::write(config::Place(), config::LastServerCertificateFile, path);
}

CertificateRequest CertificateTransfer::request(const ProgramContext &program, CertificateScheme scheme,
                                                const QString &p12Path, const QString &serverCertPath)
{
    CertificateRequest request;
    request.scheme = scheme;
    request.p12Path = p12Path;
    // Only the Czech scheme carries a server certificate. For any other scheme the given path is
    // dropped, and the request's field keeps its default.
    if (scheme == CertificateScheme::Czech)
        request.serverCertPath = serverCertPath;
    request.codePage = program.codePage;
    request.workingFolder = program.workingFolder;
    return request;
}

void CertificateTransfer::clearRecord(CEcrPassport &record)
{
    CEcrFiscalization &f = record.Fiscalization;
    f.CaCertPem.clear();
    f.CertPem.clear();
    f.KeyPem.clear();
    f.CaCertSum.clear();
    f.CertSum.clear();
    f.KeySum.clear();
    f.SendCertificates = false;
}

bool CertificateTransfer::storeInRecord(const CertificateSet &set, CEcrPassport &record)
{
    // A failed set returns false before touching the record, so any certificates stored earlier
    // stay in place.
    if (!set.ok)
        return false;
    CEcrFiscalization &f = record.Fiscalization;
    f.CaCertPem = set.CaCertPem;
    f.CertPem = set.CertPem;
    f.KeyPem = set.KeyPem;
    f.CaCertSum = set.CaCertSum;
    f.CertSum = set.CertSum;
    f.KeySum = set.KeySum;
    f.SendCertificates = true;
    return true;
}

QString CertificateTransfer::defaultPassword(CertificateScheme scheme)
{
    return scheme == CertificateScheme::Czech ? CertificateExtractor::defaultPassword() : QString();
}

QString CertificateTransfer::keyCrossesNetwork(const QString &portName)
{
    const std::optional<NetworkPort::Address> address = NetworkPort::parse(portName);
    // Returns the trimmed port name only when it parses as a network address whose host is not
    // local. An unparsable name or a local host gives empty.
    return address && !NetworkPort::isLocalHost(address->host) ? portName.trimmed() : QString();
}
