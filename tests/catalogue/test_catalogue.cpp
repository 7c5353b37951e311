/*
 * Checks the built-in model catalogue and the test-mode table. The tests cover table sizes,
 * filtering by country and maker, the fallback when no model matches, and name lookup. They also
 * cover how a test type fills in its name and pane flag, and which test names a model is offered
 * at a given level. Each test builds its own CEcr or calls a catalogue function directly, with no
 * shared state.
 */
#include "catalogue/Catalogue.h"
#include "catalogue/TestMode.h"

#include <QTest>

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // There are more names than records, 31 against 28, so some names such as Quick Test have no
    // record. Each country used by the start-up tests must have at least one model of the maker.
    void tables()
    {
        QCOMPARE(catalogue::builtInRows().size(), size_t(17));
        QCOMPARE(testmodes::table().size(), size_t(28));
        QCOMPARE(testmodes::names().size(), 31);
        for (const QString &code : {QStringLiteral("CZ"), QStringLiteral("GR"), QStringLiteral("KZ"),
                                   QStringLiteral("PA"), QStringLiteral("SI"), QStringLiteral("TZ")})
            QVERIFY2(!catalogue::filter(catalogue::builtInRows(), code, catalogue::MakerName).empty(),
                     qPrintable(code));
    }

    // An unknown country gives an empty list, and modelInUse then returns a default CEcr with
    // checksum mode 0 and test type 2.
    void emptyListKeepsDefaults()
    {
        const auto models = catalogue::filter(catalogue::builtInRows(), QStringLiteral("XX"), catalogue::MakerName);
        QVERIFY(models.empty());
        const CEcr model = catalogue::modelInUse(models, 1, QStringLiteral("XX"));
        QCOMPARE(model, CEcr());
        QCOMPARE(model.FirmPars.ChecksumMode, 0);
        QCOMPARE(model.TestMode.TestType, 2);
    }

    // lookup matches names exactly and case-sensitively; an empty name, or a name without a
    // record, gives -1.
    void lookup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("testType");
        QTest::newRow("known") << QStringLiteral("Standard Test STM32") << 21;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("case differs") << QStringLiteral("standard test stm32") << -1;
        QTest::newRow("name without record") << QStringLiteral("Quick Test") << -1;
    }

    void lookup()
    {
        QFETCH(QString, name);
        QFETCH(int, testType);
        QCOMPARE(testmodes::lookup(name), testType);
    }

    // ApplyTestMode keeps the given type and sets its name, or an empty name when the type has no
    // record. Of these rows, only types 8 and 1 show status panes.
    void applyTestMode_data()
    {
        QTest::addColumn<int>("testType");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("panes");
        QTest::newRow("2") << 2 << QStringLiteral("Standard Test LPC") << false;
        QTest::newRow("8 eighth setting") << 8 << QStringLiteral("Power Supply Check") << true;
        QTest::newRow("1 first setting") << 1 << QStringLiteral("Full Factory Test") << true;
        QTest::newRow("unknown 77") << 77 << QString() << false;
        QTest::newRow("-1") << -1 << QString() << false;
    }

    void applyTestMode()
    {
        QFETCH(int, testType);
        QFETCH(QString, name);
        QFETCH(bool, panes);
        CEcr entry;
        entry.TestMode.TestType = testType;
        ApplyTestMode(true, entry);
        QCOMPARE(entry.TestMode.TestType, testType);
        QCOMPARE(entry.TestMode.TestName, name);
        QCOMPARE(entry.TestMode.showsStatusPanes(), panes);
    }

    // A model named in the assignments gets its listed modes. An unassigned model gets only the
    // standard test for its processor family, and level 1 also lists production modes such as
    // Flash Programming LPC.
    void testNames_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("cpu");
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("names");
        // "Standard Test STM32" is assigned twice, "Flash Programming STM32" is production only
        QTest::newRow("Corvina S") << QStringLiteral("Corvina S") << QStringLiteral("STM32F103") << 0
            << QStringList{QStringLiteral("Standard Test STM32"), QStringLiteral("Full Factory Test"),
                           QStringLiteral("Keyboard Test"), QStringLiteral("Display Test"),
                           QStringLiteral("Printer Mechanism Test"), QStringLiteral("Fiscal Memory Test"),
                           QStringLiteral("Power Supply Check"), QStringLiteral("Battery Check"),
                           QStringLiteral("Voltage Limits Test"), QStringLiteral("Final Assembly Check")};
        // the empty name of mode 0 is left out
        QTest::newRow("Alba 200 level 1") << QStringLiteral("Alba 200") << QStringLiteral("LPC2210") << 1
            << QStringList{QStringLiteral("Standard Test LPC"), QStringLiteral("Full Factory Test"),
                           QStringLiteral("Keyboard Test"), QStringLiteral("Printer Mechanism Test"),
                           QStringLiteral("Real-Time Clock Calibration"), QStringLiteral("Serial Interface Loopback"),
                           QStringLiteral("Flash Programming LPC"), QStringLiteral("Final Assembly Check")};
        QTest::newRow("unassigned STM32") << QStringLiteral("Orsa Plus") << QStringLiteral("STM32F103") << 0
                                          << QStringList{QStringLiteral("Standard Test STM32")};
        QTest::newRow("unassigned LPC") << QStringLiteral("Lumen FP-20") << QStringLiteral("LPC2210") << 0
                                        << QStringList{QStringLiteral("Standard Test LPC")};
        // This model has only production modes and a Z80 processor, which matches no family, so
        // level 0 offers nothing.
        QTest::newRow("only production modes, other cpu") << QStringLiteral("Lumen FP-30") << QStringLiteral("Z80") << 0
                                                          << QStringList{};
    }

    void testNames()
    {
        QFETCH(QString, model);
        QFETCH(QString, cpu);
        QFETCH(int, level);
        QFETCH(QStringList, names);
        CEcr entry;
        entry.FirmPars.ModelName = model;
        entry.FirmPars.CpuName = cpu;
        QCOMPARE(testmodes::testNames(entry, level), names);
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "test_catalogue.moc"
