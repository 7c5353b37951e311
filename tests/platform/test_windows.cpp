// The Windows side of the OS layer, run under Wine: the registry store, the
// code pages, file replacement and the locked append, the known folders and
// the stop event.

#include "platform/CodePage.h"
#include "platform/FileReplace.h"
#include "platform/Folders.h"
#include "platform/LockedAppend.h"
#include "platform/LongPath_win.h"
#include "platform/PortEnumerator.h"
#include "platform/Registry.h"
#include "platform/StopEvent.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <windows.h>

using namespace Qt::StringLiterals;

// Checks the Windows implementations: registry values against the real registry, code page
// conversion, file replacement and locked append, the user data folder and its move, long path
// conversion, the stop event, and COM name resolution.
class TestWindows : public QObject
{
    Q_OBJECT

private slots:
    void registryKeepsTypesApart();
    void registryValueUnderTheNamedKey();
    void codePagesRoundTrip_data();
    void codePagesRoundTrip();
    void replaceKeepsOldFileOnFailure();
    void replaceRemovesStraysOfDeadProcesses();
    void lockedAppendWaitsForAnotherWriter();
    void appDataIsTheLocalFolder();
    void appDataMovesFromRoamingOnce();
    void longPaths_data();
    void longPaths();
    void replaceBeyond260Characters();
    void stopEventWakesAWait();
    void comNamesResolve_data();
    void comNamesResolve();
};

// Values written here go under HKEY_CURRENT_USER, as registryValueUnderTheNamedKey checks with the
// plain Windows API.
static const QString Key = u"Software\\Velmora Technology\\Kassonic\\instance3\\ComPortSettings"_s;

void TestWindows::registryKeepsTypesApart()
{
    // The string holds backslashes, an en dash and a non-ASCII letter, so it only round-trips if
    // the store keeps full Unicode.
    QVERIFY(WriteRegString(Key, u"Com-FullName"_s, u"\\\\.\\COM7 – ž"_s));
    QVERIFY(WriteRegDword(Key, u"Com-RealNumber"_s, 7));
    QCOMPARE(ReadRegString(Key, u"Com-FullName"_s), u"\\\\.\\COM7 – ž"_s);
    QCOMPARE(ReadRegDword(Key, u"Com-RealNumber"_s, 0), 7);
    // a number read as a string, and a string read as a number, give the default
    QCOMPARE(ReadRegString(Key, u"Com-RealNumber"_s, u"def"_s), u"def"_s);
    QCOMPARE(ReadRegDword(Key, u"Com-FullName"_s, -5), -5);
    QCOMPARE(ReadRegDword(Key, u"missing"_s, 42), 42);
    // an empty string stays a string
    QVERIFY(WriteRegString(Key, u"empty"_s, QString()));
    QCOMPARE(ReadRegString(Key, u"empty"_s, u"def"_s), QString());
    // -1 is stored as the DWORD 0xFFFFFFFF and comes back as -1
    QVERIFY(WriteRegDword(Key, u"negative"_s, -1));
    QCOMPARE(ReadRegDword(Key, u"negative"_s, 0), -1);
}

// Reads the value through RegGetValueW rather than the wrapper; RRF_RT_ANY accepts any type, so a
// value stored with the wrong type reaches the type check instead of failing the call.
void TestWindows::registryValueUnderTheNamedKey()
{
    QVERIFY(WriteRegDword(Key, u"Com-RealNumber"_s, 12));
    // what another Windows program sees: a REG_DWORD under HKEY_CURRENT_USER\<key>
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    // utf16() can be cast to wchar_t because wchar_t is a 16-bit UTF-16 unit on Windows.
    QCOMPARE(::RegGetValueW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t *>(Key.utf16()), L"Com-RealNumber",
                            RRF_RT_ANY, &type, &value, &size),
             LSTATUS(ERROR_SUCCESS));
    QCOMPARE(type, DWORD(REG_DWORD));
    QCOMPARE(value, DWORD(12));
}

void TestWindows::codePagesRoundTrip_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // bytes of the letters in the published tables of the code pages
    QTest::newRow("1250 Czech") << 1250 << u"Žluťoučký kůň"_s << QByteArray("\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2");
    QTest::newRow("1251 Cyrillic") << 1251 << u"Касса"_s << QByteArray("\xCA\xE0\xF1\xF1\xE0");
    QTest::newRow("1253 Greek") << 1253 << u"ΑΦΜ"_s << QByteArray("\xC1\xD6\xCC");
    QTest::newRow("1252 euro") << 1252 << u"€ 5"_s << QByteArray("\x80 5");
    QTest::newRow("1254 Turkish") << 1254 << u"ğış"_s << QByteArray("\xF0\xFD\xFE");
}

// Each row converts in both directions; "中" is in none of these pages, so every row must turn it
// into "?".
void TestWindows::codePagesRoundTrip()
{
    QFETCH(int, codePage);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(platform::codepage::fromUnicode(text, codePage), bytes);
    QCOMPARE(platform::codepage::toUnicode(bytes, codePage), text);
    // a character the page cannot hold becomes '?'; a byte the page leaves undefined is no character
    QCOMPARE(platform::codepage::fromUnicode(u"中"_s, codePage), QByteArray("?"));
    // Only the 1253 row checks the undefined byte, which must come back as U+FFFD.
    if (codePage == 1253)
        QCOMPARE(platform::codepage::toUnicode(QByteArray("\xAA"), codePage), u"\uFFFD"_s);
}

void TestWindows::replaceKeepsOldFileOnFailure()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"template.fsc"_s);
    // Replacing an existing file must overwrite it, so the second content wins.
    QVERIFY(platform::filereplace::replace(path, "first\r\n").ok());
    QVERIFY(platform::filereplace::replace(path, "second\r\n").ok());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("second\r\n"));
    f.close();

    // a target another program holds open without sharing cannot be replaced: the old bytes stay
    HANDLE held = ::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                                GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    const platform::filereplace::Outcome failed = platform::filereplace::replace(path, "third\r\n");
    ::CloseHandle(held);
    QVERIFY(!failed.ok());
    // describe() is the failure message, and systemText must be non-empty for a failed replace.
    QVERIFY2(!failed.systemText().isEmpty(), qPrintable(failed.describe()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("second\r\n"));
    // and no temporary file is left beside it
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"template.fsc"_s});
}

void TestWindows::replaceRemovesStraysOfDeadProcesses()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"settings.txt"_s);
    // a process id no process has (ids are multiples of four) and this process's own
    const QString dead = dir.filePath(u"settings.txt.4294967291-0000abcd.kassonic-tmp"_s);
    const QString own =
        dir.filePath(u"settings.txt.%1-0000abcd.kassonic-tmp"_s.arg(qint64(::GetCurrentProcessId())));
    for (const QString &name : {dead, own}) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(platform::filereplace::removeStrays(path), 1);
    QVERIFY(!QFile::exists(dead));
    QVERIFY(QFile::exists(own));
}

void TestWindows::lockedAppendWaitsForAnotherWriter()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Errors.txt"_s);
    // The third argument is how long to wait for the lock, in milliseconds.
    QVERIFY(platform::appendLocked(path, "one\r\n", 100));
    // another instance holds the lock for a while: the line waits for it instead of being lost
    HANDLE other = ::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                                 GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    QVERIFY(other != INVALID_HANDLE_VALUE);
    OVERLAPPED range{};
    // MAXDWORD for both the low and high length covers every byte from offset 0, so the append
    // cannot take any part of the file.
    QVERIFY(::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &range));
    // With the lock held, a 50 ms wait must fail; the final content shows that the failed line
    // wrote nothing.
    QVERIFY(!platform::appendLocked(path, "lost\r\n", 50));
    // The unlock must use the same handle, range and OVERLAPPED as the lock; the 200 ms delay
    // falls well inside the 5000 ms wait below.
    QThread *release = QThread::create([&] {
        QThread::msleep(200);
        ::UnlockFileEx(other, 0, MAXDWORD, MAXDWORD, &range);
    });
    release->start();
    QVERIFY(platform::appendLocked(path, "two\r\n", 5000));
    release->wait();
    // QThread::create gives a thread with no parent, so it is deleted here after wait.
    delete release;
    ::CloseHandle(other);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("one\r\ntwo\r\n"));
}

void TestWindows::appDataIsTheLocalFolder()
{
    const QString folder = platform::folders::userDataFolder();
    QVERIFY(!folder.isEmpty());
    // Both sides are cleaned and lower-cased, so separators and letter case cannot cause a
    // mismatch with LOCALAPPDATA.
    QCOMPARE(QDir::cleanPath(folder).toLower(),
             QDir::cleanPath(QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"))).toLower());
    const QString made = platform::folders::ensureAppDataFolder();
    QCOMPARE(made, folder + u"/Kassonic"_s);
    QVERIFY(QFileInfo(made).isDir());
}

void TestWindows::appDataMovesFromRoamingOnce()
{
    const QString local = platform::folders::userDataFolder() + u"/Kassonic"_s;
    const QString roaming = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA")) + u"/Kassonic"_s;
    // Both folders are cleared first so the move actually runs, rather than finding a local folder
    // already in place.
    QVERIFY(QDir(local).removeRecursively());
    QVERIFY(QDir(roaming).removeRecursively());
    // an earlier version's database with its write-ahead log, a spooled row and a log
    const QList<std::pair<QString, QByteArray>> files{{u"history.sqlite"_s, "SQLite format 3 rows"},
                                                      {u"history.sqlite-wal"_s, "not yet checkpointed"},
                                                      {u"history-spool/row.json"_s, "{\"id\":1}"},
                                                      {u"Log Files/Operations 2026-01-02.txt"_s, "a line\r\n"}};
    for (const auto &[name, bytes] : files) {
        QVERIFY(QDir().mkpath(QFileInfo(roaming + u'/' + name).absolutePath()));
        QFile file(roaming + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // After the call every file, including those in subfolders and the name with a space, must sit
    // in the local folder with the same bytes, and the roaming folder must be gone.
    QCOMPARE(platform::folders::ensureAppDataFolder(), local);
    for (const auto &[name, bytes] : files) {
        QFile file(local + u'/' + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(file.readAll(), bytes);
    }
    QVERIFY(!QFileInfo::exists(roaming));

    // Once moved, a roaming folder made later (an old version run again) is left alone.
    QVERIFY(QDir().mkpath(roaming));
    // A second call must leave a newly made roaming folder alone and keep the moved files.
    QCOMPARE(platform::folders::ensureAppDataFolder(), local);
    QVERIFY(QFileInfo(roaming).isDir());
    QVERIFY(QFileInfo::exists(local + u"/history.sqlite"_s));
    QDir(roaming).removeRecursively();
}

void TestWindows::longPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("native");
    QTest::newRow("drive") << u"C:/Users/a/../b/file.txt"_s << u"\\\\?\\C:\\Users\\b\\file.txt"_s;
    QTest::newRow("share") << u"//server/share/x.txt"_s << u"\\\\?\\UNC\\server\\share\\x.txt"_s;
    QTest::newRow("COM port stays") << u"\\\\.\\COM5"_s << u"\\\\.\\COM5"_s;
    QTest::newRow("prefixed stays") << u"\\\\?\\D:\\x"_s << u"\\\\?\\D:\\x"_s;
}

void TestWindows::longPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, native);
    QCOMPARE(QString::fromStdWString(platform::longNativePath(path)), native);
}

void TestWindows::replaceBeyond260Characters()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString folder = dir.path();
    // Appends 40-character names until the folder is at least 300 characters, so the file path is
    // sure to exceed MAX_PATH (260).
    while (folder.size() < 300)
        folder += u"/a-folder-name-of-forty-characters-------"_s;
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + u"/history.sqlite"_s;
    QVERIFY(file.size() > MAX_PATH);
    QVERIFY(platform::filereplace::replace(file, QByteArray("first")).ok());
    QVERIFY(platform::filereplace::replace(file, QByteArray("second")).ok());
    // The append works at this length too, and the final content shows that the second replace and
    // the append both landed.
    QVERIFY(platform::appendLocked(file, QByteArray(" and more"), 1000));
    QFile read(file);
    QVERIFY(read.open(QIODevice::ReadOnly));
    QCOMPARE(read.readAll(), QByteArray("second and more"));
}

void TestWindows::stopEventWakesAWait()
{
    platform::StopEvent stop;
    QVERIFY(!stop.isSet());
    QElapsedTimer timer;
    timer.start();
    QThread *setter = QThread::create([&] {
        QThread::msleep(100);
        stop.set();
    });
    setter->start();
    // The setter fires after 100 ms; finishing in under 5000 ms shows the wait was woken by set,
    // not by its 10 s timeout.
    QVERIFY(stop.wait(10000));
    QVERIFY(timer.elapsed() < 5000);
    setter->wait();
    delete setter;
    QVERIFY(stop.isSet());
    // reset clears the event, so a short wait then times out and returns false.
    stop.reset();
    QVERIFY(!stop.wait(10));
}

void TestWindows::comNamesResolve_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    // COMn in any case, with a leading zero dropped, becomes \\.\COMn; device and interface paths
    // pass unchanged, and so does a name without a number.
    QTest::newRow("COM3") << u"COM3"_s << u"\\\\.\\COM3"_s;
    QTest::newRow("lower case, leading zero") << u"com07"_s << u"\\\\.\\COM7"_s;
    QTest::newRow("device path") << u"\\\\.\\COM12"_s << u"\\\\.\\COM12"_s;
    QTest::newRow("interface path unchanged") << u"\\\\?\\USB#VID_0483&PID_5740#1#{x}"_s
                                              << u"\\\\?\\USB#VID_0483&PID_5740#1#{x}"_s;
    QTest::newRow("not a port") << u"COMX"_s << u"COMX"_s;
}

void TestWindows::comNamesResolve()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(platform::resolvePortPath(name), path);
}

QTEST_GUILESS_MAIN(TestWindows)
#include "test_windows.moc"
