/*
 * Drives the test-mode dialog and the tester-limits dialog through Qt Test as a user would, and
 * checks what they show and what they write to the registry. Each test builds its dialog on a
 * fresh pair of program and instance keys from freshPlace, so values stored by one test are never
 * seen by another. Before every test, init puts MessageBox into a non-interactive state, so
 * prompts and file choices come from queued answers instead of blocking. Registry reads pass
 * sentinel defaults such as -7 or -1, so a sentinel coming back proves the dialog never wrote that
 * value.
 */
#include "app/Texts.h"
#include "app/ui/EditNoPaste.h"
#include "app/ui/MessageBox.h"
#include "catalogue/Ecr.h"
#include "catalogue/TestMode.h"
#include "catalogue/ui/DialogTestModes.h"
#include "catalogue/ui/DialogTesterLimits.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// Registry root under which every test's own subkey is created.
const QString kRoot = QStringLiteral("Software\\Velmora Technology\\Kassonic");
// Keeps counting across all tests of one run, so every call to freshPlace gets a number no earlier
// call used.
int keyCounter = 0;

/** Fresh program and instance keys per test so no test sees another's values. */
config::Place freshPlace()
{
    // For example, the first call gives the program key kRoot\test1 and the instance key
    // kRoot\test1\instance.
    const QString program = kRoot + QStringLiteral("\\test%1").arg(++keyCounter);
    return config::Place(program, program + QStringLiteral("\\instance"));
}

/** A model with its test mode applied the way start-up does it. */
CEcr modelWith(const QString &cpu, int testType)
{
    // The model name is set to text that names no known model; only the CPU name and the test type
    // vary between tests.
    CEcr model;
    model.FirmPars.CpuName = cpu;
    model.FirmPars.ModelName = QStringLiteral("no such model");
    model.TestMode.TestType = testType;
    // After this call, TestMode.TestName is filled when the type has a table record and stays
    // empty otherwise, as the tests at 114 and 152 check.
    ApplyTestMode(true, model);
    return model;
}

} // namespace

class TestCatalogueDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function, so shownCount and the queued file name start from zero and
    // nothing is left over from an earlier test.
    void init()
    {
        MessageBox::reset();
        MessageBox::setNonInteractive(true);
    }

    // The third row shows that the CPU name is compared with case intact, so the lower-case
    // spelling leaves Browse disabled.
    void browseOnlyForStm32_data()
    {
        QTest::addColumn<QString>("cpu");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("STM32F103") << QStringLiteral("STM32F103") << true;
        QTest::newRow("LPC2210") << QStringLiteral("LPC2210") << false;
        QTest::newRow("lower case") << QStringLiteral("stm32f103") << false;
    }
    void browseOnlyForStm32()
    {
        QFETCH(QString, cpu);
        QFETCH(bool, enabled);
        // Test type 2 is used here only so the dialog has a mode to open on; the rows differ by
        // CPU alone.
        CEcr model = modelWith(cpu, 2);
        CDialogTestModes dlg(model, freshPlace());
        QCOMPARE(dlg.browseButton()->isEnabled(), enabled);
        QCOMPARE(dlg.windowTitle(), UiTexts(177));
    }

    void defaultPathFitsThisSystem()
    {
        CEcr model = modelWith(QStringLiteral("STM32F103"), 21);
        CDialogTestModes dlg(model, freshPlace());
#ifdef Q_OS_WIN
        QVERIFY(dlg.pathEdit()->text().endsWith(QStringLiteral("\\ST-LINK_CLI.exe")));
#else
        // The utility's Windows install place means nothing here: nothing is proposed.
        QCOMPARE(dlg.pathEdit()->text(), QString());
        // Typing a path and then pressing Default must clear the field again, because no default
        // is proposed off Windows.
        dlg.pathEdit()->setText(QStringLiteral("/opt/tool"));
        QTest::mouseClick(dlg.defaultButton(), Qt::LeftButton);
        QCOMPARE(dlg.pathEdit()->text(), QString());
#endif
    }

    void browseReplacesPath()
    {
        CEcr model = modelWith(QStringLiteral("STM32F103"), 21);
        CDialogTestModes dlg(model, freshPlace());
        // The dialog opens on the default tool path, which browseReplacesPath later expects as the
        // folder the file chooser starts in.
        QCOMPARE(dlg.pathEdit()->text(), CDialogTestModes::defaultToolPath());
        // Queues a single answer for the next file dialog, so only the first onBrowse below gets a
        // file name and the second acts like a cancelled chooser.
        MessageBox::setNextFileName(QStringLiteral("/opt/st/ST-LINK_CLI.exe"));
        dlg.onBrowse();
        QCOMPARE(MessageBox::lastDialogDir(), CDialogTestModes::defaultToolPath());
        QCOMPARE(dlg.pathEdit()->text(), QStringLiteral("/opt/st/ST-LINK_CLI.exe"));
        dlg.onBrowse(); // cancelled: the path stays
        QCOMPARE(dlg.pathEdit()->text(), QStringLiteral("/opt/st/ST-LINK_CLI.exe"));
    }

    void pathRefusesPasting()
    {
        CEcr model = modelWith(QStringLiteral("STM32F103"), 21);
        CDialogTestModes dlg(model, freshPlace());
        // Checks the edit's own flag first, then shows with a real paste shortcut that clipboard
        // text never reaches the field.
        QVERIFY(dlg.pathEdit()->pasteRefused());
        QApplication::clipboard()->setText(QStringLiteral("/pasted"));
        QTest::keySequence(dlg.pathEdit(), QKeySequence(QKeySequence::Paste));
        QCOMPARE(dlg.pathEdit()->text(), CDialogTestModes::defaultToolPath());
    }

    void defaultSettingsThenOkStoresNothing()
    {
        const config::Place place = freshPlace();
        const QString key = place.instanceKey();
        CEcr model = modelWith(QStringLiteral("STM32F103"), 21);
        QVERIFY(!model.TestMode.TestName.isEmpty());
        CDialogTestModes dlg(model, place);
        // If the model's current mode were missing from the list, the dialog would select some
        // other entry and count as changed, so nothing else in this test would hold.
        QVERIFY2(!dlg.isChanged(), "the model's own mode must be in its list");
        dlg.pathEdit()->setText(QStringLiteral("/somewhere/else"));
        // Default puts back the tool path the dialog opened with, so when OK is pressed neither
        // the mode nor the path differs from what was loaded.
        QTest::mouseClick(dlg.defaultButton(), Qt::LeftButton);
        QCOMPARE(dlg.pathEdit()->text(), CDialogTestModes::defaultToolPath());
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The -7 and "none" defaults come back only when no value exists, proving that OK with
        // unchanged settings writes nothing at all.
        QCOMPARE(ReadRegDword(key, QStringLiteral("EcrTestType"), -7), -7);
        QCOMPARE(ReadRegString(key, QStringLiteral("ST-LINK_CLI_Path"), QStringLiteral("none")),
                 QStringLiteral("none"));
        // The model keeps the test type it was built with.
        QCOMPARE(model.TestMode.TestType, 21);
    }

    void changedSelectionStoresTypeAndPath()
    {
        const config::Place place = freshPlace();
        const QString key = place.instanceKey();
        CEcr model = modelWith(QStringLiteral("STM32F103"), 21);
        CDialogTestModes dlg(model, place);
        QListWidget *list = dlg.modeList();
        QVERIFY(list->count() >= 1);
        // Select the current entry again through the list: a selection change marks the dialog.
        list->setCurrentRow(-1);
        list->setCurrentRow(0);
        QVERIFY(dlg.isChanged());
        const QString chosen = list->currentItem()->text();
        dlg.pathEdit()->setText(QStringLiteral("/opt/tool"));
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The stored type is looked up from the chosen entry's text, so this holds whichever mode
        // happens to be in row 0.
        QCOMPARE(ReadRegDword(key, QStringLiteral("EcrTestType"), -7), testmodes::lookup(chosen));
        QCOMPARE(ReadRegString(key, QStringLiteral("ST-LINK_CLI_Path")), QStringLiteral("/opt/tool"));
        QCOMPARE(model.TestMode.TestType, testmodes::lookup(chosen));
    }

    void unknownModeSelectsFirstAndCountsAsChanged()
    {
        // Type 9999 has no record in the table, so the model's TestName stays empty and no list
        // entry can match it.
        CEcr model = modelWith(QStringLiteral("LPC2210"), 9999); // no table record
        QVERIFY(model.TestMode.TestName.isEmpty());
        CDialogTestModes dlg(model, freshPlace());
        // With no matching entry the dialog falls back to row 0, and because that differs from the
        // model it counts as changed from the start.
        QCOMPARE(dlg.modeList()->currentRow(), 0);
        QVERIFY(dlg.isChanged());
    }

    void limitsLoadDefaultsAndStored()
    {
        const config::Place place = freshPlace();
        // The limits are stored under the program key, not the instance key, in a "voltage limits"
        // subkey.
        const QString key = place.programKey() + QStringLiteral("\\voltage limits");
        // One stored value is written before the dialog opens, to show that stored values win over
        // defaults field by field.
        QVERIFY(WriteRegDword(key, QStringLiteral("VBATT_1Max"), 77));
        CDialogTesterLimits dlg(place);
        QCOMPARE(dlg.windowTitle(), UiTexts(178));
        // Edit 0 is VBandgapMin, edit 7 is VBATT_1Max and edit 19 is MVBATT_2Max, following the
        // order of config::VoltageLimits.
        QCOMPARE(dlg.edit(0)->text(), QStringLiteral("1770"));  // VBandgapMin default
        QCOMPARE(dlg.edit(7)->text(), QStringLiteral("77"));    // stored
        QCOMPARE(dlg.edit(19)->text(), QStringLiteral("3221")); // MVBATT_2Max default
    }

    void limitsOutOfRangeStoresNothing_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        // 10000 is rejected in both the first and the last field, and an empty field (row "empty",
        // index 5) is rejected too.
        QTest::newRow("10000 first") << 0 << QStringLiteral("10000");
        QTest::newRow("10000 last") << 19 << QStringLiteral("10000");
        QTest::newRow("empty") << 5 << QString();
    }
    void limitsOutOfRangeStoresNothing()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        const config::Place place = freshPlace();
        const QString key = place.programKey() + QStringLiteral("\\voltage limits");
        CDialogTesterLimits dlg(place);
        dlg.show();
        QLineEdit *e = dlg.edit(index);
        // Selecting all and pressing Delete empties the field, so the typed text replaces the
        // default instead of being added to it.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
        QCOMPARE(e->text(), text);
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        // A refused OK leaves the dialog open and shows exactly one message, and no limit of the
        // twenty is written.
        QVERIFY(dlg.isVisible());
        QCOMPARE(MessageBox::shownCount(), 1);
        for (const config::Number &limit : config::VoltageLimits)
            QCOMPARE(ReadRegDword(key, limit.name, -1), -1);
    }

    void limitsDefaultThenOkStoresAllTwenty()
    {
        const config::Place place = freshPlace();
        const QString key = place.programKey() + QStringLiteral("\\voltage limits");
        // A stored 1 for one limit makes Default and OK differ from what was loaded, so OK has
        // something to store.
        QVERIFY(WriteRegDword(key, QStringLiteral("MVAC220_2Max"), 1));
        CDialogTesterLimits dlg(place);
        dlg.show();
        QTest::mouseClick(dlg.defaultButton(), Qt::LeftButton);
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The twenty defaults in VoltageLimits order; the same values appear in the default checks
        // of limitsLoadDefaultsAndStored.
        const int expected[] = {1770, 1892, 0, 156, 2180, 2492, 0, 69, 1041, 1249,
                                1703, 1899, 0, 156, 2211, 2540, 0, 180, 2662, 3221};
        // Every limit is written, not only the one that differed from its default.
        for (int i = 0; i < CDialogTesterLimits::LimitCount; ++i)
            QCOMPARE(ReadRegDword(key, config::VoltageLimits[i].name, -1), expected[i]);
    }

    void limitsOkWithoutChangeStoresNothing()
    {
        const config::Place place = freshPlace();
        const QString key = place.programKey() + QStringLiteral("\\voltage limits");
        CDialogTesterLimits dlg(place);
        dlg.show();
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Pressing OK with nothing changed writes no value, so the -1 default comes back.
        QCOMPARE(ReadRegDword(key, QStringLiteral("VBandgapMin"), -1), -1);
    }

    void limitsEditedValueStored()
    {
        const config::Place place = freshPlace();
        const QString key = place.programKey() + QStringLiteral("\\voltage limits");
        CDialogTesterLimits dlg(place);
        dlg.show();
        dlg.edit(3)->selectAll();
        // selectAll followed by typing replaces the old text, so edit 3 (VAC220_1Max) ends up
        // holding exactly 9999.
        QTest::keyClicks(dlg.edit(3), QStringLiteral("9999"));
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(ReadRegDword(key, QStringLiteral("VAC220_1Max"), -1), 9999);
        // The unchanged VBandgapMin is written as well: once one field differs, the dialog stores
        // every limit.
        QCOMPARE(ReadRegDword(key, QStringLiteral("VBandgapMin"), -1), 1770);
    }
};

// QTEST_MAIN builds a full QApplication, which the widgets, the clipboard and the mouse clicks
// need.
QTEST_MAIN(TestCatalogueDialogs)
#include "test_dialogs.moc"
