// The contract every registered country form keeps, run over the country list:
// each field has a template key and a record mapping (or says it has none) and
// a template line; keys are unique; every check names a caption that exists;
// the template lines survive a file in the country's code page.

#include "app/Texts.h"
#include "countries/Countries.h"
#include "platform/CodePage.h"
#include "templates/TemplateFile.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

/** Every caption a message may name: the fields' and the choices'. */
QStringList captions(const CountryForm &form)
{
    QStringList all;
    for (const FieldSpec &field : form.fields())
        all << field.caption;
    for (size_t c = 0; c < form.choices().size(); ++c)
        all << form.choiceCaption(int(c));
    return all;
}

/**
 * A value the field's edit keeps unchanged and the code page holds, different
 * for each field (so that a line read into the wrong field shows).
 */
QString sampleValue(const FieldSpec &field, int fieldIndex, int codePage)
{
    QString pool = field.unfiltered() ? u"Ab1 xY-9"_s : field.effectiveSet();
    // Leading ':' and TAB are separators in a template line; the code page must hold the rest.
    pool.removeIf([&](QChar c) {
        return c == u':' || c == u'\t' || (field.upperCase && c != c.toUpper())
               || platform::codepage::toUnicode(platform::codepage::fromUnicode(QString(c), codePage), codePage)
                      != QString(c);
    });
    QString value;
    for (int i = 0; i < qMin(field.maxLength, 6) && !pool.isEmpty(); ++i)
        value += pool.at((fieldIndex + i) % pool.size());
    return value.trimmed();
}

/** A value the choice's control can show. */
QString sampleChoice(const ChoiceSpec &choice)
{
    switch (choice.kind) {
    case ChoiceKind::Radio:
        return QString::number(choice.items.size() - 1);
    case ChoiceKind::CheckBox:
        return u"1"_s;
    case ChoiceKind::DropDown:
        return choice.items.value(choice.items.size() - 1);
    case ChoiceKind::Date:
        return u"2031-07-09"_s;
    }
    return QString();
}

} // namespace

class TestFormContract : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void everyCountryForm_data()
    {
        QTest::addColumn<QString>("code");
        int forms = 0;
        for (const countries::Country &country : countries::all()) {
            if (!country.makeForm)
                continue;
            QTest::newRow(country.code.data()) << QString(country.code);
            ++forms;
        }
        QVERIFY2(forms > 0, "no country form is registered");
    }

    void everyCountryForm()
    {
        QFETCH(QString, code);
        const countries::Country *country = countries::find(code);
        QVERIFY(country);
        std::unique_ptr<CountryForm> form = country->makeForm(0);
        QVERIFY(form);
        QCOMPARE(form->code(), code);

        // Fields: caption, key, record mapping, a template line, an edit that can hold a value.
        for (size_t f = 0; f < form->fields().size(); ++f) {
            const FieldSpec &field = form->fields()[f];
            const QByteArray name = field.caption.toUtf8();
            QVERIFY2(!field.caption.isEmpty() && !field.key().isEmpty(), name);
            QVERIFY2(bool(field.fromRecord) || bool(field.toRecord) || field.noRecord, name);
            QVERIFY2(!(field.noRecord && (field.fromRecord || field.toRecord)), name);
            QVERIFY2(field.maxLength > 0, name);
            QVERIFY2(field.kind != EditKind::OwnSet || !field.allowed.isEmpty(), name);
            const auto &lines = form->table().lines;
            QVERIFY2(std::any_of(lines.begin(), lines.end(), [f](const LineSpec &l) { return l.field == int(f); }),
                     name);
        }

        // What is compared with the device before a send: a value the device reports itself
        // (a read shows it), each kind once; the fiscal states fit the operation choice.
        int fiscalMemory = 0, serial = 0;
        for (const FieldSpec &field : form->fields()) {
            if (field.compared == DeviceValue::None)
                continue;
            QVERIFY2(bool(field.fromRecord), field.caption.toUtf8());
            (field.compared == DeviceValue::FiscalMemoryNo ? fiscalMemory : serial) += 1;
        }
        QVERIFY(fiscalMemory <= 1 && serial <= 1);
        // Every page sends something that cannot be undone: each operation names the state it needs.
        const size_t states = form->table().fiscalStates.size();
        const int operation = form->table().operationChoice;
        QCOMPARE(states, operation >= 0 ? size_t(form->choices()[size_t(operation)].items.size()) : size_t(1));
        QVERIFY(form->table().certificateHolderField < int(form->fields().size()));

        // Keys: template lines, fields and choices each unique, unless a line says it repeats one.
        QSet<QString> lineKeys;
        for (const LineSpec &line : form->table().lines) {
            QVERIFY2((line.field >= 0) != (line.choice >= 0), "a line holds one field or one choice");
            const QString key = form->lineKey(line);
            QVERIFY2(!key.isEmpty(), "a line without a key");
            if (!line.repeatsKey)
                QVERIFY2(!lineKeys.contains(key), qPrintable(key));
            lineKeys.insert(key);
        }
        QSet<QString> choiceKeys;
        for (const ChoiceSpec &choice : form->choices()) {
            QVERIFY2(!choice.key.isEmpty() && !choiceKeys.contains(choice.key), qPrintable(choice.key));
            choiceKeys.insert(choice.key);
            QVERIFY2(choice.kind == ChoiceKind::Date || !choice.items.isEmpty() || choice.kind == ChoiceKind::CheckBox,
                     qPrintable(choice.key));
        }

        // Checks: each names a field or a choice whose caption exists; messages of entry 5 or 6 or none.
        const QStringList names = captions(*form);
        for (const CheckSpec &check : form->table().checks) {
            const bool onField = check.field >= 0 && size_t(check.field) < form->fields().size();
            const bool onChoice = check.choice >= 0 && size_t(check.choice) < form->choices().size();
            QVERIFY2(onField || onChoice, "a check names neither a field nor a choice");
            QVERIFY(check.entry == CheckSpec::EnterData || check.entry == CheckSpec::EnterAllData
                    || check.entry == CheckSpec::NoMessage);
            QVERIFY(check.rule != CheckSpec::Custom || check.fails);
            const QString caption = onField ? form->fields()[size_t(check.field)].caption
                                            : form->choiceCaption(check.choice);
            QVERIFY(!caption.isEmpty());
        }
        // What an empty form's checks say names a caption of the form.
        const CountryForm::Check empty = form->checkValues();
        if (!empty.ok && !empty.message.isEmpty()) {
            const QString named = empty.focusCaption(*form);
            QVERIFY2(names.contains(named), qPrintable(named));
            QVERIFY2(empty.message.contains(u"'"_s + named + u"'"_s), qPrintable(empty.message));
        }

        // Template lines through a file in the country's code page.
        for (size_t f = 0; f < form->fields().size(); ++f)
            form->setValue(int(f), sampleValue(form->fields()[f], int(f), country->codePage()));
        for (size_t c = 0; c < form->choices().size(); ++c)
            form->setChoice(int(c), sampleChoice(form->choices()[c]));
        QString refused;
        QCOMPARE(form->refusedField(&refused), -1);
        // A serial number the send is about to write is never the one compared with the device.
        const structDeviceCheck check = form->deviceCheck();
        QVERIFY(check.SerialNo.isEmpty() || form->targetSerialNo().isEmpty());
        const QString path = m_dir.filePath(code + u".fsc"_s);
        const QList<TemplateLine> written = form->templateLines();
        QVERIFY(TemplateFile::write(path, written, country->codePage()).ok());
        const TemplateOutcome read = TemplateFile::read(path, country->codePage());
        QVERIFY2(read.ok(), qPrintable(read.message));
        std::unique_ptr<CountryForm> loaded = country->makeForm(0);
        loaded->loadTemplate(read.text);
        qsizetype writtenIndex = -1;
        for (const LineSpec &line : form->table().lines) {
            const bool secret = line.field >= 0 && form->fields()[size_t(line.field)].secret;
            if (line.write && !secret)
                ++writtenIndex;
            if (!line.write || !line.read || line.repeatsKey || secret)
                continue;
            const QString key = form->lineKey(line);
            // The value the line was written with (a form may derive it from another field).
            if (line.field >= 0)
                QVERIFY2(loaded->value(line.field) == written.value(writtenIndex).value, qPrintable(key));
            else
                QVERIFY2(loaded->choice(line.choice) == form->choice(line.choice), qPrintable(key));
        }
        QCOMPARE(loaded->templateLines().size(), written.size());
        // What the opened file writes again is what was written: also for a line whose value
        // the form derives from another field (the Kazakh layout 0 РНМ).
        const QList<TemplateLine> again = loaded->templateLines();
        for (qsizetype i = 0; i < written.size() && i < again.size(); ++i) {
            QCOMPARE(again[i].key, written[i].key);
            QCOMPARE(again[i].value, written[i].value);
        }
    }
};

QTEST_GUILESS_MAIN(TestFormContract)
#include "test_formcontract.moc"
