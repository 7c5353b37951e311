// kassonic-cli find against simulated devices on pseudo-terminals, listed as
// the PC's ports through KASSONIC_SIM_PORTS.

#include "app/KassonicApp.h"
#include "platform/PortSimulation.h"
#include "platform/Registry.h"
#include "simulator/SimLine.h"
#include "support/CliProcess.h"
#include "support/SimulatedPort.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

namespace {

/** The JSON objects of a --json run, one per line. */
QList<QJsonObject> jsonLines(const QString &out)
{
    // Each non-empty line is parsed on its own, so a line that is not a JSON object turns into an
    // empty QJsonObject instead of failing the parse.
    QList<QJsonObject> lines;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
        lines << QJsonDocument::fromJson(line.toUtf8()).object();
    return lines;
}

} // namespace

class TestCliFind : public QObject
{
    Q_OBJECT

private:
    // Both lines are started once, in initTestCase, and are shared by every test below.
    SimLine m_first;
    SimLine m_second;
    // The environment that lists both simulated ports as the PC's ports. Runs made without it see
    // ports the system does not list.
    QProcessEnvironment m_listed;

    // One --port option per simulated line, so find probes just these two paths.
    QStringList ports() const { return {u"--port="_s + m_first.slavePath(), u"--port="_s + m_second.slavePath()}; }

private slots:
    void initTestCase()
    {
        // The second device gets a serial of its own so the two devices can be told apart in the
        // output.
        QVERIFY(m_first.start() && m_second.start());
        m_second.device().setSerialNo(u"SECOND02"_s);
        for (SimLine *line : {&m_first, &m_second})
            line->device().setChecksumMode(1); // the CRC mode of the model in use, first probed at 115200
        // Two USB serial adapters of the PC.
        m_listed.insert(QString::fromLatin1(platform::SimulatedPortsVariable),
                        m_first.slavePath() + u",10C4,EA60,FIND1;"_s + m_second.slavePath() + u",10C4,EA60,FIND2"_s);
    }

    void twoDevicesListedAsTheyAnswer()
    {
        // A --json run prints one object per port, then a summary object: three lines for two
        // devices.
        const CliRun run = runCli(QStringList{u"find"_s, u"--json"_s} + ports(), m_listed);
        QCOMPARE(run.exitCode, 0);
        const QList<QJsonObject> lines = jsonLines(run.out);
        QCOMPARE(lines.size(), 3);
        QMap<QString, QJsonObject> byPath;
        // The probe order of the ports is not assumed, so the two port objects are looked up by
        // path.
        for (const QJsonObject &port : lines.mid(0, 2))
            byPath.insert(port.value(u"path"_s).toString(), port);
        for (SimLine *line : {&m_first, &m_second}) {
            const QJsonObject port = byPath.value(line->slavePath());
            QCOMPARE(port.value(u"state"_s).toString(), u"found"_s);
            // The ports are listed through m_listed, so each one has a COM number of at least 1.
            QVERIFY(port.value(u"com"_s).toInt() >= 1);
            QCOMPARE(port.value(u"speed"_s).toInt(), 115200);
            QCOMPARE(port.value(u"model"_s).toString(), u"KS-20"_s);
            QCOMPARE(port.value(u"serial"_s).toString(), line->device().serialNo());
            QCOMPARE(port.value(u"country"_s).toString(), u"CZ"_s);
        }
        QCOMPARE(lines.last().value(u"ok"_s).toBool(), true);
        QCOMPARE(lines.last().value(u"devices"_s).toInt(), 2);

        // Text mode prints tab-separated rows: the COM name in field 0, "device" in field 2, the
        // speed in field 3 and the country in field 6, then a summary row.
        const CliRun text = runCli(QStringList{u"find"_s} + ports(), m_listed);
        QCOMPARE(text.exitCode, 0);
        const QStringList rows = text.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 3);
        for (const QString &row : rows.mid(0, 2)) {
            const QStringList fields = row.split(u'\t');
            QVERIFY2(fields.value(0).startsWith(u"COM"_s) && fields.value(2) == u"device"_s, qPrintable(row));
            QCOMPARE(fields.value(3), u"115200 baud"_s);
            QCOMPARE(fields.value(6), u"country CZ (14)"_s);
        }
        QCOMPARE(rows.last(), u"2 device(s) found"_s);
    }

    void portNamedTwiceIsProbedOnce()
    {
        // The same port twice, once by a link of its own: one port, one device.
        QTemporaryDir dir;
        const QString link = dir.filePath(u"device-link"_s);
        // The symlink must exist, or the run below would not name the same port twice.
        QVERIFY(QFile::link(m_first.slavePath(), link));
        const QString first = u"--port="_s + m_first.slavePath();
        // The same path twice, then the link, all resolving to one port, so there is one row plus
        // the summary.
        const CliRun run = runCli({u"find"_s, first, first, u"--port="_s + link});
        QCOMPARE(run.exitCode, 0);
        const QStringList rows = run.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.last(), u"1 device(s) found"_s);
    }

    void selectStoresOnlyOneDevice()
    {
        // The key is read before the runs so each check below sees only what find --select wrote
        // there.
        const QString key = portKey();
        // Two devices: which one is meant is not for the program to guess.
        CliRun run = runCli(QStringList{u"find"_s, u"--select"_s} + ports(), m_listed);
        // With two devices, find exits with 2 and stores nothing, so the default -1 comes back
        // from the registry.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(u"2 devices found"_s), qPrintable(run.err));
        QCOMPARE(ReadRegDword(key, u"Com-RealNumber"_s, -1), -1);

        // Only the listed second port is probed, so there is exactly one device to select.
        run = runCli({u"find"_s, u"--select"_s, u"--json"_s, u"--port="_s + m_second.slavePath()}, m_listed);
        QCOMPARE(run.exitCode, 0);
        const QJsonObject found = jsonLines(run.out).first();
        const QJsonObject summary = jsonLines(run.out).last();
        // The summary names the selection as "COM" followed by the number reported for the found
        // port.
        QCOMPARE(summary.value(u"selected"_s).toString(), u"COM%1"_s.arg(found.value(u"com"_s).toInt()));
        QCOMPARE(ReadRegDword(key, u"Com-RealNumber"_s, -1), found.value(u"com"_s).toInt());
        QCOMPARE(ReadRegString(key, u"Com-FullName"_s), m_second.slavePath());

        // A port the system does not list has no COM number to store.
        run = runCli({u"find"_s, u"--select"_s, u"--port="_s + m_first.slavePath()});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.out.startsWith(u"-\t"_s + m_first.slavePath() + u"\tdevice\t"_s), qPrintable(run.out));
        // The value stored by the second run is still there, so this check relies on the steps
        // running in this order.
        QCOMPARE(ReadRegString(key, u"Com-FullName"_s), m_second.slavePath());
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("no such port") << QStringList{u"find"_s, u"--port=/dev/kassonic-none"_s}
                                      << u"/dev/kassonic-none: no such port"_s;
        QTest::newRow("unknown option") << QStringList{u"find"_s, u"--yes"_s}
                                        << u"find takes --json, --port=PATH and --select, not --yes"_s;
        QTest::newRow("empty port") << QStringList{u"find"_s, u"--port="_s} << u"--port takes the path of a serial port"_s;
    }
    void badUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        // Usage errors are checked without the listed ports.
        const CliRun run = runCli(args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        // Usage errors leave stdout empty and print exactly one prefixed line on stderr.
        QCOMPARE(run.err, u"kassonic-cli: "_s + error + u'\n');
    }
};

QTEST_GUILESS_MAIN(TestCliFind)
#include "test_clifind.moc"
