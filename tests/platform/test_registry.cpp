/*
 * Exercises the registry-style value functions (ReadRegString, ReadRegDword, WriteRegString,
 * WriteRegDword) as they are kept in a settings file: typed reads with defaults, missing keys and
 * arguments, separate keys, escaping, damaged files, the file parser, and saves made by several
 * processes at once. The test binary is also its own child process: main looks for --writer,
 * --crowd or --hold-lock and runs that child mode, and otherwise runs the QTest slots. Those slots
 * start copies of this executable and talk to them over stdin and stdout. init deletes the
 * settings file before each slot, so every slot starts without one.
 */
#include "platform/Folders.h"
#include "platform/PortNumbering.h"
#include "platform/Registry.h"
#include "platform/SettingsFile.h"
#include "platform/SettingsStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>

#include <cstdio>
#include <signal.h>
#include <unistd.h>

namespace {

// Base key for most values; tests append "3", "1", "10" or "\\Crowd" to it to get sibling or child
// keys, and "1" and "10" deliberately share a prefix.
const QString Root = QStringLiteral("Software\\Velmora Technology\\Kassonic\\instance");

/** Child mode: writes count DWORDs named "<prefix>N" as fast as it can. */
int runWriter(const QString &prefix, int count)
{
    // Each value is named prefix plus index and holds the index: prefix "a" with count 40 gives
    // a0=0 through a39=39, which twoProcessesLoseNothing reads back. The first failed write ends
    // the child with exit code 1, which the parent checks.
    for (int i = 0; i < count; ++i)
        if (!WriteRegDword(Root, prefix + QString::number(i), i))
            return 1;
    return 0;
}

// Each crowd member owns four DWORDs and pairs the first SharedValues of them with shared strings;
// after a zero-filled creation they are rewritten Passes times.
constexpr int OwnValues = 4;
constexpr int SharedValues = 3;
constexpr int Passes = 3;

// Value of own value i after the last pass, e.g. i=2 gives 302; a lost final rewrite would leave
// 0, 100+i or 200+i instead.
int finalValue(int i)
{
    return Passes * 100 + i;
}

/**
 * Child mode of the crowd test: says "ready", waits for "go" on stdin, asks (when it
 * assigns) numbers for two ports of its own and prints "<identity>=<number>"
 * lines, creates its own values, then rewrites them and the shared ones. A rewrite keeps the file's size (DWORDs, ids of one length), the case
 * in which a writer must not trust size and time stamp to tell a change.
 */
int runCrowdMember(const QString &id, bool assigns)
{
    const QString key = Root + QStringLiteral("\\Crowd");
    std::printf("ready\n");
    std::fflush(stdout);
    // "go\n" plus its terminator fits in 8 bytes; if stdin closes before a line arrives, fgets
    // fails and the child exits with 3.
    char go[8] = {};
    if (!std::fgets(go, sizeof go, stdin))
        return 3;
    if (assigns) {
        // Two identities per member, id-a and id-b, so each assigner asks for two numbers in one
        // call.
        const QList<platform::PortIdentity> ports{{id + QStringLiteral("-a"), false}, {id + QStringLiteral("-b"), false}};
        const QList<int> numbers = platform::portnumbering::assign(ports);
        // assign is expected to return one number per identity in the same order, otherwise the
        // child exits with 2.
        if (numbers.size() != ports.size())
            return 2;
        // Prints the sanitized key, the same form the parent later finds in the stored table, so
        // the two can be compared directly.
        for (qsizetype i = 0; i < ports.size(); ++i)
            std::printf("%s=%d\n", qPrintable(platform::portnumbering::sanitize(ports[i].Key)), numbers[i]);
    }
    // Creating every own value as 0 first means each later rewrite changes only digits, not the
    // length of the file.
    for (int i = 0; i < OwnValues; ++i) {
        if (!WriteRegDword(key, id + QStringLiteral("-own%1").arg(i), 0))
            return 1;
    }
    // Each pass writes own value i as pass*100+i and, for the first three, sets shared i to this
    // member's id; which member wrote shared i last is left to the race, so the parent only checks
    // that it is one of the ids.
    for (int pass = 1; pass <= Passes; ++pass) {
        for (int i = 0; i < OwnValues; ++i) {
            if (!WriteRegDword(key, id + QStringLiteral("-own%1").arg(i), pass * 100 + i))
                return 1;
            if (i < SharedValues && !WriteRegString(key, QStringLiteral("shared%1").arg(i), id))
                return 1;
        }
    }
    return 0;
}

/** Child mode: takes the store's lock, says so, and keeps it until killed. */
int holdLock()
{
    // ::pause returns only when a signal is handled, so the callback never finishes and keeps
    // holding whatever update holds while it runs, until the parent sends SIGKILL; "locked" tells
    // the parent that point has been reached.
    platform::settingsstore::update([](platform::settingsstore::Map &) {
        std::printf("locked\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
        return false;
    });
    return 1;
}

/** The COM number table as stored: identity -> number. */
QHash<QString, int> storedAssignments()
{
    // The stored text is a ';'-separated list of "number=identity" entries, inverted here into
    // identity -> number to match handedOut, e.g. "3=p12-a;4=p12-b" gives {p12-a: 3, p12-b: 4}.
    QHash<QString, int> table;
    const QString text = ReadRegString(platform::portnumbering::storeKey(), QStringLiteral("Assignments"));
    for (const QString &entry : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(u'=');
        table.insert(entry.mid(eq + 1), entry.left(eq).toInt());
    }
    return table;
}

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    // Removing the file before each slot keeps a value written by an earlier slot from satisfying
    // a later read.
    void init()
    {
        QFile::remove(platform::folders::settingsFile());
    }

    // Each row writes one value named V, either as a string or as a DWORD, then reads it both ways
    // with defaults "def" and -7; reading a value as the wrong type must yield the default.
    void typedValues_data()
    {
        QTest::addColumn<bool>("writeString");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("expectString");
        QTest::addColumn<int>("expectNumber");

        // a number read as a string gives the default, and the reverse
        QTest::newRow("string") << true << QStringLiteral("COM3") << 0 << QStringLiteral("COM3") << -7;
        // An empty string is still stored as a string, so the string read returns the empty text,
        // not "def".
        QTest::newRow("empty string") << true << QString() << 0 << QString() << -7;
        QTest::newRow("digits as string stay a string") << true << QStringLiteral("12") << 0
                                                        << QStringLiteral("12") << -7;
        QTest::newRow("dword") << false << QString() << 42 << QStringLiteral("def") << 42;
        QTest::newRow("negative dword") << false << QString() << -1 << QStringLiteral("def") << -1;
        // The largest positive int must round-trip unchanged.
        QTest::newRow("dword max") << false << QString() << int(0x7fffffff) << QStringLiteral("def")
                                   << int(0x7fffffff);
    }

    void typedValues()
    {
        QFETCH(bool, writeString);
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(QString, expectString);
        QFETCH(int, expectNumber);
        // Same key shape as the one the Windows test writes to.
        const QString key = Root + QStringLiteral("3\\ComPortSettings");
        QVERIFY(writeString ? WriteRegString(key, QStringLiteral("V"), text)
                            : WriteRegDword(key, QStringLiteral("V"), number));
        QCOMPARE(ReadRegString(key, QStringLiteral("V"), QStringLiteral("def")), expectString);
        QCOMPARE(ReadRegDword(key, QStringLiteral("V"), -7), expectNumber);
    }

    // A missing name or a missing key gives the default. With an empty key or name, ReadRegString
    // returns an empty string instead of its default, ReadRegDword still returns its default, and
    // writes fail.
    void missingValues()
    {
        QVERIFY(WriteRegString(Root, QStringLiteral("Present"), QStringLiteral("x")));
        QCOMPARE(ReadRegString(Root, QStringLiteral("Absent"), QStringLiteral("def")), QStringLiteral("def"));
        QCOMPARE(ReadRegString(Root + QStringLiteral("\\NoKey"), QStringLiteral("Present"), QStringLiteral("def")),
                 QStringLiteral("def"));
        QCOMPARE(ReadRegDword(Root, QStringLiteral("Absent"), 5), 5);
        // missing arguments
        QCOMPARE(ReadRegString(QString(), QStringLiteral("Present"), QStringLiteral("def")), QString());
        QCOMPARE(ReadRegString(Root, QString(), QStringLiteral("def")), QString());
        QCOMPARE(ReadRegDword(Root, QString(), 5), 5);
        QCOMPARE(ReadRegDword(QString(), QStringLiteral("Present"), 5), 5);
        QVERIFY(!WriteRegDword(QString(), QStringLiteral("x"), 1));
        QVERIFY(!WriteRegString(Root, QString(), QStringLiteral("x")));
    }

    // Root+"1" and Root+"10" must not mix despite the shared prefix. The name "a/b%2F" must stay
    // one name, so reading "a" under Settings finds nothing; map keys use '/' as their separator,
    // as fileFormatParsesEachLine shows.
    void keysAreSeparate()
    {
        // the same name under two keys, a name with a slash, a key sharing a prefix
        QVERIFY(WriteRegDword(Root + QStringLiteral("1"), QStringLiteral("EcrID"), 11));
        QVERIFY(WriteRegDword(Root + QStringLiteral("10"), QStringLiteral("EcrID"), 10));
        QVERIFY(WriteRegDword(Root, QStringLiteral("EcrID"), 1));
        QVERIFY(WriteRegString(QStringLiteral("Settings"), QStringLiteral("a/b%2F"), QStringLiteral("slash")));
        QCOMPARE(ReadRegDword(Root + QStringLiteral("1"), QStringLiteral("EcrID"), 0), 11);
        QCOMPARE(ReadRegDword(Root + QStringLiteral("10"), QStringLiteral("EcrID"), 0), 10);
        QCOMPARE(ReadRegDword(Root, QStringLiteral("EcrID"), 0), 1);
        QCOMPARE(ReadRegString(QStringLiteral("Settings"), QStringLiteral("a/b%2F")), QStringLiteral("slash"));
        QCOMPARE(ReadRegString(QStringLiteral("Settings"), QStringLiteral("a")), QString());
    }

    void textsRoundTrip()
    {
        // Holds backslashes, quotes, CR LF, a tab, non-ASCII letters, a control character, a
        // bracketed text and text that looks like a DWORD entry; all of it must come back intact.
        const QString awkward = QStringLiteral("C:\\Program Files\\\"x\"\r\n\ttab \u010c\u0161 \x01 [s] \"=dword:1\"");
        QVERIFY(WriteRegString(QStringLiteral("Settings"), QStringLiteral("LastUsedFiscFile"), awkward));
        QCOMPARE(ReadRegString(QStringLiteral("Settings"), QStringLiteral("LastUsedFiscFile")), awkward);
        // The raw file must still hold the section header and the quoted name, so the awkward text
        // did not break the line structure.
        QFile file(platform::folders::settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY(content.contains("[Settings]"));
        QVERIFY(content.contains("\"LastUsedFiscFile\"=\""));
    }

    // Each row has a valid Good=7 under [K] followed by one damaged entry named Cut.
    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated string") << QByteArray("[K]\n\"Good\"=dword:00000007\n\"Cut\"=\"abc");
        QTest::newRow("truncated dword") << QByteArray("[K]\n\"Good\"=dword:00000007\n\"Cut\"=dword:000");
        QTest::newRow("garbage") << QByteArray("[K]\n\"Good\"=dword:00000007\n\xff\xfe\x00zz\n\"Cut\"=?\n=\n\"\n");
        QTest::newRow("bad escape") << QByteArray("[K]\n\"Good\"=dword:00000007\n\"Cut\"=\"a\\qb\"\n");
        // Cut follows an unclosed header, and the test expects it not to be read as part of K.
        QTest::newRow("broken header") << QByteArray("[K]\n\"Good\"=dword:00000007\n[X\n\"Cut\"=dword:00000001\n");
        QTest::newRow("not hex") << QByteArray("[K]\n\"Good\"=dword:00000007\n\"Cut\"=dword:0000000g\n");
    }

    void damagedFile()
    {
        QFETCH(QByteArray, content);
        const QString path = platform::folders::settingsFile();
        // The folder may not exist yet, because init removed the file and this slot writes the raw
        // bytes itself.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        // The damaged entry reads as the default while the valid one before it still reads as 7,
        // so parsing keeps what it can.
        QCOMPARE(ReadRegDword(QStringLiteral("K"), QStringLiteral("Cut"), 3), 3);
        QCOMPARE(ReadRegString(QStringLiteral("K"), QStringLiteral("Cut"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(ReadRegDword(QStringLiteral("K"), QStringLiteral("Good"), 0), 7);
        // writing keeps the readable values, and the damaged file is kept whole beside it
        QVERIFY(WriteRegDword(QStringLiteral("K"), QStringLiteral("New"), 9));
        QCOMPARE(ReadRegDword(QStringLiteral("K"), QStringLiteral("Good"), 0), 7);
        QCOMPARE(ReadRegDword(QStringLiteral("K"), QStringLiteral("New"), 0), 9);
        QDir folder(QFileInfo(path).absolutePath());
        const QStringList kept = folder.entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")});
        QCOMPARE(kept.size(), 1);
        QFile copy(folder.filePath(kept.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), content);
        // an intact file gets no copy
        QVERIFY(WriteRegDword(QStringLiteral("K"), QStringLiteral("Newer"), 10));
        QCOMPARE(folder.entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")}).size(), 1);
        // init removes only the settings file, so the copy is deleted here; otherwise the next
        // data row would find two copies.
        QVERIFY(folder.remove(kept.first()));
    }

    void fileFormatParsesEachLine()
    {
        // Mixes a comment line, CRLF and LF endings, a blank line, a nested key A\B, an escaped
        // backslash and two hex DWORDs. Only three entries may result: the backslash in the
        // section becomes '/', "x\\y" decodes to x\y, ffffffff becomes -1 as a signed 32-bit
        // value, and 00000010 is 16.
        QByteArray text("; comment\r\n[A\\B]\r\n\"s\"=\"x\\\\y\"\r\n\"d\"=dword:ffffffff\r\n\r\n[C]\n\"d\"=dword:00000010\n");
        QBuffer buffer(&text);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QSettings::SettingsMap map;
        QVERIFY(platform::settingsfile::read(buffer, map));
        QCOMPARE(map.size(), 3);
        QCOMPARE(map.value(QStringLiteral("A/B/s")), QVariant(QStringLiteral("x\\y")));
        QCOMPARE(map.value(QStringLiteral("A/B/d")), QVariant(-1));
        QCOMPARE(map.value(QStringLiteral("C/d")), QVariant(16));
    }

    // Two children write 40 values each under Root at the same time. Each value must read back as
    // its index, so neither process's save may drop the other's values; the default -1 tells a
    // missing a0 apart from its stored 0.
    void twoProcessesLoseNothing()
    {
        constexpr int Count = 40;
        QProcess first;
        QProcess second;
        const QString self = QCoreApplication::applicationFilePath();
        first.start(self, {QStringLiteral("--writer"), QStringLiteral("a"), QString::number(Count)});
        second.start(self, {QStringLiteral("--writer"), QStringLiteral("b"), QString::number(Count)});
        QVERIFY(first.waitForFinished(60000));
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        for (int i = 0; i < Count; ++i) {
            QCOMPARE(ReadRegDword(Root, QStringLiteral("a") + QString::number(i), -1), i);
            QCOMPARE(ReadRegDword(Root, QStringLiteral("b") + QString::number(i), -1), i);
        }
    }

    // The round count comes from KASSONIC_CROWD_ROUNDS when it is a positive integer, and is 20
    // otherwise.
    void crowdLosesNothing()
    {
        // 12 writers and 8 that also take COM numbers, all let loose at once, round after round:
        // a fault that loses one value in seven runs shows in almost every run of this test.
        constexpr int Writers = 12;
        constexpr int Assigners = 8;
        const int rounds = qEnvironmentVariableIntValue("KASSONIC_CROWD_ROUNDS") > 0
            ? qEnvironmentVariableIntValue("KASSONIC_CROWD_ROUNDS")
            : 20;
        // On a RAM file system saves are fast and close together, where a race shows most.
        const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                                : QDir::tempPath();
        QTemporaryDir folder(base + QStringLiteral("/kassonic-crowd-XXXXXX"));
        QVERIFY(folder.isValid());
        // The scope guard restores XDG_CONFIG_HOME even when a QVERIFY or QCOMPARE returns early
        // from the slot.
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", savedConfig); });
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
        const QString self = QCoreApplication::applicationFilePath();
        const QString key = Root + QStringLiteral("\\Crowd");
        for (int round = 0; round < rounds; ++round) {
            // Each round starts without a settings file, which the exact comparison of
            // storedAssignments with handedOut at the end of the round relies on.
            QFile::remove(platform::folders::settingsFile());
            std::vector<std::unique_ptr<QProcess>> crowd;
            QStringList ids;
            for (int i = 0; i < Writers + Assigners; ++i) {
                // Ids p00 to p19 are zero-padded to one length; p00 to p11 only write, and p12 to
                // p19 also assign.
                const QString id = QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
                ids << id;
                auto process = std::make_unique<QProcess>();
                process->start(self, {QStringLiteral("--crowd"), id, i < Writers ? QStringLiteral("write")
                                                                                  : QStringLiteral("assign")});
                QVERIFY(process->waitForStarted());
                crowd.push_back(std::move(process));
            }
            // all are started and waiting before any begins
            for (auto &process : crowd) {
                // Every child must have said "ready" before any receives "go", so all of them are
                // blocked on stdin when the race starts.
                QVERIFY(process->canReadLine() || process->waitForReadyRead(30000));
                QCOMPARE(process->readLine(), QByteArray("ready\n"));
            }
            for (auto &process : crowd) {
                process->write("go\n");
                QVERIFY(process->waitForBytesWritten(30000));
            }
            QHash<QString, int> handedOut;
            for (auto &process : crowd) {
                QVERIFY(process->waitForFinished(120000));
                QCOMPARE(process->exitCode(), 0);
                // Output lines are "name=number"; eq > 0 skips lines without '=' and the empty
                // piece after the final newline.
                for (const QByteArray &line : process->readAllStandardOutput().split('\n')) {
                    const qsizetype eq = line.indexOf('=');
                    if (eq > 0)
                        handedOut.insert(QString::fromUtf8(line.left(eq)), line.mid(eq + 1).toInt());
                }
            }
            // Every member's own values must hold their final-pass value, and every shared value
            // must name one of the members.
            for (const QString &id : ids) {
                for (int i = 0; i < OwnValues; ++i)
                    QCOMPARE(ReadRegDword(key, id + QStringLiteral("-own%1").arg(i), -1), finalValue(i));
            }
            for (int i = 0; i < SharedValues; ++i)
                QVERIFY(ids.contains(ReadRegString(key, QStringLiteral("shared%1").arg(i))));
            // every number handed out is kept, and no number went to two ports
            QCOMPARE(handedOut.size(), 2 * Assigners);
            QCOMPARE(storedAssignments(), handedOut);
            const QList<int> numbers = handedOut.values();
            QCOMPARE(QSet<int>(numbers.cbegin(), numbers.cend()).size(), numbers.size());
        }
    }

    void killedWriterBlocksNothing()
    {
        const QString file = platform::folders::settingsFile();
        QVERIFY(WriteRegDword(Root, QStringLiteral("Before"), 1));
        // a writer killed while it holds the lock, and the lock file it leaves behind
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock")});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        // The pid is kept because it names the stray temporary created below.
        const qint64 deadPid = holder.processId();
        ::kill(pid_t(deadPid), SIGKILL);
        QVERIFY(holder.waitForFinished(30000));
        QVERIFY(QFile::exists(file + QStringLiteral(".lock")));
        // temporaries of a save killed before its rename, and of a process that still runs
        const QString dir = QFileInfo(file).absolutePath() + u'/';
        // One temporary carries the killed child's pid and one carries the pid of this process's
        // parent, which is still running.
        const QString stray = dir + QStringLiteral("registry.conf.%1-0badf00d.kassonic-tmp").arg(deadPid);
        const QString live = dir + QStringLiteral("registry.conf.%1-0badf00d.kassonic-tmp").arg(::getppid());
        for (const QString &path : {stray, live}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("half a save");
        }

        QElapsedTimer waited;
        waited.start();
        // The write must finish within 2 seconds despite the leftover lock file, must remove the
        // dead process's temporary and must leave the live one.
        QVERIFY(WriteRegDword(Root, QStringLiteral("After"), 2));
        QVERIFY2(waited.elapsed() < 2000, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(!QFile::exists(stray));
        QVERIFY(QFile::exists(live));
        // The live temporary is removed by hand, since the write left it alone.
        QVERIFY(QFile::remove(live));
        // Before must survive the killed update, and After must have been saved.
        QCOMPARE(ReadRegDword(Root, QStringLiteral("Before"), 0), 1);
        QCOMPARE(ReadRegDword(Root, QStringLiteral("After"), 0), 2);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child modes need exactly these argument counts; anything else falls through to QTest, which
    // receives the full argc and argv.
    if (args.size() == 4 && args.at(1) == QStringLiteral("--writer"))
        return runWriter(args.at(2), args.at(3).toInt());
    if (args.size() == 4 && args.at(1) == QStringLiteral("--crowd")) {
        // the members that take COM numbers play window instances, which name themselves
        if (args.at(3) == QStringLiteral("assign"))
            QCoreApplication::setApplicationName(QStringLiteral("Kassonic"));
        return runCrowdMember(args.at(2), args.at(3) == QStringLiteral("assign"));
    }
    if (args.size() == 2 && args.at(1) == QStringLiteral("--hold-lock"))
        return holdLock();
    TestRegistry test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_registry.moc"
