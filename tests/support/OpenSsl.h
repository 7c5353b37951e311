#pragma once

// Certificate fixtures of the page tests: the openssl command, and the texts
// and checksums the device is expected to store.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <zlib.h>

namespace testsupport {

/** Runs the openssl command; its standard output, *ok false (with a warning) when it failed. */
inline QByteArray openssl(const QStringList &args, bool *ok)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!*ok)
        qWarning("openssl %s: %s", qPrintable(args.join(u' ')), p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

/** text with every line ending in CR LF, as the device receives PEM texts. */
inline QByteArray withCrLf(QByteArray text)
{
    text.replace("\r\n", "\n");
    return text.replace("\n", "\r\n");
}

/** zlib's CRC-32 of bytes as eight upper-case hexadecimal digits. */
inline QString crcText(const QByteArray &bytes)
{
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                            uInt(bytes.size()));
    return QStringLiteral("%1").arg(quint32(crc), 8, 16, QLatin1Char('0')).toUpper();
}

/** The whole content of a file; empty when it cannot be read. */
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/** client.p12 (client.pem with key.pem, protected by password) and server.pem in folder. */
inline bool makeCertificates(const QString &folder, const QString &password)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KASSONIC_P12_PASSWORD"), password);
    openssl.setProcessEnvironment(env);
    auto ssl = [&](const QStringList &args) {
        openssl.start(QStringLiteral("openssl"), args);
        return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
    };
    return ssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"),
                QStringLiteral("client.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=CZ1212121218/O=Test")})
           && ssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=server")})
           && ssl({QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"),
                   QStringLiteral("client.pem"), QStringLiteral("-inkey"), QStringLiteral("key.pem"),
                   QStringLiteral("-out"), QStringLiteral("client.p12"), QStringLiteral("-passout"),
                   QStringLiteral("env:KASSONIC_P12_PASSWORD")});
}

} // namespace testsupport
