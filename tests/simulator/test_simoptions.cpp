// Presets, options and scenario files of the simulated device.
#include "simulator/SimOptions.h"

#include <QTemporaryDir>
#include <QTest>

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
    QCOMPARE(dev.countryNo(), 14);
    QVERIFY(dev.serialNo().startsWith(u"VT"_s));
    QVERIFY(SimOptions::presetNames().contains(preset));
}

void TestSimOptions::settings()
{
    QString error;
    // later settings win over the preset that came first
    const auto o = SimOptions::parse({u"--preset=fiscalised"_s, u"serial=VT777"_s, u"--country=32"_s,
                                      u"--checksum=1"_s, u"--param.6=99"_s, u"--status-a=0x200004"_s,
                                      u"--fault-command=0xC2"_s, u"--busy=1.5"_s, u"--nak=once"_s,
                                      u"--error-byte=0xC2:45"_s, u"--param-error=3:633"_s,
                                      u"--command-error=0x62:601"_s, u"--pace"_s, u"--only-baud=57600"_s},
                                     &error);
    QVERIFY2(o, qPrintable(error));
    QCOMPARE(o->state.serialNo, u"VT777"_s);
    QVERIFY(o->state.fiscalised);
    QCOMPARE(o->state.countryNo, 32);
    QCOMPARE(o->state.checksumMode, 1);
    QCOMPARE(o->state.parameters.value(6), u"99"_s);
    QCOMPARE(o->state.statusA, 0x200004u);
    QCOMPARE(o->faults.command, 0xC2);
    QCOMPARE(o->faults.busySeconds, 1.5);
    QCOMPARE(o->faults.nak, SimFaults::NakMode::Once);
    QCOMPARE(o->faults.onlyBaud, 57600);
    QCOMPARE(o->forcedStatus.value(0xC2).errorByte, quint8(45));
    QCOMPARE(o->parameterErrors.value(3), 633);
    QCOMPARE(o->commandErrors.value(0x62), 601);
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
    QTest::newRow("country text") << u"--country=CZ"_s << u"country"_s;
    QTest::newRow("nak maybe") << u"--nak=maybe"_s << u"nak"_s;
    QTest::newRow("error byte form") << u"--error-byte=45"_s << u"COMMAND:BYTE"_s;
    QTest::newRow("negative busy") << u"--busy=-1"_s << u"busy"_s;
    QTest::newRow("comma in model") << u"--model=A,B"_s << u"model"_s;
    QTest::newRow("missing scenario") << u"--scenario=/nonexistent/x.sim"_s << u"x.sim"_s;
    QTest::newRow("empty") << u"--"_s << u"Empty"_s;
}

void TestSimOptions::badInput()
{
    QFETCH(QString, arg);
    QFETCH(QString, mentions);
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

QTEST_GUILESS_MAIN(TestSimOptions)
#include "test_simoptions.moc"
