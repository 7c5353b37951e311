// The Czech registration form without widgets: checks, parameters, template lines, record mapping.
#include "app/Texts.h"
#include "countries/FormCZ.h"
#include "records/EcrPassport.h"
#include "platform/CodePage.h"
#include "templates/TemplateFormat.h"
#include "protocol/Protocol.h"

#include <QTest>

namespace {

/** The data texts the worker sends for the nodes ("P%d,%s", or "P%d" for an empty value). */
QStringList dataTexts(const std::list<structTrmPars> &params)
{
    QStringList out;
    for (const structTrmPars &p : params) {
        // For example, Index 7 with Value 0 gives P7,0, and Index 200 with an empty Value gives
        // P200.
        out << (p.Value.isEmpty() ? QStringLiteral("P%1").arg(p.Index) : QStringLiteral("P%1,%2").arg(p.Index).arg(p.Value));
    }
    return out;
}

// Every value here passes every check of FormCZ. Each test changes at most a field or two, so that
// exactly the check under test can fail. RegNo is filled even though the checks do not need it.
FormCZ filledForm()
{
    FormCZ form;
    form.setValue(FormCZ::CashRegisterId, QStringLiteral("5aAq522d2"));
    form.setValue(FormCZ::FiscalMemoryNo, QStringLiteral("FM 77/1"));
    form.setValue(FormCZ::TaxNo, QStringLiteral("CZ12345678"));
    form.setValue(FormCZ::RegNo, QStringLiteral("R-1"));
    form.setValue(FormCZ::PremisesUnitNo, QStringLiteral("12"));
    form.setValue(FormCZ::PremisesId, QStringLiteral("345"));
    return form;
}

} // namespace

// FormCZ is driven directly, with no page or widgets: checks, device parameters, template lines,
// record mapping, input filters and message language.
class TestFormCZ : public QObject
{
    Q_OBJECT

private slots:
    // focus is the field that check reports, or -1 when the form passes. The tax number rows show
    // the rule by example: CZ1234567 and C get the enter-all-data message, and 1234567890 without
    // CZ fails with an empty message but still points at TaxNo. CZ1234567Z passes. A premises ID
    // of 0 is accepted, and an empty RegNo is never checked.
    void checksInOrder_data()
    {
        QTest::addColumn<int>("field");      // field to change in a filled form, -1 none
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");

        const QString enter = QStringLiteral("Please, enter data for '%1'!");
        QTest::newRow("all filled") << -1 << QString() << true << QString() << -1;
        QTest::newRow("no ID") << int(FormCZ::CashRegisterId) << QString() << false
                               << enter.arg(QStringLiteral("Sériové číslo pokladny")) << int(FormCZ::CashRegisterId);
        QTest::newRow("no fiscal memory") << int(FormCZ::FiscalMemoryNo) << QString() << false
                                          << enter.arg(QStringLiteral("Fiskální paměť No"))
                                          << int(FormCZ::FiscalMemoryNo);
        QTest::newRow("no DIC") << int(FormCZ::TaxNo) << QString() << false
                                << enter.arg(QStringLiteral("Daňové identifikační číslo")) << int(FormCZ::TaxNo);
        QTest::newRow("DIC of 9") << int(FormCZ::TaxNo) << QStringLiteral("CZ1234567") << false
                                  << QStringLiteral("Please, enter all data for 'Daňové identifikační číslo'!")
                                  << int(FormCZ::TaxNo);
        QTest::newRow("DIC of 1") << int(FormCZ::TaxNo) << QStringLiteral("C") << false
                                  << QStringLiteral("Please, enter all data for 'Daňové identifikační číslo'!")
                                  << int(FormCZ::TaxNo);
        QTest::newRow("DIC without CZ") << int(FormCZ::TaxNo) << QStringLiteral("1234567890") << false << QString()
                                        << int(FormCZ::TaxNo);
        QTest::newRow("DIC with letters after prefix") << int(FormCZ::TaxNo) << QStringLiteral("CZ1234567Z") << true
                                                       << QString() << -1;
        QTest::newRow("no unit number") << int(FormCZ::PremisesUnitNo) << QString() << false
                                        << enter.arg(QStringLiteral("Číslo pokladny na provozovně"))
                                        << int(FormCZ::PremisesUnitNo);
        QTest::newRow("no premises ID") << int(FormCZ::PremisesId) << QString() << false
                                        << enter.arg(QStringLiteral("Identifikační číslo provozovny"))
                                        << int(FormCZ::PremisesId);
        QTest::newRow("premises ID 0") << int(FormCZ::PremisesId) << QStringLiteral("0") << true << QString() << -1;
        QTest::newRow("no registration number") << int(FormCZ::RegNo) << QString() << true << QString() << -1;
    }

    // Only one field is changed from the filled form, so each row's result comes from a single
    // failing check, or from none.
    void checksInOrder()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(int, focus);
        FormCZ form = filledForm();
        if (field >= 0)
            form.setValue(FormCZ::Field(field), value);
        const CountryForm::Check result = form.check();
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.message, message);
        QCOMPARE(result.field, focus);
    }

    // On the empty form every field fails, and the first field in check order is the one named. In
    // the second case TaxNo and PremisesId both fail, and TaxNo is reported because its check runs
    // first.
    void firstFailingCheckWins()
    {
        FormCZ form;    // everything empty: the ID is named, not a later field
        QCOMPARE(form.check().field, int(FormCZ::CashRegisterId));
        form = filledForm();
        form.setValue(FormCZ::TaxNo, QStringLiteral("12"));
        form.setValue(FormCZ::PremisesId, QString());
        QCOMPARE(form.check().field, int(FormCZ::TaxNo));
    }

    // P0 carries the operation, 1 for registration and 3 for deregistration. P1 to P3, P5 and P6
    // carry the filled values. RegNo (R-1) produces no parameter, so there is no P4. P7 is the
    // simplified flag, 0 or 1, and an empty P200 ends the list.
    void parameters_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("simplified");
        QTest::addColumn<QStringList>("data");
        const QStringList rest{QStringLiteral("P1,5aAq522d2"), QStringLiteral("P2,FM 77/1"),
                               QStringLiteral("P3,CZ12345678"), QStringLiteral("P5,12"), QStringLiteral("P6,345")};
        QTest::newRow("registration") << int(FormCZ::Registration) << false
                                      << (QStringList{QStringLiteral("P0,1")} + rest
                                          + QStringList{QStringLiteral("P7,0"), QStringLiteral("P200")});
        QTest::newRow("deregistration") << int(FormCZ::Deregistration) << false
                                        << (QStringList{QStringLiteral("P0,3")} + rest
                                            + QStringList{QStringLiteral("P7,0"), QStringLiteral("P200")});
        QTest::newRow("simplified regime") << int(FormCZ::Registration) << true
                                           << (QStringList{QStringLiteral("P0,1")} + rest
                                               + QStringList{QStringLiteral("P7,1"), QStringLiteral("P200")});
    }

    // prepareSend also empties TargetSerialNo: old goes in and an empty string comes out. The list
    // has eight entries (P0, P1, P2, P3, P5, P6, P7, P200), so the counter n reaches 8 exactly at
    // P200.
    void parameters()
    {
        QFETCH(int, operation);
        QFETCH(bool, simplified);
        QFETCH(QStringList, data);
        FormCZ form = filledForm();
        form.setOperation(FormCZ::Operation(operation));
        form.setSimplified(simplified);

        CEcrPassport record;
        record.TargetSerialNo = QStringLiteral("old");
        QVERIFY(form.prepareSend(record).ok);
        const auto &params = record.Fiscalization.Params;
        QCOMPARE(dataTexts(params), data);
        QVERIFY(record.TargetSerialNo.isEmpty());
        int n = 0;
        for (const structTrmPars &p : params) {
            QCOMPARE(int(p.Command), protocol::Parameter);
            QCOMPARE(p.LongBusyWait, ++n == 8);   // only P200 may keep the device busy long
        }
    }

    // A failed check still resets the record. The SerialNo ABC and the stale P1,x parameter are
    // both gone, so nothing from an earlier send could be sent by mistake.
    void failedCheckLeavesRecordReset()
    {
        FormCZ form = filledForm();
        form.setValue(FormCZ::PremisesId, QString());
        CEcrPassport record;
        record.SerialNo = QStringLiteral("ABC");
        record.Fiscalization.Params.push_back(structTrmPars{protocol::Parameter, 1, QStringLiteral("x"), false});
        QVERIFY(!form.prepareSend(record).ok);
        QVERIFY(record.SerialNo.isEmpty());
        QVERIFY(record.Fiscalization.Params.empty());
    }

    // The template has eight lines in the order of its keys. It is encoded in code page 1250 and
    // decoded again before loading, so the Czech captions must survive that code page. Every field
    // and the simplified flag come back. The operation does not come back: loaded keeps its own,
    // and the test expects Registration.
    void templateRoundTrip()
    {
        FormCZ form = filledForm();
        form.setSimplified(true);
        form.setOperation(FormCZ::Deregistration);
        const QList<TemplateLine> lines = form.templateLines();
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[5].key, QStringLiteral("Movable business premises"));
        QCOMPARE(lines[6].key, QStringLiteral("Zjednodušený režim tržby"));
        QCOMPARE(lines[7].key, QStringLiteral("Identifikační číslo provozovny"));

        const QString text = platform::codepage::toUnicode(TemplateFormat::textPart(lines, 1250), 1250);
        FormCZ loaded;
        loaded.loadTemplate(text);
        for (int f = 0; f < FormCZ::FieldCount; ++f)
            QCOMPARE(loaded.value(FormCZ::Field(f)), form.value(FormCZ::Field(f)));
        QVERIFY(loaded.simplified());
        QCOMPARE(loaded.operation(), FormCZ::Registration);   // not part of a template
    }

    void templateFlagFromFixedKeyAndMissingKeys()
    {
        // Line 7 (the check box caption) is never read; a key the file lacks empties its field.
        const QString text = QStringLiteral("Sériové číslo pokladny:\t\tAB\tC\n"
                                            "Movable business premises:\t\t0\n"
                                            "Zjednodušený režim tržby:\t\t1\n");
        // The simplified flag is set before loading, so a false result must come from the file's
        // Movable business premises line with value 0. The caption line carrying 1 does not set
        // it. FiscalMemoryNo and PremisesId had values before; their keys are missing from the
        // file, so they end up empty.
        FormCZ form = filledForm();
        form.setSimplified(true);
        form.loadTemplate(text);
        QVERIFY(!form.simplified());
        QCOMPARE(form.value(FormCZ::FiscalMemoryNo), QString());
        QCOMPARE(form.value(FormCZ::PremisesId), QString());

        // A TAB inside a template value never reaches the device.
        form.setValue(FormCZ::FiscalMemoryNo, QStringLiteral("F\t1"));
        form.setValue(FormCZ::TaxNo, QStringLiteral("CZ12345678"));
        form.setValue(FormCZ::PremisesUnitNo, QStringLiteral("1"));
        form.setValue(FormCZ::PremisesId, QStringLiteral("2"));
        // P0 is the operation, so entries 1 and 2 are P1 and P2. AB<TAB>C from the file and the
        // typed F<TAB>1 arrive as ABC and F1.
        CEcrPassport record;
        QVERIFY(form.prepareSend(record).ok);
        const QStringList data = dataTexts(record.Fiscalization.Params);
        QCOMPARE(data.mid(1, 2), (QStringList{QStringLiteral("P1,ABC"), QStringLiteral("P2,F1")}));
        QVERIFY(!data.join(QString()).contains(QLatin1Char('\t')));
    }

    // loadRecord overwrites every field from the record, including RegNo and UnitNo. A record with
    // no premises ID fills in 0. The simplified flag is reset, and the operation chosen before the
    // load is kept.
    void recordToFields()
    {
        CEcrPassport record;
        record.SerialNo = QStringLiteral("S1");
        record.FiscalMemoryNo = QStringLiteral("F1");
        record.TaxNo = QStringLiteral("CZ1234567890");
        record.RegNo = QStringLiteral("R");
        record.UnitNo = QStringLiteral("9");
        FormCZ form = filledForm();
        form.setSimplified(true);
        form.setOperation(FormCZ::Deregistration);
        form.loadRecord(record);
        QCOMPARE(form.value(FormCZ::CashRegisterId), QStringLiteral("S1"));
        QCOMPARE(form.value(FormCZ::FiscalMemoryNo), QStringLiteral("F1"));
        QCOMPARE(form.value(FormCZ::TaxNo), QStringLiteral("CZ1234567890"));
        QCOMPARE(form.value(FormCZ::RegNo), QStringLiteral("R"));
        QCOMPARE(form.value(FormCZ::PremisesUnitNo), QStringLiteral("9"));
        QCOMPARE(form.value(FormCZ::PremisesId), QStringLiteral("0"));   // no premises ID reads as 0
        QVERIFY(!form.simplified());                                     // the device never reports it
        QCOMPARE(form.operation(), FormCZ::Deregistration);

        // The largest 32-bit unsigned value must appear as its full decimal text, with no sign or
        // wrap-around.
        record.Premises.PremisesId = 4294967295u;
        form.loadRecord(record);
        QCOMPARE(form.value(FormCZ::PremisesId), QStringLiteral("4294967295"));

        // clear empties all FieldCount fields, including the ones loadRecord filled.
        form.clear();
        for (int f = 0; f < FormCZ::FieldCount; ++f)
            QVERIFY(form.value(FormCZ::Field(f)).isEmpty());
    }

    // typed is what goes into the field's filter, and kept is what stays. The ID keeps some
    // accented letters and a backslash but drops others, and drops the underscore. For the tax
    // number, cz12a becomes CZ12. PremisesId and PremisesUnitNo keep only digits, and RegNo keeps
    // everything.
    void inputRules_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("ID refuses underscore") << int(FormCZ::CashRegisterId) << QStringLiteral("a_b")
                                               << QStringLiteral("ab");
        QTest::newRow("ID takes accents and backslash") << int(FormCZ::CashRegisterId) << QStringLiteral("á\\Ê -#")
                                                        << QStringLiteral("á\\Ê -#");
        QTest::newRow("ID refuses other accents") << int(FormCZ::CashRegisterId) << QStringLiteral("čx")
                                                  << QStringLiteral("x");
        QTest::newRow("DIC upper-cases") << int(FormCZ::TaxNo) << QStringLiteral("cz12a") << QStringLiteral("CZ12");
        QTest::newRow("premises digits only") << int(FormCZ::PremisesId) << QStringLiteral("1a2 3")
                                              << QStringLiteral("123");
        QTest::newRow("unit digits only") << int(FormCZ::PremisesUnitNo) << QStringLiteral("x9") << QStringLiteral("9");
        QTest::newRow("reg no unfiltered") << int(FormCZ::RegNo) << QStringLiteral("_?č") << QStringLiteral("_?č");
    }

    // Uses the static table, so no form instance is needed. filtered drops the refused characters
    // silently.
    void inputRules()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(FormCZ::table().fields[field].filtered(typed), kept);
    }

    // The lengths are listed in field index order: 20, 20, 12, 20, 20, 6. For each field, a value
    // of exactly its maximum is accepted and one character more makes overlongField report that
    // field's index. The other fields stay at their filled values, which are all within their
    // limits.
    void maximumLengths()
    {
        const int lengths[] = {20, 20, 12, 20, 20, 6};
        FormCZ form = filledForm();
        QCOMPARE(form.overlongField(), -1);
        for (int f = 0; f < FormCZ::FieldCount; ++f) {
            QCOMPARE(FormCZ::table().fields[f].maxLength, lengths[f]);
            FormCZ longer = filledForm();
            longer.setValue(FormCZ::Field(f), QString(lengths[f], QLatin1Char('1')));
            QCOMPARE(longer.overlongField(), -1);
            longer.setValue(FormCZ::Field(f), QString(lengths[f] + 1, QLatin1Char('1')));
            QCOMPARE(longer.overlongField(), f);
        }
        QCOMPARE(form.overlongMessage(FormCZ::PremisesId), QStringLiteral("Please enter no more than 6 characters."));

        // An overlong value stops the send before the checks, even when a check would fail too.
        form.setValue(FormCZ::CashRegisterId, QString());
        form.setValue(FormCZ::PremisesId, QStringLiteral("1234567"));
        CEcrPassport record;
        const CountryForm::Check result = form.prepareSend(record);
        // The overlong PremisesId is reported even though the empty ID would also fail its check.
        // No parameters are written.
        QVERIFY(!result.ok);
        QCOMPARE(result.field, int(FormCZ::PremisesId));
        QCOMPARE(result.message, form.overlongMessage(FormCZ::PremisesId));
        QVERIFY(record.Fiscalization.Params.empty());
    }

    // setByKey returns a refusal message, or an empty string when it takes the value. Refused
    // characters are named once each, in the order they first appear, so 1x2x3y gives xy. The tax
    // number is upper-cased rather than refused. The Movable business premises key sets the flag,
    // and operation takes only the indexes 0 and 1, so 2 is refused.
    void valuesByKeyFollowTheEdits_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refused");   // the message, empty when taken
        QTest::addColumn<QString>("stored");
        QTest::newRow("underscore in ID") << QStringLiteral("Sériové číslo pokladny") << QStringLiteral("KASA_01")
                                         << QStringLiteral("'Sériové číslo pokladny' does not take the characters \"_\"")
                                         << QString();
        QTest::newRow("letter in number at premises") << QStringLiteral("Číslo pokladny na provozovně")
                                                      << QStringLiteral("7a")
                                                      << QStringLiteral("'Číslo pokladny na provozovně' does not take the characters \"a\"")
                                                      << QString();
        QTest::newRow("each refused character once") << QStringLiteral("Identifikační číslo provozovny")
                                                     << QStringLiteral("1x2x3y")
                                                     << QStringLiteral("'Identifikační číslo provozovny' does not take the characters \"xy\"")
                                                     << QString();
        QTest::newRow("small letters of the DIČ become capitals") << QStringLiteral("Daňové identifikační číslo")
                                                                  << QStringLiteral("cz12345678") << QString()
                                                                  << QStringLiteral("CZ12345678");
        QTest::newRow("registration number takes anything") << QStringLiteral("Reg No") << QStringLiteral("_?č")
                                                            << QString() << QStringLiteral("_?č");
        QTest::newRow("flag by its fixed key") << QStringLiteral("Movable business premises") << QStringLiteral("1")
                                               << QString() << QStringLiteral("1");
        QTest::newRow("flag takes 0 or 1 only") << QStringLiteral("Zjednodušený režim tržby") << QStringLiteral("yes")
                                                << QStringLiteral("'Zjednodušený režim tržby' takes 0 or 1") << QString();
        QTest::newRow("operation by index") << QStringLiteral("operation") << QStringLiteral("2")
                                            << QStringLiteral("'operation' takes 0, 1") << QString();
        QTest::newRow("unknown key") << QStringLiteral("Serial") << QStringLiteral("1")
                                     << QStringLiteral("unknown key 'Serial'") << QString();
    }

    // A refused row ends here, since nothing was stored. Otherwise the key is looked up as a field
    // first and as a choice second, and the stored text is compared with stored.
    void valuesByKeyFollowTheEdits()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, refused);
        QFETCH(QString, stored);
        FormCZ form;
        QCOMPARE(form.setByKey(key, value), refused);
        if (!refused.isEmpty())
            return;
        const int field = form.fieldOfKey(key);
        QCOMPARE(field >= 0 ? form.value(field) : form.choice(form.choiceOfKey(key)), stored);
        // What the form takes, the page's edit keeps unchanged.
        if (field >= 0)
            QCOMPARE(form.fields()[size_t(field)].filtered(stored), stored);
    }

    // A template value goes through the same styling as typing, so cz becomes CZ. Characters the
    // ID refuses are kept, and refusedField points at the ID with its reason. loadRecord
    // upper-cases the record's tax number as well. The record's SerialNo is empty, which empties
    // the ID, so after the load refusedField finds nothing.
    void templateAndReadValuesMeetTheUpperCaseStyle()
    {
        FormCZ form;
        form.loadTemplate(QStringLiteral("Daňové identifikační číslo:\t\tcz12345678\n"
                                         "Sériové číslo pokladny:\t\tkasa_1\n"));
        QCOMPARE(form.value(FormCZ::TaxNo), QStringLiteral("CZ12345678"));
        // The ID has no upper-case style; a refused character is reported, not dropped.
        QCOMPARE(form.value(FormCZ::CashRegisterId), QStringLiteral("kasa_1"));
        QString reason;
        QCOMPARE(form.refusedField(&reason), int(FormCZ::CashRegisterId));
        QCOMPARE(reason, QStringLiteral("'Sériové číslo pokladny' does not take the characters \"_\""));

        CEcrPassport record;
        record.TaxNo = QStringLiteral("cz87654321");
        form.loadRecord(record);
        QCOMPARE(form.value(FormCZ::TaxNo), QStringLiteral("CZ87654321"));
        QCOMPARE(form.refusedField(), -1);
    }

    // The language numbers are the ones the row names give as Czech (1029) and English (1033).
    // Field captions stay Czech even in the English message; only the message text is translated.
    void messagesInTheUiLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("field");     // field to change in a filled form
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");

        QTest::newRow("Czech, no ID") << 1029 << int(FormCZ::CashRegisterId) << QString()
                                      << QStringLiteral("Prosím, zadejte údaje pro 'Sériové číslo pokladny'!");
        QTest::newRow("Czech, DIC of 9") << 1029 << int(FormCZ::TaxNo) << QStringLiteral("CZ1234567")
                                         << QStringLiteral("Prosím, zadejte všechny údaje pro 'Daňové identifikační číslo'!");
        QTest::newRow("English, no premises ID") << 1033 << int(FormCZ::PremisesId) << QString()
                                                 << QStringLiteral("Please, enter data for 'Identifikační číslo provozovny'!");
    }

    // The language goes back to 1033 before QCOMPARE. A failing comparison leaves the function at
    // once, and later tests would otherwise run in Czech.
    void messagesInTheUiLanguage()
    {
        QFETCH(int, language);
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        texts::selectLanguage(language);
        FormCZ form = filledForm();
        form.setValue(FormCZ::Field(field), value);
        const QString shown = form.check().message;
        texts::selectLanguage(1033);
        QCOMPARE(shown, message);
    }
};

QTEST_GUILESS_MAIN(TestFormCZ)
#include "test_formcz.moc"
