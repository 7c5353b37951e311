// The Tanzanian form without widgets: the record text of command 0x62, the
// Floor and MSISDN checks, the 198-character rule, the template order, and
// what the confirmation shows from the read before it.

#include "app/Texts.h"
#include "countries/FormTZ.h"
#include "records/EcrPassport.h"
#include "protocol/Protocol.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QString missing(int entry, FormTZ::Field field)
{
    return ConfirmTexts(entry) + u" '"_s + FormTZ::caption(field) + u"'!"_s;
}

/** A form with Floor and a full MSISDN, the least that passes the checks. */
FormTZ least()
{
    FormTZ form;
    form.setValue(FormTZ::Floor, u"3"_s);
    form.setValue(FormTZ::Msisdn, u"255712345678"_s);
    return form;
}

/** Gives Area Description and Area Code ten characters where asked, then fills other fields to length in all. */
void fillTo(FormTZ &form, int length, bool withAreaDescription, bool withAreaCode)
{
    if (withAreaDescription)
        form.setValue(FormTZ::AreaDescription, QString(10, u'D'));
    if (withAreaCode)
        form.setValue(FormTZ::AreaCode, QString(10, u'C'));
    int left = length - form.recordLength();
    for (int f = 0; f < FormTZ::FieldCount && left > 0; ++f) {
        if (!form.value(f).isEmpty())
            continue;
        const int n = qMin(left, form.fields()[size_t(f)].maxLength);
        form.setValue(f, QString(n, u'X'));
        left -= n;
    }
}

} // namespace

class TestFormTZ : public QObject
{
    Q_OBJECT

private slots:
    void leastRecordIsTwentyOneTabsAndTwoValues()
    {
        const FormTZ form = least();
        QVERIFY(form.checkValues().ok);
        const std::list<structTrmPars> params = form.parameters();
        QCOMPARE(params.size(), size_t(1));
        const structTrmPars &node = params.front();
        QCOMPARE(node.Command, protocol::RegistrationRecord);
        QCOMPARE(node.Index, -1);
        QVERIFY(node.LongBusyWait);
        // MSISDN is the fifth value of the record, Floor the fifteenth.
        QCOMPARE(node.Value, QString(4, u'\t') + u"255712345678"_s + QString(10, u'\t') + u"3"_s + QString(7, u'\t'));
        QCOMPARE(node.Value.count(u'\t'), 21);
    }

    void fullRecordInItsOrder()
    {
        FormTZ form;
        for (int f = 0; f < FormTZ::FieldCount; ++f)
            form.setValue(f, u"v%1"_s.arg(f));
        // TIN SerialNo UIN Region MSISDN "Mobile Operator" "Company Name" "Shop Number" "Business Type" Location
        // "Area Code" "Area Description" Street "Plot No" Floor "Trading As" "Supplier TIN" "Service Expiry Date"
        // VRN "User ID" "Registered ID" "Registered Date"
        const QList<int> order{0, 1, 5, 3, 19, 18, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 2, 4, 20, 21};
        QStringList expected;
        for (int f : order)
            expected << u"v%1"_s.arg(f);
        QCOMPARE(form.recordText(), expected.join(u'\t'));
        QCOMPARE(form.targetSerialNo(), u"v1"_s);

        QStringList keys;
        for (const TemplateLine &line : form.templateLines())
            keys << line.key;
        QCOMPARE(keys, (QStringList{u"TIN"_s, u"SerialNo"_s, u"UIN"_s, u"Region"_s, u"MSISDN"_s,
                                    u"Mobile Operator"_s, u"Company Name"_s, u"Shop Number"_s, u"Business Type"_s,
                                    u"Location"_s, u"Area Code"_s, u"Area Description"_s, u"Street"_s,
                                    u"Plot No"_s, u"Floor"_s, u"Trading As"_s, u"Supplier TIN"_s,
                                    u"Service Expiry Date"_s, u"VRN"_s, u"User ID"_s, u"Registered ID"_s,
                                    u"Registered Date"_s}));
    }

    void tabsInValuesNeitherSplitNorCount()
    {
        // Only a template brings a TAB; the record drops it before joining and counting.
        FormTZ form = least();
        fillTo(form, FormTZ::MaxRecordLength, true, true);
        const QString region = form.value(FormTZ::Region);
        form.setValue(FormTZ::Region, u"\t"_s + region + u"\t"_s);
        form.setValue(FormTZ::Street, u"\t\t"_s);
        QCOMPARE(form.recordLength(), FormTZ::MaxRecordLength);
        QVERIFY(form.checkValues().ok);
        const QString text = form.parameters().front().Value;
        QCOMPARE(text.count(u'\t'), 21);
        QCOMPARE(text.split(u'\t').at(3), region);
        QCOMPARE(text.split(u'\t').at(12), QString());
    }

    void checks_data()
    {
        QTest::addColumn<QString>("floor");
        QTest::addColumn<QString>("msisdn");
        QTest::addColumn<int>("length");     // characters in all, 0: only Floor and MSISDN
        QTest::addColumn<bool>("areaDescription");
        QTest::addColumn<bool>("areaCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        QTest::addColumn<bool>("information");

        const QString full = u"255712345678"_s;
        QTest::newRow("Floor empty, MSISDN short: only Floor")
            << QString() << u"2557"_s << 0 << false << false << missing(5, FormTZ::Floor) << int(FormTZ::Floor)
            << false;
        QTest::newRow("MSISDN empty") << u"1"_s << QString() << 0 << false << false << missing(5, FormTZ::Msisdn)
                                      << int(FormTZ::Msisdn) << false;
        QTest::newRow("MSISDN of 11") << u"1"_s << u"25571234567"_s << 0 << false << false
                                      << missing(6, FormTZ::Msisdn) << int(FormTZ::Msisdn) << false;
        QTest::newRow("198 pass") << u"1"_s << full << 198 << true << true << QString() << -1 << false;
        QTest::newRow("199, Area Description") << u"1"_s << full << 199 << true << true
                                               << FormTZ::lengthMessage(199) << int(FormTZ::AreaDescription) << true;
        QTest::newRow("199, Area Code") << u"1"_s << full << 199 << false << true << FormTZ::lengthMessage(199)
                                        << int(FormTZ::AreaCode) << true;
        QTest::newRow("199, neither") << u"1"_s << full << 199 << false << false << FormTZ::lengthMessage(199) << -1
                                      << true;
    }
    void checks()
    {
        QFETCH(QString, floor);
        QFETCH(QString, msisdn);
        QFETCH(int, length);
        QFETCH(bool, areaDescription);
        QFETCH(bool, areaCode);
        QFETCH(QString, message);
        QFETCH(int, focus);
        QFETCH(bool, information);
        FormTZ form;
        form.setValue(FormTZ::Floor, floor);
        form.setValue(FormTZ::Msisdn, msisdn);
        if (length > 0) {
            fillTo(form, length, areaDescription, areaCode);
            QCOMPARE(form.recordLength(), length);
        }
        const CountryForm::Check check = form.checkValues();
        QCOMPARE(check.ok, message.isEmpty());
        QCOMPARE(check.message, message);
        QCOMPARE(check.field, focus);
        QCOMPARE(check.information, information);
    }

    void lengthMessageNamesTheCount()
    {
        QCOMPARE(FormTZ::lengthMessage(199),
                 u"Please, reduce length of some of the entered data - \r\n'Area Code', 'Area Description' or any "
                 "other not mandatory field.\r\nEntered data length: 199 symbols.\r\n\r\nMaximum allowed: 198 symbols."_s);
    }

    void lengthCountsTheSerialTheReadObtained_data()
    {
        QTest::addColumn<QString>("typed");  // SerialNo as typed
        QTest::addColumn<QString>("device"); // as the read obtained it
        QTest::addColumn<int>("sent");       // the characters of the record as sent; 0: within the limit
        QTest::newRow("typed empty, device 10") << QString() << u"10TZ100234"_s << 208;
        QTest::newRow("typed empty, device 1") << QString() << u"X"_s << 199;
        QTest::newRow("typed as long as the device's") << u"10TZ100234"_s << u"10TZ100299"_s << 0;
        QTest::newRow("typed longer than the device's") << u"10TZ1002345"_s << u"10TZ100234"_s << 0;
    }
    void lengthCountsTheSerialTheReadObtained()
    {
        QFETCH(QString, typed);
        QFETCH(QString, device);
        QFETCH(int, sent);
        // Every other value full: the typed record holds exactly 198 characters with the typed SerialNo.
        FormTZ form = least();
        form.setValue(FormTZ::SerialNo, typed);
        const QString pad(FormTZ::MaxRecordLength - form.recordLength(), u'x');
        form.setValue(FormTZ::AreaDescription, pad.left(50));
        form.setValue(FormTZ::AreaCode, pad.mid(50, 50));
        form.setValue(FormTZ::Street, pad.mid(100, 50));
        form.setValue(FormTZ::Location, pad.mid(150));
        QCOMPARE(form.recordLength(), FormTZ::MaxRecordLength);
        QVERIFY(form.checkValues().ok);
        CEcrPassport record;
        record.SerialNo = device;
        QCOMPARE(form.confirmationRefusal(record), sent ? FormTZ::lengthMessage(sent) : QString());
        form.takeConfirmRead(record);
        QCOMPARE(form.recordText().size() - 21, qsizetype(sent ? sent : form.recordLength()));
    }

    void confirmationShowsWhatTheReadObtained()
    {
        FormTZ form = least();
        form.setValue(FormTZ::SerialNo, u"TYPED1"_s);
        form.setValue(FormTZ::Tin, u"100200300"_s);
        form.setValue(FormTZ::Vrn, u"40012345A"_s);
        CEcrPassport record;
        record.SerialNo = u"EFD0001"_s;
        record.DeviceTime = EcrDateTime(QDateTime(QDate(2025, 3, 4), QTime(10, 11, 12)));
        QVERIFY(form.confirmationRefusal(record).isEmpty());
        form.takeConfirmRead(record);
        QCOMPARE(form.value(FormTZ::SerialNo), u"EFD0001"_s);
        const Confirmation shown = form.confirmation(record);
        QCOMPARE(shown.serialLabel, u"SerialNo"_s);
        QCOMPARE(shown.serialNo, u"EFD0001"_s);
        QCOMPARE(shown.time.dateTime(), record.DeviceTime.dateTime());
        QCOMPARE(shown.expectedTin, u"100200300"_s);
        QCOMPARE(shown.expectedVrn, u"40012345A"_s);
        QVERIFY(shown.retypeTinVrn);
        // What is sent carries the serial number the device reported, and expects it back.
        CEcrPassport request;
        form.fillParameters(request);
        QCOMPARE(request.TargetSerialNo, u"EFD0001"_s);
        QCOMPARE(request.Fiscalization.Params.front().Value.split(u'\t').at(1), u"EFD0001"_s);

        // A read without a serial number leads to no confirmation at all.
        record.SerialNo.clear();
        QVERIFY(!form.confirmationRefusal(record).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFormTZ)
#include "test_formtz.moc"
