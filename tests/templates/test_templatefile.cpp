/*
 * Tests TemplateFile's reading and writing and TemplateDocument's open and save flow against real
 * files in a temporary folder. init() points the journal into that folder and blanks the last-used
 * registry value, so each slot can assert exactly which journal lines and stored paths its own
 * calls produced. The tests check the on-disk format (CRLF lines, then a 40-character upper-case
 * SHA-1 over the LF form), refusals of damaged or oversized files, the localised texts and journal
 * codes of failures, the handling of special files and line breaks, and which dialogs the document
 * opens. ScriptedUi replaces the dialogs with scripted answers and keeps what was offered and
 * shown.
 */
#include "templates/TemplateDocument.h"
#include "templates/TemplateFile.h"

#include "app/Journal.h"
#include "app/Texts.h"
#include "platform/Registry.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Yields an empty array when the file cannot be opened, so a missing file compares the same as an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns true only when every byte was written; tests use it to plant hand-made files that bypass
// TemplateFile.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The third value ends in an omega, which code page 1250 cannot hold, so writeThenRead expects it
// back as '?'.
const QList<TemplateLine> czechLines = {
    {u"Sériové číslo pokladny"_s, u"ABC-123"_s},
    {u"DIČ poplatníka"_s, u"CZ12345678"_s},
    {u"Provozovna"_s, u"Žižkov \u03A9"_s},
};

/** Answers the template dialogs from a script and records the messages shown. */
class ScriptedUi : public ITemplateUi
{
public:
    // Records every path the dialog started from, so tests can check what the document offered.
    QString chooseOpenPath(const QString &current) override
    {
        offeredPaths << current;
        return openAnswer;
    }
    // Counts the dialogs as well, so tests can tell whether a save asked for a path or reused the
    // current one.
    QString chooseSavePath(const QString &current) override
    {
        offeredPaths << current;
        ++saveDialogs;
        return saveAnswer;
    }
    void showMessage(const QString &text) override { messages << text; }

    QString openAnswer;
    QString saveAnswer;
    QStringList offeredPaths;
    QStringList messages;
    int saveDialogs = 0;
};

} // namespace

// Each slot runs between init() and cleanup(), so every test, and every data row, gets a fresh
// folder and an empty journal.
class TestTemplateFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void writeThenRead();
    void digestMatchesSystemSha1sum();
    void rewriteReplacesWholeFile();
    void readRefuses_data();
    void readRefuses();
    void refusalInTheUiLanguage_data();
    void refusalInTheUiLanguage();
    void readMissingFile();
    void writeCannotCreate();
    void writeCannotCreateNamesTheReason();
    void specialFilesAreNeitherReplacedNorWaitedFor_data();
    void specialFilesAreNeitherReplacedNorWaitedFor();
    void linkToARegularFileWritesThatFile();
    void lineBreakInAValueWritesNothing_data();
    void lineBreakInAValueWritesNothing();
    void oneLineIsOneField();
    void openRemembersPathEvenWhenRefused();
    void openCancelledChangesNothing();
    void saveWithoutPathAsksAndCancelWritesNothing();
    void saveAsMakesPathCurrentWithoutTouchingLastUsed();

private:
    QString journalText() const { return QString::fromUtf8(readAll(m_journal)); }

    // Recreated by init() and deleted in cleanup(), so files from one test never reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_journal;
};

// The journal is placed inside the temporary folder, so tests can assert that no journal file
// exists or that it holds an exact line. The last-used path is blanked so the open tests see only
// their own stores.
void TestTemplateFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_journal = m_dir->filePath(u"journal.txt"_s);
    journal::setPath(m_journal);
    WriteRegString(u"Settings"_s, u"LastUsedFiscFile"_s, QString());
}

// The journal path is cleared before the folder is removed, so nothing writes into a deleted
// folder afterwards.
void TestTemplateFile::cleanup()
{
    journal::setPath(QString());
    m_dir.reset();
}

// Lines end in CRLF, and the digest follows the last line with no newline after it, which is why
// the file does not end with '\n'.
void TestTemplateFile::writeThenRead()
{
    const QString path = m_dir->filePath(u"cz.fsc"_s);
    QVERIFY(TemplateFile::write(path, czechLines, 1250).ok());
    const QByteArray disk = readAll(path);
    QVERIFY(disk.contains("\r\n"));
    QVERIFY(!disk.endsWith('\n'));

    const TemplateOutcome read = TemplateFile::read(path, 1250);
    QVERIFY(read.ok());
    QCOMPARE(read.journalCode, 0);
    QCOMPARE(FindFiscValueByText(read.text, czechLines[0].key), czechLines[0].value);
    QCOMPARE(FindFiscValueByText(read.text, czechLines[1].key), czechLines[1].value);
    // omega is not in code page 1250
    QCOMPARE(FindFiscValueByText(read.text, czechLines[2].key), u"Žižkov ?"_s);
    QCOMPARE(FindFiscValueByText(read.text, u"Missing"_s), QString());
    // A successful read writes nothing to the journal.
    QVERIFY(!QFile::exists(m_journal));
}

void TestTemplateFile::digestMatchesSystemSha1sum()
{
    const QString sha1sum = QStandardPaths::findExecutable(u"sha1sum"_s);
    if (sha1sum.isEmpty())
        QSKIP("sha1sum is not installed");
    const QString path = m_dir->filePath(u"digest.fsc"_s);
    QVERIFY(TemplateFile::write(path, czechLines, 1250).ok());
    const QByteArray disk = readAll(path);
    // The digest is the final 40 bytes; it covers the text before it with CRLF turned back into
    // LF.
    QByteArray hashed = disk.left(disk.size() - 40);
    hashed.replace("\r\n", "\n");

    QProcess process;
    process.start(sha1sum, {u"-"_s});
    QVERIFY(process.waitForStarted());
    process.write(hashed);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 0);
    // sha1sum prints lower-case hex followed by its file name, so the first 40 bytes are
    // upper-cased before they are compared.
    const QByteArray systemDigest = process.readAllStandardOutput().left(40);
    QCOMPARE(disk.right(40), systemDigest.toUpper());
}

void TestTemplateFile::rewriteReplacesWholeFile()
{
    const QString path = m_dir->filePath(u"again.fsc"_s);
    QVERIFY(TemplateFile::write(path, czechLines, 1250).ok());
    QVERIFY(TemplateFile::write(path, {{u"A"_s, u"1"_s}}, 1250).ok());
    // The exact bytes show that the second write replaced the whole file, with its digest computed
    // over the LF form "A:\t\t1\n".
    QCOMPARE(readAll(path), QByteArray("A:\t\t1\r\n") + TemplateFormat::digestHex("A:\t\t1\n"));
    // no temporary file is left beside it
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"again.fsc"_s});
}

void TestTemplateFile::readRefuses_data()
{
    const QByteArray text("Key:\t\tValue\n");
    QTest::addColumn<QByteArray>("content");
    // The digest is compared case-sensitively, so the same digest in lower case is refused.
    QTest::newRow("lower-case digest") << text + TemplateFormat::digestHex(text).toLower();
    // A 39-byte file is too short to hold a digest, and a 40-byte file is a digest with no text
    // before it; both are refused.
    QTest::newRow("39 bytes") << TemplateFormat::digestHex("x").left(39);
    QTest::newRow("40 bytes") << TemplateFormat::digestHex("");
    // The digest belongs to "Value", so the one changed byte in "Valuf" makes the check fail.
    QTest::newRow("damaged value") << QByteArray("Key:\t\tValuf\r\n") + TemplateFormat::digestHex(text);
    // One byte over MaxFileSize is refused whatever the content.
    QTest::newRow("larger than any template") << QByteArray(TemplateFile::MaxFileSize + 1, 'a');
}

// Every refusal gives the same message, equal to ConfirmTexts(7), with no text, no journal code
// and no journal file.
void TestTemplateFile::readRefuses()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir->filePath(u"bad.fsc"_s);
    QVERIFY(writeBytes(path, content));
    const TemplateOutcome read = TemplateFile::read(path, 1250);
    QCOMPARE(read.kind, TemplateOutcome::Kind::Refused);
    QCOMPARE(read.message, u"File Authentication FAILED!"_s);
    QCOMPARE(read.message, ConfirmTexts(7));
    QVERIFY(read.text.isEmpty());
    QCOMPARE(read.journalCode, 0);
    QVERIFY(!QFile::exists(m_journal));
}

void TestTemplateFile::refusalInTheUiLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("English") << 1033 << u"File Authentication FAILED!"_s;
    QTest::newRow("Czech") << 1029 << u"Autentikační soubor je CHYBNÝ!"_s;
    QTest::newRow("Spanish") << 3082 << u"Error autenticación de archivo!"_s;
    // The Slovenian row expects the English text.
    QTest::newRow("Slovenian carries English") << 1060 << u"File Authentication FAILED!"_s;
}

void TestTemplateFile::refusalInTheUiLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, message);
    const QString path = m_dir->filePath(u"bad.fsc"_s);
    QVERIFY(writeBytes(path, TemplateFormat::digestHex("")));
    texts::selectLanguage(language);
    const TemplateOutcome read = TemplateFile::read(path, 1250);
    // English is restored before the comparisons, so a failing QCOMPARE does not leave later tests
    // in another language.
    texts::selectLanguage(1033);
    QCOMPARE(read.kind, TemplateOutcome::Kind::Refused);
    QCOMPARE(read.message, message);
}

void TestTemplateFile::readMissingFile()
{
    const QString path = m_dir->filePath(u"missing.fsc"_s);
    const TemplateOutcome read = TemplateFile::read(path, 1250);
    QCOMPARE(read.kind, TemplateOutcome::Kind::OpenFailed);
    QCOMPARE(read.message, u"File Error while open %1 file in OnFileOpen\nNo such file or directory\n"_s.arg(path));
    // The missing file gets journal code 229. The journal line joins the message lines with " | "
    // and ends in CRLF, and it is the only line written.
    QCOMPARE(read.journalCode, 229);
    const QString journal = journalText();
    QVERIFY2(journal.contains(
                 u"\tErr229 File Error while open %1 file in OnFileOpen | No such file or directory\r\n"_s.arg(path)),
             qPrintable(journal));
    QCOMPARE(journal.count(u'\n'), 1);
}

void TestTemplateFile::writeCannotCreate()
{
    const QString path = m_dir->filePath(u"no such folder/t.fsc"_s);
    const TemplateOutcome written = TemplateFile::write(path, czechLines, 1250);
    QCOMPARE(written.kind, TemplateOutcome::Kind::CreateFailed);
#ifdef Q_OS_WIN
    const QString reason = platform::systemErrorText(3); // ERROR_PATH_NOT_FOUND, in the system's words
#else
    const QString reason = u"No such file or directory"_s;
#endif
    QCOMPARE(written.message, u"File Error while create %1 file in OnFileSave\n%2\n"_s.arg(path, reason));
    QCOMPARE(written.journalCode, 232);
    QVERIFY(journalText().contains(u"Err232 File Error while create %1 file in OnFileSave"_s.arg(path)));
    QVERIFY(!QFile::exists(path));
}

void TestTemplateFile::writeCannotCreateNamesTheReason()
{
#ifdef Q_OS_WIN
    QSKIP("the system texts and folder rights are the POSIX ones");
#else
    // A 300-character name is longer than the system allows in one path component, so the system's
    // reason is "File name too long".
    const QString longName = m_dir->filePath(QString(300, u'n') + u".fsc"_s);
    const TemplateOutcome written = TemplateFile::write(longName, czechLines, 1250);
    QCOMPARE(written.kind, TemplateOutcome::Kind::CreateFailed);
    QCOMPARE(written.message,
             u"File Error while create %1 file in OnFileSave\nFile name too long\n"_s.arg(longName));

    if (::geteuid() == 0)
        return; // the system lets root into any folder
    const QString locked = m_dir->filePath(u"locked"_s);
    QVERIFY(QDir().mkdir(locked));
    // With only read and search rights on the folder, creating a file inside it fails with
    // "Permission denied".
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString inside = locked + u"/t.fsc"_s;
    const TemplateOutcome denied = TemplateFile::write(inside, czechLines, 1250);
    // Write rights are restored before the comparison, so the temporary folder can still be
    // removed if the check fails.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(denied.message, u"File Error while create %1 file in OnFileSave\nPermission denied\n"_s.arg(inside));
#endif
}

void TestTemplateFile::specialFilesAreNeitherReplacedNorWaitedFor_data()
{
#ifdef Q_OS_WIN
    QSKIP("FIFOs, device nodes and symbolic links are POSIX files");
#else
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("openReason"); // empty: the file reads as a template would
    const QString fifo = u"a FIFO (named pipe), not a regular file"_s;
    const QString chr = u"a character device, not a regular file"_s;
    QTest::newRow("FIFO") << u"fifo"_s << fifo << fifo;
    QTest::newRow("character device") << u"null"_s << chr << chr;
    QTest::newRow("link to a device") << u"link-to-device"_s << chr << chr;
    QTest::newRow("link to a FIFO") << u"link-to-fifo"_s << fifo << fifo;
    // Root is not stopped by permission bits, so the code itself reports the read-only state,
    // while other users get the system's reason.
    QTest::newRow("read-only file") << u"read-only.fsc"_s
                                    << (::geteuid() == 0 ? u"the file is read-only"_s : u"Permission denied"_s)
                                    << QString();
    // A folder gives the system's reason on write but the code's own wording on open.
    QTest::newRow("folder") << u"folder.fsc"_s << u"Is a directory"_s << u"a folder, not a regular file"_s;
#endif
}

#ifndef Q_OS_WIN
/** The special files of the table in dir; "null" is a device node of our own, or the system's null device. */
static QString makeSpecialFiles(const QDir &dir)
{
    // Returns an empty string on success, or a short reason that QVERIFY2 prints.
    if (::mkfifo(QFile::encodeName(dir.filePath(u"fifo"_s)).constData(), 0600) != 0)
        return u"mkfifo failed"_s;
    // A device node of our own where the system allows it (as root, in CI); otherwise a link to /dev/null.
    const QString device = dir.filePath(u"null"_s);
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0
        && !QFile::link(u"/dev/null"_s, device))
        return u"no device"_s;
    // When "null" is itself a link to /dev/null, link-to-device points straight at /dev/null
    // rather than at that link.
    if (!QFile::link(QFileInfo(device).isSymLink() ? u"/dev/null"_s : device, dir.filePath(u"link-to-device"_s))
        || !QFile::link(dir.filePath(u"fifo"_s), dir.filePath(u"link-to-fifo"_s)))
        return u"no link"_s;
    // The read-only file is written by TemplateFile, so it is a valid template, which is why its
    // row expects the read to succeed.
    if (!TemplateFile::write(dir.filePath(u"read-only.fsc"_s), czechLines, 1250).ok()
        || !QFile::setPermissions(dir.filePath(u"read-only.fsc"_s), QFileDevice::ReadOwner | QFileDevice::ReadGroup))
        return u"no read-only file"_s;
    return dir.mkdir(u"folder.fsc"_s) ? QString() : u"no folder"_s;
}
#endif

void TestTemplateFile::specialFilesAreNeitherReplacedNorWaitedFor()
{
#ifdef Q_OS_WIN
    QSKIP("FIFOs, device nodes and symbolic links are POSIX files");
#else
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QFETCH(QString, openReason);
    // The files are made again for each data row, because each row gets a fresh folder from
    // init().
    const QString made = makeSpecialFiles(QDir(m_dir->path()));
    QVERIFY2(made.isEmpty(), qPrintable(made));
    const QString path = QDir(m_dir->path()).filePath(name);
    // stat follows links to their target while lstat stays on the link, so comparing both before
    // and after shows that neither the target nor the link itself was replaced.
    struct stat before = {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
    struct stat linkBefore = {};
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &linkBefore) == 0);
    const QByteArray content = S_ISREG(before.st_mode) ? readAll(path) : QByteArray();
    // This snapshot is taken before the write; afterwards the only new entry allowed is
    // journal.txt.
    const QStringList entries = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

    const TemplateOutcome written = TemplateFile::write(path, {{u"A"_s, u"1"_s}}, 1250);
    QCOMPARE(written.kind, TemplateOutcome::Kind::CreateFailed);
    QCOMPARE(written.message, u"File Error while create %1 file in OnFileSave\n%2\n"_s.arg(path, reason));
    struct stat after = {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    // a link stays the link it was
    struct stat linkAfter = {};
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &linkAfter) == 0);
    QCOMPARE(linkAfter.st_ino, linkBefore.st_ino);
    if (S_ISREG(before.st_mode))
        QCOMPARE(readAll(path), content);
    // no temporary file stays behind (the journal has the failure's line)
    QStringList left = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    QVERIFY(left.removeOne(u"journal.txt"_s));
    QCOMPARE(left, entries);

    // Reading returns at once (a FIFO without a writer would otherwise wait for ever).
    const TemplateOutcome read = TemplateFile::read(path, 1250);
    if (openReason.isEmpty()) {
        QVERIFY(read.ok());
    } else {
        QCOMPARE(read.kind, TemplateOutcome::Kind::OpenFailed);
        QCOMPARE(read.message, u"File Error while open %1 file in OnFileOpen\n%2\n"_s.arg(path, openReason));
    }
#endif
}

void TestTemplateFile::linkToARegularFileWritesThatFile()
{
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes a shortcut on Windows, not a symbolic link");
#else
    const QDir dir(m_dir->path());
    const QString target = dir.filePath(u"real.fsc"_s);
    QVERIFY(TemplateFile::write(target, czechLines, 1250).ok());
    QVERIFY(QFile::link(target, dir.filePath(u"linked.fsc"_s)));
    QVERIFY(TemplateFile::write(dir.filePath(u"linked.fsc"_s), {{u"A"_s, u"2"_s}}, 1250).ok());
    QVERIFY(QFileInfo(dir.filePath(u"linked.fsc"_s)).isSymLink());
    QCOMPARE(FindFiscValueByText(TemplateFile::read(target, 1250).text, u"A"_s), u"2"_s);
#endif
}

void TestTemplateFile::lineBreakInAValueWritesNothing_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("character");
    // The expected code is printed as four hex digits, so 0x0a appears as "U+000a" in the message.
    QTest::newRow("LF") << u"3\nVRN:\t\tINJECTED"_s << 0x0a;
    QTest::newRow("CR") << u"3\rVRN:\t\tINJECTED"_s << 0x0d;
    // For CR LF the reported character is 0x0d, the first break in the value.
    QTest::newRow("CR LF") << u"3\r\n"_s << 0x0d;
    QTest::newRow("vertical tab") << u"3\vX"_s << 0x0b;
    QTest::newRow("form feed") << u"3\fX"_s << 0x0c;
    QTest::newRow("next line") << u"3\u0085X"_s << 0x85;
    QTest::newRow("line separator") << u"3\u2028X"_s << 0x2028;
}

void TestTemplateFile::lineBreakInAValueWritesNothing()
{
    QFETCH(QString, value);
    QFETCH(int, character);
    const QString path = m_dir->filePath(u"kept.fsc"_s);
    QVERIFY(TemplateFile::write(path, czechLines, 1250).ok());
    const QByteArray before = readAll(path);
    const TemplateOutcome written = TemplateFile::write(path, {{u"Floor"_s, value}, {u"VRN"_s, u"100"_s}}, 1250);
    QCOMPARE(written.kind, TemplateOutcome::Kind::Refused);
    QCOMPARE(written.message, u"'Floor' holds a line break (U+%1): the template was not written\n"_s.arg(
                                  character, 4, 16, QLatin1Char('0')));
    // The earlier file stays byte for byte, so a refused write leaves nothing half-written.
    QCOMPARE(readAll(path), before);
}

void TestTemplateFile::oneLineIsOneField()
{
    // A file made by hand (its digest right) with a lone CR inside a value: the value stays on its line.
    const QByteArray text("Floor:\t\t3\rVRN:\t\tINJECTED\nVRN:\t\t100\n");
    QByteArray disk = text;
    disk.replace("\n", "\r\n");
    const QString path = m_dir->filePath(u"hand.fsc"_s);
    QVERIFY(writeBytes(path, disk + TemplateFormat::digestHex(text)));
    const TemplateOutcome read = TemplateFile::read(path, 1250);
    QVERIFY(read.ok());
    QCOMPARE(FindFiscValueByText(read.text, u"VRN"_s), u"100"_s);
    // The lone CR does not split the line, so VRN comes from its own line (100) and the injected
    // text stays inside Floor's value.
    QCOMPARE(FindFiscValueByText(read.text, u"Floor"_s), u"3\rVRN:\t\tINJECTED"_s);
}

void TestTemplateFile::openRemembersPathEvenWhenRefused()
{
    const QString good = m_dir->filePath(u"good.fsc"_s);
    const QString bad = m_dir->filePath(u"bad.fsc"_s);
    QVERIFY(TemplateFile::write(good, czechLines, 1250).ok());
    QVERIFY(writeBytes(bad, QByteArray(50, 'x')));

    ScriptedUi ui;
    TemplateDocument doc(ui);
    ui.openAnswer = good;
    const std::optional<QString> text = doc.open(1250);
    QVERIFY(text.has_value());
    QCOMPARE(FindFiscValueByText(*text, czechLines[1].key), czechLines[1].value);
    QVERIFY(ui.messages.isEmpty());

    ui.openAnswer = bad;
    QVERIFY(!doc.open(1250).has_value());
    QCOMPARE(ui.messages, QStringList{u"File Authentication FAILED!"_s});
    // The first dialog starts from no path and the second from the file just opened.
    QCOMPARE(ui.offeredPaths, (QStringList{QString(), good}));
    // The refused path still becomes current and is stored as last used, and a new document loads
    // it.
    QCOMPARE(doc.path(), bad);
    QCOMPARE(ReadRegString(u"Settings"_s, u"LastUsedFiscFile"_s), bad);

    TemplateDocument later(ui);
    later.loadLastUsed();
    QCOMPARE(later.path(), bad);
}

void TestTemplateFile::openCancelledChangesNothing()
{
    ScriptedUi ui;
    TemplateDocument doc(ui);
    doc.setPath(u"/some/where.fsc"_s);
    // A cancelled open returns nothing, shows no message, and keeps both the current path and the
    // stored last-used path.
    QVERIFY(!doc.open(1250).has_value());
    QCOMPARE(ui.offeredPaths, QStringList{u"/some/where.fsc"_s});
    QCOMPARE(doc.path(), u"/some/where.fsc"_s);
    QVERIFY(ui.messages.isEmpty());
    QCOMPARE(ReadRegString(u"Settings"_s, u"LastUsedFiscFile"_s), QString());
}

void TestTemplateFile::saveWithoutPathAsksAndCancelWritesNothing()
{
    ScriptedUi ui;
    TemplateDocument doc(ui);
    // A document with no path asks for one, and the unanswered dialog leaves no file behind.
    QVERIFY(!doc.save(czechLines, 1250));
    QCOMPARE(ui.saveDialogs, 1);
    QVERIFY(doc.path().isEmpty());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
}

void TestTemplateFile::saveAsMakesPathCurrentWithoutTouchingLastUsed()
{
    ScriptedUi ui;
    TemplateDocument doc(ui);
    const QString path = m_dir->filePath(u"new.fsc"_s);
    ui.saveAnswer = path;
    QVERIFY(doc.save(czechLines, 1250));
    QCOMPARE(ui.saveDialogs, 1);
    QCOMPARE(doc.path(), path);
    QVERIFY(TemplateFile::read(path, 1250).ok());
    // a later save writes to the current path without asking
    QVERIFY(doc.save({{u"A"_s, u"2"_s}}, 1250));
    // The second save reused the current path; the dialog count stayed at 1.
    QCOMPARE(ui.saveDialogs, 1);
    QCOMPARE(FindFiscValueByText(TemplateFile::read(path, 1250).text, u"A"_s), u"2"_s);
    // Saving never stores the last-used path; only opening does.
    QCOMPARE(ReadRegString(u"Settings"_s, u"LastUsedFiscFile"_s), QString());
    // a save that cannot create its file shows the message
    doc.setPath(m_dir->filePath(u"missing/x.fsc"_s));
    QVERIFY(!doc.save(czechLines, 1250));
    QCOMPARE(ui.messages.size(), 1);
    // A failed create is reported through the UI exactly once, with the same wording as
    // TemplateFile's message.
    QVERIFY(ui.messages.first().startsWith(u"File Error while create "_s));
}

QTEST_GUILESS_MAIN(TestTemplateFile)
#include "test_templatefile.moc"
