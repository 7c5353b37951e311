// English where the language has its own texts: for each language with its own UI table, every
// text a person can read in the main window of each country page, the COM port dialog while it
// searches, the History window, the Greek confirmation and a message box is compared with the
// same text in English. A text that stays English where the language has the table it belongs to
// is a fault, named with the widget that shows it. The pages' own captions (the form and its Read
// and Send buttons) are in the page's language by design and are left out.

#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "app/ui/MessageBox.h"
#include "countries/CountryForm.h"
#include "countries/ui/CFormView.h"
#include "devicelink/ResultCodes.h"
#include "devicelink/WorkerOwner.h"
#include "devicelink/ui/CDialogCOM.h"
#include "fiscal/ResultTexts.h"
#include "fiscal/ui/CFiscView.h"
#include "fiscal/ui/DialogFiscalConfirm.h"
#include "fiscal/ui/ImageMesBox.h"
#include "history/HistoryRecorder.h"
#include "history/HistorySettings.h"
#include "history/HistoryStore.h"
#include "history/ui/HistoryWindow.h"
#include "platform/DeviceWatcher.h"
#include "records/EcrPassport.h"
#include "simulator/SimLine.h"
#include "support/ProgramFixture.h"
#include "window/MainFrame.h"
#include "window/ProgramSetup.h"
#include "window/TabControlKassonic.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;
using texts::Table;

namespace {

/** One readable text: where it is shown (the same place in every language) and what it says. */
struct Shown
{
    QString key;   ///< surface, widget number and property: the same in every language
    QString where; ///< the widget, for the fault message
    QString text;
    bool pageOwn = false; ///< the page's own wording, in its country's language whatever the program's
};

using ShownList = QList<Shown>;

/**
 * Every text of root and its children; a child of pageOwn (and those in ownWidgets) is the page's
 * own. Hidden children count where hiddenToo (a window's, which come and go with an operation).
 */
ShownList textsOf(QWidget *root, const QString &surface, bool hiddenToo = false, const QWidget *pageOwn = nullptr,
                  const QList<const QWidget *> &ownWidgets = {})
{
    ShownList found;
    QList<QWidget *> widgets{root};
    widgets += root->findChildren<QWidget *>();
    for (int i = 0; i < widgets.size(); ++i) {
        QWidget *w = widgets[i];
        if (!hiddenToo && w != root && !w->isVisibleTo(root))
            continue;
        const bool own = ownWidgets.contains(w) || (pageOwn && (w == pageOwn || pageOwn->isAncestorOf(w)));
        const QString where = surface + u": "_s + QString::fromLatin1(w->metaObject()->className())
                              + (w->objectName().isEmpty() ? QString() : u" "_s + w->objectName());
        const auto add = [&](const QString &property, const QString &text) {
            if (!text.isEmpty())
                found.append({u"%1/%2/%3"_s.arg(surface).arg(i).arg(property), where, text, own});
        };
        if (w->isWindow())
            add(u"title"_s, w->windowTitle());
        add(u"tooltip"_s, w->toolTip());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(u"text"_s, button->text());
        if (auto *label = qobject_cast<QLabel *>(w))
            add(u"text"_s, label->text());
        if (auto *box = qobject_cast<QGroupBox *>(w))
            add(u"title"_s, box->title());
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            add(u"placeholder"_s, edit->placeholderText());
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (int t = 0; t < tabs->count(); ++t)
                add(u"tab%1"_s.arg(t), tabs->tabText(t));
        }
        // The port list shows the system's names of its ports.
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->objectName() != u"portList"_s) {
            for (int t = 0; t < combo->count(); ++t)
                add(u"item%1"_s.arg(t), combo->itemText(t));
        }
        if (auto *tree = qobject_cast<QTreeWidget *>(w)) {
            for (int c = 0; c < tree->columnCount(); ++c)
                add(u"column%1"_s.arg(c), tree->headerItem()->text(c));
        } else if (auto *table = qobject_cast<QTableView *>(w); table && table->model()) {
            for (int c = 0; c < table->model()->columnCount(); ++c)
                add(u"column%1"_s.arg(c), table->model()->headerData(c, Qt::Horizontal).toString());
        }
        const bool menu = qobject_cast<QMenuBar *>(w) || qobject_cast<QMenu *>(w);
        for (int a = 0; menu && a < w->actions().size(); ++a)
            add(u"action%1"_s.arg(a), w->actions()[a]->text());
    }
    return found;
}

/** The texts of the modal window that opens while run() runs; the window is closed at once. */
ShownList textsOfModal(const QString &surface, const std::function<void()> &run)
{
    ShownList found;
    QTimer::singleShot(0, qApp, [&found, surface] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        found = textsOf(modal, surface);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    });
    run();
    return found;
}

/** The main window of one country page, and the questions its page asks. */
ShownList mainWindowTexts(const QString &country, int language)
{
    const QStringList arguments{u"kassonic"_s, u"--country="_s + country, u"--language="_s + QString::number(language)};
    startup::languageFromArguments(arguments);
    std::unique_ptr<CKassonicApp> program = testsupport::startProgram(arguments);
    if (!program)
        return {{u"start"_s, u"the program"_s, u"did not start"_s}};
    programsetup::install();
    CMainFrame frame;
    auto *page = dynamic_cast<CFiscView *>(frame.tabView()->livePage());
    if (!page)
        return {{u"start"_s, u"the page"_s, u"was not made"_s}};
    const QString surface = country + u" main window"_s;
    // The progress line names the port and its speed.
    page->starter().onDeviceNotify(NotifyProgress, 0, std::make_unique<QString>(u"COM3\t9600"_s), nullptr);
    ShownList found = textsOf(&frame, surface, true, page->formArea(), {page->readButton(), page->sendButton()});
    // What the page asks before the window closes on a running registration.
    MessageBox::setNonInteractive(false);
    found += textsOfModal(u"message box"_s, [&] {
        MessageBox::show(page, QMessageBox::Warning, QString(), CFiscView::closeQuestion(),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    });
    // A question of the device's own kind, with its two buttons.
    const QString question = u"COM3"_s;
    found += textsOfModal(u"communication question"_s, [&] { page->starter().onDeviceQuestion(6, &question); });
    MessageBox::setNonInteractive(true);
    return found;
}

/** The COM port dialog while it searches a port that does not answer. */
ShownList comDialogTexts(SimLine &silent)
{
    platform::PortInventory inventory;
    inventory.Ok = true;
    const QString path = silent.slavePath();
    const QString name = u"USB Serial Port (COM5)"_s;
    inventory.Ports.append({u"COM5"_s, name, u"USB\\VID_10C4&PID_EA60"_s, path});
    inventory.ComInterfaces.append({path, name, u"USB\\VID_10C4&PID_EA60"_s});
    const PortSource source{[inventory] { return inventory; }, [path](const QString &p) { return p == path; }};
    const QString instance = u"Software\\Test"_s + QUuid::createUuid().toString(QUuid::Id128) + u"\\Kassonic\\1"_s;
    CDialogCOM dialog(config::Place(QString(), instance), nullptr, source,
                      std::make_unique<platform::DeviceWatcherFake>());
    dialog.show();
    if (auto *find = dialog.findChild<QPushButton *>(u"findButton"_s))
        find->click();
    ShownList found = textsOf(&dialog, u"COM port dialog"_s);
    // The searched port's state, once the probe is under way.
    const QTreeWidget *rows = dialog.findChild<QTreeWidget *>(u"findList"_s);
    QTest::qWaitFor(
        [rows] { return rows && rows->topLevelItemCount() > 0 && rows->topLevelItem(0)->text(1).contains(u"9600"_s); },
        5000);
    if (rows && rows->topLevelItemCount() > 0)
        found.append(
            {u"COM port dialog/state"_s, u"COM port dialog: the port's state"_s, rows->topLevelItem(0)->text(1)});
    dialog.reject();
    return found;
}

/** The History window over two operations, one not shared yet (a team server is set). */
ShownList historyTexts(const QString &dataFolder)
{
    const config::Place settings;
    // Never reached: the window only reads the setting (the main window, which pushes, is gone).
    config::write(settings, config::HistoryServer, u"host=127.0.0.1 port=9 dbname=none"_s);
    HistoryWindow window(dataFolder, settings);
    ShownList found = textsOf(&window, u"History window"_s);
    config::write(settings, config::HistoryServer, QString());
    // The table's own words: the operation, its outcome and whether it is shared.
    const QAbstractItemModel *model = window.table()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        for (const int c : {1, 6, 8})
            found.append({u"History window/cell %1,%2"_s.arg(r).arg(c), u"History window: cell"_s,
                          model->index(r, c).data().toString()});
    }
    return found;
}

/** The Greek page's confirmation before the registration. */
ShownList confirmationTexts()
{
    CDialogFiscalConfirm dialog;
    // The caption of the number about to be written is the page's own.
    const QString serialLabel = u"Registration number"_s;
    dialog.setSerialLabel(serialLabel);
    dialog.setSerialNumber(u"EL123456"_s);
    dialog.setDeviceSerialNumber(Confirmation::deviceSerialLabel(), u"EL000000"_s);
    dialog.setFiscalizationTime(EcrDateTime(QDateTime(QDate(2026, 5, 1), QTime(9, 30, 5))));
    // The read before it failed: the dialog says so above what it shows.
    dialog.setReadFailure(u"'"_s + MessageTexts(11) + u"'"_s);
    dialog.initDialog();
    QList<const QWidget *> own;
    for (const QGroupBox *box : dialog.findChildren<QGroupBox *>())
        if (box->title() == serialLabel)
            own << box;
    return textsOf(&dialog, u"Greek confirmation"_s, false, nullptr, own);
}

/** The Tanzanian confirmation: its date and time frame and its question. */
ShownList tanzanianConfirmationTexts()
{
    CDialogFiscalConfirm dialog;
    dialog.setTanzanian(true);
    dialog.setSerialLabel(u"TIN"_s);
    dialog.setSerialNumber(u"123456789"_s);
    dialog.setFiscalizationTime(EcrDateTime(QDateTime(QDate(2026, 5, 1), QTime(9, 30, 5))));
    dialog.initDialog();
    return textsOf(&dialog, u"Tanzanian confirmation"_s);
}

/** Sentences the result box and the status line show, which no walk of a window meets on its own. */
ShownList statusTexts()
{
    ShownList found;
    const auto add = [&found](const QString &what, const QString &text) {
        found.append({u"status/"_s + what, u"status: "_s + what, text});
    };
    add(u"busy after the confirmation"_s, CFormView::busyAfterConfirmationText());
    add(u"still running"_s, OperationStarter::withBusySentence(QString(), 3));
    add(u"nothing written"_s, ResultTexts::nothingWrittenNote());
    for (const ResultCode code : {ResultNotRecorded, ResultFrameTooLong}) {
        CEcrPassport record;
        record.ResultCode = code;
        add(u"result 0x%1"_s.arg(code, 8, 16, QLatin1Char('0')), ResultTexts::build(record, {}).text);
    }
    return found;
}

/** Whether a text may read the same as in English in that language. */
bool mayStayEnglish(const QString &text, const QString &language, const QList<Table> &switched)
{
    static const QRegularExpression letter(u"\\p{L}"_s);
    static const QRegularExpression code(u"^[A-Z0-9./:()\\-]+$"_s); // "CZ", "OK", "COM5", "N/A"
    if (!text.contains(letter) || code.match(text).hasMatch())
        return true;
    for (const Table table : texts::AllTables) {
        // The language's own entry may be the English word ("Model"); a table the language
        // does not have stays English.
        const QStringList entries =
            switched.contains(table) ? texts::ownEntries(language, table) : texts::ownEntries(u"en"_s, table);
        for (const QString &entry : entries) {
            if (!entry.isEmpty() && (entry == text || QString(entry).replace(u"\r\n"_s, u"\n"_s) == text))
                return true;
        }
    }
    return false;
}

} // namespace

class TestLeftoverEnglish : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    std::unique_ptr<SimLine> m_silent;

    /** Every surface in one language. */
    ShownList everything(int language)
    {
        ShownList found;
        for (const char *country : {"CZ", "GR", "KZ", "PA", "SI", "TZ"})
            found += mainWindowTexts(QString::fromLatin1(country), language);
        // The dialogs in the language the last start chose.
        found += comDialogTexts(*m_silent);
        found += historyTexts(m_data.path());
        found += confirmationTexts();
        found += tanzanianConfirmationTexts();
        found += statusTexts();
        return found;
    }

private slots:
    void initTestCase()
    {
        MessageBox::setNonInteractive(true);
        QVERIFY(m_data.isValid());
        history::HistoryStore store(history::HistoryStore::fileIn(m_data.path()));
        history::HistoryRow row;
        row.started = QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC);
        row.ended = row.started.addSecs(5);
        row.country = u"CZ"_s;
        row.serial = u"VT100234"_s;
        row.ok = true;
        history::HistoryRow failed = row;
        row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        row.operation = history::kind::Registration;
        failed.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        failed.operation = history::kind::Read;
        failed.ok = false;
        QVERIFY(store.insert({row, failed}));
        QVERIFY(store.markShared({row.id}));
        // A damaged row set aside: the window says so in its problem line and its count.
        const QString setAside = history::HistoryRecorder(m_data.path()).setAsideFolder();
        QVERIFY(QDir().mkpath(setAside));
        QFile damaged(setAside + u"/damaged.row"_s);
        QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write("{") == 1);
        m_silent = std::make_unique<SimLine>();
        QVERIFY(m_silent->start());
        SimFaults silent;
        silent.silent = true;
        m_silent->device().setFaults(silent);
    }

    void cleanupTestCase() { texts::selectLanguage(1033); }

    void nothingLeftInEnglish_data()
    {
        QTest::addColumn<int>("language");
        // Every language with its own UI table.
        for (const int language : {1029, 1026, 1045, 1049, 3082, 2052}) {
            const texts::LanguageChoice choice = texts::choose(language);
            QVERIFY(std::find(choice.tables.begin(), choice.tables.end(), Table::Ui) != choice.tables.end());
            QTest::newRow(qPrintable(choice.language)) << language;
        }
    }
    void nothingLeftInEnglish()
    {
        QFETCH(int, language);
        const ShownList english = everything(1033);
        const ShownList translated = everything(language);
        const texts::LanguageChoice choice = texts::choose(language);
        const QList<Table> switched(choice.tables.begin(), choice.tables.end());

        QHash<QString, QString> englishText;
        for (const Shown &s : english)
            englishText.insert(s.key, s.text);
        QStringList faults;
        int compared = 0;
        for (const Shown &s : translated) {
            if (s.pageOwn || !englishText.contains(s.key))
                continue;
            ++compared;
            if (englishText.value(s.key) == s.text && !mayStayEnglish(s.text, choice.language, switched))
                faults << u"%1 \"%2\""_s.arg(s.where, s.text.simplified());
        }
        faults.removeDuplicates();
        // The walk reached the surfaces at all: each gives texts in both languages.
        for (const QString &surface :
             {u"CZ main window"_s, u"TZ main window"_s, u"COM port dialog"_s, u"History window"_s,
              u"Greek confirmation"_s, u"Tanzanian confirmation"_s, u"message box"_s, u"communication question"_s,
              u"COM port dialog/state"_s, u"status/"_s}) {
            const auto has = [&surface](const ShownList &list) {
                return std::any_of(list.begin(), list.end(), [&](const Shown &s) { return s.key.startsWith(surface); });
            };
            QVERIFY2(has(english) && has(translated), qPrintable(surface + u" shows no text"_s));
        }
        QVERIFY(compared > 100);
        // Every one in the log: a failure message is cut short.
        for (const QString &fault : std::as_const(faults))
            qInfo("left in English: %s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(),
                 qPrintable(u"%1 texts left in English, the first: %2"_s.arg(faults.size()).arg(faults.value(0))));
    }

    // The check itself: an English word is seen, a shared word and a code are not.
    void englishIsSeen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mayStay");
        QTest::newRow("an English word") << u"Protocol of the operation"_s << false;
        QTest::newRow("the same word in Czech") << u"Model"_s << true;
        QTest::newRow("a code") << u"COM5"_s << true;
        QTest::newRow("digits") << u"14:05:06"_s << true;
        QTest::newRow("a table Czech has not") << u"Normal"_s << true;
    }
    void englishIsSeen()
    {
        QFETCH(QString, text);
        QFETCH(bool, mayStay);
        QCOMPARE(mayStayEnglish(text, u"cs"_s, {Table::Ui, Table::Message, Table::DeviceError, Table::Confirm}),
                 mayStay);
    }
};

QTEST_MAIN(TestLeftoverEnglish)
#include "test_leftoverenglish.moc"
