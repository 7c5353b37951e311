// How the programs' option rows read an argument: which spellings a row takes, the value it
// carries (as it stands, whatever it holds) and where the reading goes on.
#include "platform/OptionTable.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using optiontable::Spelling;

class TestOptionTable : public QObject
{
    Q_OBJECT

private slots:
    // Every row reads args from index 0 with one spelling named "opt". taken is take's result, got
    // is the value it stored, and next is where i is left.
    void take_data()
    {
        QTest::addColumn<QString>("value"); // the row's value; empty: a flag
        QTest::addColumn<bool>("separate");
        QTest::addColumn<QStringList>("args"); // read from the first
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("got");
        QTest::addColumn<int>("next"); // where the reading goes on

        QTest::newRow("flag") << QString() << false << QStringList{u"--opt"_s} << true << QString() << 0;
        // A row without a value matches only the bare name, so an attached "=1" makes it refuse
        // the argument.
        QTest::newRow("flag given a value")
            << QString() << false << QStringList{u"--opt=1"_s} << false << QString() << 0;
        // Only the first '=' splits name from value, so "--opt=a=b" yields "a=b".
        QTest::newRow("value joined") << u"X"_s << false << QStringList{u"--opt=a=b"_s} << true << u"a=b"_s << 0;
        QTest::newRow("value empty") << u"X"_s << false << QStringList{u"--opt="_s} << true << QString() << 0;
        QTest::newRow("an address as it stands") << u"PATH"_s << false << QStringList{u"--opt=rfc2217://host:4000"_s}
                                                 << true << u"rfc2217://host:4000"_s << 0;
        // With separate set, the value is the next argument and i moves to 1. With nothing after,
        // the option is still taken, with an empty value, and i still moves to 1.
        QTest::newRow("value apart") << u"X"_s << true << QStringList{u"--opt"_s, u"K=V"_s} << true << u"K=V"_s << 1;
        QTest::newRow("apart, none follows") << u"X"_s << true << QStringList{u"--opt"_s} << true << QString() << 1;
        QTest::newRow("apart only where the row allows")
            << u"X"_s << false << QStringList{u"--opt"_s, u"K=V"_s} << false << QString() << 0;
        // The name must match whole and with both dashes; a longer name or a bare "opt=" is not
        // taken.
        QTest::newRow("a longer name") << u"X"_s << false << QStringList{u"--options=1"_s} << false << QString() << 0;
        QTest::newRow("without dashes") << u"X"_s << false << QStringList{u"opt=1"_s} << false << QString() << 0;
    }
    void take()
    {
        QFETCH(QString, value);
        QFETCH(bool, separate);
        QFETCH(QStringList, args);
        QFETCH(bool, taken);
        QFETCH(QString, got);
        QFETCH(int, next);
        // The Latin-1 bytes live in a named local so the QLatin1StringView in spelling stays valid
        // through take().
        const QByteArray latin = value.toLatin1();
        const Spelling spelling{.name = "opt"_L1, .value = QLatin1StringView(latin), .separate = separate};
        qsizetype i = 0;
        // The sentinel is compared only when taken is true, so a refused argument leaves read
        // unchecked.
        QString read = u"untouched"_s;
        QCOMPARE(optiontable::take(spelling, args, &i, &read), taken);
        if (taken)
            QCOMPARE(read, got);
        QCOMPARE(i, qsizetype(next));
    }

    void shownAndFirstValue()
    {
        // shown prefixes "--", joins a value with '=' or, for a separate row, with a space.
        QCOMPARE(optiontable::shown({.name = "json"_L1}), u"--json"_s);
        QCOMPARE(optiontable::shown({.name = "port"_L1, .value = "PATH"_L1}), u"--port=PATH"_s);
        QCOMPARE(optiontable::shown({.name = "set"_L1, .value = "KEY=VALUE"_L1, .separate = true}),
                 u"--set KEY=VALUE"_s);
        const Spelling shot{.name = "screenshot"_L1, .value = "FILE"_L1};
        // firstValue returns the first matching argument's value ("a.png" of two) and an empty
        // string when only a longer name such as "--screenshots" appears.
        QCOMPARE(optiontable::firstValue(shot, {u"kassonic"_s, u"--screenshot=a.png"_s, u"--screenshot=b.png"_s}),
                 u"a.png"_s);
        QCOMPARE(optiontable::firstValue(shot, {u"kassonic"_s, u"--screenshots=a.png"_s}), QString());
    }
};

QTEST_GUILESS_MAIN(TestOptionTable)
#include "test_optiontable.moc"
