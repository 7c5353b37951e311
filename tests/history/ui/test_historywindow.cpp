// The History window: its table, filter, details, copy, CSV export and the rows not yet shared.

#include "app/ui/MessageBox.h"
#include "history/HistorySettings.h"
#include "history/HistoryStore.h"
#include "history/ui/HistoryWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;
using history::HistoryRow;

namespace {

HistoryRow row(const QString &serial, const QString &operation, int minutes, bool shared)
{
    HistoryRow r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.started = QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC).addSecs(60 * minutes);
    r.ended = r.started.addSecs(5);
    r.country = u"CZ"_s;
    r.operation = operation;
    r.serial = serial;
    r.sent = {{u"0xC2 P1"_s, serial, {}, history::Fate::Written}};
    r.resultText = u"line one\r\nline, \"two\""_s;
    r.ok = true;
    r.shared = shared;
    return r;
}

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    // Rows are marked as not shared only where a team server is set to share them with.
    void tableFilterCopyAndExport_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("count");
        QTest::newRow("a team server") << u"host=127.0.0.1 port=9 dbname=none"_s
                                       << u"3 of 3 operations, 2 not shared yet"_s;
        QTest::newRow("no team server") << QString() << u"3 of 3 operations"_s;
    }
    void tableFilterCopyAndExport()
    {
        QFETCH(QString, server);
        QFETCH(QString, count);
        QVERIFY(config::write(config::Place(), config::HistoryServer, server));
        QTemporaryDir dir;
        history::HistoryStore store(history::HistoryStore::fileIn(dir.path()));
        QVERIFY(store.insert({row(u"VT1"_s, history::kind::Read, 0, false),
                              row(u"VT1"_s, history::kind::Registration, 1, false),
                              row(u"VT2"_s, history::kind::Registration, 2, false)}));
        QVERIFY(store.markShared({store.find({}).last().id})); // the oldest is on the server

        HistoryWindow window(dir.path(), config::Place());
        window.show();
        QCOMPARE(window.shownRows().size(), 3);
        // Newest first.
        QCOMPARE(window.shownRows().first().serial, u"VT2"_s);
        const QList<QLabel *> labels = window.findChildren<QLabel *>();
        const bool counted =
            std::any_of(labels.begin(), labels.end(), [&count](QLabel *l) { return l->text() == count; });
        QVERIFY(counted);
        // The column that says it, and its words, only with a server.
        QCOMPARE(window.table()->isColumnHidden(8), server.isEmpty());
        QStringList marks;
        for (int r = 0; r < window.table()->model()->rowCount(); ++r)
            marks << window.table()->model()->index(r, 8).data().toString();
        const QStringList expected = server.isEmpty()
                                         ? QStringList{QString(), QString(), QString()}
                                         : QStringList{u"not shared yet"_s, u"not shared yet"_s, u"shared"_s};
        QCOMPARE(marks, expected);

        window.filterEdit()->setText(u"vt1"_s);
        QCOMPARE(window.shownRows().size(), 2);
        window.filterEdit()->setText(u"registration"_s);
        QCOMPARE(window.shownRows().size(), 2);

        // Sorted by serial number, ascending, by its header.
        window.filterEdit()->clear();
        window.table()->sortByColumn(3, Qt::AscendingOrder);
        QCOMPARE(window.shownRows().first().serial, u"VT1"_s);
        QCOMPARE(window.shownRows().last().serial, u"VT2"_s);

        // Copy: the chosen row under the header, a row to a line.
        window.table()->selectRow(2);
        window.copyChosen();
        const QStringList copied = QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(copied.size(), 2);
        QVERIFY(copied.first().startsWith(u"id\tstarted\t"_s));
        QVERIFY(copied.last().contains(u"VT2"_s));
        QVERIFY(copied.last().contains(u"line one | line, \"two\""_s));

        // The table reached by the keyboard chooses a row, so Enter, Ctrl+C and the buttons have one.
        window.table()->clearSelection();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.filterEdit()->setFocus();
        QTest::keyClick(window.filterEdit(), Qt::Key_Tab);
        QTRY_VERIFY(window.table()->hasFocus());
        QCOMPARE(window.table()->selectionModel()->selectedRows().size(), 1);
        window.table()->selectRow(2);

        // Ctrl+C in the table copies the chosen rows whole, not the current cell.
        QApplication::clipboard()->clear();
        window.table()->setFocus();
        QTest::keyClick(window.table(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts), copied);

        // Export and Protocol act on what is chosen, and on nothing with nothing chosen.
        const auto button = [&window](const QString &text) {
            for (QPushButton *b : window.findChildren<QPushButton *>()) {
                if (QString(b->text()).remove(u'&') == text) // without its mnemonic
                    return b;
            }
            return static_cast<QPushButton *>(nullptr);
        };
        QVERIFY(button(u"Export CSV…"_s)->isEnabled() && button(u"Protocol…"_s)->isEnabled());
        window.table()->clearSelection();
        QVERIFY(!button(u"Export CSV…"_s)->isEnabled());
        QVERIFY(!button(u"Protocol…"_s)->isEnabled());
        QVERIFY(!button(u"Copy"_s)->isEnabled());
        // A double-click to look at a row chooses that row alone: Export then writes that row.
        window.table()->selectAll();
        QVERIFY(button(u"Export CSV…"_s)->isEnabled());
        QVERIFY(!button(u"Protocol…"_s)->isEnabled()); // a protocol is one operation's
        const QString csv = dir.filePath(u"out.csv"_s);
        MessageBox::setNextFileName(csv);
        window.exportCsv();
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QCOMPARE(text.count(u"\r\n"_s), 1 + 3 + 3); // header, rows, and each result text's own line break
        QVERIFY(text.contains(u"\"line one\r\nline, \"\"two\"\"\""_s));

        // The whole row, values and all, each with what became of it.
        const QString details = HistoryWindow::details(window.shownRows().last());
        QVERIFY2(details.contains(u"0xC2 P1 = VT2 (written)"_s), qPrintable(details));
        QVERIFY(details.contains(u"shared: no"_s));

        // Enter opens the current row.
        window.table()->setCurrentIndex(window.table()->model()->index(0, 0));
        QString opened;
        QTimer::singleShot(0, [&opened] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                opened = modal->windowTitle();
                modal->close();
            }
        });
        QTest::keyClick(window.table(), Qt::Key_Return);
        QCOMPARE(opened, u"Operation %1"_s.arg(window.shownRows().first().id));
    }

    void problemsAreSaidNotOverwritten_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("said");
        QTest::newRow("damaged file") << u"file"_s << u"The history cannot be read"_s;
        QTest::newRow("damaged spool file") << u"spool"_s << u"A damaged spool file was set aside"_s;
    }
    void problemsAreSaidNotOverwritten()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        if (damage == u"file"_s) {
            QFile f(history::HistoryStore::fileIn(dir.path()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        } else {
            QVERIFY(QDir(dir.path()).mkpath(u"history-spool"_s));
            QFile f(dir.filePath(u"history-spool/cut.json"_s));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"id\":\"2f1c");
        }
        HistoryWindow window(dir.path(), config::Place());
        window.show();
        QLabel *problem = window.findChild<QLabel *>(u"historyProblem"_s);
        QVERIFY(problem);
        QFETCH(QString, said);
        QVERIFY2(problem->isVisibleTo(&window) && problem->text().contains(said), qPrintable(problem->text()));
        // Filtering recounts the rows; the problem stays said.
        window.filterEdit()->setText(u"x"_s);
        QVERIFY(problem->text().contains(said));
    }

    // The start in the locale's own date and time, sorted by the moment and not by the text.
    void startedInTheLocalesForm_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("never");
        QTest::newRow("en_US, 12-hour") << u"en_US"_s << u"1:05:09\u202fPM"_s << u"2026-10-01"_s;
        QTest::newRow("cs_CZ") << u"cs_CZ"_s << u"13:05:09"_s << u"2026-10-01"_s;
    }
    void startedInTheLocalesForm()
    {
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        QFETCH(QString, never);
        QLocale::setDefault(QLocale(locale));
        QTemporaryDir dir;
        history::HistoryStore store(history::HistoryStore::fileIn(dir.path()));
        HistoryRow february = row(u"FEB"_s, history::kind::Read, 0, true);
        february.started = QDateTime(QDate(2026, 2, 1), QTime(13, 5, 9)).toUTC();
        HistoryRow october = row(u"OCT"_s, history::kind::Read, 0, true);
        october.started = QDateTime(QDate(2026, 10, 1), QTime(13, 5, 9)).toUTC();
        QVERIFY(store.insert({february, october}));
        HistoryWindow window(dir.path(), config::Place());
        QLocale::setDefault(QLocale::c());
        const QString started = window.table()->model()->index(0, 0).data().toString();
        // Older locale data writes a plain space before "PM".
        const QString spaced = QString(shown).replace(u'\u202f', u' ');
        QVERIFY2(started.contains(shown) || started.contains(spaced), qPrintable(started));
        QVERIFY2(!started.contains(never), qPrintable(started));
        QCOMPARE(window.shownRows().first().serial, u"OCT"_s);
        window.table()->sortByColumn(0, Qt::AscendingOrder);
        QCOMPARE(window.shownRows().first().serial, u"FEB"_s);
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "test_historywindow.moc"
