// Presets, options and scenario files of the simulated device.
#include "simulator/SimOptions.h"
#include "protocol/Protocol.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

class TestSimOptions : public QObject
{
    Q_OBJECT

private slots:
    void presets_data();
    void presets();
    void settings();
    void badInput_data();
    void badInput();
    void scenarioFile();
    void countries_data();
    void countries();
};

void TestSimOptions::presets_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<bool>("fiscalised");
    QTest::addColumn<qint64>("offset");
    QTest::newRow("fresh") << u"fresh"_s << false << qint64(0);
    QTest::newRow("fiscalised") << u"fiscalised"_s << true << qint64(0);
    QTest::newRow("clock-off") << u"clock-off"_s << false << qint64(240);
}

void TestSimOptions::presets()
{
    QFETCH(QString, preset);
    QFETCH(bool, fiscalised);
    QFETCH(qint64, offset);
    QString error;
    const auto o = SimOptions::parse({u"--preset="_s + preset}, &error);
    QVERIFY2(o, qPrintable(error));
    SimDevice dev;
    o->applyTo(dev);
    QCOMPARE(dev.isFiscalised(), fiscalised);
    QCOMPARE(dev.clockOffsetSecs(), offset);
    // without a country: the Czech device, with its registration data when fiscalised
    QCOMPARE(dev.countryNo(), 14);
    QVERIFY(dev.serialNo().startsWith(u"VT"_s));
    QCOMPARE(dev.state().taxNo, fiscalised ? u"CZ12345678"_s : QString());
    QCOMPARE(o->country(), u"CZ"_s);
    QVERIFY(SimOptions::presetNames().contains(preset));
}

void TestSimOptions::settings()
{
    QString error;
    // later settings win over the preset that came first
    const auto o = SimOptions::parse({u"--preset=fiscalised"_s, u"serial=VT777"_s, u"--country=32"_s,
                                      u"--checksum=1"_s, u"--param.6=99"_s, u"--status-a=0x200004"_s,
                                      u"--fault-command=0xC2"_s, u"--busy=1.5"_s, u"--nak=once"_s,
                                      u"--error-byte=0xC2:45"_s, u"--param-error=3:633"_s, u"--param-error=7:F608"_s,
                                      u"--command-error=0x62:601"_s, u"--command-error=0xC2:633:4"_s,
                                      u"--registration-busy=8"_s, u"--param95.41=Ερμού 25, Αθήνα"_s,
                                      u"--error-text=Σφάλμα"_s, u"--pace"_s, u"--only-baud=57600"_s},
                                     &error);
    QVERIFY2(o, qPrintable(error));
    QCOMPARE(o->state.serialNo, u"VT777"_s);
    QVERIFY(o->state.fiscalised);
    QCOMPARE(o->state.countryNo, 32);
    QCOMPARE(o->state.checksumMode, 1);
    QCOMPARE(o->state.parameters.value(6), u"99"_s);
    QCOMPARE(o->state.statusA, 0x200004u);
    QCOMPARE(o->faults.command, protocol::Parameter);
    QCOMPARE(o->faults.busySeconds, 1.5);
    QCOMPARE(o->faults.nak, SimFaults::NakMode::Once);
    QCOMPARE(o->faults.onlyBaud, 57600);
    QCOMPARE(o->forcedStatus.value(protocol::Parameter).errorByte, quint8(45));
    QCOMPARE(o->parameterErrors.value(3).number, 633);
    QVERIFY(o->parameterErrors.value(3).errorClass);
    QCOMPARE(o->parameterErrors.value(7).number, 608);
    QVERIFY(!o->parameterErrors.value(7).errorClass);
    QCOMPARE(o->commandErrors.value(protocol::RegistrationRecord).number, 601);
    QCOMPARE(o->commandErrors.value(protocol::RegistrationRecord).nth, 0);
    QCOMPARE(o->commandErrors.value(protocol::Parameter).number, 633);
    QCOMPARE(o->commandErrors.value(protocol::Parameter).nth, 4);
    QCOMPARE(o->faults.registrationBusySeconds, 8.0);
    QCOMPARE(o->state.parameters95.value(41), u"Ερμού 25, Αθήνα"_s);
    QCOMPARE(o->state.errorText, u"Σφάλμα"_s);
    QVERIFY(o->pacing);

    SimDevice dev;
    o->applyTo(dev);
    QCOMPARE(dev.serialNo(), u"VT777"_s);
    QCOMPARE(dev.faults().busySeconds, 1.5);
}

void TestSimOptions::badInput_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("unknown preset") << u"--preset=broken"_s << u"broken"_s;
    QTest::newRow("unknown key") << u"--colour=red"_s << u"colour"_s;
    QTest::newRow("checksum 2") << u"--checksum=2"_s << u"checksum"_s;
    QTest::newRow("unknown country code") << u"--country=XX"_s << u"CZ, GR, KZ, PA, SI, TZ"_s;
    QTest::newRow("country number too big") << u"--country=1000"_s << u"country"_s;
    QTest::newRow("nth of 0") << u"--command-error=0xC2:633:0"_s << u"NTH"_s;
    QTest::newRow("nth of a parameter") << u"--param-error=7:633:2"_s << u"INDEX:NUMBER"_s;
    QTest::newRow("F without a number") << u"--command-error=0xC2:F"_s << u"command-error"_s;
    QTest::newRow("error number 0") << u"--command-error=0x62:0"_s << u"command-error"_s;
    QTest::newRow("nak maybe") << u"--nak=maybe"_s << u"nak"_s;
    QTest::newRow("error byte form") << u"--error-byte=45"_s << u"COMMAND:BYTE"_s;
    QTest::newRow("negative busy") << u"--busy=-1"_s << u"busy"_s;
    QTest::newRow("comma in model") << u"--model=A,B"_s << u"model"_s;
    QTest::newRow("missing scenario") << u"--scenario=/nonexistent/x.sim"_s << u"x.sim"_s;
    QTest::newRow("folder as scenario") << u"--scenario=/"_s << u"a folder"_s;
    // a FIFO nobody writes is refused at once, not waited on
    QTest::newRow("FIFO as scenario") << u"--scenario=%FIFO%"_s << u"a FIFO"_s;
    QTest::newRow("empty") << u"--"_s << u"Empty"_s;
}

void TestSimOptions::badInput()
{
    QFETCH(QString, arg);
    QFETCH(QString, mentions);
    QTemporaryDir dir;
    if (arg.contains(u"%FIFO%"_s)) {
        const QString fifo = dir.filePath(u"pipe.sim"_s);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        arg.replace(u"%FIFO%"_s, fifo);
    }
    QString error;
    QVERIFY(!SimOptions::parse({arg}, &error));
    QVERIFY2(error.contains(mentions), qPrintable(error));
}

void TestSimOptions::scenarioFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto write = [&](const QString &name, const QByteArray &text) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(u"base.sim"_s, "# a device four minutes ahead\npreset = clock-off\nserial=VT424242\n");
    write(u"main.sim"_s, "scenario=base.sim\n\nfm = 50424242\nsilent=yes\n");
    QString error;
    auto o = SimOptions::parse({u"--scenario="_s + dir.filePath(u"main.sim"_s), u"--silent=no"_s}, &error);
    QVERIFY2(o, qPrintable(error));
    QCOMPARE(o->state.clockOffsetSecs, 240);
    QCOMPARE(o->state.serialNo, u"VT424242"_s);
    QCOMPARE(o->state.fiscalMemoryNo, u"50424242"_s);
    QVERIFY(!o->faults.silent);

    write(u"bad.sim"_s, "serial=VT1\nchecksum=7\n");
    QVERIFY(!SimOptions::parse({u"--scenario="_s + dir.filePath(u"bad.sim"_s)}, &error));
    QVERIFY2(error.contains(u"line 2"_s), qPrintable(error));

    write(u"loop.sim"_s, "scenario=loop.sim\n");
    QVERIFY(!SimOptions::parse({u"--scenario="_s + dir.filePath(u"loop.sim"_s)}, &error));
    QVERIFY2(error.contains(u"too deeply"_s), qPrintable(error));
}

void TestSimOptions::countries_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("country");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<bool>("fiscalised");
    QTest::addColumn<QString>("serial");
    QTest::newRow("fresh SI") << QStringList{u"--preset=fresh"_s, u"--country=SI"_s} << 31 << 1250 << false
                              << u"10300234"_s;
    QTest::newRow("code in small letters") << QStringList{u"--country=gr"_s} << 1 << 1253 << false << u"VTG00100234"_s;
    QTest::newRow("fiscalised GR") << QStringList{u"--country=GR"_s, u"--preset=fiscalised"_s} << 1 << 1253 << true
                                   << u"ΕΛΦ40012345"_s;
    // preset and country make the device first, wherever they stand; the single settings win
    QTest::newRow("serial before country") << QStringList{u"--serial=VT9"_s, u"--country=KZ"_s} << 11 << 1251
                                           << false << u"VT9"_s;
    QTest::newRow("number after code") << QStringList{u"--country=GR"_s, u"--country=32"_s} << 32 << 1252 << false
                                       << u"VTG00100234"_s;
    QTest::newRow("number before code") << QStringList{u"--country=32"_s, u"--country=TZ"_s} << 32 << 1252 << false
                                        << u"10TZ100234"_s;
    QTest::newRow("code page after number") << QStringList{u"--country=1"_s, u"--codepage=1251"_s} << 1 << 1251
                                            << false << u"VT100234"_s;
    QTest::newRow("clock-off keeps the country") << QStringList{u"--country=PA"_s, u"--preset=clock-off"_s} << 32
                                                 << 1252 << false << u"VT100234"_s;
}

void TestSimOptions::countries()
{
    QFETCH(QStringList, args);
    QString error;
    const auto o = SimOptions::parse(args, &error);
    QVERIFY2(o, qPrintable(error));
    QTEST(o->state.countryNo, "country");
    QTEST(o->state.codePage, "codePage");
    QTEST(o->state.fiscalised, "fiscalised");
    QTEST(o->state.serialNo, "serial");
}

QTEST_GUILESS_MAIN(TestSimOptions)
#include "test_simoptions.moc"
