/*
 * Qt Test suite that drives CDialogCOM against a fake PC, whose port list and openable paths each
 * test can change, and a fake device watcher. Before each test function and each data row, init
 * gives the dialog a new registry key under a per-run root and two baseline ports. Each test
 * builds the dialog through makeDialog and finds its widgets by object name. It then accepts or
 * rejects the dialog and reads back what was stored under ComPortSettings, using -1 or "unset"
 * defaults to tell that nothing was written. The search tests run simulated serial lines, and
 * speedUpFind shortens their timing before the search starts.
 */
#include "app/Texts.h"
#include "devicelink/ScaledClock.h"
#include "devicelink/IclComm.h"
#include "devicelink/ui/CDialogCOM.h"
#include "app/ui/MessageBox.h"
#include "platform/Registry.h"
#include "simulator/SimLine.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QSet>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;
using platform::DeviceWatcherFake;

namespace {

/** A PC whose ports a test can change while the dialog is open. */
struct FakePorts
{
    // Inventory handed to the dialog on each query; Ok is set in the constructor so an empty Ports
    // list still reads as a successful scan.
    platform::PortInventory inv;
    // Paths the fake reports as openable; a path can be here without being in inv, which is how
    // typedPort offers an unlisted port.
    QSet<QString> usable;

    FakePorts() { inv.Ok = true; }
    // Adds a port to both inventory lists and marks its path usable.
    void add(int com, const QString &name, const QString &hardwareId = u"USB\\VID_0483&PID_5740"_s,
             QString path = QString())
    {
        // Default path, e.g. add(3, ...) gives /dev/fake3.
        if (path.isEmpty())
            path = u"/dev/fake"_s + QString::number(com);
        // Three cases: "X" becomes "X (COM3)"; a name that already holds "(COM" is kept as given;
        // a leading '!' is dropped and no suffix is added, so "!Serial line five" stays "Serial
        // line five".
        const QString friendly = name.contains(u"(COM"_s) || name.startsWith(u'!')
            ? name.mid(name.startsWith(u'!') ? 1 : 0)
            : name + u" (COM"_s + QString::number(com) + u')';
        inv.Ports.append({u"COM"_s + QString::number(com), friendly, hardwareId, path});
        inv.ComInterfaces.append({path, friendly, hardwareId});
        usable.insert(path);
    }
};

PortSource sourceOf(const std::shared_ptr<FakePorts> &pc)
{
    // Both lambdas capture the shared_ptr, so the dialog sees the live state on every call: ports
    // added or removed after the dialog is built show up at its next query.
    return {[pc] { return pc->inv; }, [pc](const QString &p) { return pc->usable.contains(p); }};
}

// Raised by init, so every test function and data row gets its own instance key.
int testNumber = 0;
// A fresh key tree per run: values of an earlier run must not answer for this one.
const QString runRoot = u"Software\\Test"_s + QUuid::createUuid().toString(QUuid::Id128) + u"\\Kassonic"_s;

} // namespace

// QTest runs each private slot as a test, calls init before each, and feeds a slot from its _data
// slot once per row.
class TestDialogCom : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void texts();
    void selectionRestored_data();
    void selectionRestored();
    void okStoresChoice_data();
    void okStoresChoice();
    void okWithoutChangeStoresNothing();
    void entryWithoutComKeepsDialogOpen();
    void cancelStoresNothing();
    void networkDevicesListedAndChosen();
    void makerDeviceRefillsList_data();
    void makerDeviceRefillsList();
    void noPortsNoEmptyEntry();
    void typedPort_data();
    void typedPort();
    void findListsDevicesAndPicksOne();
    void cancelStopsTheSearch();

private:
    /** The dialog's search at twenty times the exchange speed. */
    static void speedUpFind(CDialogCOM &dialog);

    // The watcher's ownership moves into the dialog; the optional out-pointer stays valid only
    // while that dialog lives.
    std::unique_ptr<CDialogCOM> makeDialog(DeviceWatcherFake **watcher = nullptr);

    // Instance root passed to the dialog, e.g. runRoot + "\instance1" in the first test.
    QString m_instanceKey;
    // Where the dialog keeps its port choice; tests seed and check values here.
    QString m_key;
    std::shared_ptr<FakePorts> m_pc;
};

void TestDialogCom::init()
{
    // Pre-increment starts the numbering at 1.
    m_instanceKey = runRoot + u"\\instance"_s + QString::number(++testNumber);
    m_key = m_instanceKey + u"\\ComPortSettings"_s;
    m_pc = std::make_shared<FakePorts>();
    // With the empty first entry these two ports give a list of three: index 0 empty, 1 COM1, 2
    // COM3.
    m_pc->add(1, u"Communications Port"_s, u"ACPI\\PNP0501"_s);
    m_pc->add(3, u"STMicroelectronics Virtual COM Port"_s);
}

std::unique_ptr<CDialogCOM> TestDialogCom::makeDialog(DeviceWatcherFake **watcher)
{
    auto fake = std::make_unique<DeviceWatcherFake>();
    if (watcher)
        *watcher = fake.get();
    // The watcher is moved last, after its raw pointer was handed out.
    return std::make_unique<CDialogCOM>(config::Place(QString(), m_instanceKey), nullptr, sourceOf(m_pc), std::move(fake));
}

void TestDialogCom::texts()
{
    auto dlg = makeDialog();
    QCOMPARE(dlg->windowTitle(), u"Please, select COM port"_s);
    auto *speeds = dlg->findChild<QComboBox *>(u"speedList"_s);
    QVERIFY(speeds);
    QStringList items;
    for (int i = 0; i < speeds->count(); ++i)
        items << speeds->itemText(i);
    QCOMPARE(items, (QStringList {u"Slow"_s, u"Normal"_s, u"Fast"_s, u"Fastest"_s}));
    // Index 1 is "Normal".
    QCOMPARE(speeds->currentIndex(), 1);    // default speed mode
    // Confirms that m_key, which the other tests read and write, is the key the dialog uses for
    // the port choice.
    QCOMPARE(dlg->place().key(config::Scope::PortChoice), m_key);
}

void TestDialogCom::selectionRestored_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expectedIndex");
    // Stored COM3 maps to index 2 in the empty/COM1/COM3 list.
    QTest::newRow("COM3 is the third entry") << 3 << 2;
    QTest::newRow("COM1 after the empty entry") << 1 << 1;
    QTest::newRow("absent port: no selection") << 7 << -1;
    // No stored number matches the empty entry, so 0 selects nothing, just like an absent port.
    QTest::newRow("number 0: no selection") << 0 << -1;
}

void TestDialogCom::selectionRestored()
{
    QFETCH(int, stored);
    QFETCH(int, expectedIndex);
    QVERIFY(WriteRegDword(m_key, u"Com-RealNumber"_s, stored));
    auto dlg = makeDialog();
    auto *list = dlg->findChild<QComboBox *>(u"portList"_s);
    QCOMPARE(list->count(), 3);
    QVERIFY(list->itemText(0).isEmpty());
    QCOMPARE(list->itemText(1), u"Communications Port (COM1)"_s);
    QCOMPARE(list->currentIndex(), expectedIndex);
    // Restoring the stored choice does not count as a change.
    QVERIFY(!dlg->changed());
}

void TestDialogCom::okStoresChoice_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("friendlyName");
    // Picking the empty entry overwrites the stored COM1 with 0 and empty names.
    QTest::newRow("empty first entry stores 0") << 0 << 0 << QString() << QString();
    QTest::newRow("maker port") << 2 << 3 << u"/dev/fake3"_s << u"STMicroelectronics Virtual COM Port (COM3)"_s;
}

void TestDialogCom::okStoresChoice()
{
    QFETCH(int, index);
    QFETCH(int, number);
    QFETCH(QString, fullName);
    QFETCH(QString, friendlyName);
    // Seeded with COM1 so that each row is a real change and the old values must be replaced.
    QVERIFY(WriteRegDword(m_key, u"Com-RealNumber"_s, 1));
    QVERIFY(WriteRegString(m_key, u"Com-FullName"_s, u"/dev/fake1"_s));
    QVERIFY(WriteRegString(m_key, u"Com-FriendlyName"_s, u"Communications Port (COM1)"_s));

    auto dlg = makeDialog();
    dlg->findChild<QComboBox *>(u"portList"_s)->setCurrentIndex(index);
    // Speed index 3 is expected back as SpeedCharMode 3.
    dlg->findChild<QComboBox *>(u"speedList"_s)->setCurrentIndex(3);
    QVERIFY(dlg->changed());
    dlg->accept();
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(ReadRegDword(m_key, u"Com-RealNumber"_s, -1), number);
    QCOMPARE(ReadRegString(m_key, u"Com-FullName"_s, u"unset"_s), fullName);
    QCOMPARE(ReadRegString(m_key, u"Com-FriendlyName"_s, u"unset"_s), friendlyName);
    QCOMPARE(ReadRegDword(m_key, u"SpeedCharMode"_s, -1), 3);
}

void TestDialogCom::networkDevicesListedAndChosen()
{
    // Three entries separated by ';'; the last has no port and must not be listed.
    QVERIFY(WriteRegString(m_key, u"NetworkDevices"_s, u"tcp://10.0.0.5:4001;rfc2217://box:2217;tcp://no-port"_s));
    auto dlg = makeDialog();
    auto *list = dlg->findChild<QComboBox *>(u"portList"_s);
    QVERIFY(dlg->findChild<QPushButton *>(u"networkButton"_s));
    // After the ports, numbered from 256 down; an entry that names no address is not offered.
    QCOMPARE(list->count(), 5);
    // Network entries follow the empty entry and two ports, at indexes 3 and 4.
    QCOMPARE(list->itemText(3), u"tcp://10.0.0.5:4001 (COM256)"_s);
    QCOMPARE(list->itemText(4), u"rfc2217://box:2217 (COM255)"_s);
    list->setCurrentIndex(4);
    dlg->accept();
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    // The second network entry was numbered 255 and is stored under that number.
    QCOMPARE(ReadRegDword(m_key, u"Com-RealNumber"_s, -1), 255);
    QCOMPARE(ReadRegString(m_key, u"Com-FullName"_s, u"unset"_s), u"rfc2217://box:2217"_s);

    // The first entry goes: the chosen device keeps its place by its address, under its new number.
    QVERIFY(PortDiscovery::removeNetworkDevice(dlg->place(), u"tcp://10.0.0.5:4001"_s));
    dlg = makeDialog();
    list = dlg->findChild<QComboBox *>(u"portList"_s);
    QCOMPARE(list->count(), 4);
    // Index 3 is now the first network slot, renumbered 256, and it is selected because the stored
    // address matches, not the stored number 255.
    QCOMPARE(list->currentIndex(), 3);
    QCOMPARE(list->currentText(), u"rfc2217://box:2217 (COM256)"_s);
}

void TestDialogCom::okWithoutChangeStoresNothing()
{
    auto dlg = makeDialog();
    dlg->show();
    // Nothing was changed, so accept closes the dialog without writing any value.
    dlg->accept();
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(!dlg->isVisible());
    QCOMPARE(ReadRegDword(m_key, u"Com-RealNumber"_s, -1), -1);
    QCOMPARE(ReadRegDword(m_key, u"SpeedCharMode"_s, -1), -1);
    QCOMPARE(ReadRegString(m_key, u"Com-FullName"_s, u"unset"_s), u"unset"_s);
}

void TestDialogCom::entryWithoutComKeepsDialogOpen()
{
    // The '!' name gives an entry with no "(COM" in its text, which the dialog refuses to accept.
    m_pc->add(5, u"!Serial line five"_s);
    auto dlg = makeDialog();
    dlg->show();
    auto *list = dlg->findChild<QComboBox *>(u"portList"_s);
    QCOMPARE(list->itemText(3), u"Serial line five"_s);
    list->setCurrentIndex(3);
    dlg->findChild<QComboBox *>(u"speedList"_s)->setCurrentIndex(2);
    dlg->accept();
    // The refused accept leaves the dialog open and Rejected, and stores neither the port nor the
    // speed chosen before it.
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QCOMPARE(ReadRegDword(m_key, u"Com-RealNumber"_s, -1), -1);
    QCOMPARE(ReadRegDword(m_key, u"SpeedCharMode"_s, -1), -1);

    // Choosing a proper entry then closes it.
    list->setCurrentIndex(1);
    dlg->accept();
    QVERIFY(!dlg->isVisible());
    QCOMPARE(ReadRegDword(m_key, u"Com-RealNumber"_s, -1), 1);
    // The speed picked before the refused accept is kept and stored now.
    QCOMPARE(ReadRegDword(m_key, u"SpeedCharMode"_s, -1), 2);
}

void TestDialogCom::cancelStoresNothing()
{
    auto dlg = makeDialog();
    // A real change, so the check below shows that reject discards it.
    dlg->findChild<QComboBox *>(u"portList"_s)->setCurrentIndex(0);
    dlg->reject();
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QCOMPARE(ReadRegDword(m_key, u"Com-RealNumber"_s, -1), -1);
}

void TestDialogCom::makerDeviceRefillsList_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hardwareId");
    QTest::addColumn<bool>("refilled");
    // Here the maker pair appears only in the device path, in lower case, with no hardware id.
    QTest::newRow("maker VCP in the path") << u"\\\\?\\usb#vid_0483&pid_5740#1#{a5dcbf10}"_s << QString() << true;
    QTest::newRow("maker VCP in the hardware id") << u"/dev/ttyACM0"_s << u"USB\\VID_0483&PID_5740"_s << true;
    QTest::newRow("second maker pair") << u"/dev/ttyUSB0"_s << u"USB\\VID_103E&PID_0442"_s << true;
    QTest::newRow("other adapter") << u"/dev/ttyUSB0"_s << u"USB\\VID_10C4&PID_EA60"_s << false;
    // The right vendor with another product does not trigger a refill.
    QTest::newRow("vendor only") << u"/dev/ttyUSB0"_s << u"USB\\VID_0483&PID_0000"_s << false;
}

void TestDialogCom::makerDeviceRefillsList()
{
    QFETCH(QString, name);
    QFETCH(QString, hardwareId);
    QFETCH(bool, refilled);
    // COM4 is stored but not present yet, so at first nothing is selected.
    QVERIFY(WriteRegDword(m_key, u"Com-RealNumber"_s, 4));
    DeviceWatcherFake *watcher = nullptr;
    auto dlg = makeDialog(&watcher);
    auto *list = dlg->findChild<QComboBox *>(u"portList"_s);
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->currentIndex(), -1);

    // The port goes into the fake before the event fires, because the refill reads the inventory
    // when it runs.
    m_pc->add(4, u"USB Serial Device"_s);
    watcher->arrive(name, hardwareId);
    QCOMPARE(list->count(), refilled ? 4 : 3);
    QCOMPARE(list->currentIndex(), refilled ? 3 : -1);   // the stored COM4 is selected again

    // Only Ports loses the entry; ComInterfaces and usable keep it, yet the list drops back to
    // three.
    m_pc->inv.Ports.removeLast();
    watcher->remove(name, hardwareId);
    QCOMPARE(list->count(), 3);
    QVERIFY(!dlg->changed());   // a refill is not the user's change
}

void TestDialogCom::noPortsNoEmptyEntry()
{
    // With no ports the list is empty, without even the empty entry; ComInterfaces still holds two
    // interfaces.
    m_pc->inv.Ports.clear();
    auto dlg = makeDialog();
    QCOMPARE(dlg->findChild<QComboBox *>(u"portList"_s)->count(), 0);
    dlg->findChild<QComboBox *>(u"speedList"_s)->setCurrentIndex(0);
    dlg->accept();
    // Accept still succeeds and stores the speed, but no port number.
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(ReadRegDword(m_key, u"Com-RealNumber"_s, -1), -1);
    QCOMPARE(ReadRegDword(m_key, u"SpeedCharMode"_s, -1), 0);
}

void TestDialogCom::speedUpFind(CDialogCOM &dialog)
{
    dialog.findSettings().clock = std::make_shared<ScaledClock>(20);
    // Applied to each link the search opens, cutting the first-byte grace and the close delay to
    // zero.
    dialog.findSettings().linkSetup = [](ICL_COMM &link) {
        link.serial().setFirstByteGraceMs(0);
        link.serial().setCloseDelayMs(0);
    };
}

void TestDialogCom::typedPort_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("number"); // 0: refused, the dialog stays open
    QTest::addColumn<QString>("message");
    QTest::newRow("COM12") << u"COM12"_s << 12 << QString();
    QTest::newRow("small letters") << u" com12 "_s << 12 << QString();
    QTest::newRow("device path") << u"\\\\.\\COM12"_s << 12 << QString();
    // COM13 passes the name check but its path is not usable, so it is refused with an open error.
    QTest::newRow("not there") << u"COM13"_s << 0 << u"COM13 cannot be opened"_s;
    QTest::newRow("no COM name") << u"ttyS0"_s << 0 << u"ttyS0: name a COM port"_s;
    // 257 is refused by the name check, like ttyS0.
    QTest::newRow("number out of range") << u"COM257"_s << 0 << u"COM257: name a COM port"_s;
}

void TestDialogCom::typedPort()
{
    QFETCH(QString, typed);
    QFETCH(int, number);
    QFETCH(QString, message);
    // All three accepted spellings end up as this path, which is stored as Com-FullName.
    m_pc->usable.insert(u"\\\\.\\COM12"_s); // a port the system does not list, which opens
    MessageBox::reset();
    // Keeps a refusal message from blocking, and shownCount counts it from zero.
    MessageBox::setNonInteractive(true);
    {
        auto dlg = makeDialog();
        dlg->show();
        auto *list = dlg->findChild<QComboBox *>(u"portList"_s);
        QVERIFY(list->isEditable());
        QTest::keyClicks(list->lineEdit(), typed);
        dlg->accept();
        QCOMPARE(dlg->isVisible(), number == 0);
        QCOMPARE(MessageBox::shownCount(), number == 0 ? 1 : 0);
        if (number == 0) {
            QVERIFY2(MessageBox::lastShown().text.startsWith(message), qPrintable(MessageBox::lastShown().text));
            QCOMPARE(ReadRegDword(m_key, u"Com-RealNumber"_s, -1), -1);
            // Refused rows end here: nothing was stored.
            return;
        }
    }
    QCOMPARE(ReadRegDword(m_key, u"Com-RealNumber"_s, -1), number);
    QCOMPARE(ReadRegString(m_key, u"Com-FullName"_s), u"\\\\.\\COM12"_s);
    // Opened again, the dialog lists the typed port like a listed one, chosen.
    auto again = makeDialog();
    auto *list = again->findChild<QComboBox *>(u"portList"_s);
    // The typed port is listed after the empty entry and the two baseline ports.
    QCOMPARE(list->count(), 4);
    QCOMPARE(list->currentText(), u"Communications Port (COM12)"_s);
    // Gone from the PC, it is no longer offered; the choice stays as stored.
    m_pc->usable.remove(u"\\\\.\\COM12"_s);
    // Once the path is not openable the list is back to three, while the stored number stays.
    QCOMPARE(makeDialog()->findChild<QComboBox *>(u"portList"_s)->count(), 3);
    QCOMPARE(ReadRegDword(m_key, u"Com-RealNumber"_s, -1), number);
}

void TestDialogCom::findListsDevicesAndPicksOne()
{
    // Two simulated lines; only the second gets a new serial number, and the first keeps VT100234,
    // as checked below.
    SimLine first, second;
    QVERIFY(first.start() && second.start());
    second.device().setSerialNo(u"SECOND02"_s);
    // Replaces the baseline ports, so the list is empty entry, COM5, COM6.
    m_pc = std::make_shared<FakePorts>();
    m_pc->add(5, u"USB Serial Port"_s, u"USB\\VID_10C4&PID_EA60"_s, first.slavePath());
    m_pc->add(6, u"USB Serial Port"_s, u"USB\\VID_10C4&PID_EA60"_s, second.slavePath());
    auto dlg = makeDialog();
    speedUpFind(*dlg);
    dlg->show();
    auto *find = dlg->findChild<QPushButton *>(u"findButton"_s);
    auto *rows = dlg->findChild<QTreeWidget *>(u"findList"_s);
    auto *list = dlg->findChild<QComboBox *>(u"portList"_s);
    QVERIFY(rows->isHidden());
    // Near the screen's corner, the dialog grown by the list still stays on the screen.
    const QRect screen = dlg->screen()->availableGeometry();
    // 40 pixels short of the bottom-right corner, so growing the dialog would push it off screen
    // unless it is moved back.
    dlg->move(screen.bottomRight() - QPoint(40, 40));
    QTest::mouseClick(find, Qt::LeftButton);
    QCOMPARE(find->text(), UiTexts(texts::ui::Stop));
    QVERIFY(rows->isVisible());
    QVERIFY2(screen.contains(dlg->frameGeometry()), qPrintable(u"%1,%2 %3x%4"_s.arg(dlg->frameGeometry().x())
                                                                   .arg(dlg->frameGeometry().y())
                                                                   .arg(dlg->frameGeometry().width())
                                                                   .arg(dlg->frameGeometry().height())));
    // One row per listed port appears as soon as the search starts.
    QCOMPARE(rows->topLevelItemCount(), 2);
    // Waits for both probes to finish before checking the row texts.
    QTRY_VERIFY(!dlg->finder()->isRunning());
    QCOMPARE(find->text(), UiTexts(texts::ui::Find));

    QStringList serials;
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(rows->topLevelItem(i)->text(0), u"COM%1"_s.arg(5 + i));
        QCOMPARE(rows->topLevelItem(i)->text(1), u"device at 9600 baud"_s);
        QCOMPARE(rows->topLevelItem(i)->text(2), u"KS-20"_s);
        QCOMPARE(rows->topLevelItem(i)->text(4), u"CZ"_s);
        serials << rows->topLevelItem(i)->text(3);
    }
    QCOMPARE(serials, (QStringList{u"VT100234"_s, u"SECOND02"_s}));
    // The first device to answer is offered; picking the other row picks its port.
    QCOMPARE(rows->selectedItems().size(), 1);
    const int offered = rows->indexOfTopLevelItem(rows->selectedItems().first());
    // Combo index is row + 1 because entry 0 is empty; row i is COM5+i.
    QCOMPARE(list->currentIndex(), offered + 1);
    QVERIFY(dlg->changed());
    // The other row is selected before the offered one is cleared. Example: offered 0 means row 1,
    // combo index 2, COM6.
    rows->topLevelItem(1 - offered)->setSelected(true);
    rows->topLevelItem(offered)->setSelected(false);
    QCOMPARE(list->currentIndex(), 2 - offered);
    dlg->accept();
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    // offered 0 stores COM6 and the second line's path; offered 1 stores COM5 and the first line's
    // path.
    QCOMPARE(ReadRegDword(m_key, u"Com-RealNumber"_s, -1), 6 - offered);
    QCOMPARE(ReadRegString(m_key, u"Com-FullName"_s), (offered == 0 ? second : first).slavePath());
}

void TestDialogCom::cancelStopsTheSearch()
{
    SimLine silent;
    QVERIFY(silent.start());
    SimFaults faults;
    faults.silent = true;
    // A silent device never answers, so its probe stays running until the search is stopped.
    silent.device().setFaults(faults);
    m_pc->add(8, u"USB Serial Port"_s, u"USB\\VID_10C4&PID_EA60"_s, silent.slavePath());
    auto dlg = makeDialog();
    dlg->show();
    dlg->findOrStop();
    // The silent COM8 was added last, after the baseline ports, so it is the last finder entry.
    QTRY_COMPARE(dlg->finder()->ports().last().state, FinderPort::State::Probing);
    dlg->reject();
    QVERIFY(!dlg->isVisible());
    // The probe has to stop within two seconds after reject.
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->finder()->isRunning(), 2000);
    QCOMPARE(dlg->finder()->ports().last().state, FinderPort::State::Stopped);
    QCOMPARE(ReadRegDword(m_key, u"Com-RealNumber"_s, -1), -1);
}

// The class is declared in this .cpp, so moc output is included below.
QTEST_MAIN(TestDialogCom)
#include "test_dialogcom.moc"
