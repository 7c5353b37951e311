/*
 * Tests the error journal. Each case points journal::setPath at a file in a temporary folder and
 * writes through LogException, LogError or SaveToLog. It then reads the file back to check the
 * returned entry and each timestamped line. cleanup clears the path after every case. The last
 * case checks that CKassonicApp leaves every journal path empty when its data folder cannot be
 * made, while logging still returns its entry.
 */
#include "app/Journal.h"
#include "app/KassonicApp.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { journal::setPath(QString()); }

    void entries_data()
    {
        QTest::addColumn<int>("kind"); // 0: exception with message, 1: error with text, 2: error without
        QTest::addColumn<QString>("entry");
        // An exception gives "ErrN: message", an error with text gives "ErrN text" with a space
        // and no colon, and an error without text gives "ErrN" alone.
        QTest::newRow("exception 58") << 0 << QStringLiteral("Err58: bad record");
        QTest::newRow("error with text") << 1 << QStringLiteral("Err48 GetComPortSettings error!");
        QTest::newRow("error alone") << 2 << QStringLiteral("Err59");
    }

    void entries()
    {
        QFETCH(int, kind);
        QFETCH(QString, entry);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Errors.txt"));
        journal::setPath(file);
        QString written;
        if (kind == 0)
            written = LogException(std::runtime_error("bad record"), 58);
        else if (kind == 1)
            written = LogError(QStringLiteral("GetComPortSettings error!"), 48);
        else
            written = LogError(QString(), 59);
        QCOMPARE(written, entry);
        // A second write must add a line rather than replace the file, so exactly two lines are
        // expected.
        QVERIFY(SaveToLog(QStringLiteral("second")));

        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(in.readAll());
        // Each line is a timestamp, a tab, the entry and CRLF; the split below drops the CRLF, so
        // each line gets it back before matching.
        static const QRegularExpression line(
            QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\t(.*)\r\n$"));
        const QStringList lines = content.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(line.match(lines.at(0) + QStringLiteral("\r\n")).captured(1), entry);
        QCOMPARE(line.match(lines.at(1) + QStringLiteral("\r\n")).captured(1), QStringLiteral("second"));
    }

    void multiLineMessageStaysOneLine()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Errors.txt"));
        journal::setPath(file);
        QVERIFY(SaveToLog(QStringLiteral("Err235: first\r\nsecond\nthird")));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray content = in.readAll();
        // Line breaks inside a message become " | ", so the only CRLF left is the one ending the
        // line.
        QCOMPARE(content.count("\r\n"), 1);
        QVERIFY(content.endsWith("Err235: first | second | third\r\n"));
    }

    void longMessageIsCut()
    {
        const std::string message(400, 'm');
        // A 400-character message comes back as its first 255 characters after the "Err49: "
        // prefix.
        QCOMPARE(LogException(std::runtime_error(message), 49), QStringLiteral("Err49: ") + QString(255, u'm'));
    }

    void nothingWritten()
    {
        QTemporaryDir dir;
        journal::setPath(QString());
        // With no path, saving fails; with a path, an empty message fails and creates no file; a
        // path whose folder is missing fails too.
        QVERIFY(!SaveToLog(QStringLiteral("x")));
        journal::setPath(dir.filePath(QStringLiteral("j.txt")));
        QVERIFY(!SaveToLog(QString()));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("j.txt"))));
        journal::setPath(dir.filePath(QStringLiteral("missing/j.txt")));
        QVERIFY(!SaveToLog(QStringLiteral("x")));
    }

    void skippedWhenFolderCannotBeMade()
    {
#ifdef _WIN32
        QSKIP("the data folder comes from the known-folder API there, which no variable can block");
#endif
        QTemporaryDir dir;
        // the data folder is a plain file, so no folder can be made below it
        const QString blocker = dir.filePath(QStringLiteral("data"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", blocker.toUtf8());
        {
            CKassonicApp app({QStringLiteral("kassonic")});
            QVERIFY(app.InitInstance());
            QCOMPARE(app.AppDataFolder, QString());
            QCOMPARE(app.JournalPath, QString());
            QCOMPARE(journal::path(), QString());
            // Logging works without any journal file and still returns the formatted entry.
            QCOMPARE(LogError(QStringLiteral("still handled"), 50), QStringLiteral("Err50 still handled"));
        }
        qputenv("XDG_DATA_HOME", saved);
        // The temporary folder holds only the blocker afterwards, so nothing was created in it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("data")});
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "test_journal.moc"
