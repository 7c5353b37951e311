// kassonic-cli --country=KZ run as a program against the simulated Kazakh device:
// the layouts on the command line, the password from a template line, the
// environment or nowhere (never from --set), and kept out of every output and
// of every file the program writes.

#include "app/KassonicApp.h"
#include "simulator/SimCountry.h"
#include "simulator/SimLine.h"
#include "support/CliProcess.h"
#include "templates/TemplateFile.h"
#include "support/SimulatedPort.h"
#include "protocol/Protocol.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using testsupport::CliRun;

namespace {

const QString Password = u"58213907"_s;

/** The complete template of a layout as KEY=VALUE, without the password. */
QStringList fullTemplate(int layout)
{
    // Layout 0 and layout 1 share the serial-number line but word the other keys differently.
    // layoutsOnTheCommandLine_data expects their values at different parameter indexes, so these
    // lines and those rows change together.
    QStringList lines{u"Заводской номер машины / ЗНМ=010100234567"_s};
    if (layout == 0) {
        lines << u"БИН / ИИН=123456789012"_s << u"Системный идентификатор KKM / ID=12345"_s
              << u"Регистрационный номер машины / РНМ=010100077777"_s;
    } else {
        lines << u"Индивидуальный идентификационный номер / ИИН=123456789012"_s
              << u"Регистрационный номер машины / РНМ=010100077777"_s << u"Системный идентификатор KKM=12345"_s
              << u"Регистрационный номер КГД=600400"_s;
    }
    return lines;
}

} // namespace

// Each case runs the built program as a separate process through runCli and then checks the exit
// status, the output, the texts the simulated device received and what was left on disk. Where a
// device is needed, a SimLine is started and its slavePath is passed as --port.
class TestCliKZ : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;   ///< everything the program writes goes below it
    // Copied from the application's KZ model in initTestCase and set on every simulated device, so
    // that the device and the program use the same checksum mode. It is 0 until initTestCase has
    // run.
    int m_checksumMode = 0;

    /** kassonic-cli --country=KZ with args, its folders below m_home, extra in its environment. */
    CliRun runCli(const QStringList &args, const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment env = extra;
        const QString home = m_home.path();
        // HOME, every XDG folder and TMPDIR point below m_home, and each folder is created before
        // it is named. Any config, data, cache, state or temporary file the program writes
        // therefore lands where filesHolding searches.
        for (const auto &[name, dir] : {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/config"},
                                        {"XDG_DATA_HOME", "/data"}, {"XDG_CACHE_HOME", "/cache"},
                                        {"XDG_STATE_HOME", "/state"}, {"TMPDIR", "/tmp"}}) {
            QDir().mkpath(home + QLatin1StringView(dir));
            env.insert(QLatin1StringView(name), home + QLatin1StringView(dir));
        }
        // --country=KZ always comes first, and the working folder is m_home as well.
        return testsupport::runCli(QStringList{u"--country=KZ"_s} + args, env, home);
    }

    QString saveTemplate(int layout, const QString &name)
    {
        const QString path = m_home.filePath(name);
        // The template is written by the program's own template save, from lines that never
        // contain the password.
        const CliRun run = runCli(QStringList{u"--layout=%1"_s.arg(layout), u"template"_s, u"save"_s, path}
                                  + fullTemplate(layout));
        // An empty path signals a failed save, and every caller checks it with QVERIFY before
        // using it.
        return run.exitCode == 0 ? path : QString();
    }

    bool startDevice(SimLine &line)
    {
        // A line that fails to start yields false and leaves the device unconfigured.
        if (!line.start())
            return false;
        line.device().setState(simcountry::deviceState(u"KZ"_s, false));
        line.device().setChecksumMode(m_checksumMode);
        return true;
    }

    /** Every file below m_home holding text, in UTF-8 or in code page 1251. */
    QStringList filesHolding(const QString &text) const
    {
        QStringList found;
        QDirIterator it(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // text.toLatin1() gives the same bytes as UTF-8 and code page 1251 for ASCII text,
            // such as the password and the trace prefix passed in here. Files that cannot be
            // opened are skipped.
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toLatin1()))
                found << file.fileName();
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        // Every later case writes below m_home, so an invalid folder stops the whole run here.
        QVERIFY(m_home.isValid());
        CKassonicApp app({u"kassonic-cli"_s, u"--country=KZ"_s});
        QVERIFY(app.InitInstance());
        // Read after InitInstance, from the firmware parameters of the KZ model the application
        // loaded.
        m_checksumMode = app.CurrentModel.FirmPars.ChecksumMode;
    }

    void layoutsOnTheCommandLine_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("sent");
        const QString pw = u"P7,"_s + Password;
        // Expected parameter texts in the order the device received them. P0,1 opens and P200
        // closes both layouts, while values move with the layout: the registration number
        // 010100077777 goes to P5 in layout 0 and to P3 in layout 1, and 600400 appears only in
        // layout 1, as P5.
        QTest::newRow("0") << 0
                           << QStringList{u"P0,1"_s, u"P1,010100234567"_s, u"P2,123456789012"_s, u"P4,12345"_s,
                                          u"P5,010100077777"_s, pw, u"P200"_s};
        QTest::newRow("1") << 1
                           << QStringList{u"P0,1"_s, u"P1,010100234567"_s, u"P2,123456789012"_s,
                                          u"P3,010100077777"_s, u"P4,12345"_s, u"P5,600400"_s, pw, u"P200"_s};
    }
    void layoutsOnTheCommandLine()
    {
        QFETCH(int, layout);
        QFETCH(QStringList, sent);
        SimLine line;
        QVERIFY(startDevice(line));
        const QString path = saveTemplate(layout, u"layout%1.fsc"_s.arg(layout));
        QVERIFY(!path.isEmpty());
        QProcessEnvironment env;
        // The saved template holds no password, so here it comes from the environment alone. The
        // device must still receive it in P7, while the JSON output must not contain it.
        env.insert(u"KASSONIC_KZ_PASSWORD"_s, Password);
        const CliRun run = runCli({u"--layout=%1"_s.arg(layout), u"--port="_s + line.slavePath(), u"--json"_s,
                                   u"--sync-clock=no"_s, u"fiscalise"_s, path, u"--yes"_s},
                                  env);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(testsupport::receivedTexts(line.device(), protocol::Parameter), sent);
        QVERIFY(line.device().isFiscalised());
        QVERIFY(!run.out.contains(Password));
    }

    void passwordNeverFromTheCommandLine()
    {
        const QString path = saveTemplate(1, u"set.fsc"_s);
        QVERIFY(!path.isEmpty());
        // No --port is given: the refusal of a password passed by --set, with exit 2, comes before
        // any device is involved.
        const CliRun set = runCli({u"--layout=1"_s, u"fiscalise"_s, path, u"--set"_s,
                                   u"Пароль налогового инспектора="_s + Password, u"--yes"_s});
        QCOMPARE(set.exitCode, 2);
        QVERIFY2(set.err.contains(u"'Пароль налогового инспектора' is a secret: it is never taken from the command line; "
                                  u"it comes from the template, KASSONIC_KZ_PASSWORD or a prompt without echo"_s),
                 qPrintable(set.err));
        QVERIFY(!set.err.contains(Password));
        // A template line carrying the password is refused the same way, and no file is left
        // behind.
        const CliRun save = runCli({u"template"_s, u"save"_s, m_home.filePath(u"pw.fsc"_s),
                                    u"Пароль налогового инспектора="_s + Password});
        QCOMPARE(save.exitCode, 2);
        QVERIFY(!QFile::exists(m_home.filePath(u"pw.fsc"_s)));
        // Without a password from anywhere the page's check stops the run before the device.
        const CliRun none = runCli({u"--layout=1"_s, u"fiscalise"_s, path, u"--yes"_s});
        QCOMPARE(none.exitCode, 2);
        QVERIFY2(none.err.contains(u"'Пароль налогового инспектора'!"_s), qPrintable(none.err));
        // None of the three runs may have left the password in any file below m_home.
        QVERIFY(filesHolding(Password).isEmpty());
    }

    /** A file that holds the password (one written elsewhere) is shown with the mask in its place. */
    void templateShowMasksThePassword_data()
    {
        QTest::addColumn<bool>("json");
        QTest::newRow("text") << false;
        QTest::newRow("--json") << true;
    }
    void templateShowMasksThePassword()
    {
        QFETCH(bool, json);
        // Outside the program's folders, which the other cases search for the password.
        QTemporaryDir elsewhere;
        const QString path = elsewhere.filePath(u"holds.fsc"_s);
        // Written directly in code page 1251, with the password in plain text, so the program must
        // mask a value it read from a file.
        QVERIFY(TemplateFile::write(path,
                                    {{u"БИН / ИИН"_s, u"123456789012"_s}, {u"Пароль налогового инспектора"_s, Password}},
                                    1251)
                    .ok());
        const CliRun run = runCli(json ? QStringList{u"--json"_s, u"template"_s, u"show"_s, path}
                                       : QStringList{u"template"_s, u"show"_s, path});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.out.contains(Password));
        // Both forms must show the key with eight asterisks in place of its value, while the other
        // key's value 123456789012 is still printed unmasked.
        QVERIFY2(run.out.contains(json ? u"{\"key\":\"Пароль налогового инспектора\",\"value\":\"********\"}"_s
                                       : u"Пароль налогового инспектора:\t\t********\n"_s),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(u"123456789012"_s), qPrintable(run.out));
    }

    void refusedPasswordIsMaskedEverywhere_data()
    {
        QTest::addColumn<bool>("json");
        QTest::newRow("text") << false;
        QTest::newRow("--json") << true;
    }
    void refusedPasswordIsMaskedEverywhere()
    {
        QFETCH(bool, json);
        SimLine line;
        QVERIFY(startDevice(line));
        // The device refuses parameter index 7, the P7 password line, with error 633. The run must
        // therefore end with exit 1 after the password was sent, not before.
        line.device().setParameterError(7, 633);
        const QString path = saveTemplate(0, u"refused.fsc"_s);
        QVERIFY(!path.isEmpty());
        QProcessEnvironment env;
        env.insert(u"KASSONIC_KZ_PASSWORD"_s, Password);
        QStringList args{u"--port="_s + line.slavePath(), u"--sync-clock=no"_s, u"--trace"_s};
        if (json)
            args << u"--json"_s;
        const CliRun run = runCli(args + QStringList{u"fiscalise"_s, path, u"--yes"_s}, env);
        QCOMPARE(run.exitCode, 1);
        // The mask applies only to what the program shows and logs: the device still received the
        // real password in P7.
        QVERIFY(testsupport::receivedTexts(line.device(), protocol::Parameter).contains(u"P7,"_s + Password));
        QVERIFY(!line.device().isFiscalised());
        if (json) {
            // The result text and the record's unsent parameters (P7 and P200) show the mask.
            QVERIFY2(run.out.contains(u"'0xC2' 'P7,********'"_s), qPrintable(run.out));
            // In the JSON record, Command 194 is the same command as 0xC2 in the result text.
            QVERIFY2(run.out.contains(u"{\"Command\":194,\"Index\":7,\"LongBusyWait\":false,\"Value\":\"********\"}"_s),
                     qPrintable(run.out));
        } else {
            QVERIFY2(run.out.contains(u"\nLast sent command: '0xC2' 'P7,********'. Response: 'F\t633'\n"_s),
                     qPrintable(run.out));
        }
        QVERIFY(!run.out.contains(Password));
        QVERIFY(!run.err.contains(Password));
        // The trace shows the command with the mask alone: no length, no checksum of the password.
        const QString traced = u"cmd 0xC2 \"P7,********\""_s;
        QVERIFY2(run.err.contains(traced), qPrintable(run.err));
        // So does every P7 line of the operation log's trace files; no file the program wrote holds the password.
        const QStringList logged = filesHolding(u"cmd 0xC2 \"P7,"_s);
        // An empty list would make the loop below prove nothing, so at least one written file must
        // hold a traced P7 command.
        QVERIFY(!logged.isEmpty());
        for (const QString &name : logged) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            // Equal counts mean every P7 command line in the file has the masked form. For
            // example, two P7 lines need two masked lines, and a single unmasked line would make
            // the counts differ.
            QCOMPARE(text.count("cmd 0xC2 \"P7,"), text.count(traced.toLatin1()));
        }
        QCOMPARE(filesHolding(Password), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCliKZ)
#include "test_clikz.moc"
