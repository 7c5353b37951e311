/*
 * Builds a temporary folder holding a five-byte file, an empty file, a folder, a FIFO and a
 * symbolic link to the file, then reads one path per data row with platform::fileread::read under
 * a link policy and a byte limit. Each row then checks the outcome's kind, bytes and reason text.
 * Rows whose name starts with '/' read a system path such as /dev/null instead. Every row rebuilds
 * the whole tree in a fresh folder, so no row depends on another.
 */
#include "platform/FileRead.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using platform::fileread::Links;
using Kind = platform::fileread::Outcome::Kind;

// The one reader behind templates and certificate working files: whatever stands at
// the path, it answers at once with the bytes or a reason, never more than asked for.
class TestFileRead : public QObject
{
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("links");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // Links and Outcome::Kind are carried as int because the columns are declared int; read()
        // casts them back before comparing.
        const int follow = int(Links::Follow), refuse = int(Links::Refuse);
        QTest::newRow("file") << u"file"_s << follow << qint64(5) << int(Kind::Ok) << "12345"_ba << QString();
        // The limit is inclusive. The file holds 5 bytes, so a limit of 5 gives Ok and a limit of
        // 4 gives TooLarge, with neither bytes nor a reason.
        QTest::newRow("one byte over") << u"file"_s << follow << qint64(4) << int(Kind::TooLarge) << QByteArray()
                                       << QString();
        // A zero-byte file under a zero limit is Ok with empty bytes, not TooLarge.
        QTest::newRow("empty") << u"empty"_s << follow << qint64(0) << int(Kind::Ok) << QByteArray() << QString();
        QTest::newRow("missing") << u"missing"_s << follow << qint64(9) << int(Kind::OpenFailed) << QByteArray()
                                 << u"No such file or directory"_s;
        QTest::newRow("folder") << u"folder"_s << follow << qint64(9) << int(Kind::NotRegular) << QByteArray()
                                << u"a folder"_s;
        // A plain open of a FIFO for reading waits for a writer, so this row expects NotRegular to
        // come back without anyone writing.
        QTest::newRow("FIFO without a writer")
            << u"fifo"_s << follow << qint64(9) << int(Kind::NotRegular) << QByteArray() << u"a FIFO (named pipe)"_s;
        QTest::newRow("link followed") << u"link"_s << follow << qint64(9) << int(Kind::Ok) << "12345"_ba << QString();
        // Refusing links turns the link into an open failure whose reason is the system's ELOOP
        // text, not into NotRegular.
        QTest::newRow("link refused") << u"link"_s << refuse << qint64(9) << int(Kind::OpenFailed) << QByteArray()
                                      << u"Too many levels of symbolic links"_s;
        QTest::newRow("device") << u"/dev/null"_s << follow << qint64(9) << int(Kind::NotRegular) << QByteArray()
                                << u"a character device"_s;
    }

    void read()
    {
        QFETCH(QString, name);
        QFETCH(int, links);
        QFETCH(qint64, limit);
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(u"file"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("12345");
        file.close();
        QFile empty(dir.filePath(u"empty"_s));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
        // mkfifo returns 0 on success; mode 0600 keeps the pipe to this user.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"fifo"_s)).constData(), 0600), 0);
        QVERIFY(QFile::link(dir.filePath(u"file"_s), dir.filePath(u"link"_s)));

        // Relative names resolve inside the temporary folder, absolute ones stand as given.
        const QString path = name.startsWith(u'/') ? name : dir.filePath(name);
        const auto out = platform::fileread::read(path, Links(links), limit);
        QCOMPARE(int(out.kind), kind);
        QCOMPARE(out.bytes, bytes);
        QCOMPARE(out.reason, reason);
    }
};

QTEST_GUILESS_MAIN(TestFileRead)
#include "test_fileread.moc"
