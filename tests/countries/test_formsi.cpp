// The Slovenian business-premises form without widgets: parameter lists, the
// template date rule, values by key, the template lines and the read.
#include "countries/FormSI.h"
#include "records/EcrPassport.h"
#include "platform/CodePage.h"
#include "templates/TemplateFormat.h"
#include "protocol/Protocol.h"

#include <QDate>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

/** The data texts the worker sends for the nodes ("P%d,%s", or "P%d" for an empty value). */
QStringList dataTexts(const std::list<structTrmPars> &params)
{
    // Rebuilds the text per node for comparison, e.g. index 5 with "BL2" gives "P5,BL2" and index
    // 200 with an empty value gives "P200".
    QStringList out;
    for (const structTrmPars &p : params)
        out << (p.Value.isEmpty() ? u"P%1"_s.arg(p.Index) : u"P%1,%2"_s.arg(p.Index).arg(p.Value));
    return out;
}

/** Every field filled, the address included; movable type B, validity 2024-05-31. */
FormSI filledForm()
{
    // One value per field in field order, so the loop relies on FieldCount being fourteen. Every
    // value fits its field's maximum length, which maximumLengths relies on.
    FormSI form;
    const QStringList values{u"12345"_s,  u"5010"_s,      u"12345678"_s, u"PP1"_s,         u"BL2"_s,
                             u"1234"_s,   u"567"_s,       u"8"_s,        u"Čopova ulica"_s, u"14"_s,
                             u"a"_s,      u"Ljubljana"_s, u"Ljubljana"_s, u"1000"_s};
    for (int f = 0; f < FormSI::FieldCount; ++f)
        form.setValue(f, values[f]);
    // The choices are set after the fields: movable type B and the validity date.
    form.setChoice(FormSI::TypeChoice, u"B"_s);
    form.setChoice(FormSI::ValidityChoice, u"2024-05-31"_s);
    return form;
}

// Identity holds the data texts of fields 0 to 4 as P1 to P5, and Address those of fields 5 to 13
// as P6 to P14, matching filledForm's values.
const QStringList Identity{u"P1,12345"_s, u"P2,5010"_s, u"P3,12345678"_s, u"P4,PP1"_s, u"P5,BL2"_s};
const QStringList Address{u"P6,1234"_s,      u"P7,567"_s, u"P8,8"_s,         u"P9,Čopova ulica"_s, u"P10,14"_s,
                          u"P11,a"_s,        u"P12,Ljubljana"_s, u"P13,Ljubljana"_s, u"P14,1000"_s};

} // namespace

class TestFormSI : public QObject
{
    Q_OBJECT

private slots:
    void parameters_data()
    {
        QTest::addColumn<bool>("movable");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QStringList>("data");
        // The address edits hold text in every row: a movable premises still sends none of it.
        QTest::newRow("movable B, premises data")
            << true << int(FormSI::PremisesData)
            << (QStringList{u"P0,1"_s} + Identity + QStringList{u"P15,B"_s, u"P16,2024-05-31"_s, u"P200"_s});
        QTest::newRow("fixed, premises data")
            << false << int(FormSI::PremisesData)
            << (QStringList{u"P0,1"_s} + Identity + Address + QStringList{u"P16,2024-05-31"_s, u"P200"_s});
        QTest::newRow("fixed, closure")
            << false << int(FormSI::Closure)
            << (QStringList{u"P0,3"_s} + Identity + Address + QStringList{u"P16,2024-05-31"_s, u"P200"_s});
    }

    void parameters()
    {
        QFETCH(bool, movable);
        QFETCH(int, operation);
        QFETCH(QStringList, data);
        FormSI form = filledForm();
        form.setMovable(movable);
        form.setOperation(FormSI::Operation(operation));
        CEcrPassport record;
        // A stale target serial that prepareSend must clear for this page.
        record.TargetSerialNo = u"old"_s;
        QVERIFY(form.prepareSend(record).ok);
        const auto &params = record.Fiscalization.Params;
        QCOMPARE(dataTexts(params), data);
        // Movable: P0, five identity nodes, P15, P16 and P200 make 9. Fixed: P0, five identity,
        // nine address, P16 and P200 make 17.
        QCOMPARE(params.size(), size_t(movable ? 9 : 17));
        QVERIFY(record.TargetSerialNo.isEmpty());
        size_t n = 0;
        for (const structTrmPars &p : params) {
            QCOMPARE(int(p.Command), protocol::Parameter);
            // ++n reaches the list size only on the last node, so exactly that node may have the
            // long busy wait set.
            QCOMPARE(p.LongBusyWait, ++n == params.size());   // only P200 may keep the device busy long
        }
    }

    // A date line is taken only with exactly ten characters, digits in the year, month and day
    // positions, a real calendar day and a year above 2000. The two separator positions are not
    // checked.
    void templateDate_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("taken");   // empty: the picker keeps its date
        QTest::newRow("a real date") << u"2024-05-31"_s << u"2024-05-31"_s;
        QTest::newRow("leap day") << u"2024-02-29"_s << u"2024-02-29"_s;
        QTest::newRow("no such day") << u"2023-02-30"_s << QString();
        QTest::newRow("31 April") << u"2025-04-31"_s << QString();
        QTest::newRow("1999") << u"1999-01-01"_s << QString();
        QTest::newRow("2000 is not above 2000") << u"2000-12-31"_s << QString();
        QTest::newRow("2001") << u"2001-01-01"_s << u"2001-01-01"_s;
        QTest::newRow("month 13") << u"2024-13-01"_s << QString();
        QTest::newRow("day 0") << u"2024-01-00"_s << QString();
        QTest::newRow("9 characters") << u"2024-5-31"_s << QString();
        QTest::newRow("11 characters") << u"2024-05-310"_s << QString();
        QTest::newRow("letter in the month") << u"2024-1a-01"_s << QString();
        QTest::newRow("sign in the day") << u"2024-01-+1"_s << QString();
        QTest::newRow("empty") << QString() << QString();
        // Only the number positions are read.
        QTest::newRow("other separators") << u"2024/05/31"_s << u"2024-05-31"_s;
    }

    void templateDate()
    {
        QFETCH(QString, line);
        QFETCH(QString, taken);
        FormSI form;
        // The picker is seeded with a distinct date, so a refused line shows up as this date left
        // unchanged.
        form.setChoice(FormSI::ValidityChoice, u"2030-01-02"_s);
        form.loadTemplate(u"Validity:\t\t"_s + line + u"\n"_s);
        QCOMPARE(form.validityText(), taken.isEmpty() ? u"2030-01-02"_s : taken);
    }

    void valuesByKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refused");   // the message, empty when taken
        // One message covers every refused type, whether the letter is outside the list, lower
        // case or missing.
        const QString enterMovable = u"Please, enter data for 'Movable'!"_s;
        QTest::newRow("type B") << u"Movable"_s << u"B"_s << QString();
        QTest::newRow("type D") << u"Movable"_s << u"D"_s << enterMovable;
        QTest::newRow("type small b") << u"Movable"_s << u"b"_s << enterMovable;
        QTest::newRow("type empty") << u"Movable"_s << QString() << enterMovable;
        QTest::newRow("flag by its fixed key") << u"Movable business premises"_s << u"0"_s << QString();
        QTest::newRow("flag 2") << u"Movable business premises"_s << u"2"_s
                                << u"'Movable business premises' takes 0 or 1"_s;
        QTest::newRow("leap day") << u"Validity"_s << u"2024-02-29"_s << QString();
        QTest::newRow("no such day") << u"Validity"_s << u"2023-02-30"_s
                                     << u"'Validity' takes a date as YYYY-MM-DD"_s;
        QTest::newRow("no date") << u"Validity"_s << QString() << u"'Validity' takes a date as YYYY-MM-DD"_s;
        QTest::newRow("four-letter postcode") << u"Poštna številka / Postcode"_s << u"ABCD"_s << QString();
        QTest::newRow("letter in the tax number") << u"Davčna številka / Tax No"_s << u"1234567a"_s
                                                  << u"'Davčna številka / Tax No' does not take the characters \"a\""_s;
        QTest::newRow("dash in the premises mark") << u"Business premises mark"_s << u"P-1"_s
                                                   << u"'Business premises mark' does not take the characters \"-\""_s;
        QTest::newRow("street takes anything") << u"Ulica / Street"_s << u"Trg 1. maja\t/č"_s << QString();
    }

    void valuesByKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, refused);
        FormSI form = filledForm();
        // A copy taken before setByKey, so a refused value can be compared against the unchanged
        // old one.
        const FormSI before = form;
        QCOMPARE(form.setByKey(key, value), refused);
        // Each key maps either to a field or to a choice; the one that is not found returns a
        // negative index.
        const int field = form.fieldOfKey(key);
        const int choice = form.choiceOfKey(key);
        QVERIFY(field >= 0 || choice >= 0);
        const QString now = field >= 0 ? form.value(field) : form.choice(choice);
        const QString old = field >= 0 ? before.value(field) : before.choice(choice);
        // A taken value replaces the field or choice; a refused one leaves the old value in place.
        QCOMPARE(now, refused.isEmpty() ? value : old);
    }

    void templateLinesInOrder()
    {
        FormSI form = filledForm();
        form.setOperation(FormSI::Closure);
        const QList<TemplateLine> lines = form.templateLines();
        // Seventeen keys: fourteen fields plus the flag, type and validity lines, with the flag
        // and type between the identity and the address.
        const QStringList keys{u"Serial No"_s,
                               u"Fiscal memory No"_s,
                               u"Davčna številka / Tax No"_s,
                               u"Business premises mark"_s,
                               u"Electronic device mark"_s,
                               u"Movable business premises"_s,
                               u"Movable"_s,
                               u"Cadastral No"_s,
                               u"Številka stavbe / Building No"_s,
                               u"Part of the building No"_s,
                               u"Ulica / Street"_s,
                               u"Hišna številka / House No"_s,
                               u"House No Addition"_s,
                               u"Naselje / Town"_s,
                               u"Pošta / Post office"_s,
                               u"Poštna številka / Postcode"_s,
                               u"Validity"_s};
        QStringList written, values;
        for (const TemplateLine &line : lines) {
            written << line.key;
            values << line.value;
        }
        QCOMPARE(written, keys);
        QCOMPARE(values.mid(5, 2), (QStringList{u"1"_s, u"B"_s}));
        QCOMPARE(values.last(), u"2024-05-31"_s);

        // The lines go through the 1250 code page and back, so letters such as "Č" must survive
        // the round trip.
        const QString text = platform::codepage::toUnicode(TemplateFormat::textPart(lines, 1250), 1250);
        FormSI loaded;
        // Starts as fixed so that the movable state seen after loading comes from the template
        // alone.
        loaded.setMovable(false);
        loaded.loadTemplate(text);
        for (int f = 0; f < FormSI::FieldCount; ++f)
            QCOMPARE(loaded.value(f), form.value(f));
        QVERIFY(loaded.movable());
        QCOMPARE(loaded.movableType(), u"B"_s);   // from line 7, never from line 6 that starts alike
        QCOMPARE(loaded.validityText(), u"2024-05-31"_s);
        QCOMPARE(loaded.operation(), FormSI::PremisesData);   // not part of a template
    }

    void templateTypeOutsideTheListLeavesItEmpty()
    {
        FormSI form;
        form.loadTemplate(u"Movable business premises:\t\t1\nMovable:\t\tD\n"_s);
        QVERIFY(form.movable());
        QCOMPARE(form.movableType(), QString());
        // The identity fields are checked before the type, so an empty form reports SerialNo
        // first.
        const CountryForm::Check check = form.check();
        QCOMPARE(check.field, int(FormSI::SerialNo));   // the identity is checked first
        // Filling SerialNo through DeviceMark satisfies the identity checks, so the check moves on
        // to the missing type and names the type choice.
        for (int f = FormSI::SerialNo; f <= FormSI::DeviceMark; ++f)
            form.setValue(f, u"12345678"_s);
        QCOMPARE(form.check().message, u"Please, enter data for 'Movable'!"_s);
        QCOMPARE(form.check().choice, int(FormSI::TypeChoice));
        // A missing flag line clears the flag; a missing type line empties the type.
        form.loadTemplate(u"Serial No:\t\t1\n"_s);
        QVERIFY(!form.movable());
        QCOMPARE(form.movableType(), QString());
    }

    void readFillsTheIdentityAndClearingKeepsTheChoices()
    {
        CEcrPassport record;
        record.SerialNo = u"11"_s;
        record.FiscalMemoryNo = u"22"_s;
        record.TaxNo = u"33333333"_s;
        record.RegNo = u"PP"_s;
        record.UnitNo = u"BL"_s;
        record.Premises.PremisesId = 7;
        FormSI form = filledForm();
        form.setOperation(FormSI::Closure);
        // clear empties every field and resets validity to today's date, but keeps the movable
        // flag, the type and the operation.
        form.clear();
        for (int f = 0; f < FormSI::FieldCount; ++f)
            QVERIFY(form.value(f).isEmpty());
        QCOMPARE(form.validityText(), QDate::currentDate().toString(u"yyyy-MM-dd"_s));
        QCOMPARE(form.movableType(), u"B"_s);
        QVERIFY(form.movable());
        QCOMPARE(form.operation(), FormSI::Closure);

        // The read fills fields 0 to 4 from SerialNo, FiscalMemoryNo, TaxNo, RegNo and UnitNo and
        // empties the address fields. PremisesId appears in none of the fields.
        form.loadRecord(record);
        const QStringList identity{u"11"_s, u"22"_s, u"33333333"_s, u"PP"_s, u"BL"_s};
        for (int f = 0; f < FormSI::FieldCount; ++f)
            QCOMPARE(form.value(f), f <= FormSI::DeviceMark ? identity[f] : QString());

        // A reported value is kept as the device reported it; the note names what the edits would not take.
        record.SerialNo = u"VT100234"_s;
        record.RegNo = u"P-1"_s;
        form.loadRecord(record);
        QCOMPARE(form.value(FormSI::SerialNo), u"VT100234"_s);
        QCOMPARE(form.value(FormSI::PremisesMark), u"P-1"_s);
        // The note lists each refused value in field order, separated by commas, as the field name
        // followed by the value in quotes.
        QVERIFY2(form.refusedValuesNote().contains(u"'Serial No' (\"VT100234\"), 'Business premises mark' (\"P-1\")"_s),
                 qPrintable(form.refusedValuesNote()));
    }

    void maximumLengths()
    {
        // The maximum length of each field, in field order.
        const int lengths[] = {20, 20, 8, 20, 20, 4, 5, 4, 100, 10, 10, 100, 100, 4};
        for (int f = 0; f < FormSI::FieldCount; ++f) {
            QCOMPARE(FormSI::table().fields[f].maxLength, lengths[f]);
            FormSI form = filledForm();
            // One character over the limit makes overlongField report that field. Every other
            // value from filledForm fits, so it is the only overlong one.
            form.setValue(f, QString(lengths[f] + 1, u'1'));
            QCOMPARE(form.overlongField(), f);
        }
    }
};

// Runs the test class without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestFormSI)
#include "test_formsi.moc"
