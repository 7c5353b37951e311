// Certificate extraction from PKCS#12 files. Every fixture is made by the
// openssl command in a temporary folder; the expected texts are what that
// command prints, with CR LF line ends.
#include "app/Journal.h"
#include "platform/CodePage.h"
#include "platform/Registry.h"
#include "ssl/CertificateExtractor.h"
#include "ssl/HolderIdentifier.h"
#include "ssl/PemChecksum.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

namespace {

const QString kPassword = QStringLiteral("Tajne-heslo-42");

QString crlf(QByteArray pem)
{
    pem.replace("\n", "\r\n");
    return QString::fromLatin1(pem);
}

QString zlibSum(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                            static_cast<uInt>(bytes.size()));
    return QStringLiteral("%1").arg(static_cast<quint32>(crc), 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

class TestCertificates : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_journal;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    /** Runs openssl with args in the fixture folder; its standard output, empty when it failed. */
    QByteArray openssl(const QStringList &args)
    {
        QByteArray out;
        return run(args, &out) ? out : QByteArray();
    }

    /** Runs openssl with args in the fixture folder; false when it failed. */
    bool run(const QStringList &args, QByteArray *out = nullptr)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral("openssl"), args);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            qWarning("openssl %s: %s", qPrintable(args.join(QLatin1Char(' '))),
                     process.readAllStandardError().constData());
            return false;
        }
        if (out)
            *out = process.readAllStandardOutput();
        return true;
    }

    /** A certificate with the given subject for key.pem, self-signed. */
    bool makeCert(const QString &name, const QString &subject, const QString &key = QStringLiteral("key.pem"))
    {
        QFile::remove(path(name));
        run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-key"), key,
                 QStringLiteral("-subj"), subject, QStringLiteral("-days"), QStringLiteral("30"),
                 QStringLiteral("-out"), name});
        return QFile::exists(path(name));
    }

    /** A certificate for key with the given validity period (YYYYMMDDHHMMSSZ), self-signed through "openssl ca". */
    bool makeDatedCert(const QString &name, const QString &subject, const QString &start, const QString &end,
                       const QString &key = QStringLiteral("key.pem"))
    {
        QFile config(path(QStringLiteral("ca.cnf")));
        if (!config.exists()) {
            if (!config.open(QIODevice::WriteOnly))
                return false;
            config.write("[ca]\ndefault_ca=d\n[d]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\n"
                         "default_md=sha256\npolicy=p\nunique_subject=no\n[p]\ncommonName=supplied\n");
            config.close();
            QFile(path(QStringLiteral("index.txt"))).open(QIODevice::WriteOnly);
            QFile serial(path(QStringLiteral("serial")));
            if (!serial.open(QIODevice::WriteOnly) || serial.write("01\n") != 3)
                return false;
        }
        QFile::remove(path(name));
        return run({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), key, QStringLiteral("-subj"),
                    subject, QStringLiteral("-out"), QStringLiteral("dated.csr")})
               && run({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"), QStringLiteral("ca.cnf"),
                       QStringLiteral("-selfsign"), QStringLiteral("-keyfile"), key, QStringLiteral("-in"),
                       QStringLiteral("dated.csr"), QStringLiteral("-startdate"), start, QStringLiteral("-enddate"), end,
                       QStringLiteral("-out"), name});
    }

    /** A PKCS#12 file of cert.pem (+ key.pem unless noKey) with optional CA file and extra options. */
    bool makeP12(const QString &name, const QString &cert, const QStringList &extra = {})
    {
        QStringList args{QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"), cert,
                         QStringLiteral("-passout"), QStringLiteral("pass:") + kPassword,
                         QStringLiteral("-out"), name};
        if (!extra.contains(QStringLiteral("-nokeys")))
            args << QStringLiteral("-inkey") << QStringLiteral("key.pem");
        QFile::remove(path(name));
        run(args + extra);
        return QFile::exists(path(name));
    }

    QByteArray fileBytes(const QString &name)
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString journalText()
    {
        QFile file(m_journal);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    CertificateRequest czech(const QString &p12, const QString &server = QStringLiteral("server.pem"))
    {
        CertificateRequest request;
        request.p12Path = path(p12);
        request.serverCertPath = server.isEmpty() ? QString() : path(server);
        request.scheme = CertificateScheme::Czech;
        return request;
    }

    CertificateRequest slovenian(const QString &p12, const QString &folder)
    {
        CertificateRequest request;
        request.p12Path = path(p12);
        request.scheme = CertificateScheme::Slovenian;
        request.workingFolder = folder;
        return request;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_journal = path(QStringLiteral("journal.txt"));
        journal::setPath(m_journal);
        QVERIFY(run({QStringLiteral("genrsa"), QStringLiteral("-out"), QStringLiteral("key.pem"), QStringLiteral("2048")}));
        QVERIFY(run({QStringLiteral("genrsa"), QStringLiteral("-out"), QStringLiteral("cakey.pem"), QStringLiteral("2048")}));
        QVERIFY(makeCert(QStringLiteral("client.pem"),
                         QStringLiteral("/C=CZ/O=Shop/CN=CZ1234567890/OU=Pokladna 1")));
        QVERIFY(makeCert(QStringLiteral("client-cn-last.pem"), QStringLiteral("/C=CZ/O=Shop/CN=CZ1234567890")));
        QVERIFY(makeCert(QStringLiteral("server.pem"), QStringLiteral("/C=CZ/O=Tax Office/CN=Server"),
                         QStringLiteral("cakey.pem")));
        QVERIFY(makeCert(QStringLiteral("ca1.pem"), QStringLiteral("/O=First CA/CN=Root One"),
                         QStringLiteral("cakey.pem")));
        QVERIFY(makeCert(QStringLiteral("ca2.pem"), QStringLiteral("/O=Second CA/CN=Root Two"),
                         QStringLiteral("cakey.pem")));
        QFile cas(path(QStringLiteral("cas.pem")));
        QVERIFY(cas.open(QIODevice::WriteOnly));
        cas.write(fileBytes(QStringLiteral("ca1.pem")) + fileBytes(QStringLiteral("ca2.pem")));
        cas.close();

        QVERIFY(makeP12(QStringLiteral("modern.p12"), QStringLiteral("client.pem")));
        QVERIFY(makeP12(QStringLiteral("legacy.p12"), QStringLiteral("client.pem"), {QStringLiteral("-legacy")}));
        QVERIFY(makeP12(QStringLiteral("cn-last.p12"), QStringLiteral("client-cn-last.pem")));
        QVERIFY(makeP12(QStringLiteral("nokey.p12"), QStringLiteral("client.pem"), {QStringLiteral("-nokeys")}));

        // Certificates outside their validity period.
        QVERIFY(makeDatedCert(QStringLiteral("expired.pem"), QStringLiteral("/CN=CZ1234567890"),
                              QStringLiteral("20200101000000Z"), QStringLiteral("20210101000000Z")));
        QVERIFY(makeDatedCert(QStringLiteral("future.pem"), QStringLiteral("/CN=CZ1234567890"),
                              QStringLiteral("20990101000000Z"), QStringLiteral("20991231000000Z")));
        QVERIFY(makeDatedCert(QStringLiteral("server-expired.pem"), QStringLiteral("/CN=Server"),
                              QStringLiteral("20200101000000Z"), QStringLiteral("20210101000000Z"),
                              QStringLiteral("cakey.pem")));
        QVERIFY(makeP12(QStringLiteral("expired.p12"), QStringLiteral("expired.pem")));
        QVERIFY(makeP12(QStringLiteral("future.p12"), QStringLiteral("future.pem")));
        // The key with a certificate of another key: without -in, the certificate goes in as an extra one.
        QVERIFY(run({QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-nocerts"),
                     QStringLiteral("-inkey"), QStringLiteral("key.pem"), QStringLiteral("-certfile"),
                     QStringLiteral("server.pem"), QStringLiteral("-passout"), QStringLiteral("pass:") + kPassword,
                     QStringLiteral("-out"), QStringLiteral("mismatch.p12")}));
        QVERIFY(makeP12(QStringLiteral("nomac.p12"), QStringLiteral("client.pem"), {QStringLiteral("-nomac")}));
        // An algorithm the library does not have: the integrity code's digest (SHA-256, OID
        // 2.16.840.1.101.3.4.2.1, outside the part the code covers) changed to an unassigned one.
        QByteArray bytes = fileBytes(QStringLiteral("modern.p12"));
        const QByteArray sha256 = QByteArray::fromHex("608648016503040201");
        QCOMPARE(bytes.count(sha256), 1);
        bytes.replace(sha256, QByteArray::fromHex("60864801650304027f"));
        QFile unsupported(path(QStringLiteral("unsupported.p12")));
        QVERIFY(unsupported.open(QIODevice::WriteOnly));
        unsupported.write(bytes);
    }

    void checksumMatchesZlib_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sum");
        // CRC-32/IEEE check value of "123456789" (zlib, IEEE 802.3).
        QTest::newRow("check value") << QStringLiteral("123456789") << QStringLiteral("CBF43926");
        QTest::newRow("empty") << QString() << QStringLiteral("00000000");
        QTest::newRow("leading zero digits") << QStringLiteral("a") << zlibSum(QStringLiteral("a"));
        QTest::newRow("CR LF lines") << QStringLiteral("-----A-----\r\nQUJD\r\n") << zlibSum(QStringLiteral("-----A-----\r\nQUJD\r\n"));
    }

    void checksumMatchesZlib()
    {
        QFETCH(QString, text);
        QFETCH(QString, sum);
        QCOMPARE(PemChecksum::of(text), sum);
        PemChecksum running;
        running.add(text.left(3));
        running.add(text.mid(3));
        QCOMPARE(running.text(), sum);
        QCOMPARE(running.count(), text.size());
        running.reset();
        QCOMPARE(running.text(), QStringLiteral("00000000"));
        QCOMPARE(running.count(), 0);
    }

    void holderIdentifier_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("czech");
        QTest::addColumn<QString>("slovenian");
        QTest::newRow("CN in the middle") << QStringLiteral("/O=Shop/CN=CZ1234567890/OU=Unit")
                                          << QStringLiteral("CZ1234567890") << QString();
        QTest::newRow("CN last") << QStringLiteral("/O=Shop/OU=Sales/CN=Holder") << QString()
                                 << QStringLiteral("Sales");
        QTest::newRow("digits in second OU") << QStringLiteral("/O=Shop/OU=Sales/OU=12345678/CN=Holder")
                                             << QString() << QStringLiteral("12345678");
        QTest::newRow("words in both OU") << QStringLiteral("/O=Shop/OU=Sales/OU=Tax/CN=Holder") << QString()
                                          << QString();
        QTest::newRow("digits in first OU") << QStringLiteral("/O=Shop/OU=87654321/OU=Sales/CN=x")
                                            << QString() << QStringLiteral("87654321");
        QTest::newRow("OU last") << QStringLiteral("/O=Shop/CN=x/OU=12345678") << QStringLiteral("x") << QString();
        QTest::newRow("second OU last") << QStringLiteral("/O=Shop/OU=Sales/OU=12345678") << QString()
                                        << QStringLiteral("Sales");
        QTest::newRow("none") << QStringLiteral("/C=SI/O=Shop") << QString() << QString();
        QTest::newRow("first CN counts") << QStringLiteral("/CN=one/CN=two/O=x") << QStringLiteral("one")
                                         << QString();
    }

    void holderIdentifier()
    {
        QFETCH(QString, subject);
        QFETCH(QString, czech);
        QFETCH(QString, slovenian);
        QCOMPARE(holder::czechIdentifier(subject), czech);
        QCOMPARE(holder::slovenianIdentifier(subject), slovenian);
    }

    void inputChecks_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QString>("p12");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("message");
        const int cz = int(CertificateScheme::Czech);
        const int si = int(CertificateScheme::Slovenian);
        const QString p12Missing = QStringLiteral("Please, choose p12 file first!");
        QTest::newRow("no p12 path") << cz << QString() << kPassword << QStringLiteral("server.pem") << p12Missing;
        QTest::newRow("p12 missing") << cz << QStringLiteral("gone.p12") << kPassword << QStringLiteral("server.pem")
                                     << p12Missing;
        QTest::newRow("p12 is a folder") << si << QStringLiteral(".") << kPassword << QString() << p12Missing;
        QTest::newRow("p12 before password") << cz << QString() << QString() << QString() << p12Missing;
        QTest::newRow("no password") << cz << QStringLiteral("modern.p12") << QString() << QString()
                                     << QStringLiteral("Please, enter password for p12 file!");
        QTest::newRow("no server certificate") << cz << QStringLiteral("modern.p12") << kPassword << QString()
                                               << QStringLiteral("Please, choose certificate file first!");
        QTest::newRow("server certificate missing") << cz << QStringLiteral("modern.p12") << kPassword
                                                    << QStringLiteral("gone.pem")
                                                    << QStringLiteral("Please, choose certificate file first!");
        QTest::newRow("Slovenian needs no server certificate") << si << QStringLiteral("modern.p12") << kPassword
                                                               << QString() << QString();
    }

    void inputChecks()
    {
        QFETCH(int, scheme);
        QFETCH(QString, p12);
        QFETCH(QString, password);
        QFETCH(QString, server);
        QFETCH(QString, message);
        CertificateRequest request;
        request.scheme = CertificateScheme(scheme);
        request.p12Path = p12.isEmpty() ? QString() : path(p12);
        request.serverCertPath = server.isEmpty() ? QString() : path(server);
        QCOMPARE(CertificateExtractor::checkInputs(request, password), message);
        if (!message.isEmpty()) {
            const CertificateSet set = CertificateExtractor::extract(request, password);
            QVERIFY(!set.ok);
            QVERIFY(set.inputRejected);
            QCOMPARE(set.message, message);
        }
    }

    void czechExtraction_data()
    {
        QTest::addColumn<QString>("p12");
        QTest::addColumn<QString>("clientCert");
        QTest::addColumn<QString>("holderId");
        QTest::newRow("AES-256/PBKDF2") << QStringLiteral("modern.p12") << QStringLiteral("client.pem")
                                        << QStringLiteral("CZ1234567890");
        QTest::newRow("legacy RC2/3DES") << QStringLiteral("legacy.p12") << QStringLiteral("client.pem")
                                         << QStringLiteral("CZ1234567890");
        // The common name is the last component: no identifier, but the extraction succeeds.
        QTest::newRow("CN last") << QStringLiteral("cn-last.p12") << QStringLiteral("client-cn-last.pem")
                                 << QString();
    }

    void czechExtraction()
    {
        QFETCH(QString, p12);
        QFETCH(QString, clientCert);
        QFETCH(QString, holderId);

        const CertificateSet set = CertificateExtractor::extract(czech(p12), kPassword);
        QVERIFY2(set.ok, qPrintable(set.message));
        QVERIFY(set.message.isEmpty());

        const QByteArray key = openssl({QStringLiteral("rsa"), QStringLiteral("-in"), QStringLiteral("key.pem"),
                                        QStringLiteral("-traditional")});
        QVERIFY(key.startsWith("-----BEGIN RSA PRIVATE KEY-----\n"));
        const QByteArray cert = openssl({QStringLiteral("x509"), QStringLiteral("-in"), clientCert});
        const QByteArray server = openssl({QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("server.pem")});
        QCOMPARE(set.KeyPem, crlf(key));
        QCOMPARE(set.CertPem, crlf(cert));
        QCOMPARE(set.CaCertPem, crlf(server));
        QVERIFY(set.KeyPem.endsWith(QLatin1String("-----END RSA PRIVATE KEY-----\r\n")));
        QVERIFY(!set.CertPem.contains(QRegularExpression(QStringLiteral("[^\\r]\\n"))));

        QCOMPARE(set.KeySum, zlibSum(set.KeyPem));
        QCOMPARE(set.CertSum, zlibSum(set.CertPem));
        QCOMPARE(set.CaCertSum, zlibSum(set.CaCertPem));
        // The line ends are part of what the device checks.
        QVERIFY(PemChecksum::of(QString::fromLatin1(cert)) != set.CertSum);
        QCOMPARE(set.HolderId, holderId);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("p12");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("taxNo");      // the page's DIČ; empty: not compared
        QTest::addColumn<QString>("start");      // the program's message
        QTest::addColumn<bool>("libraryLines");  // the library's error lines follow it
        QTest::addColumn<QString>("cause");      // the plain sentence under it
        QTest::addColumn<bool>("holderKnown");   // the holder is shown even after a later failure

        QFile truncated(path(QStringLiteral("truncated.p12")));
        if (truncated.open(QIODevice::WriteOnly))
            truncated.write(fileBytes(QStringLiteral("modern.p12")).left(300));
        truncated.close();
        QFile notPem(path(QStringLiteral("notpem.pem")));
        if (notPem.open(QIODevice::WriteOnly))
            notPem.write("This is not a certificate.\r\n");
        notPem.close();
        QFile textP12(path(QStringLiteral("text.p12")));
        if (textP12.open(QIODevice::WriteOnly))
            textP12.write("hello");
        textP12.close();

        const QString modern = QStringLiteral("modern.p12");
        const QString server = QStringLiteral("server.pem");
        const QString parse = QStringLiteral("File Error while parse %1 file in OnBnSendPemToEcr (Returned code:0)\r\n");
        const QString unreadable = QStringLiteral("File Error while parse %1 file in OnBnSendPemToEcr\r\n");
        const QString other = QStringLiteral("Error in OnBnSendPemToEcr\r\n");
        const QString evp = QStringLiteral("EVP_PKEY Error in OnBnSendPemToEcr\n");
        const QString damaged = QStringLiteral("The file cannot be read: it is damaged or it is not a p12 file.");
        QTest::newRow("wrong password") << modern << QStringLiteral("wrong") << server << QString()
                                        << parse.arg(path(modern)) << true
                                        << QStringLiteral("The password is not correct.") << false;
        QTest::newRow("wrong password, legacy file")
            << QStringLiteral("legacy.p12") << QStringLiteral("wrong") << server << QString()
            << parse.arg(path(QStringLiteral("legacy.p12"))) << true << QStringLiteral("The password is not correct.")
            << false;
        QTest::newRow("truncated p12") << QStringLiteral("truncated.p12") << kPassword << server << QString()
                                       << unreadable.arg(path(QStringLiteral("truncated.p12"))) << true << damaged
                                       << false;
        QTest::newRow("not a p12") << QStringLiteral("text.p12") << kPassword << server << QString()
                                   << unreadable.arg(path(QStringLiteral("text.p12"))) << true << damaged << false;
        QTest::newRow("algorithm the library does not have")
            << QStringLiteral("unsupported.p12") << kPassword << server << QString()
            << parse.arg(path(QStringLiteral("unsupported.p12"))) << true
            << QStringLiteral("The file is protected by an algorithm this program cannot read.") << false;
        QTest::newRow("no integrity code")
            << QStringLiteral("nomac.p12") << kPassword << server << QString()
            << parse.arg(path(QStringLiteral("nomac.p12"))) << true
            << QStringLiteral("The file has no integrity code to check the password with; "
                              "this program cannot read such a file.")
            << false;
        QTest::newRow("server certificate not PEM")
            << modern << kPassword << QStringLiteral("notpem.pem") << QString()
            << QStringLiteral("Failed to read LocalCa Cert in OnBnSendPemToEcr\r\n") << true << QString() << true;
        QTest::newRow("no key in p12") << QStringLiteral("nokey.p12") << kPassword << server << QString() << evp
                                       << false << QStringLiteral("The file holds no private key.") << false;
        QTest::newRow("key of another certificate")
            << QStringLiteral("mismatch.p12") << kPassword << server << QString() << evp << false
            << QStringLiteral("The private key does not belong to the certificate in the file.") << false;
        QTest::newRow("client certificate expired")
            << QStringLiteral("expired.p12") << kPassword << server << QString() << other << false
            << QStringLiteral("The client certificate expired on 2021-01-01.") << false;
        QTest::newRow("client certificate not yet valid")
            << QStringLiteral("future.p12") << kPassword << server << QString() << other << false
            << QStringLiteral("The client certificate is not valid before 2099-01-01.") << false;
        QTest::newRow("server certificate expired")
            << modern << kPassword << QStringLiteral("server-expired.pem") << QString() << other << false
            << QStringLiteral("The server certificate expired on 2021-01-01.") << true;
        QTest::newRow("issued to another tax number")
            << modern << kPassword << server << QStringLiteral("CZ12345678") << other << false
            << QStringLiteral("The certificate is issued to the tax number CZ1234567890, the page's DIČ is CZ12345678.")
            << true;
    }

    void failures()
    {
        QFETCH(QString, p12);
        QFETCH(QString, password);
        QFETCH(QString, server);
        QFETCH(QString, taxNo);
        QFETCH(QString, start);
        QFETCH(bool, libraryLines);
        QFETCH(QString, cause);
        QFETCH(bool, holderKnown);

        const qsizetype journalBefore = journalText().size();
        CertificateRequest request = czech(p12, server);
        request.expectedTaxNo = taxNo;
        const CertificateSet set = CertificateExtractor::extract(request, password);
        QVERIFY(!set.ok);
        QVERIFY(!set.inputRejected);
        QVERIFY2(set.message.startsWith(start), qPrintable(set.message));
        QString rest = set.message.mid(start.size());
        if (!cause.isEmpty()) {
            QVERIFY2(rest.endsWith(cause + QLatin1String("\r\n")), qPrintable(set.message));
            rest.chop(cause.size() + 2);
        }
        if (libraryLines) {
            // One "error:..." line per queued library error, then the closing line end.
            QVERIFY2(rest.startsWith(QLatin1String("error:")), qPrintable(rest));
            QVERIFY(rest.endsWith(QLatin1String("\r\n\r\n")));
        } else {
            QVERIFY2(rest.isEmpty(), qPrintable(rest));
        }
        QVERIFY(set.KeyPem.isEmpty() && set.CertPem.isEmpty() && set.CaCertPem.isEmpty());
        QVERIFY(set.KeySum.isEmpty() && set.CertSum.isEmpty() && set.CaCertSum.isEmpty());
        // (The dated certificates end their subject with the common name: no identifier.)
        QCOMPARE(set.HolderId, holderKnown ? QStringLiteral("CZ1234567890") : QString());

        const QString entry = journalText().mid(journalBefore);
        QVERIFY2(entry.contains(QLatin1String("Err235 ") + start.trimmed()), qPrintable(entry));
        QVERIFY(!set.message.contains(kPassword) && !journalText().contains(kPassword));
    }

    void taxNumberOfTheHolder_data()
    {
        QTest::addColumn<QString>("p12");
        QTest::addColumn<QString>("taxNo");
        // The page's own DIČ, or none typed: the certificate is taken.
        QTest::newRow("same tax number") << QStringLiteral("modern.p12") << QStringLiteral("CZ1234567890");
        QTest::newRow("no DIČ on the page") << QStringLiteral("modern.p12") << QString();
        // A common name that is no tax number names nobody to compare with.
        QTest::newRow("holder is no tax number") << QStringLiteral("ec-free.p12") << QStringLiteral("CZ12345678");
    }
    void taxNumberOfTheHolder()
    {
        QFETCH(QString, p12);
        QFETCH(QString, taxNo);
        if (p12 == QStringLiteral("ec-free.p12"))
            QVERIFY(makeCert(QStringLiteral("shop.pem"), QStringLiteral("/O=Shop/CN=Pokladna 1"))
                    && makeP12(p12, QStringLiteral("shop.pem")));
        CertificateRequest request = czech(p12);
        request.expectedTaxNo = taxNo;
        const CertificateSet set = CertificateExtractor::extract(request, kPassword);
        QVERIFY2(set.ok, qPrintable(set.message));
    }

    void nonRsaKeyIsRefused()
    {
        run({QStringLiteral("ecparam"), QStringLiteral("-name"), QStringLiteral("prime256v1"),
                 QStringLiteral("-genkey"), QStringLiteral("-noout"), QStringLiteral("-out"), QStringLiteral("eckey.pem")});
        run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-key"),
                 QStringLiteral("eckey.pem"), QStringLiteral("-subj"), QStringLiteral("/CN=ec/O=x"),
                 QStringLiteral("-out"), QStringLiteral("eccert.pem")});
        run({QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"), QStringLiteral("eccert.pem"),
                 QStringLiteral("-inkey"), QStringLiteral("eckey.pem"), QStringLiteral("-passout"),
                 QStringLiteral("pass:") + kPassword, QStringLiteral("-out"), QStringLiteral("ec.p12")});
        QVERIFY(QFile::exists(path(QStringLiteral("ec.p12"))));
        const CertificateSet set = CertificateExtractor::extract(czech(QStringLiteral("ec.p12")), kPassword);
        QVERIFY(!set.ok);
        QCOMPARE(set.message, QStringLiteral("Failed to extract Private Key in OnBnSendPemToEcr\r\n"));
    }

    void slovenianExtraction_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("holderId");
        QTest::newRow("digits in second OU") << QStringLiteral("/O=Shop/OU=Sales/OU=12345678/CN=Holder")
                                             << QStringLiteral("12345678");
        QTest::newRow("no digits") << QStringLiteral("/O=Shop/OU=Sales/OU=Tax/CN=Holder") << QString();
        QTest::newRow("one OU") << QStringLiteral("/O=Shop/OU=Sales/CN=Holder") << QStringLiteral("Sales");
    }

    void slovenianExtraction()
    {
        QFETCH(QString, subject);
        QFETCH(QString, holderId);
        QVERIFY(makeCert(QStringLiteral("si.pem"), subject));
        QVERIFY(makeP12(QStringLiteral("si.p12"), QStringLiteral("si.pem"),
                        {QStringLiteral("-certfile"), QStringLiteral("cas.pem")}));
        QTemporaryDir work;
        QVERIFY(work.isValid());

        const CertificateSet set = CertificateExtractor::extract(slovenian(QStringLiteral("si.p12"), work.path()),
                                                                 kPassword);
        QVERIFY2(set.ok, qPrintable(set.message));
        QCOMPARE(set.HolderId, holderId);
        const QByteArray key = openssl({QStringLiteral("rsa"), QStringLiteral("-in"), QStringLiteral("key.pem"),
                                        QStringLiteral("-traditional")});
        const QByteArray cert = openssl({QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("si.pem")});
        const QByteArray ca1 = openssl({QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("ca1.pem")});
        const QByteArray ca2 = openssl({QStringLiteral("x509"), QStringLiteral("-in"), QStringLiteral("ca2.pem")});
        QCOMPARE(set.KeyPem, crlf(key));
        QCOMPARE(set.CertPem, crlf(cert));
        // Both CA certificates, in the file's order, under one checksum.
        QCOMPARE(set.CaCertPem, crlf(ca1 + ca2));
        QCOMPARE(set.CaCertSum, zlibSum(set.CaCertPem));
        QCOMPARE(set.CertSum, zlibSum(set.CertPem));
        QCOMPARE(set.KeySum, zlibSum(set.KeyPem));

        // The working files stay, and the key never reaches one.
        QDir folder(work.path());
        QFile clientFile(folder.filePath(CertificateExtractor::clientCertFileName()));
        QFile caFile(folder.filePath(CertificateExtractor::caCertFileName()));
        QVERIFY(clientFile.open(QIODevice::ReadOnly) && caFile.open(QIODevice::ReadOnly));
        QCOMPARE(clientFile.readAll(), cert);
        QCOMPARE(caFile.readAll(), ca1 + ca2);
        QCOMPARE(folder.entryList(QDir::Files).size(), 2);
    }

    void slovenianWithoutCaOrKey_data()
    {
        QTest::addColumn<QString>("p12");
        QTest::addColumn<QString>("cause");
        QVERIFY(makeP12(QStringLiteral("si-bare.p12"), QStringLiteral("client.pem")));
        QTest::newRow("no CA") << QStringLiteral("si-bare.p12") << QStringLiteral("The file holds no CA certificate.");
        QTest::newRow("no key") << QStringLiteral("nokey.p12") << QStringLiteral("The file holds no private key.");
    }

    void slovenianWithoutCaOrKey()
    {
        // The device needs all three files: a file lacking one is refused before anything is written.
        QFETCH(QString, p12);
        QFETCH(QString, cause);
        QTemporaryDir work;
        const CertificateSet set = CertificateExtractor::extract(slovenian(p12, work.path()), kPassword);
        QVERIFY(!set.ok);
        QCOMPARE(set.message, QStringLiteral("EVP_PKEY Error in OnBnSendPemToEcr\n") + cause + QStringLiteral("\r\n"));
        QVERIFY(set.KeyPem.isEmpty() && set.CertPem.isEmpty() && set.CaCertPem.isEmpty());
        QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList());
    }

    void slovenianOpenFailureEndsInLf()
    {
        const QString gone = path(QStringLiteral("gone.p12"));
        QFile::copy(path(QStringLiteral("modern.p12")), gone);
        QFile::setPermissions(gone, QFileDevice::WriteOwner);
        QFile probe(gone);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("running with rights that ignore file permissions");
        CertificateRequest request = slovenian(QStringLiteral("gone.p12"), m_dir.path());
        CertificateSet set = CertificateExtractor::extract(request, kPassword);
        QCOMPARE(set.message, QStringLiteral("File Error while open %1 file in OnBnSendPemToEcr (Returned code:%2)\n")
                                  .arg(gone).arg(EACCES));
        request.scheme = CertificateScheme::Czech;
        request.serverCertPath = path(QStringLiteral("server.pem"));
        set = CertificateExtractor::extract(request, kPassword);
        QCOMPARE(set.message, QStringLiteral("File Error while open %1 file in OnBnSendPemToEcr (Returned code:%2)\r\n")
                                  .arg(gone).arg(EACCES));
    }

    void workingFileNeverFollowsALink()
    {
        QTemporaryDir work;
        const QString victim = path(QStringLiteral("victim.txt"));
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        const QString link = QDir(work.path()).filePath(CertificateExtractor::clientCertFileName());
        QVERIFY(QFile::link(victim, link));

        QVERIFY(makeP12(QStringLiteral("si-full.p12"), QStringLiteral("client.pem"),
                        {QStringLiteral("-certfile"), QStringLiteral("cas.pem")}));
        const CertificateSet set = CertificateExtractor::extract(slovenian(QStringLiteral("si-full.p12"), work.path()),
                                                                 kPassword);
        // the link itself is replaced by the working file; its target stays as it was
        QVERIFY2(set.ok, qPrintable(set.message));
        QCOMPARE(fileBytes(QStringLiteral("victim.txt")), QByteArray("keep me"));
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo(link).isFile());
    }

    void nonAsciiPassword_data()
    {
        QTest::addColumn<QByteArray>("passwordBytes");
        const QString password = QStringLiteral("Heslo-žluťoučký");
        QTest::newRow("set in the country's code page") << platform::codepage::fromUnicode(password, 1250);
        QTest::newRow("set as UTF-8") << password.toUtf8();
    }

    void nonAsciiPassword()
    {
        QFETCH(QByteArray, passwordBytes);
        QFile passFile(path(QStringLiteral("pass.txt")));
        QVERIFY(passFile.open(QIODevice::WriteOnly));
        passFile.write(passwordBytes + '\n');
        passFile.close();
        QFile::remove(path(QStringLiteral("accents.p12")));
        QVERIFY(run({QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"), QStringLiteral("client.pem"),
                     QStringLiteral("-inkey"), QStringLiteral("key.pem"), QStringLiteral("-passout"),
                     QStringLiteral("file:pass.txt"), QStringLiteral("-out"), QStringLiteral("accents.p12")}));
        QFile::remove(path(QStringLiteral("pass.txt")));

        const CertificateSet set = CertificateExtractor::extract(czech(QStringLiteral("accents.p12")),
                                                                 QStringLiteral("Heslo-žluťoučký"));
        QVERIFY2(set.ok, qPrintable(set.message));
        QVERIFY(!set.KeyPem.isEmpty());
        const CertificateSet wrong = CertificateExtractor::extract(czech(QStringLiteral("accents.p12")),
                                                                   QStringLiteral("Heslo-zlutoucky"));
        QVERIFY(!wrong.ok);
    }

    void defaultPasswordIsASetting()
    {
        QCOMPARE(CertificateExtractor::defaultPassword(), QString());   // nothing built in
        QVERIFY(WriteRegString(QStringLiteral("Settings"), QStringLiteral("DefaultP12Password"), QStringLiteral("cfg")));
        QCOMPARE(CertificateExtractor::defaultPassword(), QStringLiteral("cfg"));
        QVERIFY(WriteRegString(QStringLiteral("Settings"), QStringLiteral("DefaultP12Password"), QString()));
    }
};

QTEST_GUILESS_MAIN(TestCertificates)
#include "test_certificates.moc"
