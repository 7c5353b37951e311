// The Kazakh form without widgets: the template lines of its three layouts (the
// password never written, keys only at a line start, layout 0's hidden РНМ never
// stale), refused template values, and the parameter list with its secret node.

#include "countries/FormKZ.h"
#include "records/EcrPassport.h"
#include "templates/TemplateFormat.h"
#include "protocol/Protocol.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QString textOf(const QList<TemplateLine> &lines)
{
    QString text;
    for (const TemplateLine &line : lines)
        text += line.key + u':' + line.value + u'\n';
    return text;
}

void fill(FormKZ &form)
{
    const QStringList values{u"111"_s, u"222"_s, u"333"_s, u"444"_s, u"555"_s, u"9876"_s};
    for (int f = 0; f < FormKZ::FieldCount; ++f)
        form.setValue(f, values[f]);
}

} // namespace

class TestFormKZ : public QObject
{
    Q_OBJECT

private slots:
    void savedLines_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("values");    // the five lines written, in file order
        // Layout 0: the hidden РНМ holds a stale 333; both РНМ lines carry the second field's 555.
        QTest::newRow("0") << 0 << QStringList{u"111"_s, u"222"_s, u"555"_s, u"444"_s, u"555"_s};
        QTest::newRow("1") << 1 << QStringList{u"111"_s, u"222"_s, u"333"_s, u"444"_s, u"555"_s};
        QTest::newRow("2") << 2 << QStringList{u"111"_s, u"222"_s, u"333"_s, u"444"_s, u"555"_s};
    }
    void savedLines()
    {
        QFETCH(int, layout);
        QFETCH(QStringList, values);
        FormKZ form(layout);
        fill(form);
        const QList<TemplateLine> lines = form.templateLines();
        QStringList written;
        QStringList keys;
        for (const TemplateLine &line : lines) {
            written << line.value;
            keys << line.key;
        }
        QCOMPARE(written, values);
        QVERIFY(!keys.contains(form.caption(FormKZ::Password)));
        QVERIFY(!textOf(lines).contains(u"9876"_s));

        // Opened again: the password field becomes empty, the rest comes back.
        FormKZ opened(layout);
        fill(opened);
        opened.loadTemplate(textOf(lines));
        QCOMPARE(opened.value(FormKZ::Password), QString());
        QCOMPARE(opened.value(FormKZ::SecondRegNo), u"555"_s);
        QCOMPARE(opened.value(FormKZ::RegNo), values[2]);
    }

    void passwordLineIsRead()
    {
        FormKZ form(1);
        form.loadTemplate(u"Пароль налогового инспектора:\t4711\n"_s);
        QCOMPARE(form.value(FormKZ::Password), u"4711"_s);
        QCOMPARE(form.value(FormKZ::FactoryNo), QString());
    }

    void keysMatchOnlyAtALineStart()
    {
        // A layout-0 file read in layout 1: "Системный идентификатор KKM" is a prefix of
        // layout 0's key, but is no key of that file.
        FormKZ first(0);
        fill(first);
        FormKZ other(1);
        other.loadTemplate(textOf(first.templateLines()));
        QCOMPARE(other.value(FormKZ::UnitNo), QString());
        QCOMPARE(other.value(FormKZ::FactoryNo), u"111"_s);
        // And a value that only contains a key is no line of it.
        other.loadTemplate(u"Примечание: Заводской номер машины / ЗНМ:777\n"_s);
        QCOMPARE(other.value(FormKZ::FactoryNo), QString());
    }

    void refusedTemplateValueNamesTheField()
    {
        FormKZ form(0);
        form.loadTemplate(u"БИН / ИИН:12A4\nПароль налогового инспектора:x9\n"_s);
        QString reason;
        QCOMPARE(form.refusedField(&reason), int(FormKZ::TaxNo));
        QCOMPARE(reason, u"'БИН / ИИН' does not take the characters \"A\""_s);
        form.setValue(FormKZ::TaxNo, u"1234"_s);
        QCOMPARE(form.refusedField(&reason), int(FormKZ::Password));
        // The password's characters are not repeated.
        QVERIFY(!reason.contains(u"x"_s));
    }

    void layoutZeroKeyFillsBothRegistrationEdits()
    {
        FormKZ form(0);
        QCOMPARE(form.setByKey(u"Регистрационный номер машины / РНМ"_s, u"808"_s), QString());
        QCOMPARE(form.value(FormKZ::SecondRegNo), u"808"_s);
        QCOMPARE(form.value(FormKZ::RegNo), u"808"_s);
        CEcrPassport record;
        form.storeRecord(record);
        QCOMPARE(record.RegNo, u"808"_s);
    }

    void parameterNodes_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QList<int>>("indexes");
        QTest::newRow("0") << 0 << QList<int>{0, 1, 2, 4, 5, 7, 200};
        QTest::newRow("1") << 1 << QList<int>{0, 1, 2, 3, 4, 5, 7, 200};
        QTest::newRow("2") << 2 << QList<int>{0, 1, 2, 3, 4, 5, 7, 200};
    }
    void parameterNodes()
    {
        QFETCH(int, layout);
        QFETCH(QList<int>, indexes);
        FormKZ form(layout);
        fill(form);
        QList<int> sent;
        for (const structTrmPars &node : form.parameters()) {
            sent << node.Index;
            QCOMPARE(node.Command, protocol::Parameter);
            QCOMPARE(node.Secret, node.Index == 7);
            QCOMPARE(node.LongBusyWait, node.Index == 200);
        }
        QCOMPARE(sent, indexes);
        // Wiped: the form's own copy of the password is gone.
        form.wipeSecrets();
        QCOMPARE(form.value(FormKZ::Password), QString());
        for (const TemplateLine &line : form.shownFields())
            QVERIFY(line.key != form.caption(FormKZ::Password));
    }
};

QTEST_GUILESS_MAIN(TestFormKZ)
#include "test_formkz.moc"
