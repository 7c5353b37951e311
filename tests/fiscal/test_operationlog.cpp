// The operation log and its traces, written by the operation starter for
// operations run against the simulated device on a pseudo-terminal.
#include "../devicelink/ScaledClock.h"
#include "app/KassonicApp.h"
#include "devicelink/ExchangeTrace.h"
#include "fiscal/OperationLog.h"
#include "fiscal/OperationStarter.h"
#include "platform/PortSimulation.h"
#include "platform/Registry.h"
#include "simulator/SimLine.h"
#include "ssl/CertificateExtractor.h"
#include "protocol/Protocol.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Used to export and open client.p12, then searched for in every log file to prove it is never
// written there.
const QString P12Password = u"Heslo-k-p12-Xq7"_s;


/** A page without widgets that answers every question with no. */
class Host : public OperationStarter::Host
{
public:
    bool hasStatusBox() const override { return true; }
    int askQuestion(int, const QString &) override { return 7; }
    // Relies on the application built in initTestCase, which must run first.
    ProgramContext program() const override { return CKassonicApp::instance()->context(); }
};

// Builds one entry of the kind protocol::Parameter; longBusy is set only for index 200 in
// registration.
structTrmPars parameter(int index, const QString &value, bool longBusy = false)
{
    structTrmPars p;
    p.Command = protocol::Parameter;
    p.Index = index;
    p.Value = value;
    p.LongBusyWait = longBusy;
    return p;
}

/** The Czech registration list of a typed form. */
std::list<structTrmPars> registration()
{
    // Index 4 is absent and index 200 has an empty value; the success trace must show P0,1,
    // P2,50100234, P3,CZ12345678 and a bare P200 from this list.
    return {parameter(0, u"1"_s),          parameter(1, u"KASA-01"_s), parameter(2, u"50100234"_s),
            parameter(3, u"CZ12345678"_s), parameter(5, u"12"_s),      parameter(6, u"7"_s),
            parameter(7, u"0"_s),          parameter(200, QString(), true)};
}

QString readText(const QString &path)
{
    QFile f(path);
    // A missing file gives an empty text, so the test's checks fail on content rather than
    // stopping here.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

/** Every file of the log folder with its text. */
QMap<QString, QString> logFiles(const QString &folder)
{
    QMap<QString, QString> files;
    // Without the Subdirectories flag only the folder's own files are read.
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keyed by file name, so files can be looked up by their names such as Operations or Trace
        // followed by the day.
        files.insert(QFileInfo(path).fileName(), readText(path));
    }
    return files;
}

} // namespace

class TestOperationLog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CKassonicApp> m_app;
    QTemporaryDir m_dir;
    CertificateSet m_certificates;

    // Runs in m_dir, so relative names such as key.pem land there; success needs a normal exit
    // with code 0 within 60 s.
    bool openssl(const QStringList &args)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(u"openssl"_s, args);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

    /** Runs one operation of the starter on a fresh simulated device set up by prepare. */
    void runOperation(bool fiscalise, const std::function<void(SimDevice &, OperationStarter &)> &prepare,
                      int clockFactor = 1)
    {
        SimLine line;
        QVERIFY(line.start());
        line.device().setChecksumMode(m_app->CurrentModel.FirmPars.ChecksumMode);
        // Registers the pty under the maker's vendor and product ids with its own serial string;
        // it is unregistered again after each run.
        platform::registerSimulatedPort({line.slavePath(), platform::MakerUsbPort.vendor, platform::MakerUsbPort.product, u"SIMLOG1"_s, QString()});
        Host host;
        QObject context;
        OperationStarter starter(host, &context);
        // With factor 1 no task setup is installed, so the starter's usual clock is used.
        if (clockFactor > 1)
            starter.setTaskSetup([clockFactor](DeviceTask &task) { task.Clock = std::make_shared<ScaledClock>(clockFactor); });
        // prepare runs before StartOperation, so the record and any faults are in place for the
        // first exchange.
        prepare(line.device(), starter);
        QVERIFY(starter.StartOperation(fiscalise));
        QTRY_VERIFY_WITH_TIMEOUT(!starter.isBusy(), 60000);
        platform::unregisterSimulatedPort(line.slavePath());
    }

private slots:
    void initTestCase()
    {
        m_app = std::make_unique<CKassonicApp>(QStringList{u"kassonic"_s});
        QVERIFY(m_app->InitInstance());
        // LogFolder must be set, since the log tests read their files from it.
        QVERIFY(!m_app->LogFolder.isEmpty());
        QVERIFY(m_dir.isValid());
        // The client certificate and its key; the server certificate is made separately and kept
        // out of the p12, which holds only the client certificate and key.
        QVERIFY(openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s, u"key.pem"_s,
                         u"-subj"_s, u"/C=CZ/O=Shop/CN=CZ12345678/OU=Pokladna"_s, u"-days"_s, u"30"_s, u"-out"_s,
                         u"client.pem"_s}));
        QVERIFY(openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s,
                         u"server-key.pem"_s, u"-subj"_s, u"/CN=Server"_s, u"-days"_s, u"30"_s, u"-out"_s,
                         u"server.pem"_s}));
        QVERIFY(openssl({u"pkcs12"_s, u"-export"_s, u"-in"_s, u"client.pem"_s, u"-inkey"_s, u"key.pem"_s,
                         u"-passout"_s, u"pass:"_s + P12Password, u"-out"_s, u"client.p12"_s}));
        CertificateRequest request;
        request.p12Path = m_dir.filePath(u"client.p12"_s);
        request.serverCertPath = m_dir.filePath(u"server.pem"_s);
        // Extracted once and reused by the certificate transfer run.
        m_certificates = CertificateExtractor::extract(request, P12Password);
        QVERIFY2(m_certificates.ok, qPrintable(m_certificates.message));
    }

    void everyOperationOneLineAndOneDecodedTrace()
    {
        // A registration that goes through.
        runOperation(true, [](SimDevice &, OperationStarter &starter) {
            starter.Record.Fiscalization.Params = registration();
        });
        // A parameter the device refuses (error byte on every 0xC2 answer): P1 is the last one sent.
        runOperation(true, [](SimDevice &device, OperationStarter &starter) {
            SimForcedStatus refused;
            refused.errorByte = 45;
            device.setForcedStatus(protocol::Parameter, refused);
            device.setErrorText(45, u"Value refused"_s);
            starter.Record.Fiscalization.Params = registration();
        });
        // A device that never answers.
        runOperation(
            false,
            [](SimDevice &device, OperationStarter &) {
                SimFaults silent;
                silent.silent = true;
                device.setFaults(silent);
            },
            20);
        // A certificate transfer cut by the device at the second piece of the key.
        runOperation(false, [this](SimDevice &device, OperationStarter &starter) {
            CEcrFiscalization &f = starter.Record.Fiscalization;
            f.CaCertPem = m_certificates.CaCertPem;
            f.CertPem = m_certificates.CertPem;
            f.KeyPem = m_certificates.KeyPem;
            f.CaCertSum = m_certificates.CaCertSum;
            f.CertSum = m_certificates.CertSum;
            f.KeySum = m_certificates.KeySum;
            f.SendCertificates = true;
            // A raw pointer is enough: the device lives in runOperation's SimLine, which outlasts
            // every trace line of the run.
            SimDevice *sim = &device;
            // The trace hears each transaction before the next is sent.
            starter.setTraceListener([sim](const QString &line) {
                // Once a 0xC4 line with F3 data appears in the trace, every later certificate
                // answer carries error byte 45; the log then shows F3 with 32 asterisks in place
                // of the key data.
                if (line.contains(u"cmd 0xC4 \"F3,"_s)) {
                    SimForcedStatus refused;
                    refused.errorByte = 45;
                    sim->setForcedStatus(protocol::Certificates, refused);
                }
            });
        });

        const QMap<QString, QString> files = logFiles(m_app->LogFolder);
        const QString day = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
        // Exactly four lines are expected, so the log folder must hold no earlier operations of
        // the same day; SkipEmptyParts drops the empty part after the last newline.
        const QStringList lines = files.value(u"Operations "_s + day + u".txt"_s).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        const QString trace = files.value(u"Trace "_s + day + u".txt"_s);

        // One list per run, in the same order as the runs above; each text must occur somewhere in
        // its line.
        const QStringList expected[] = {
            {u"fiscalise"_s, u"result 0x00000000 (ok)"_s, u"Operation OK"_s},
            {u"fiscalise"_s, u"(failed: device error 45)"_s, u"Value refused (45 0x2D)"_s,
             u"Last sent command: '0xC2' 'P0,1'"_s},
            {u"read"_s, u"result 0x00000100 (failed: not answered)"_s, u"Not Responding"_s},
            {u"certificate transfer"_s, u"(failed: device error 45)"_s,
             u"Last sent command: '0xC4' 'F3,"_s + QString(32, u'*') + u"'"_s},
        };
        for (int i = 0; i < 4; ++i) {
            // Each line has nine tab-separated fields; this test reads fields 1, 2, 3, 4, 6 and 8.
            const QStringList fields = lines[i].split(u'\t');
            QCOMPARE(fields.size(), 9);
            QCOMPARE(fields[1], u"instance 0"_s);
            QVERIFY2(fields[2].startsWith(u"port COM"_s), qPrintable(fields[2]));
            // A device that never answered has no serial number to name.
            QCOMPARE(fields[3], i == 2 ? u"serial -"_s : u"serial VT100234"_s);
            QCOMPARE(fields[4], i == 2 ? u"fiscal memory -"_s : u"fiscal memory 50100234"_s);
            for (const QString &text : expected[i])
                QVERIFY2(lines[i].contains(text), qPrintable(lines[i] + u"\n  lacks: "_s + text));
            // Only the operation that succeeded says ok, on its line and at the end of its trace.
            QCOMPARE(lines[i].contains(u"(ok)"_s), i == 0);
            QCOMPARE(lines[i].contains(u"(failed: "_s), i != 0);

            // Its trace block: headed and ended by the id the line names.
            const QString id = fields[8].mid(u"trace "_s.size());
            // The two spaces after the id keep ids from matching one another: the header for id 1
            // does not match the one for id 12.
            QCOMPARE(trace.count(u"=== "_s + id + u"  "_s), 1);
            QCOMPARE(trace.count(u"=== end "_s + id + u"  "_s), 1);
            // The block runs from the header up to the start of the end line, which is not
            // included.
            const qsizetype from = trace.indexOf(u"=== "_s + id);
            const QString block = trace.mid(from, trace.indexOf(u"=== end "_s + id) - from);
            QVERIFY(block.contains(u"open /dev/"_s));
            QCOMPARE(block.contains(u"(ok)"_s), false); // the end line follows the block
            const QString end = trace.mid(trace.indexOf(u"=== end "_s + id));
            // The first line of the end marker must repeat field 6 of the log line.
            QVERIFY(end.left(end.indexOf(u'\n')).contains(fields[6]));
            QVERIFY(block.contains(u"SEQ 0x"_s));
            if (i == 0) {
                // The successful registration must show these parameter commands in its block.
                for (const QString &data : {u"P0,1"_s, u"P2,50100234"_s, u"P3,CZ12345678"_s, u"P200"_s})
                    QVERIFY2(block.contains(u"cmd 0xC2 \""_s + data + u'"'), qPrintable(data));
                QVERIFY(block.contains(u"cmd 0x5A \"I\"  -> \"KS-20"_s));
            }
            if (i == 1)
                QVERIFY(block.contains(u"[error byte 45]  error text \"Value refused\""_s));
            if (i == 2) {
                QCOMPARE(block.count(u"(no answer)"_s), 2); // one per speed tried: 115200 (the first, once), 57600
                QVERIFY(block.contains(u"frames 6  SYN 0  NAK 0"_s));
            }
        }

        // No secret anywhere in the folder: not the password, not 20 characters of the key.
        const QString key = m_certificates.KeyPem;
        // A key of more than 1000 characters gives many 20-character windows; a 1700-character
        // key, for example, gives 1681.
        QVERIFY(key.size() > 1000);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QVERIFY2(!it.value().contains(P12Password), qPrintable(it.key()));
            for (qsizetype at = 0; at + 20 <= key.size(); ++at) {
                const QString chunk = key.mid(at, 20);
                // The check is skipped for windows that hold a dash or a carriage return.
                if (chunk.contains(u'-') || chunk.contains(u'\r'))
                    continue; // the PEM armour lines are no secret
                QVERIFY2(!it.value().contains(chunk), qPrintable(it.key() + u": "_s + chunk));
            }
            // A 40-character slice from inside the client certificate must not appear in any file
            // either.
            QVERIFY(!it.value().contains(m_certificates.CertPem.mid(100, 40)));
        }
    }

    void oldFilesGoAfterTheKeptDays()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // A fixed day makes the result independent of the real clock.
        const QDate today(2024, 5, 20);
        const QStringList names{u"Operations 2024-05-15.txt"_s, u"Trace 2024-05-17.txt"_s,
                                u"Operations 2024-05-18.txt"_s, u"Trace 2024-05-20.txt"_s,
                                u"Errors 2024-01-01.txt"_s,    u"Trace notes.txt"_s};
        for (const QString &name : names) {
            QFile f(folder.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // With 3 kept days, files two days old and from the day itself stay, while files three and
        // five days old go.
        OperationLog(folder.path(), QString(), 3).prune(today);
        QStringList left = QDir(folder.path()).entryList(QDir::Files);
        left.sort();
        // The day itself and the two before it stay; the error journal and strangers are not touched.
        QCOMPARE(left, (QStringList{u"Errors 2024-01-01.txt"_s, u"Operations 2024-05-18.txt"_s,
                                    u"Trace 2024-05-20.txt"_s, u"Trace notes.txt"_s}));

        // Even five years later, nothing is removed, so the four files remain.
        OperationLog(folder.path(), QString(), 0).prune(today.addYears(5)); // 0: kept for ever
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 4);

        // forProgram must take the kept days from the LogKeepDays setting and its folder from the
        // application's LogFolder.
        QVERIFY(WriteRegDword(u"Settings"_s, u"LogKeepDays"_s, 3));
        QCOMPARE(OperationLog::forProgram(m_app->context()).keepDays(), 3);
        QCOMPARE(OperationLog::forProgram(m_app->context()).folder(), m_app->LogFolder);
    }
};

QTEST_GUILESS_MAIN(TestOperationLog)
#include "test_operationlog.moc"
