#include "platform/Folders.h"
#include "platform/Registry.h"
#include "platform/SettingsFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

const QString Root = QStringLiteral("Software\\Velmora Technology\\Kassonic\\instance");

/** Child mode: writes count DWORDs named "<prefix>N" as fast as it can. */
int runWriter(const QString &prefix, int count)
{
    for (int i = 0; i < count; ++i)
        if (!WriteRegDword(Root, prefix + QString::number(i), i))
            return 1;
    return 0;
}

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QFile::remove(platform::folders::settingsFile());
    }

    void typedValues_data()
    {
        QTest::addColumn<bool>("writeString");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("expectString");
        QTest::addColumn<int>("expectNumber");

        // a number read as a string gives the default, and the reverse
        QTest::newRow("string") << true << QStringLiteral("COM3") << 0 << QStringLiteral("COM3") << -7;
        QTest::newRow("empty string") << true << QString() << 0 << QString() << -7;
        QTest::newRow("digits as string stay a string") << true << QStringLiteral("12") << 0
                                                        << QStringLiteral("12") << -7;
        QTest::newRow("dword") << false << QString() << 42 << QStringLiteral("def") << 42;
        QTest::newRow("negative dword") << false << QString() << -1 << QStringLiteral("def") << -1;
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
        const QString key = Root + QStringLiteral("3\\ComPortSettings");
        QVERIFY(writeString ? WriteRegString(key, QStringLiteral("V"), text)
                            : WriteRegDword(key, QStringLiteral("V"), number));
        QCOMPARE(ReadRegString(key, QStringLiteral("V"), QStringLiteral("def")), expectString);
        QCOMPARE(ReadRegDword(-7, QStringLiteral("V"), key), expectNumber);
    }

    void missingValues()
    {
        QVERIFY(WriteRegString(Root, QStringLiteral("Present"), QStringLiteral("x")));
        QCOMPARE(ReadRegString(Root, QStringLiteral("Absent"), QStringLiteral("def")), QStringLiteral("def"));
        QCOMPARE(ReadRegString(Root + QStringLiteral("\\NoKey"), QStringLiteral("Present"), QStringLiteral("def")),
                 QStringLiteral("def"));
        QCOMPARE(ReadRegDword(5, QStringLiteral("Absent"), Root), 5);
        // missing arguments
        QCOMPARE(ReadRegString(QString(), QStringLiteral("Present"), QStringLiteral("def")), QString());
        QCOMPARE(ReadRegString(Root, QString(), QStringLiteral("def")), QString());
        QCOMPARE(ReadRegDword(5, QString(), Root), 5);
        QCOMPARE(ReadRegDword(5, QStringLiteral("Present"), QString()), 5);
        QVERIFY(!WriteRegDword(QString(), QStringLiteral("x"), 1));
        QVERIFY(!WriteRegString(Root, QString(), QStringLiteral("x")));
    }

    void keysAreSeparate()
    {
        // the same name under two keys, a name with a slash, a key sharing a prefix
        QVERIFY(WriteRegDword(Root + QStringLiteral("1"), QStringLiteral("EcrID"), 11));
        QVERIFY(WriteRegDword(Root + QStringLiteral("10"), QStringLiteral("EcrID"), 10));
        QVERIFY(WriteRegDword(Root, QStringLiteral("EcrID"), 1));
        QVERIFY(WriteRegString(QStringLiteral("Settings"), QStringLiteral("a/b%2F"), QStringLiteral("slash")));
        QCOMPARE(ReadRegDword(0, QStringLiteral("EcrID"), Root + QStringLiteral("1")), 11);
        QCOMPARE(ReadRegDword(0, QStringLiteral("EcrID"), Root + QStringLiteral("10")), 10);
        QCOMPARE(ReadRegDword(0, QStringLiteral("EcrID"), Root), 1);
        QCOMPARE(ReadRegString(QStringLiteral("Settings"), QStringLiteral("a/b%2F")), QStringLiteral("slash"));
        QCOMPARE(ReadRegString(QStringLiteral("Settings"), QStringLiteral("a")), QString());
    }

    void textsRoundTrip()
    {
        const QString awkward = QStringLiteral("C:\\Program Files\\\"x\"\r\n\ttab \u010c\u0161 \x01 [s] \"=dword:1\"");
        QVERIFY(WriteRegString(QStringLiteral("Settings"), QStringLiteral("LastUsedFiscFile"), awkward));
        QCOMPARE(ReadRegString(QStringLiteral("Settings"), QStringLiteral("LastUsedFiscFile")), awkward);
        QFile file(platform::folders::settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY(content.contains("[Settings]"));
        QVERIFY(content.contains("\"LastUsedFiscFile\"=\""));
    }

    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated string") << QByteArray("[K]\n\"Good\"=dword:00000007\n\"Cut\"=\"abc");
        QTest::newRow("truncated dword") << QByteArray("[K]\n\"Good\"=dword:00000007\n\"Cut\"=dword:000");
        QTest::newRow("garbage") << QByteArray("[K]\n\"Good\"=dword:00000007\n\xff\xfe\x00zz\n\"Cut\"=?\n=\n\"\n");
        QTest::newRow("bad escape") << QByteArray("[K]\n\"Good\"=dword:00000007\n\"Cut\"=\"a\\qb\"\n");
        QTest::newRow("broken header") << QByteArray("[K]\n\"Good\"=dword:00000007\n[X\n\"Cut\"=dword:00000001\n");
        QTest::newRow("not hex") << QByteArray("[K]\n\"Good\"=dword:00000007\n\"Cut\"=dword:0000000g\n");
    }

    void damagedFile()
    {
        QFETCH(QByteArray, content);
        const QString path = platform::folders::settingsFile();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        QCOMPARE(ReadRegDword(3, QStringLiteral("Cut"), QStringLiteral("K")), 3);
        QCOMPARE(ReadRegString(QStringLiteral("K"), QStringLiteral("Cut"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(ReadRegDword(0, QStringLiteral("Good"), QStringLiteral("K")), 7);
        // writing keeps the readable values, and the damaged file is kept whole beside it
        QVERIFY(WriteRegDword(QStringLiteral("K"), QStringLiteral("New"), 9));
        QCOMPARE(ReadRegDword(0, QStringLiteral("Good"), QStringLiteral("K")), 7);
        QCOMPARE(ReadRegDword(0, QStringLiteral("New"), QStringLiteral("K")), 9);
        QDir folder(QFileInfo(path).absolutePath());
        const QStringList kept = folder.entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")});
        QCOMPARE(kept.size(), 1);
        QFile copy(folder.filePath(kept.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), content);
        // an intact file gets no copy
        QVERIFY(WriteRegDword(QStringLiteral("K"), QStringLiteral("Newer"), 10));
        QCOMPARE(folder.entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")}).size(), 1);
        QVERIFY(folder.remove(kept.first()));
    }

    void fileFormatParsesEachLine()
    {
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
            QCOMPARE(ReadRegDword(-1, QStringLiteral("a") + QString::number(i), Root), i);
            QCOMPARE(ReadRegDword(-1, QStringLiteral("b") + QString::number(i), Root), i);
        }
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QStringLiteral("--writer"))
        return runWriter(args.at(2), args.at(3).toInt());
    TestRegistry test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_registry.moc"
