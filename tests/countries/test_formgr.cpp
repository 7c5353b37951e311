// The Greek fiscalisation form without widgets: what a read fills in (the
// serial number split into prefix and number, the company texts), the one 0x5B
// node, the confirmation, template lines without the AES key, and the key kept
// out of what the form shows.

#include "countries/FormGR.h"
#include "protocol/Protocol.h"
#include "records/EcrPassport.h"
#include "platform/CodePage.h"
#include "platform/Secret.h"
#include "templates/TemplateFile.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A 64-character upper-case hex key. The tests feed its lower-case form to reads and templates and
// expect this exact upper-case text back, so the form stores the key in upper case whatever case
// arrives.
const QString Key = u"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"_s;

// Builds one company-text node under the form's CompanyCommand with the given index and text. The
// read test uses indexes 40 to 43, the order readParameters queues them in.
structTrmPars companyNode(int index, const QString &value)
{
    return structTrmPars{.Command = FormGR::CompanyCommand, .Index = index, .Value = value};
}

} // namespace

// Drives FormGR through its value accessors, parameter lists, confirmation, template round trip
// and masking, with no widgets created.
class TestFormGR : public QObject
{
    Q_OBJECT

private:
    // Holds the template file written by templateLinesLeaveTheKeyOut; the directory and its
    // contents go away with the test object.
    QTemporaryDir m_dir;

private slots:
    // Stops the run at once if the temporary directory could not be made, because the template
    // test writes into it.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Each row pairs a reported serial with its expected split. Fewer than three characters go
    // wholly to the number, exactly three go wholly to the prefix, and eleven split three plus
    // eight, e.g. "ΕΛΦ40012345" into "ΕΛΦ" and "40012345".
    void readSplitsTheSerialNumber_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("number");
        QTest::newRow("2 characters: all number") << u"12"_s << QString() << u"12"_s;
        // Shown as the device reports it, though the number's edit takes digits only.
        QTest::newRow("2 letters: all number, as reported") << u"AB"_s << QString() << u"AB"_s;
        QTest::newRow("3 characters: all prefix") << u"ΑΒΓ"_s << u"ΑΒΓ"_s << QString();
        QTest::newRow("11 characters") << u"ΕΛΦ40012345"_s << u"ΕΛΦ"_s << u"40012345"_s;
        QTest::newRow("none") << QString() << QString() << QString();
    }
    void readSplitsTheSerialNumber()
    {
        QFETCH(QString, serial);
        CEcrPassport record;
        record.SerialNo = serial;
        record.TaxNo = u"094019245"_s;
        record.RegNo = Key.toLower();
        // Company texts arrive as fiscalisation nodes keyed by index. Here index 42 is empty, and
        // the read must clear the occupation with it rather than keep the older text.
        record.Fiscalization.Params = {companyNode(40, u"Καφετέρια «Ο Ήλιος» Ο.Ε."_s),
                                       companyNode(41, u"Ερμού 25, Αθήνα 105 63"_s), companyNode(42, QString()),
                                       companyNode(43, u"Δ.Ο.Υ. Α' Αθηνών"_s)};
        FormGR form;
        // Seeded before the read so the check on occupation can show that an empty node 42
        // overwrites it.
        form.setValue(FormGR::CompanyOccupation, u"earlier"_s);
        form.loadRecord(record);
        QTEST(form.value(FormGR::Prefix), "prefix");
        QTEST(form.value(FormGR::Number), "number");
        // A value its edit could not take is named for the result text and refused at send.
        const bool letters = serial == u"AB"_s;
        QCOMPARE(form.refusedValuesNote().contains(u"'Cash Register Registration Number' (\"AB\")"_s), letters);
        // refusedField gives the index of the refused field, or -1 when every value is accepted;
        // here it is called without a reason pointer.
        QCOMPARE(form.refusedField(nullptr, true), letters ? int(FormGR::Number) : -1);
        QCOMPARE(form.value(FormGR::VatNo), u"094019245"_s);
        // The key was read in lower case and comes back upper case, equal to Key.
        QCOMPARE(form.value(FormGR::AesKey), Key);
        QCOMPARE(form.value(FormGR::CompanyName), u"Καφετέρια «Ο Ήλιος» Ο.Ε."_s);
        QCOMPARE(form.value(FormGR::CompanyAddress), u"Ερμού 25, Αθήνα 105 63"_s);
        QCOMPARE(form.value(FormGR::CompanyOccupation), QString());
        QCOMPARE(form.value(FormGR::TaxOffice), u"Δ.Ο.Υ. Α' Αθηνών"_s);
    }

    void readQueuesTheFourCompanyTexts()
    {
        // A default-constructed form is enough: the read list does not depend on any entered
        // value.
        const std::list<structTrmPars> reads = FormGR().readParameters();
        QList<int> indexes;
        for (const structTrmPars &node : reads) {
            QCOMPARE(node.Command, FormGR::CompanyCommand);
            QVERIFY(node.Value.isEmpty() && !node.LongBusyWait);
            indexes << node.Index;
        }
        QCOMPARE(indexes, (QList<int>{40, 41, 42, 43}));
    }

    void oneRegistrationNodeAndTheConfirmation()
    {
        FormGR form;
        form.setValue(FormGR::Prefix, u"ΑΒΓ"_s);
        form.setValue(FormGR::Number, u"12345678"_s);
        // The prefix and number pass the character checks, so the form is ready to build its node.
        QVERIFY(form.checkValues().ok);
        const std::list<structTrmPars> params = form.parameters();
        QCOMPARE(params.size(), size_t(1));
        const structTrmPars &node = params.front();
        QCOMPARE(node.Command, FormGR::RegistrationCommand);
        QCOMPARE(node.Index, -1);
        // The value is "1," followed by prefix and number joined with no separator.
        QCOMPARE(node.Value, u"1,ΑΒΓ12345678"_s);
        QVERIFY(!node.LongBusyWait);
        // 13 bytes in the Greek code page, the letters 0xC1 0xC2 0xC3.
        QCOMPARE(platform::codepage::fromUnicode(node.Value, 1253), QByteArray("1,\xC1\xC2\xC3" "12345678"));
        // targetSerialNo is the same join of prefix and number, the serial the device should
        // report once written.
        QCOMPARE(form.targetSerialNo(), u"ΑΒΓ12345678"_s);

        // The number about to be written, and what the device reports now.
        CEcrPassport record;
        // The device's current serial differs from the target so the confirmation visibly carries
        // both.
        record.SerialNo = u"VTG00100234"_s;
        record.RegNo = Key;
        Confirmation shown = form.confirmation(record);
        QCOMPARE(shown.serialLabel, u"Cash Register Registration Number"_s);
        QCOMPARE(shown.serialNo, u"ΑΒΓ12345678"_s);
        QCOMPARE(shown.deviceSerialNo, std::optional<QString>(u"VTG00100234"_s));
        // This page sets no time on the confirmation.
        QVERIFY(!shown.time.isValid());
        // No retyping on this page: the key never reaches the confirmation.
        QVERIFY(shown.expectedTin.isEmpty() && shown.expectedVrn.isEmpty());
        // An empty record still yields a deviceSerialNo that holds an empty string, not an empty
        // optional.
        shown = form.confirmation(CEcrPassport());
        QCOMPARE(shown.deviceSerialNo, std::optional<QString>(QString()));
    }

    // A character outside a field's accepted set names that field, focuses it and quotes the
    // character, with a TAB written as "<TAB>". A digit lies outside the prefix's set.
    void characterOutsideTheSetIsRefused_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QString>("message");
        QTest::newRow("TAB in the prefix") << u"Α\tΒ"_s << u"12345678"_s << int(FormGR::Prefix)
                                           << u"'UIN' does not take the characters \"<TAB>\""_s;
        QTest::newRow("TAB in the number") << u"ΑΒΓ"_s << u"1234\t678"_s << int(FormGR::Number)
                                           << u"'Cash Register Registration Number' does not take the characters "
                                              "\"<TAB>\""_s;
        QTest::newRow("digit in the prefix") << u"ΑΒ1"_s << u"12345678"_s << int(FormGR::Prefix)
                                             << u"'UIN' does not take the characters \"1\""_s;
    }
    void characterOutsideTheSetIsRefused()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, number);
        FormGR form;
        form.setValue(FormGR::Prefix, prefix);
        form.setValue(FormGR::Number, number);
        // Refused whole, never sent shortened.
        const CountryForm::Check check = form.checkValues();
        QVERIFY(!check.ok);
        QTEST(check.field, "focus");
        QTEST(check.message, "message");
        CEcrPassport record;
        // prepareSend repeats the same check and, on refusal, adds nothing to the record's
        // parameter list.
        QVERIFY(!form.prepareSend(record).ok);
        QVERIFY(record.Fiscalization.Params.empty());
    }

    void templateLinesLeaveTheKeyOut()
    {
        FormGR form;
        form.setValue(FormGR::Prefix, u"ΕΛΦ"_s);
        form.setValue(FormGR::Number, u"40012345"_s);
        form.setValue(FormGR::VatNo, u"094019245"_s);
        form.setValue(FormGR::AesKey, Key);
        form.setValue(FormGR::CompanyName, u"Καφετέρια"_s);
        form.setValue(FormGR::CompanyOccupation, u"Εστίαση"_s);
        form.setValue(FormGR::CompanyAddress, u"Ερμού 25, Αθήνα"_s);
        form.setValue(FormGR::TaxOffice, u"Α' Αθηνών"_s);
        // Seven lines in a fixed order; the AES key has no line among them.
        const QList<TemplateLine> lines = form.templateLines();
        QStringList keys;
        for (const TemplateLine &line : lines)
            keys << line.key;
        QCOMPARE(keys, (QStringList{u"VAT No"_s, u"Cash Register Registration Number"_s, u"UIN"_s, u"Tax Office"_s,
                                    u"Company Name"_s, u"Company Occupation"_s, u"Company Address"_s}));
        const QString path = m_dir.filePath(u"gr.fsc"_s);
        // Written in code page 1253 so the Greek texts are stored as single bytes.
        QVERIFY(TemplateFile::write(path, lines, 1253).ok());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // No byte run equal to the key's text may appear in the written file.
        QVERIFY(!file.readAll().contains(Key.toLatin1()));
        file.close(); // Windows replaces no file that is still open

        // Opening it restores everything but the key; a file that holds a key line fills the key.
        const TemplateOutcome read = TemplateFile::read(path, 1253);
        QVERIFY2(read.ok(), qPrintable(read.message));
        FormGR loaded;
        // Preloaded with a short key so the load can show that a template without a key line
        // empties the key rather than leaving it.
        loaded.setValue(FormGR::AesKey, u"AB"_s);
        loaded.loadTemplate(read.text);
        // Every field but the key comes back equal to what was saved.
        for (int f = 0; f < FormGR::FieldCount; ++f) {
            if (f != FormGR::AesKey)
                QCOMPARE(loaded.value(f), form.value(f));
        }
        QCOMPARE(loaded.value(FormGR::AesKey), QString());
        // An added "AES-256 Key" line holding the lower-case key, written and read again, fills
        // the key in upper case.
        QVERIFY(TemplateFile::write(path, lines + QList<TemplateLine>{{u"AES-256 Key"_s, Key.toLower()}}, 1253).ok());
        loaded.loadTemplate(TemplateFile::read(path, 1253).text);
        QCOMPARE(loaded.value(FormGR::AesKey), Key);
    }

    void keyIsShownNowhere()
    {
        FormGR form;
        form.setValue(FormGR::AesKey, Key);
        form.setValue(FormGR::VatNo, u"094019245"_s);
        // shownFields gives key and value lines for display. None may contain the key, and the
        // key's own line carries the platform mask.
        for (const TemplateLine &line : form.shownFields()) {
            QVERIFY2(!line.value.contains(Key), qPrintable(line.key));
            if (line.key == u"AES-256 Key"_s)
                QCOMPARE(line.value, platform::maskedSecret());
        }
        // Output of a record shows the key's member as the mask; the rest stays.
        CEcrPassport record;
        record.RegNo = Key.toLower();
        record.TaxNo = u"094019245"_s;
        // maskedRecord returns a copy whose RegNo is the mask, while other members such as TaxNo
        // are kept as given.
        const CEcrPassport shown = form.maskedRecord(record);
        QCOMPARE(shown.RegNo, platform::maskedSecret());
        QCOMPARE(shown.TaxNo, record.TaxNo);
        // Every operation of the page declares where the key travels, so that traces mask it
        // whatever country the device reports.
        CEcrPassport request;
        // prepareRead and fillParameters each add one secret-answer entry for FiscalIdentity.
        // Reset between them empties the record, so the second comparison sees only
        // fillParameters' entry.
        form.prepareRead(request);
        const structSecretAnswer key{protocol::FiscalIdentity, 1};
        QCOMPARE(request.Fiscalization.SecretAnswers, std::list<structSecretAnswer>{key});
        request.Reset();
        form.fillParameters(request);
        QCOMPARE(request.Fiscalization.SecretAnswers, std::list<structSecretAnswer>{key});
    }
};

// Runs the test class without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestFormGR)
#include "test_formgr.moc"
