// The country table is the one list of countries: every row has a simulated device, and every
// list of countries written for people (manual pages, README, the build option) is the table's.
#include "countries/Countries.h"
#include "simulator/SimCountry.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList tableCodes()
{
    QStringList codes;
    for (const countries::Country &row : countries::all())
        codes << QString(row.code);
    return codes;
}

} // namespace

class TestCountryTable : public QObject
{
    Q_OBJECT

private slots:
    void everyRowHasASimulatedDevice()
    {
        // Without a profile the simulated device of a page would be another country's.
        for (const countries::Country &row : countries::all()) {
            const QString code(row.code);
            QVERIFY2(simcountry::isKnown(code), qPrintable(code + u" has no simulator profile"_s));
            QCOMPARE(simcountry::countryNumber(code), row.countryNumber);
            QCOMPARE(simcountry::deviceState(code, false).countryNo, row.countryNumber);
        }
        QCOMPARE(simcountry::codes(), tableCodes());
    }

    void listsForPeopleAreTheTable_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("kassonic.1") << u"resources/man/kassonic.1"_s;
        QTest::newRow("kassonic-cli.1") << u"resources/man/kassonic-cli.1"_s;
        QTest::newRow("kassonic-sim.1") << u"resources/man/kassonic-sim.1"_s;
        QTest::newRow("README") << u"README.md"_s;
    }
    void listsForPeopleAreTheTable()
    {
        QFETCH(QString, file);
        QFile in(QStringLiteral(KASSONIC_SOURCE_DIR "/") + file);
        QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(file));
        // A list may break across lines; five codes or more in a row make a list of the countries.
        const QString text = QString::fromUtf8(in.readAll()).simplified();
        static const QRegularExpression list(u"\\b[A-Z]{2}(?:, [A-Z]{2}){4,}\\b"_s);
        const QString expected = tableCodes().join(u", "_s);
        int lists = 0;
        for (auto it = list.globalMatch(text); it.hasNext(); ++lists)
            QCOMPARE(it.next().captured(0), expected);
        QVERIFY2(lists > 0, qPrintable(file + u" lists no countries"_s));
    }
};

QTEST_GUILESS_MAIN(TestCountryTable)
#include "test_countrytable.moc"
