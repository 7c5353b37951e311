// kassonic-cli --country=SI run as a program against the simulated device: the
// Slovenian page's template, checks, parameter list and certificate transfer.

#include "simulator/SimCountry.h"
#include "simulator/SimLine.h"
#include "support/CliProcess.h"
#include "support/CountryTemplates.h"
#include "support/OpenSsl.h"
#include "protocol/Protocol.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

namespace {

const QString Country = u"--country=SI"_s;

const QStringList Identity{u"P1,10300234"_s, u"P2,50300234"_s, u"P3,12345678"_s, u"P4,PP1"_s, u"P5,BL2"_s};

} // namespace

// Runs kassonic-cli as a separate process against SimLine, a simulated device on a pseudo-terminal
// whose slave path is passed as --port. Each test function gets a fresh line in init and loses it
// in cleanup, so received() only lists what that one test made the program send.
class TestCliSI : public QObject
{
    Q_OBJECT

private:
    // Holds the saved templates and the generated keys and certificates. It lives as long as the
    // test object, so files made in a _data function are still there when the matching test
    // function reads them by name.
    QTemporaryDir m_dir;
    // Created anew in init and destroyed in cleanup, so port() and sent() are only valid inside a
    // test function.
    std::unique_ptr<SimLine> m_line;

    // Has the program itself write the template through its "template save" command, so the file
    // is in the form the CLI reads back. On a non-zero exit it returns an empty path, which every
    // caller checks with QVERIFY before going on.
    QString saveTemplate(const QString &name, const QStringList &assignments)
    {
        const QString path = m_dir.filePath(name);
        const CliRun run = runCli(QStringList{Country, u"template"_s, u"save"_s, path} + assignments);
        return run.exitCode == 0 ? path : QString();
    }

    QString port() const { return u"--port="_s + m_line->slavePath(); }

    // Collects the texts of Parameter commands in the order the device got them and skips those
    // marked repeated, so a frame sent a second time is not counted twice against the expected
    // list.
    QStringList sent() const
    {
        QStringList texts;
        for (const SimReceived &r : m_line->device().received()) {
            if (r.command == protocol::Parameter && !r.repeated)
                texts << r.text;
        }
        return texts;
    }

private slots:
    // Cli is the program's path; without it or a usable temporary folder, no test here can run.
    void initTestCase() { QVERIFY(QFile::exists(Cli) && m_dir.isValid()); }

    void init()
    {
        m_line = std::make_unique<SimLine>();
        QVERIFY(m_line->start());
        // The false variant of the SI state is the default; the closure row replaces it with the
        // true variant, whose premises the device knows.
        m_line->device().setState(simcountry::deviceState(u"SI"_s, false));
        m_line->device().setChecksumMode(1);   // the CRC frames of the model in use
    }

    void cleanup() { m_line.reset(); }

    // Each row gives arguments added after the template path and the exact Parameter texts
    // expected. P0 carries the operation (1 by default, 3 for --operation=1), then the five
    // identity lines, the row's own fields and the closing P200.
    void sendsWhatThePageSends_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QStringList>("data");
        // The --set values reach the wire as given: Movable=B becomes P15,B and Validity becomes
        // P16,2024-02-29, a real leap day.
        QTest::newRow("movable B from --set, with the address in the template")
            << QStringList{u"--set"_s, u"Movable business premises=1"_s, u"--set"_s, u"Movable=B"_s, u"--set"_s,
                           u"Validity=2024-02-29"_s}
            << (QStringList{u"P0,1"_s} + Identity + QStringList{u"P15,B"_s, u"P16,2024-02-29"_s, u"P200"_s});
        // This row has no --set, so the address lines P6 to P14 and the P16 date come from the
        // saved template and the program's defaults alone.
        QTest::newRow("fixed, closure")
            << QStringList{u"--operation=1"_s}
            << (QStringList{u"P0,3"_s} + Identity
                + QStringList{u"P6,1234"_s, u"P7,567"_s, u"P8,8"_s, u"P9,Čopova ulica"_s, u"P10,14"_s, u"P11,a"_s,
                              u"P12,Šentjur"_s, u"P13,Žalec"_s, u"P14,3310"_s, u"P16,2026-01-15"_s, u"P200"_s});
    }

    // Saves the shared template, fiscalises it with --json and checks two things: the wire texts
    // in order, and the JSON "fields" object. That object must carry the street with its Slovenian
    // letters and the three movable-premises fields in both rows, even where none was set.
    void sendsWhatThePageSends()
    {
        QFETCH(QStringList, extra);
        QFETCH(QStringList, data);
        if (extra.contains(u"--operation=1"_s)) {   // a closure needs premises the device knows
            m_line->device().setState(simcountry::deviceState(u"SI"_s, true));
            m_line->device().setChecksumMode(1);
        }
        const QString path = saveTemplate(u"send.fsc"_s, fixedSiTemplate());
        QVERIFY(!path.isEmpty());
        // --json makes stdout the single JSON document parsed below.
        const CliRun run = runCli(QStringList{Country, port(), u"--sync-clock=no"_s, u"--json"_s, u"fiscalise"_s, path}
                               + extra);
        // On failure the message shows both output streams.
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(sent(), data);
        const QJsonObject fields = QJsonDocument::fromJson(run.out.toUtf8()).object().value(u"fields"_s).toObject();
        QCOMPARE(fields.value(u"Ulica / Street"_s).toString(), u"Čopova ulica"_s);
        QVERIFY(fields.contains(u"Movable business premises"_s) && fields.contains(u"Movable"_s)
                && fields.contains(u"Validity"_s));
    }

    // Each row pairs bad input with the text expected on stderr. The template itself is valid, so
    // only the row's extra arguments cause the refusal.
    void refusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("message");
        QTest::newRow("type D") << QStringList{u"--set"_s, u"Movable business premises=1"_s, u"--set"_s, u"Movable=D"_s}
                                << u"Please, enter data for 'Movable'!"_s;
        // An empty Movable gets the same message as the unknown choice D.
        QTest::newRow("empty type") << QStringList{u"--set"_s, u"Movable="_s} << u"Please, enter data for 'Movable'!"_s;
        // The form YYYY-MM-DD is right, but 2023 has no February 30, so the date itself is
        // refused.
        QTest::newRow("no such date") << QStringList{u"--set"_s, u"Validity=2023-02-30"_s}
                                      << u"'Validity' takes a date as YYYY-MM-DD"_s;
        QTest::newRow("no house number addition") << QStringList{u"--set"_s, u"House No Addition="_s}
                                                  << u"Please, enter data for 'House No Addition'!"_s;
        // Three digits, 331, are too few for this field, which draws the "all data" message rather
        // than the message for an empty field.
        QTest::newRow("postcode of 3") << QStringList{u"--set"_s, u"Poštna številka / Postcode=331"_s}
                                       << u"Please, enter all data for 'Poštna številka / Postcode'!"_s;
        QTest::newRow("letter in the tax number") << QStringList{u"--set"_s, u"Davčna številka / Tax No=1234567X"_s}
                                                  << u"does not take the characters \"X\""_s;
        // Only operation 1 appears in the sending rows; 2 is refused at option parsing with the
        // same exit code.
        QTest::newRow("operation 2") << QStringList{u"--operation=2"_s} << u"--operation: no such choice"_s;
    }

    // Exit code 2, an empty stdout and an empty received() list together show the refusal came
    // before anything was written to the port.
    void refusedBeforeAnythingIsSent()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, message);
        const QString path = saveTemplate(u"refused.fsc"_s, fixedSiTemplate());
        QVERIFY(!path.isEmpty());
        const CliRun run = runCli(QStringList{Country, port(), u"fiscalise"_s, path} + extra);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QVERIFY(m_line->device().received().isEmpty());
    }

    // Reads the identity the simulated device reports, then sends a PKCS#12 made with openssl. The
    // tax number 87654321 is both the device's identity and the certificate subject's OU, and the
    // send prints it back after its success line.
    void readAndCertificates()
    {
        m_line->device().setSerialNo(u"VT100234"_s);
        m_line->device().setFiscalIdentity(u"87654321"_s, u"PP9"_s, u"BL9"_s, 0);
        CliRun run = runCli({Country, port(), u"--sync-clock=no"_s, u"read"_s});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        // The serial with letters shows as the device reports it; the result text names it, as the
        // page's digits-only field could not send it.
        QVERIFY(run.out.contains(u"Serial No: VT100234\n"_s));
        QVERIFY2(run.out.contains(u"The device reports values the page's fields do not take: 'Serial No' "
                                  "(\"VT100234\")."_s),
                 qPrintable(run.out));
        QVERIFY(run.out.contains(u"Davčna številka / Tax No: 87654321\n"_s));
        QVERIFY(run.out.contains(u"Business premises mark: PP9\nElectronic device mark: BL9\n"_s));

        const QDir dir(m_dir.path());
        bool ok = false;
        // A self-signed certificate and an unencrypted key, valid for two days.
        openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"2"_s, u"-keyout"_s,
                 dir.filePath(u"k.pem"_s), u"-out"_s, dir.filePath(u"c.pem"_s), u"-subj"_s,
                 u"/O=Trgovina/OU=87654321/CN=Blagajna"_s},
                &ok);
        QVERIFY(ok);
        // The certificate is packed with its key and again through -certfile, so the file also
        // holds a CA certificate; incompleteP12ErasesNothing builds the files that lack one.
        openssl({u"pkcs12"_s, u"-export"_s, u"-in"_s, dir.filePath(u"c.pem"_s), u"-inkey"_s, dir.filePath(u"k.pem"_s),
                 u"-certfile"_s, dir.filePath(u"c.pem"_s), u"-out"_s, dir.filePath(u"si.p12"_s), u"-passout"_s,
                 u"pass:geslo-51"_s},
                &ok);
        QVERIFY(ok);
        // The p12 password reaches the program through this environment variable, not through the
        // arguments.
        QProcessEnvironment pass;
        pass.insert(u"KASSONIC_P12_PASSWORD"_s, u"geslo-51"_s);
        const QStringList args{Country, port(), u"--sync-clock=no"_s, u"send-certificates"_s,
                               u"--p12="_s + dir.filePath(u"si.p12"_s)};

        // This page has no server certificate: naming one is refused.
        run = runCli(args + QStringList{u"--server-cert="_s + dir.filePath(u"c.pem"_s)}, pass);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(u"takes no server certificate"_s), qPrintable(run.err));

        // A working folder of its own, so the test can check the two PEM files the program leaves
        // there.
        QTemporaryDir work;
        run = runCli(args, pass, work.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY(run.out.startsWith(u"p12 file successfully sent to ECR.\n87654321\n"_s));
        // The one p12 file puts three certificates into the device's store.
        QCOMPARE(m_line->device().certificates().size(), 3);
        QVERIFY(QFile::exists(QDir(work.path()).filePath(u"local_cl_cert.pem"_s)));
        QVERIFY(QFile::exists(QDir(work.path()).filePath(u"local_ca_cert.pem"_s)));
    }

    // The files are made in m_dir here and opened by name in the test function. pc.pem also serves
    // as the server certificate that the CZ row needs.
    void incompleteP12ErasesNothing_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("p12");
        QTest::addColumn<QString>("cause");
        const QDir dir(m_dir.path());
        bool ok = false;
        openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"2"_s, u"-keyout"_s,
                 dir.filePath(u"pk.pem"_s), u"-out"_s, dir.filePath(u"pc.pem"_s), u"-subj"_s,
                 u"/O=Trgovina/OU=87654321/CN=Blagajna"_s},
                &ok);
        QVERIFY(ok);
        // a key and its certificate without a CA; a certificate without its key
        openssl({u"pkcs12"_s, u"-export"_s, u"-in"_s, dir.filePath(u"pc.pem"_s), u"-inkey"_s, dir.filePath(u"pk.pem"_s),
                 u"-out"_s, dir.filePath(u"no-ca.p12"_s), u"-passout"_s, u"pass:geslo-51"_s},
                &ok);
        QVERIFY(ok);
        openssl({u"pkcs12"_s, u"-export"_s, u"-nokeys"_s, u"-in"_s, dir.filePath(u"pc.pem"_s), u"-out"_s,
                 dir.filePath(u"no-key.p12"_s), u"-passout"_s, u"pass:geslo-51"_s},
                &ok);
        QVERIFY(ok);
        QTest::newRow("SI without CA") << u"SI"_s << u"no-ca.p12"_s << u"The file holds no CA certificate."_s;
        QTest::newRow("SI without key") << u"SI"_s << u"no-key.p12"_s << u"The file holds no private key."_s;
        // CZ is given a server certificate by the test function, so its run gets past that option
        // and reaches the same missing-key check.
        QTest::newRow("CZ without key") << u"CZ"_s << u"no-key.p12"_s << u"The file holds no private key."_s;
    }

    void incompleteP12ErasesNothing()
    {
        // The device's certificate store is erased only for a complete set: here nothing reaches the device.
        QFETCH(QString, country);
        QFETCH(QString, p12);
        QFETCH(QString, cause);
        m_line->device().setState(simcountry::deviceState(country, true));
        m_line->device().setChecksumMode(1);
        QProcessEnvironment pass;
        pass.insert(u"KASSONIC_P12_PASSWORD"_s, u"geslo-51"_s);
        QStringList args{u"--country="_s + country, port(), u"--sync-clock=no"_s, u"send-certificates"_s,
                         u"--p12="_s + m_dir.filePath(p12)};
        // Only CZ gets --server-cert; the SI page refuses one, as readAndCertificates shows.
        if (country == u"CZ"_s)
            args << u"--server-cert="_s + m_dir.filePath(u"pc.pem"_s);
        QTemporaryDir work;
        const CliRun run = runCli(args, pass, work.path());
        // Exit code 1 here, while refused arguments give 2 in the other tests.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(cause), qPrintable(run.out + run.err));
        // Other commands, such as a read, may appear in the log; only a Certificates command would
        // fail the test.
        for (const SimReceived &r : m_line->device().received())
            QVERIFY2(r.command != protocol::Certificates, qPrintable(r.text));
        // No PEM file is written to the working folder either.
        QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCliSI)
#include "test_clisi.moc"
