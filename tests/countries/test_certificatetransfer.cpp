// The certificate transfer's glue: remembered paths, the request for this run and the device record.
#include "../devicelink/WorkerFixture.h"
#include "app/KassonicApp.h"
#include "countries/CertificateTransfer.h"
#include "records/EcrPassport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs initTestCase before the first test slot, whatever its place in the class. So
// m_fixtures already holds the files that initTestCase generates when the two extraction tests
// read si.p12 and c.pem. The temporary folder is removed when the test object is destroyed.
class TestCertificateTransfer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_fixtures;   // k.pem, c.pem and si.p12 (c.pem also as its CA certificate)

private slots:
    // An empty path is accepted and reads back empty. The p12 path and the server certificate path
    // are then stored side by side, and each getter returns its own value, not the other's.
    void rememberedPaths()
    {
        QVERIFY(CertificateTransfer::rememberP12Path(QString()));
        QCOMPARE(CertificateTransfer::lastP12Path(), QString());
        QVERIFY(CertificateTransfer::rememberP12Path(QStringLiteral("/home/t/klient.p12")));
        QVERIFY(CertificateTransfer::rememberServerCertPath(QStringLiteral("/home/t/server.pem")));
        QCOMPARE(CertificateTransfer::lastP12Path(), QStringLiteral("/home/t/klient.p12"));
        QCOMPARE(CertificateTransfer::lastServerCertPath(), QStringLiteral("/home/t/server.pem"));
    }

    // storeInRecord copies a set only when set.ok is true. On a refusal it returns false and
    // leaves the record alone, so the earlier CertPem stays and SendCertificates stays false. f is
    // a reference into record, so the checks after clearRecord see the cleared record: all six
    // texts are empty and the flag is false.
    void recordTakesOnlyASuccessfulSet()
    {
        CertificateSet set;
        set.CaCertPem = QStringLiteral("ca\r\n");
        set.CertPem = QStringLiteral("cert\r\n");
        set.KeyPem = QStringLiteral("key\r\n");
        set.CaCertSum = QStringLiteral("00000001");
        set.CertSum = QStringLiteral("00000002");
        set.KeySum = QStringLiteral("00000003");

        CEcrPassport record;
        record.Fiscalization.CertPem = QStringLiteral("earlier");
        QVERIFY(!CertificateTransfer::storeInRecord(set, record));   // set.ok is false
        QCOMPARE(record.Fiscalization.CertPem, QStringLiteral("earlier"));
        QVERIFY(!record.Fiscalization.SendCertificates);

        set.ok = true;
        QVERIFY(CertificateTransfer::storeInRecord(set, record));
        const CEcrFiscalization &f = record.Fiscalization;
        QCOMPARE(f.CaCertPem, set.CaCertPem);
        QCOMPARE(f.CertPem, set.CertPem);
        QCOMPARE(f.KeyPem, set.KeyPem);
        QCOMPARE(f.CaCertSum, set.CaCertSum);
        QCOMPARE(f.CertSum, set.CertSum);
        QCOMPARE(f.KeySum, set.KeySum);
        QVERIFY(f.SendCertificates);

        CertificateTransfer::clearRecord(record);
        QVERIFY(f.CaCertPem.isEmpty() && f.CertPem.isEmpty() && f.KeyPem.isEmpty());
        QVERIFY(f.CaCertSum.isEmpty() && f.CertSum.isEmpty() && f.KeySum.isEmpty());
        QVERIFY(!f.SendCertificates);
    }

    // Needs the openssl command on the PATH. The first run makes a self-signed certificate with an
    // unencrypted key (-nodes). Its subject OU 12345678 is what the Slovenian test expects back as
    // HolderId.
    void initTestCase()
    {
        QVERIFY(m_fixtures.isValid());
        QProcess openssl;
        openssl.setWorkingDirectory(m_fixtures.path());
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("k.pem"), QStringLiteral("-out"),
                       QStringLiteral("c.pem"), QStringLiteral("-subj"), QStringLiteral("/O=Shop/OU=12345678/CN=x")});
        QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        // The same QProcess is reused after it has finished. The bundle takes c.pem again as its
        // CA certificate, and the export password geslo is what both extraction tests pass to
        // extract.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"), QStringLiteral("c.pem"),
                       QStringLiteral("-inkey"), QStringLiteral("k.pem"), QStringLiteral("-certfile"), QStringLiteral("c.pem"),
                       QStringLiteral("-passout"), QStringLiteral("pass:geslo"), QStringLiteral("-out"),
                       QStringLiteral("si.p12")});
        QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
    }

    // The app is built while the current folder is a fresh temporary one, and the folder is
    // restored at once. Files that then appear in startup, and not in before, show that the
    // working folder was fixed when the app was constructed.
    void slovenianWorkingFilesGoToStartupFolder()
    {
        QTemporaryDir startup;
        QVERIFY(startup.isValid());
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(startup.path()));
        CKassonicApp app({QStringLiteral("kassonic")});
        QVERIFY(QDir::setCurrent(before));   // a later change of folder must not move the files

        const CertificateRequest request = CertificateTransfer::request(
            app.context(), CertificateScheme::Slovenian, QDir(m_fixtures.path()).filePath(QStringLiteral("si.p12")),
            QStringLiteral("/ignored.pem"));
        // The Slovenian scheme drops the server certificate path it was given, so /ignored.pem
        // never reaches the request.
        QVERIFY(request.serverCertPath.isEmpty());
        QCOMPARE(request.codePage, app.settings.CodePage);
        const CertificateSet set = CertificateExtractor::extract(request, QStringLiteral("geslo"));
        QVERIFY2(set.ok, qPrintable(set.message));
        QCOMPARE(set.HolderId, QStringLiteral("12345678"));
        QVERIFY(QFile::exists(QDir(startup.path()).filePath(CertificateExtractor::clientCertFileName())));
        QVERIFY(QFile::exists(QDir(startup.path()).filePath(CertificateExtractor::caCertFileName())));
        QVERIFY(!QFile::exists(QDir(before).filePath(CertificateExtractor::clientCertFileName())));
    }

    // Only a fixed 1250 is given as the code page here. No app is built. The Czech request takes
    // c.pem as its server certificate.
    void extractedTextsPassTheDeviceChecks()
    {
        // What the extraction produces is what the device accepts: texts and checksums agree.
        ProgramContext czech;
        czech.codePage = 1250;
        const CertificateRequest request = CertificateTransfer::request(
            czech, CertificateScheme::Czech, QDir(m_fixtures.path()).filePath(QStringLiteral("si.p12")),
            QDir(m_fixtures.path()).filePath(QStringLiteral("c.pem")));
        const CertificateSet set = CertificateExtractor::extract(request, QStringLiteral("geslo"));
        QVERIFY2(set.ok, qPrintable(set.message));

        WorkerFixture fixture;
        QVERIFY(fixture.start());
        auto record = WorkerFixture::readRequest();
        QVERIFY(CertificateTransfer::storeInRecord(set, *record));
        const auto done = fixture.run(fixture.task(std::move(record)));
        QVERIFY(done);
        QVERIFY(done->Fiscalization.CertificatesSent);

        const QMap<int, SimCertificate> stored = fixture.device().certificates();
        const QString texts[] = {set.CaCertPem, set.CertPem, set.KeyPem};
        const QString sums[] = {set.CaCertSum, set.CertSum, set.KeySum};
        // Device files 1 to 3 hold the CA certificate, the client certificate and the key, in that
        // order. Each stored closing text must equal the set's sum, and so must the CRC written as
        // eight upper-case hex digits. For example, a crc of 0x1a2b gives 00001A2B.
        for (int file = 1; file <= 3; ++file) {
            QVERIFY(stored.contains(file));
            QCOMPARE(stored[file].text, texts[file - 1]);
            QCOMPARE(stored[file].closing, sums[file - 1]);
            QCOMPARE(QStringLiteral("%1").arg(stored[file].crc, 8, 16, QLatin1Char('0')).toUpper(), sums[file - 1]);
        }
    }
};

QTEST_GUILESS_MAIN(TestCertificateTransfer)
#include "test_certificatetransfer.moc"
