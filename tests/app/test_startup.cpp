/*
 * Checks the application object's start-up. The tests cover which settings key the command line
 * selects, which language and text tables apply, how the version and build texts are formed, and
 * which country, code page and model are chosen. They also cover how the test mode is read from
 * and written back to stored settings, and which folders are set up. Most tests build a
 * CKassonicApp from an argument list, call InitInstance, then read its public fields; a few call
 * the startup, texts and platform helpers directly. The cleanup slot resets the language and
 * deletes the settings file, so values one test stores are not seen by the next.
 */
#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "platform/CodePage.h"
#include "platform/Folders.h"
#include "platform/LanguageId.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this after every test function and after each data row. It undoes the language
    // chosen in textTables and the stored values written by modelInUse and testModeFromRegistry
    // before the next case starts.
    void cleanup()
    {
        texts::selectLanguage(1033);
        QFile::remove(platform::folders::settingsFile());
    }

    // Each row gives the arguments and the suffix that InstanceKey must carry after RegistryRoot.
    // Only a separate parameter, not a switch, containing instanceN with N from 1 to 10 counts.
    // The program name, a parameter starting with a dash and instance0 all leave the bare instance
    // suffix.
    void instances_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("keyEnd");
        QTest::newRow("instance3") << QStringList{QStringLiteral("kassonic"), QStringLiteral("instance3")}
                                   << QStringLiteral("\\instance3");
        // Since 10 is tried after 1, the parameter instance10 ends the key in instance10 and not
        // in instance1.
        QTest::newRow("instance10 also contains instance1")
            << QStringList{QStringLiteral("kassonic"), QStringLiteral("instance10")} << QStringLiteral("\\instance10");
        QTest::newRow("none") << QStringList{QStringLiteral("kassonic")} << QStringLiteral("\\instance");
        QTest::newRow("switch ignored") << QStringList{QStringLiteral("kassonic"), QStringLiteral("-instance4")}
                                        << QStringLiteral("\\instance");
        QTest::newRow("program name ignored") << QStringList{QStringLiteral("/opt/instance5/kassonic")}
                                              << QStringLiteral("\\instance");
        // numbers are tried 1..10 per parameter, so a later parameter overrides
        QTest::newRow("later parameter wins") << QStringList{QStringLiteral("k"), QStringLiteral("instance7"),
                                                             QStringLiteral("xinstance2")}
                                              << QStringLiteral("\\instance2");
        // Zero lies outside 1 to 10, so the default key is kept.
        QTest::newRow("out of range") << QStringList{QStringLiteral("k"), QStringLiteral("instance0")}
                                      << QStringLiteral("\\instance");
    }

    // Besides the key, InitInstance must make this object the one CKassonicApp::instance()
    // returns.
    void instances()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, keyEnd);
        CKassonicApp app(arguments);
        QVERIFY(app.InitInstance());
        QCOMPARE(app.RegistryRoot, QStringLiteral("Software\\Velmora Technology\\Kassonic"));
        QCOMPARE(app.InstanceKey, app.RegistryRoot + keyEnd);
        QCOMPARE(CKassonicApp::instance(), &app);
    }

    // Texts are read by index from the table of the selected language. An index equal to the table
    // size, or a negative one, yields an empty string instead of a read past the end. The
    // StatusByte table holds exactly 128 entries, so index 127 is its last.
    void textTables()
    {
        texts::selectLanguage(1033);
        // every named entry is in the table, and nothing is read past its end
        QVERIFY(texts::size(texts::Table::Ui) > texts::ui::OutcomeUnknown);
        QCOMPARE(texts::size(texts::Table::StatusByte), 128);
        QCOMPARE(UiTexts(55), QStringLiteral("Naverto"));
        QCOMPARE(UiTexts(103), QStringLiteral("Communication error!\r\n\r\nPlease, check POWER, CONNECTIONS, is ECR in work mode?"));
        QCOMPARE(UiTexts(texts::ui::SelectedTestMode), QStringLiteral("Selected Test Mode"));
        QCOMPARE(MessageTexts(20), QStringLiteral("Unsent data to ###1!!!"));
        QCOMPARE(DeviceErrorTexts(22), QStringLiteral("ErrCode or Overflow"));
        QCOMPARE(StatusByteTexts(45), QStringLiteral("PLU Barcode Exist - Attempt to program an already existing barcode"));
        QCOMPARE(StatusByteTexts(106), QStringLiteral("Error"));
        QCOMPARE(StatusByteTexts(127), QStringLiteral("SD Card Empty"));
        QCOMPARE(ConfirmTexts(10), QStringLiteral("WARNING: The fiscalization operation is irreversible!"));
        QCOMPARE(SpeedTexts(3), QStringLiteral("Fastest"));
        QCOMPARE(UiTexts(texts::size(texts::Table::Ui)), QString());
        QCOMPARE(UiTexts(-1), QString());

        // Czech switches its own tables only: the speeds stay English
        texts::selectLanguage(1029);
        QCOMPARE(UiTexts(32), QStringLiteral("Zrušit"));
        QCOMPARE(SpeedTexts(0), QStringLiteral("Slow"));
        // With 3082 the speed table does switch, so which tables a language replaces depends on
        // that language.
        texts::selectLanguage(3082);
        QCOMPARE(SpeedTexts(0), QStringLiteral("Lenta"));
        // back to English restores every table
        texts::selectLanguage(1031);
        QCOMPARE(UiTexts(32), QStringLiteral("Cancel"));
        QCOMPARE(SpeedTexts(0), QStringLiteral("Slow"));
    }

    // Sets LC_ALL to a Spanish locale and expects the constructor alone, without InitInstance, to
    // pick language 3082, locale 1034 and the localized application title. The previous LC_ALL
    // value is put back afterwards.
    void languageFromEnvironment()
    {
        const QByteArray saved = qgetenv("LC_ALL");
        qputenv("LC_ALL", "es_ES.UTF-8");
        {
            CKassonicApp app({QStringLiteral("kassonic")});
            QCOMPARE(app.LanguageNumber, 3082);
            QCOMPARE(app.settings.LocaleId, 1034);
            QCOMPARE(app.AppTitle, QStringLiteral("Naverto"));
        }
        qputenv("LC_ALL", saved);
    }

    void versionTexts_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("text");
        QTest::newRow("6.0.12.5") << QStringLiteral("6.0.12.5") << QStringLiteral("ver 6.0.1.25");
        QTest::newRow("6.0.1.2") << QStringLiteral("6.0.1.2") << QStringLiteral("ver 6.0.1.2");
        QTest::newRow("10.2.3.4") << QStringLiteral("10.2.3.4") << QStringLiteral("ver 1.0.2.34");
        QTest::newRow("all zero") << QStringLiteral("0.0.0.0") << QStringLiteral("ver 0.0.0.0");
        QTest::newRow("not a version") << QStringLiteral("6.x.1.2") << QString();
        QTest::newRow("three parts") << QStringLiteral("6.0.1") << QString();
    }

    void versionTexts()
    {
        QFETCH(QString, version);
        QFETCH(QString, text);
        QCOMPARE(startup::versionText(version), text);
    }

    // buildText appends Build and the date as yyyy.MM.dd to the version text; with no version and
    // an invalid time it returns a fixed build string. For the running app only the prefix is
    // checked, since the test does not fix its date.
    void buildTexts()
    {
        const QDateTime time(QDate(2024, 3, 7), QTime(10, 0));
        QCOMPARE(startup::buildText(QStringLiteral("ver 6.0.1.25"), time), QStringLiteral("ver 6.0.1.25 Build 2024.03.07"));
        QCOMPARE(startup::buildText(QString(), QDateTime()), QStringLiteral("Build Nov 15 2016"));
        CKassonicApp app({QStringLiteral("kassonic")});
        QVERIFY(app.InitInstance());
        QCOMPARE(app.VersionText, QStringLiteral("ver 6.0.1.25"));
        QVERIFY2(app.BuildText.startsWith(QStringLiteral("ver 6.0.1.25 Build 20")), qPrintable(app.BuildText));
    }

    // countryPage maps a two-letter code to a base view id, a country number and a code page; an
    // unknown code gives -1, -1 and 0. The country numbers agree with codePageRule: CZ is 14,
    // which maps to 1250.
    void countries_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("viewId");
        QTest::addColumn<int>("countryNumber");
        QTest::addColumn<int>("codePage");
        QTest::newRow("CZ") << QStringLiteral("CZ") << 373 << 14 << 1250;
        QTest::newRow("GR") << QStringLiteral("GR") << 357 << 1 << 1253;
        QTest::newRow("KZ") << QStringLiteral("KZ") << 185 << 11 << 1251;
        QTest::newRow("PA") << QStringLiteral("PA") << 351 << 32 << 1252;
        QTest::newRow("SI") << QStringLiteral("SI") << 345 << 31 << 1250;
        QTest::newRow("TZ") << QStringLiteral("TZ") << 354 << 24 << 1250;
        QTest::newRow("unknown") << QStringLiteral("BG") << -1 << -1 << 0;
    }

    void countries()
    {
        QFETCH(QString, code);
        QFETCH(int, viewId);
        QFETCH(int, countryNumber);
        QFETCH(int, codePage);
        const startup::CountryPage page = startup::countryPage(code);
        QCOMPARE(page.baseViewId, viewId);
        QCOMPARE(page.countryNumber, countryNumber);
        QCOMPARE(page.codePage, codePage);

        // The code page is read before InitInstance. For a known country InitInstance replaces it
        // with the country's page. For an unknown one Country stays null, ViewId is -1 and the
        // code page must be left as it was.
        CKassonicApp app({QStringLiteral("kassonic"), QStringLiteral("--country=") + code});
        const int systemCodePage = app.settings.CodePage;
        QVERIFY(app.InitInstance());
        QCOMPARE(app.CountryCode, code);
        QCOMPARE(app.settings.ViewId, viewId);
        QCOMPARE(app.Country != nullptr, viewId >= 0);
        QCOMPARE(app.settings.CodePage, viewId < 0 ? systemCodePage : codePage);
    }

    // Each listed country number maps to one of four code pages; any number not listed, including
    // -1, falls to 1252.
    void codePageRule_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("codePage");
        for (int n : {0, 2, 6, 7, 11, 12, 34, 38, 39, 40})
            QTest::addRow("%d", n) << n << 1251;
        QTest::newRow("1") << 1 << 1253;
        for (int n : {4, 5, 9, 10, 14, 16, 17, 18, 20, 21, 24, 25, 27, 31})
            QTest::addRow("%d", n) << n << 1250;
        QTest::newRow("15") << 15 << 1254;
        for (int n : {3, 8, 13, 19, 32, 33, 41, -1})
            QTest::addRow("%d", n) << n << 1252;
    }

    void codePageRule()
    {
        QFETCH(int, number);
        QFETCH(int, codePage);
        QCOMPARE(platform::codepage::forCountry(number), codePage);
    }

    // A stored EcrID under the instance2 key selects the model in use only if that model is in the
    // filtered CZ list. An inactive model, another maker's model or an unknown id all fall back to
    // the first listed model, ModelNo 1.
    void modelInUse_data()
    {
        QTest::addColumn<int>("storedEcrId"); // -100: nothing stored
        QTest::addColumn<int>("modelNo");
        QTest::newRow("default 1") << -100 << 1;
        QTest::newRow("stored 3") << 3 << 3;
        QTest::newRow("inactive 4 falls back to first") << 4 << 1;
        QTest::newRow("other maker's 5 falls back") << 5 << 1;
        QTest::newRow("unknown 99 falls back") << 99 << 1;
    }

    void modelInUse()
    {
        QFETCH(int, storedEcrId);
        QFETCH(int, modelNo);
        const QString key = QStringLiteral("Software\\Velmora Technology\\Kassonic\\instance2");
        if (storedEcrId != -100)
            QVERIFY(WriteRegDword(key, QStringLiteral("EcrID"), storedEcrId));
        CKassonicApp app({QStringLiteral("kassonic"), QStringLiteral("instance2"), QStringLiteral("--country=CZ")});
        QVERIFY(app.InitInstance());
        QVERIFY(!app.Models.empty());
        // Filtering keeps only active models of the chosen country and of the same maker, so every
        // offered model must match all three.
        for (const CEcr &model : app.Models) {
            QVERIFY(model.FirmPars.Active);
            QCOMPARE(model.FirmPars.Country.Code, QStringLiteral("CZ"));
            QCOMPARE(model.FirmPars.Manufacturer, QStringLiteral("Velmora Technology"));
        }
        QCOMPARE(app.CurrentModel.FirmPars.ModelNo, modelNo);
    }

    // With nothing stored, the default test type is 2. A stored type that has a name but no record
    // keeps its number, with an empty name and FirstSetting 1. changeTestMode looks a name up,
    // stores its type under EcrTestType and applies it to the current model. An unknown name
    // stores and applies -1 with an empty name.
    void testModeFromRegistry()
    {
        const QString key = QStringLiteral("Software\\Velmora Technology\\Kassonic\\instance");
        {
            CKassonicApp app({QStringLiteral("kassonic")});
            QVERIFY(app.InitInstance());
            QCOMPARE(app.CurrentModel.TestMode.TestType, 2);
            QCOMPARE(app.CurrentModel.TestMode.TestName, QStringLiteral("Standard Test LPC"));
        }
        QVERIFY(WriteRegDword(key, QStringLiteral("EcrTestType"), 29)); // named, but no record
        {
            CKassonicApp app({QStringLiteral("kassonic")});
            QVERIFY(app.InitInstance());
            QCOMPARE(app.CurrentModel.TestMode.TestType, 29);
            QCOMPARE(app.CurrentModel.TestMode.TestName, QString());
            QCOMPARE(app.CurrentModel.TestMode.FirstSetting, 1);

            // Display Test is type 4, and the read-back shows it reached stored settings.
            app.changeTestMode(QStringLiteral("Display Test"));
            QCOMPARE(ReadRegDword(key, QStringLiteral("EcrTestType"), 0), 4);
            QCOMPARE(app.CurrentModel.TestMode.TestName, QStringLiteral("Display Test"));
            app.changeTestMode(QStringLiteral("No Such Mode"));
            QCOMPARE(ReadRegDword(key, QStringLiteral("EcrTestType"), 0), -1);
            QCOMPARE(app.CurrentModel.TestMode.TestType, -1);
            QCOMPARE(app.CurrentModel.TestMode.TestName, QString());
        }
    }

    // The log folder and the journal file derive from the per-user data folder. The journal name
    // holds today's date as yyyy-MM-dd, so it is compared against the current date. InitInstance
    // must also create the log folder. rememberedDirectory adds a trailing slash unless the path
    // already ends in one, so / stays / and /tmp becomes /tmp/.
    void folders()
    {
        CKassonicApp app({QStringLiteral("kassonic")});
        QVERIFY(app.InitInstance());
        QCOMPARE(app.AppDataFolder, platform::folders::userDataFolder() + QStringLiteral("/Kassonic"));
        QCOMPARE(app.LogFolder, app.AppDataFolder + QStringLiteral("/Log Files"));
        QCOMPARE(app.JournalPath, app.LogFolder + QStringLiteral("/Errors ")
                                      + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                                      + QStringLiteral(".txt"));
        QVERIFY(QFileInfo(app.LogFolder).isDir());
        QVERIFY(app.CurrentDirectory.endsWith(u'/'));
        QCOMPARE(startup::rememberedDirectory(QStringLiteral("/")), QStringLiteral("/"));
        QCOMPARE(startup::rememberedDirectory(QStringLiteral("/tmp")), QStringLiteral("/tmp/"));
    }
};

// Only a core application is started, since no test here shows a widget.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
