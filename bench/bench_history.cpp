// The service history: the median time to write one operation's row durably
// into the history file (as the operation starter does; every commit waits for
// the disk), the median time of a search by serial number over 100,000 rows,
// and the time to push 10,000 rows not yet shared to a PostgreSQL server (a
// throwaway cluster started here, as the tests start one), batch by batch.
//
// usage: bench_history [rows written (300)] [rows searched (100000)] [rows pushed (10000)]

#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "history/ServerPush.h"
#include "support/PgCluster.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace history;

namespace {

HistoryRow sample(int i)
{
    HistoryRow r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.started = QDateTime::currentDateTimeUtc().addSecs(-i);
    r.ended = r.started.addSecs(3);
    r.pcUser = u"tech"_s;
    r.host = u"pc"_s;
    r.country = u"CZ"_s;
    r.operation = i % 3 ? kind::Read : kind::Registration;
    r.model = u"KS-20"_s;
    r.firmware = u"1.05 12Mar24"_s;
    r.serial = u"VT%1"_s.arg(i % 5000, 6, 10, QLatin1Char('0'));
    r.fiscalMemory = u"FM%1"_s.arg(i);
    r.sent = {{u"0xC2 P0"_s, u"1"_s}, {u"0xC2 P1"_s, r.serial}, {u"0xC2 P2"_s, r.fiscalMemory}};
    r.resultText = u"Fiscalization OK"_s;
    r.ok = true;
    // A trace of a short operation: about twenty lines.
    QStringList lines;
    for (int l = 0; l < 20; ++l)
        lines.append(u"10:00:00.%1 SEQ 0x2%2 cmd 0x4A \"\" -> \"...\" result 0x00000000 (ok)"_s.arg(l).arg(l % 10));
    r.trace = lines.join(u'\n');
    return r;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int written = args.value(1, u"300"_s).toInt();
    const int searched = args.value(2, u"100000"_s).toInt();
    const int pushed = args.value(3, u"10000"_s).toInt();
    QTextStream out(stdout);
    QTemporaryDir dir;

    // One row per operation, as the starter writes it.
    {
        HistoryRecorder recorder(dir.filePath(u"write"_s));
        QList<double> ms;
        for (int i = 0; i < written; ++i) {
            const HistoryRow row = sample(i);
            QElapsedTimer t;
            t.start();
            if (!recorder.record(row).stored) {
                out << "a row was not written\n";
                return 1;
            }
            ms.append(double(t.nsecsElapsed()) / 1e6);
        }
        out << u"durable row written: median %1 ms over %2 rows (goal < 5 ms)\n"_s.arg(median(ms), 0, 'f', 3).arg(written);
    }

    // A search by serial number over many rows.
    {
        HistoryStore store(HistoryStore::fileIn(dir.filePath(u"search"_s)));
        QList<HistoryRow> rows;
        for (int i = 0; i < searched; ++i)
            rows.append(sample(i));
        if (!store.insert(rows)) {
            out << "rows not written: " << store.error() << '\n';
            return 1;
        }
        QList<double> ms;
        qsizetype found = 0;
        for (int i = 0; i < 50; ++i) {
            HistoryFilter filter;
            filter.serial = u"VT%1"_s.arg((i * 97) % 5000, 6, 10, QLatin1Char('0'));
            QElapsedTimer t;
            t.start();
            found += store.find(filter).size();
            ms.append(double(t.nsecsElapsed()) / 1e6);
        }
        out << u"search by serial over %1 rows: median %2 ms (%3 rows found per search; goal < 50 ms)\n"_s
                   .arg(searched)
                   .arg(median(ms), 0, 'f', 3)
                   .arg(found / 50);
    }

    // Rows not yet shared, pushed to a server.
    {
        testsupport::PgCluster server;
        if (!server.start()) {
            out << "no PostgreSQL server for the push: " << server.error() << '\n';
            return 1;
        }
        QString error;
        const std::optional<ServerSettings> settings = ServerSettings::parse(server.setting(), &error);
        const QString folder = dir.filePath(u"push"_s);
        HistoryStore store(HistoryStore::fileIn(folder));
        QList<HistoryRow> rows;
        for (int i = 0; i < pushed; ++i)
            rows.append(sample(i));
        store.insert(rows);
        QElapsedTimer t;
        t.start();
        const PushResult result = ServerPush::push(folder, *settings);
        const double s = double(t.nsecsElapsed()) / 1e9;
        if (!result.ok) {
            out << "push failed: " << result.error << '\n';
            return 1;
        }
        out << u"%1 pending rows pushed in %2 s (goal < 10 s)\n"_s.arg(result.pushed).arg(s, 0, 'f', 3);
        server.stop();
    }
    return 0;
}
