// The History window: its table, filter, details, copy, CSV export and the rows not yet shared.

#include "app/ui/MessageBox.h"
#include "history/HistorySettings.h"
#include "history/HistoryStore.h"
#include "history/ui/HistoryWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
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
    r.sent = {{u"0xC2 P1"_s, serial}};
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

        // Export: every row shown when none is chosen; fields with a comma or quote quoted.
        window.table()->clearSelection();
        const QString csv = dir.filePath(u"out.csv"_s);
        MessageBox::setNextFileName(csv);
        window.exportCsv();
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QCOMPARE(text.count(u"\r\n"_s), 1 + 3 + 3); // header, rows, and each result text's own line break
        QVERIFY(text.contains(u"\"line one\r\nline, \"\"two\"\"\""_s));

        // The whole row, values and all.
        const QString details = HistoryWindow::details(window.shownRows().last());
        QVERIFY(details.contains(u"0xC2 P1 = VT2"_s));
        QVERIFY(details.contains(u"shared: no"_s));
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "test_historywindow.moc"
