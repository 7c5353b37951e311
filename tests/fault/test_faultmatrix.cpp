// Fault matrix: every bad input or device fault must end with a clear result
// text and leave the page's data, the template file and the settings as they
// were. Device faults run through the operation starter with the Czech
// form's parameter list against the simulated device on a pseudo-terminal;
// a scaled exchange clock keeps the time-outs short.
#include "../devicelink/ScaledClock.h"
#include "app/Journal.h"
#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "countries/FormCZ.h"
#include "devicelink/Worker.h"
#include "fiscal/OperationStarter.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "simulator/SimLine.h"
#include "ssl/CertificateExtractor.h"
#include "templates/TemplateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <functional>
#include <iterator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

/** A page without widgets: keeps what the starter showed and asked. */
class PageHost : public OperationStarter::Host
{
public:
    // Claiming a status box goes with the check in deviceFaults that the starter's final
    // StatusText arrives through showStatus unchanged.
    bool hasStatusBox() const override { return true; }
    void showStatus(const QString &text) override { shown = text; }
    // Every call is kept in order, duplicates included, so deviceFaults can check which (wParam,
    // lParam) pairs were sent over the whole run.
    void viewUpdate(int wParam, int lParam) override { updates.append({wParam, lParam}); }
    // Every question gets the same fixed answer, so no run waits on a person.
    int askQuestion(int, const QString &) override { return 7; }
    // Uses the application that initTestCase builds, so initTestCase must run before any starter
    // asks for the program context.
    ProgramContext program() const override { return CKassonicApp::instance()->context(); }
    // idle starts true, and deviceFaults expects it to be true again once the failed operation has
    // ended.
    void setDeviceIdle(bool isIdle) override { idle = isIdle; }
    QString shown;
    QList<QPair<int, int>> updates;
    bool idle = true;
};

// deviceFaults and templateTruncatedAtEveryByte compare every field up to FieldCount against this
// form, so the fields left unset must also come back equal.
FormCZ typedForm()
{
    FormCZ form;
    form.setValue(FormCZ::CashRegisterId, u"POK1"_s);
    form.setValue(FormCZ::FiscalMemoryNo, u"50100234"_s);
    form.setValue(FormCZ::TaxNo, u"CZ12345678"_s);
    form.setValue(FormCZ::RegNo, u"R-1"_s);
    form.setValue(FormCZ::PremisesUnitNo, u"12"_s);
    form.setValue(FormCZ::PremisesId, u"345"_s);
    return form;
}

// A missing or unreadable file gives an empty array, which fullFileSystem rules out with isEmpty
// before it relies on the content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate drops any longer old content, and success needs every byte written, so a short write
// under a file size limit counts as a failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

/** The failure text of the result box for the last command sent and the error entry. */
QString failureText(const QString &commandData, const QString &response, const QString &entry)
{
    // For example, failureText("P0,1", "", "\"NAK\"") gives Last sent command: '0xC2' 'P0,1'.
    // Response: ''\r\nError: \r\n"NAK" \r\n, with a space before the final CRLF.
    return u"Last sent command: '0xC2' '%1'. Response: '%2'\r\nError: \r\n%3 \r\n"_s.arg(commandData, response,
                                                                                       entry);
}

/**
 * While it lives, no file of this process may grow beyond limit bytes: a write
 * past it fails with EFBIG (SIGXFSZ ignored), as on a full file system.
 */
class FileSizeLimit
{
public:
    // Saves the current limit and SIGXFSZ action first so the destructor can put both back; only
    // the soft limit is lowered and the hard maximum is kept, which needs no privilege.
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // The default action of SIGXFSZ ends the process, so it must be ignored before the limit
        // is set for the write to fail with EFBIG.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_savedAction);
        const struct rlimit small = {limit, m_saved.rlim_max};
        m_set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    // Restores the saved limit and action even when setrlimit failed, since m_saved holds what
    // getrlimit read.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::sigaction(SIGXFSZ, &m_savedAction, nullptr);
    }
    bool isSet() const { return m_set; }

private:
    // Limit and signal action as they were before the constructor, restored by the destructor.
    struct rlimit m_saved = {};
    struct sigaction m_savedAction = {};
    // True only when the lowered limit was applied, so callers can refuse to test under a limit
    // that is not in force.
    bool m_set = false;
};

/** A client certificate with its key as server.pem and key.pem, and both in client.p12 (password "right"). */
bool makeP12(const QTemporaryDir &dir)
{
    // key, client certificate and (the same certificate again as) a CA: all that a transfer needs
    QProcess openssl;
    // Self-signed 1024-bit RSA certificate valid for two days; -nodes leaves the key unencrypted
    // so the pkcs12 step can read it without a passphrase.
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:1024"_s, u"-nodes"_s, u"-keyout"_s,
                                 dir.filePath(u"key.pem"_s), u"-out"_s, dir.filePath(u"server.pem"_s), u"-days"_s,
                                 u"2"_s, u"-subj"_s, u"/OU=12345678/CN=CZ1234"_s});
    // If openssl cannot start or runs past 60 s, waitForFinished returns false and so does the
    // function, so the caller's QVERIFY ends the test.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    // The QProcess is reused once the first run has finished; -certfile adds the same certificate
    // a second time as the CA entry of the bundle.
    openssl.start(u"openssl"_s, {u"pkcs12"_s, u"-export"_s, u"-inkey"_s, dir.filePath(u"key.pem"_s), u"-in"_s,
                                 dir.filePath(u"server.pem"_s), u"-certfile"_s, dir.filePath(u"server.pem"_s), u"-out"_s,
                                 dir.filePath(u"client.p12"_s), u"-passout"_s, u"pass:right"_s});
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

/** Temporary files of this program left in folder. */
QStringList temporaries(const QString &folder)
{
    // Hidden is included so that temporary files whose names begin with a dot are found too.
    return QDir(folder).entryList({u"*.kassonic-tmp"_s}, QDir::Files | QDir::Hidden);
}

// Each value picks the settings of one SimFaults in deviceFaults; HangUpMidList and StopWhileBusy
// also change how the test drives the starter.
enum class Fault { Silent, BusyTooLong, Nak, Checksum, Garbage, Overflow, HangUpMidList, StopWhileBusy };

} // namespace

// Needed so that QTest::addColumn<Fault> and QFETCH can carry the enum through the data table.
Q_DECLARE_METATYPE(Fault)

class TestFaultMatrix : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One application serves every test function; the host and the settings key in
        // deviceFaults reach it through CKassonicApp::instance().
        m_app = std::make_unique<CKassonicApp>(QStringList{u"kassonic"_s});
        QVERIFY(m_app->InitInstance());
    }

    void deviceFaults_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("text");
        const QString p1 = u"P0,1"_s;  // the first parameter: registration
        const QString noAnswer =
            u"\"Not Responding. Communication error!\r\n\r\nPlease, check POWER, CONNECTIONS, is ECR in work mode?\""_s;
        // The silent device answers nothing, so the response part is empty and the entry is the
        // no-answer text.
        QTest::newRow("device silent") << Fault::Silent << failureText(p1, QString(), noAnswer);
        // Unlike the silent row, this one expects the incorrect-answer entry rather than the
        // no-answer text.
        QTest::newRow("busy longer than the limit")
            << Fault::BusyTooLong
            << failureText(p1, QString(),
                           u"\"Communication Error - Incorrect Answer. Please, restart ECR device and try again\""_s);
        QTest::newRow("NAK") << Fault::Nak << failureText(p1, QString(), u"\"NAK\""_s);
        QTest::newRow("wrong checksum") << Fault::Checksum << failureText(p1, QString(), u"\"Invalid CS\""_s);
        QTest::newRow("garbage bytes") << Fault::Garbage << failureText(p1, QString(), u"\"Bad Answer\""_s);
        QTest::newRow("more than 1024 bytes") << Fault::Overflow << failureText(p1, QString(), u"\"ERR_UNKNOWN\""_s);
        // the line closes in the middle of the fourth parameter's answer
        QTest::newRow("line closes mid list") << Fault::HangUpMidList << failureText(u"%4"_s, QString(), noAnswer);
        // The expected text is empty because this row checks only the stopped flag and how
        // StatusText ends.
        QTest::newRow("stop while busy") << Fault::StopWhileBusy << QString();
    }
    void deviceFaults()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, text);

        SimLine line;
        QVERIFY(line.start());
        // The simulator uses the model's checksum mode and the given serial, so the injected fault
        // is the only thing that differs from a normal exchange.
        line.device().setChecksumMode(m_app->CurrentModel.FirmPars.ChecksumMode);
        line.device().setSerialNo(u"POK1"_s);
        SimFaults faults;
        // Each fault is aimed at the parameter command; HangUpMidList starts with command 0 and
        // arms its real fault later through hangUp.
        faults.command = FormCZ::ParameterCommand;
        switch (fault) {
        case Fault::Silent: faults.silent = true; break;
        case Fault::BusyTooLong: faults.busySeconds = 3; break;
        // 30 busy seconds keep the exchange busy long enough for the stop request to arrive while
        // it is still running.
        case Fault::StopWhileBusy: faults.busySeconds = 30; break;
        case Fault::Nak: faults.nak = SimFaults::NakMode::Always; break;
        case Fault::Checksum: faults.corruptChecksum = true; break;
        case Fault::Garbage: faults.garbage = true; break;
        case Fault::Overflow: faults.overflow = true; break;
        case Fault::HangUpMidList: faults.command = 0; break;
        }
        line.device().setFaults(faults);

        // Points the stored port choice at the pty slave under the instance's settings key;
        // portChoice reads the three values back so the test can prove that a fault leaves them
        // unchanged.
        const QString key = CKassonicApp::instance()->InstanceKey + u"\\ComPortSettings"_s;
        WriteRegDword(key, u"Com-RealNumber"_s, 7);
        WriteRegString(key, u"Com-FullName"_s, line.slavePath());
        WriteRegString(key, u"Com-FriendlyName"_s, u"Simulated port (COM7)"_s);
        // The default of -1 makes a deleted dword show up as a difference from choiceBefore.
        auto portChoice = [&key] {
            return QStringList{QString::number(ReadRegDword(key, u"Com-RealNumber"_s, -1)),
                               ReadRegString(key, u"Com-FullName"_s), ReadRegString(key, u"Com-FriendlyName"_s)};
        };
        const QStringList choiceBefore = portChoice();

        // typed stays untouched as the reference; form is the copy that the starter works with.
        const FormCZ typed = typedForm();
        FormCZ form = typed;
        PageHost host;
        QObject context;
        OperationStarter starter(host, &context);
        // prepareSend must fill starter.Record from the form before StartOperation.
        QVERIFY(form.prepareSend(starter.Record).ok);
        // Stays empty for every row but HangUpMidList.
        std::function<void()> hangUp;
        if (fault == Fault::HangUpMidList) {
            // runs on the worker thread as the fourth parameter's exchange starts
            // Once the device has taken the third parameter (and planned its answer under the
            // same lock), every later parameter's answer is cut off by the line closing.
            auto armed = std::make_shared<bool>(false);
            hangUp = [&line, armed] {
                // Until three parameter commands have been received nothing happens; after that
                // the flag makes the switch to closeMidAnswer happen only once.
                if (*armed || line.device().receivedCommands().count(FormCZ::ParameterCommand) < 3)
                    return;
                *armed = true;
                SimFaults cut;
                cut.command = FormCZ::ParameterCommand;
                cut.closeMidAnswer = true;
                line.device().setFaults(cut);
            };
            // Counting from zero, position 3 is the fourth parameter; for example, Index 5 with
            // Value 12 would turn the placeholder into 'P5,12'.
            const auto params = form.parameters();
            const structTrmPars &fourth = *std::next(params.begin(), 3);
            text = text.arg(u"P%1,%2"_s.arg(fourth.Index).arg(fourth.Value));
        }
        // Every task the starter sets up gets a clock scaled by 50, which keeps the time-outs
        // short, together with hangUp, which is empty outside the HangUpMidList row.
        starter.setTaskSetup([hangUp](DeviceTask &task) { task.Clock = std::make_shared<ScaledClock>(50, hangUp); });
        // StartOperation only starts the run, so the end of the run is awaited by polling isBusy
        // below.
        QVERIFY(starter.StartOperation(true));

        if (fault == Fault::StopWhileBusy) {
            // The stop is requested only once the device has the parameter command and the host
            // shows the still-running status, so it meets a busy exchange and not a starter that
            // has not yet begun.
            QTRY_VERIFY_WITH_TIMEOUT(line.device().receivedCommands().contains(FormCZ::ParameterCommand), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(host.shown.contains(u"still running for"_s), 10000);
            QVERIFY(starter.stopAndDrain());
        }
        // Covers every row, including the stopped one, with up to 30 s for the starter to finish.
        QTRY_VERIFY_WITH_TIMEOUT(!starter.isBusy(), 30000);

        QVERIFY(!starter.LastOperationOk);
        if (fault == Fault::StopWhileBusy) {
            // lastResult may hold several flags; only the ResultStopped bit is checked.
            QCOMPARE(starter.lastResult() & ResultStopped, ResultStopped);
            QVERIFY2(starter.StatusText.endsWith(u"\"Stopped by user\" \r\n"_s), qPrintable(starter.StatusText));
        } else {
            QCOMPARE(starter.StatusText, text);
        }
        QCOMPARE(host.shown, starter.StatusText);
        // what the technician typed stays; the page is never refreshed from the reset record
        for (int f = 0; f < FormCZ::FieldCount; ++f)
            QCOMPARE(form.value(FormCZ::Field(f)), typed.value(FormCZ::Field(f)));
        // Whatever else was sent, a (0,1) update must appear and a (1,0) update must never appear.
        QVERIFY(!host.updates.contains(qMakePair(1, 0)));
        QVERIFY(host.updates.contains(qMakePair(0, 1)));
        // The port must be closed after the failure.
        QVERIFY(!starter.Port.IsOpen);
        // the device never got past the failing parameter: no P200 closes the registration
        for (const SimReceived &r : line.device().received())
            QVERIFY(!r.text.startsWith(u"P200"_s));
        // Compares all three values: number, full path and friendly name.
        QCOMPARE(portChoice(), choiceBefore);  // the stored port choice survives the fault
        QVERIFY(host.idle);
        // The worker thread must end within 5 s, so no thread of this row is still running when
        // the next row begins.
        QVERIFY(starter.Worker->wait(5000));
    }

    void templateTruncatedAtEveryByte()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"shop.fsc"_s);
        const FormCZ typed = typedForm();
        // Written and read with code page 1250, the Windows Central European page that holds the
        // Czech letters.
        QVERIFY(TemplateFile::write(path, typed.templateLines(), 1250).ok());
        const QByteArray whole = fileBytes(path);
        // Over 100 bytes, so the loop below tries many cut points.
        QVERIFY(whole.size() > 100);

        // The whole file must be accepted first, so every refusal below comes from the cut alone.
        const TemplateOutcome good = TemplateFile::read(path, 1250);
        QVERIFY(good.ok());
        FormCZ loaded;
        loaded.loadTemplate(good.text);
        for (int f = 0; f < FormCZ::FieldCount; ++f)
            QCOMPARE(loaded.value(FormCZ::Field(f)), typed.value(FormCZ::Field(f)));

        const QString cut = dir.filePath(u"cut.fsc"_s);
        // n runs from 0, an empty file, to size minus one, so every shorter prefix must be refused
        // with the same kind and message and must give no text.
        for (int n = 0; n < whole.size(); ++n) {
            QVERIFY(writeFile(cut, whole.left(n)));
            const TemplateOutcome o = TemplateFile::read(cut, 1250);
            QVERIFY2(!o.ok(), qPrintable(u"accepted at %1 bytes"_s.arg(n)));
            QCOMPARE(o.kind, TemplateOutcome::Kind::Refused);
            QCOMPARE(o.message, ConfirmTexts(7));
            QVERIFY(o.text.isEmpty());
            QCOMPARE(fileBytes(cut), whole.left(n));  // reading never repairs or rewrites
        }
        // Reading the cut copies never touched the original file.
        QCOMPARE(fileBytes(path), whole);
    }

    void settingsFileDamaged_data()
    {
        QTest::addColumn<QByteArray>("damage");  // appended after two intact values
        QTest::addColumn<QString>("kept");       // value of "Tail", if it survives
        QTest::newRow("cut inside a string") << QByteArray("\"Tail\"=\"/dev/tty") << QString();
        QTest::newRow("cut inside a dword") << QByteArray("\"Tail\"=dword:0000") << QString();
        QTest::newRow("cut inside a header") << QByteArray("[Settings\n\"Tail\"=\"x\"\n") << QString();
        // The length 19 must be given because the first byte is NUL, which would end a C string at
        // once; this damage ends with a complete Tail line, so the Tail value survives.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe\"\x01=\n\"Tail\"=\"ok\"\n", 19) << u"ok"_s;
        QTest::newRow("bad escape") << QByteArray("\"Tail\"=\"a\\qb\"\n") << QString();
    }
    void settingsFileDamaged()
    {
        QFETCH(QByteArray, damage);
        QFETCH(QString, kept);
        // This test works on the program's real settings file, and the saved bytes are written
        // back at the end.
        const QString file = platform::folders::settingsFile();
        const QByteArray saved = fileBytes(file);
        // The header and two intact values come first and the damage follows; dword 0000002a is
        // 42.
        const QByteArray content = "[Software\\Fault\\Matrix]\n\"Name\"=\"keep me\"\n\"Number\"=dword:0000002a\n" + damage;
        QVERIFY(writeFile(file, content));

        const QString key = u"Software\\Fault\\Matrix"_s;
        QCOMPARE(ReadRegString(key, u"Name"_s), u"keep me"_s);
        QCOMPARE(ReadRegDword(key, u"Number"_s, -1), 42);
        // A null kept means Tail must not be read at all, so the given default comes back.
        QCOMPARE(ReadRegString(key, u"Tail"_s, u"default"_s), kept.isNull() ? u"default"_s : kept);
        QCOMPARE(fileBytes(file), content);  // reading leaves the damaged file as it is
        // the next save keeps every intact value
        QVERIFY(WriteRegString(key, u"Added"_s, u"new"_s));
        QCOMPARE(ReadRegString(key, u"Name"_s), u"keep me"_s);
        QCOMPARE(ReadRegDword(key, u"Number"_s, -1), 42);
        QCOMPARE(ReadRegString(key, u"Added"_s), u"new"_s);
        // Puts back the settings file exactly as it was before the test.
        QVERIFY(writeFile(file, saved));
    }

    void journalFolderUnwritable()
    {
        // The journal folder's name is taken by a file: no process, root included, can write there.
        QTemporaryDir dir;
        // A plain file takes the folder's name, so no folder of that name can be created in its
        // place.
        const QString blocker = dir.filePath(u"Log Files"_s);
        QVERIFY(writeFile(blocker, "not a folder"));
        const QString previous = journal::path();
        // The journal path now lies inside a file, so the journal cannot be written.
        journal::setPath(blocker + u"/Errors 2026-12-16.txt"_s);
        QVERIFY(!SaveToLog(u"an entry"_s));
        // a failure that cannot be journalled still gives its text to the user
        QCOMPARE(LogError(u"Disk gone"_s, 235), u"Err235 Disk gone"_s);
        QCOMPARE(fileBytes(blocker), QByteArray("not a folder"));
        // Restores the journal path so later tests write to the usual journal.
        journal::setPath(previous);
    }

    void certificateInputs_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("firstLine");  // %1: the p12 path; the library's error text follows
        QTest::newRow("p12 truncated") << u"truncate"_s
                                       << u"File Error while parse %1 file in OnBnSendPemToEcr\r\n"_s;
        QTest::newRow("wrong password") << u"password"_s
                                        << u"File Error while parse %1 file in OnBnSendPemToEcr (Returned code:0)\r\n"_s;
        QTest::newRow("server certificate not PEM") << u"notpem"_s
                                                    << u"Failed to read LocalCa Cert in OnBnSendPemToEcr\r\n"_s;
    }
    void certificateInputs()
    {
        QFETCH(QString, damage);
        QFETCH(QString, firstLine);
        QTemporaryDir dir;
        QVERIFY(makeP12(dir));
        const QString p12 = dir.filePath(u"client.p12"_s);
        const QString pem = dir.filePath(u"server.pem"_s);
        CertificateRequest request;
        request.p12Path = p12;
        request.serverCertPath = pem;
        QString password = u"right"_s;
        // Extraction with intact inputs must succeed first, so each failure below comes from the
        // one damage of its row.
        QVERIFY(CertificateExtractor::extract(request, password).ok);

        if (damage == u"truncate"_s) {
            // Keeps only the first half of the bytes.
            QVERIFY(writeFile(p12, fileBytes(p12).left(int(QFileInfo(p12).size() / 2))));
        } else if (damage == u"password"_s) {
            password = u"wrong"_s;
        } else {
            QVERIFY(writeFile(pem, "this is no certificate\r\n"));
        }
        // Snapshots are taken after the damage, so the checks below prove that extraction itself
        // changes neither file.
        const QByteArray p12Bytes = fileBytes(p12);
        const QByteArray pemBytes = fileBytes(pem);
        const CertificateSet set = CertificateExtractor::extract(request, password);
        QVERIFY(!set.ok);
        // Only rows whose first line holds %1 get the p12 path put in; the PEM row is used as it
        // stands.
        const QString expected = firstLine.contains(u"%1"_s) ? firstLine.arg(p12) : firstLine;
        QVERIFY2(set.message.startsWith(expected), qPrintable(set.message));
        QVERIFY(set.message.endsWith(u"\r\n"_s));
        // expected already ends in CRLF, so with expected at 60 characters the message needs at
        // least 63, which shows that the library's reason follows the first line.
        QVERIFY(set.message.size() > expected.size() + 2);  // the library's reason is given too
        // In the wrong-password row this is the wrong password, which must not be repeated in the
        // text either.
        QVERIFY2(!set.message.contains(password), qPrintable(set.message));
        QVERIFY(set.KeyPem.isEmpty());
        QCOMPARE(fileBytes(p12), p12Bytes);
        QCOMPARE(fileBytes(pem), pemBytes);
    }

    void fullFileSystem_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("journalCode"); // 0: the journal itself is the file
        QTest::newRow("settings") << u"settings"_s << int(CKassonicApp::JournalSettingsNotSaved);
        QTest::newRow("template") << u"template"_s << 230;
        QTest::newRow("certificate working file") << u"working"_s << CertificateExtractor::JournalFailure;
        QTest::newRow("journal") << u"journal"_s << 0;
    }
    void fullFileSystem()
    {
        QFETCH(QString, file);
        QFETCH(int, journalCode);
        QTemporaryDir dir;
        const QString previousJournal = journal::path();
        const QString journalPath = dir.filePath(u"Errors.txt"_s);
        // The journal goes to a temporary file so that the entry logged by the attempt can be read
        // back afterwards.
        journal::setPath(journalPath);
        // Clears any earlier error, so LastRegError can report only this attempt.
        ClearRegError();
        const QString key = u"Software\\Fault\\Disk"_s;

        // Each file first holds content of its own; the attempt would make it larger than the limit.
        QString target;
        std::function<QString()> attempt; // the failure text reported, empty when it claims success
        if (file == u"settings"_s) {
            target = platform::folders::settingsFile();
            // 600 characters of old content; the new value of 3000 characters cannot fit in the
            // 400 extra bytes.
            QVERIFY(WriteRegString(key, u"Old"_s, QString(600, u'o')));
            attempt = [&] { return WriteRegString(key, u"New"_s, QString(3000, u'n')) ? QString() : LastRegError(); };
        } else if (file == u"template"_s) {
            target = dir.filePath(u"reg.fsc"_s);
            // A short template with a Czech key sets the existing content; the attempt writes 3000
            // characters of ř, which take 3000 bytes in code page 1250.
            QVERIFY(TemplateFile::write(target, {{u"Daňové číslo"_s, u"CZ1"_s}}, 1250).ok());
            attempt = [&] {
                return TemplateFile::write(target, {{u"Daňové číslo"_s, QString(3000, u'ř')}}, 1250).message;
            };
        } else if (file == u"working"_s) {
            QVERIFY(makeP12(dir));
            target = dir.filePath(CertificateExtractor::clientCertFileName());
            // The working file already holds content, which the failed transfer must leave as it
            // is.
            QVERIFY(writeFile(target, "the working file of the last transfer\n"));
            attempt = [&] {
                CertificateRequest request;
                request.p12Path = dir.filePath(u"client.p12"_s);
                request.scheme = CertificateScheme::Slovenian;
                // With this scheme the extractor writes its working file, named by
                // clientCertFileName, into workingFolder, which is the target checked below.
                request.workingFolder = dir.path();
                const CertificateSet set = CertificateExtractor::extract(request, u"right"_s);
                return set.ok ? QString() : set.message;
            };
        } else {
            target = journalPath;
            QVERIFY(writeFile(target, "2026/01/02 03:04:05\tErr235 an earlier line\r\n"));
            // Appends 3000 characters to a journal that already holds one line.
            attempt = [&] { return SaveToLog(QString(3000, u'j')) ? QString() : u"not written"_s; };
        }
        const QByteArray old = fileBytes(target);
        // Old content is needed because the limit is set relative to its size.
        QVERIFY(!old.isEmpty());

        QString reported;
        {
            // For example, an old file of 1000 bytes gives a limit of 1400; the limit covers every
            // file of the process, so the journal entry written during the attempt must also stay
            // under it.
            const FileSizeLimit limit(rlim_t(old.size()) + 400);
            QVERIFY(limit.isSet());
            // The block ends the limit before the checks, so nothing after it is bound by it.
            reported = attempt();
        }
        QVERIFY2(!reported.isEmpty(), "a failed save was reported as done");
        QCOMPARE(fileBytes(target), old);
        // No temporary file may remain next to the target.
        QCOMPARE(temporaries(QFileInfo(target).absolutePath()), QStringList());
        if (journalCode != 0) {
            // the user and the journal get the system's reason
            const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
            QVERIFY2(reported.contains(reason), qPrintable(reported));
            const QString logged = QString::fromUtf8(fileBytes(journalPath));
            // The journal must hold the row's code in the form Err<code> followed by a space, and
            // the same reason.
            QVERIFY2(logged.contains(u"Err%1 "_s.arg(journalCode)) && logged.contains(reason), qPrintable(logged));
        }
        if (file == u"settings"_s)
            QCOMPARE(ReadRegString(key, u"Old"_s), QString(600, u'o'));
        // Restores the journal path for the following rows and tests.
        journal::setPath(previousJournal);
    }

private:
    std::unique_ptr<CKassonicApp> m_app;
};

// Runs the tests without a GUI application object; CKassonicApp is created in initTestCase.
QTEST_GUILESS_MAIN(TestFaultMatrix)
#include "test_faultmatrix.moc"
