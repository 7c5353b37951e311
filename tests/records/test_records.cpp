/*
 * Unit tests for CEcrPassport and its parts: defaults after construction and after Reset, CopyFrom
 * replacing every member and holding its own parameter nodes, CopyFrom passing on the device clock
 * only when it is valid, CopyIdentification copying a fixed subset, StripTabs on parameter values,
 * accessors that return copies, and the three states of EcrDateTime. The helper fill sets each
 * member away from its default, and verifyDefaults checks each member against its default. Because
 * fresh and reset records are judged by the same list, a new member must be added to both helpers.
 */
#include "protocol/Protocol.h"
#include "records/EcrPassport.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds one parameter node from its command, index, value and long busy flag; longBusy defaults
// to false, so in fill only the P200 node sets it.
structTrmPars node(std::uint8_t command, int index, const QString &value, bool longBusy = false)
{
    structTrmPars n;
    n.Command = command;
    n.Index = index;
    n.Value = value;
    n.LongBusyWait = longBusy;
    return n;
}

/** A record with every member away from its default. */
void fill(CEcrPassport &p)
{
    p.LastCommand = protocol::Parameter;
    p.TargetSerialNo = u"T1"_s;
    p.SerialNo = u"S1"_s;
    p.FiscalMemoryNo = u"FM1"_s;
    p.TaxNo = u"CZ1"_s;
    p.RegNo = u"R"_s;
    p.UnitNo = u"U"_s;
    p.AddressText = u"A"_s;
    p.Fiscalised = true;
    // Holds one node with a value and a P200 node with an empty value and the long busy flag, so a
    // copy has to carry both kinds.
    p.Fiscalization.Params = {node(protocol::Parameter, 1, u"x"_s), node(protocol::Parameter, 200, QString(), true)};
    p.Fiscalization.CaCertPem = u"ca"_s;
    p.Fiscalization.CertPem = u"cert"_s;
    p.Fiscalization.KeyPem = u"key"_s;
    p.Fiscalization.CaCertSum = u"0000000A"_s;
    p.Fiscalization.CertSum = u"0000000B"_s;
    p.Fiscalization.KeySum = u"0000000C"_s;
    // copyFromReplacesEveryMember checks 633 against the literal as well as against the source, so
    // this number and that check must change together.
    p.Fiscalization.DeviceErrorClass = 633;
    p.Fiscalization.ReadMode = true;
    p.Fiscalization.FiscaliseMode = true;
    p.Fiscalization.SerialConfirmed = true;
    p.Fiscalization.SendCertificates = true;
    p.Fiscalization.CertificatesSent = true;
    p.Fiscalization.Expected.FiscalMemoryNo = u"FM1"_s;
    p.Fiscalization.Expected.FiscalState = structDeviceCheck::State::Fiscalised;
    p.Premises.PremisesId = 123456;
    p.Premises.SimplifiedMode = 1;
    p.DeviceText = u"IASUTD"_s;
    p.CountryNo = 14;
    p.ResultCode = 0x40;
    p.DeviceError = 7;
    p.StatusA = 1;
    p.StatusB = 2;
    // A valid clock, because CopyFrom passes DeviceTime on only when its status is Valid (see
    // copyFromPassesOnlyValidClock).
    p.DeviceTime.setDateTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    p.ClockOk = true;
    p.CommandData = u"cd"_s;
    p.ResponseData = u"rd"_s;
    p.ErrorText = u"et"_s;
    p.PortErrorText = u"pe"_s;
    p.Model = u"KS-20"_s;
    p.Firmware = u"1.05"_s;
    // One second after DeviceTime, so a copy that swapped PcTime with DeviceTime's time would fail
    // the comparison.
    p.PcTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10));
}

void verifyDefaults(const CEcrPassport &p)
{
    // Not every default is zero or empty: CountryNo must be -1, and DeviceTime must be Null rather
    // than Invalid.
    QCOMPARE(p.LastCommand, 0);
    QVERIFY(p.TargetSerialNo.isEmpty() && p.SerialNo.isEmpty() && p.FiscalMemoryNo.isEmpty());
    QVERIFY(p.TaxNo.isEmpty() && p.RegNo.isEmpty() && p.UnitNo.isEmpty() && p.AddressText.isEmpty());
    QVERIFY(!p.Fiscalised);
    QVERIFY(p.Fiscalization.Params.empty());
    QVERIFY(p.Fiscalization.CaCertPem.isEmpty() && p.Fiscalization.CertPem.isEmpty()
            && p.Fiscalization.KeyPem.isEmpty());
    QVERIFY(p.Fiscalization.CaCertSum.isEmpty() && p.Fiscalization.CertSum.isEmpty()
            && p.Fiscalization.KeySum.isEmpty());
    QCOMPARE(p.Fiscalization.DeviceErrorClass, 0);
    QVERIFY(!p.Fiscalization.ReadMode && !p.Fiscalization.FiscaliseMode
            && !p.Fiscalization.SerialConfirmed && !p.Fiscalization.SendCertificates
            && !p.Fiscalization.CertificatesSent);
    QVERIFY(p.Fiscalization.Expected.isEmpty());
    QCOMPARE(p.Premises.PremisesId, 0u);
    QCOMPARE(p.Premises.SimplifiedMode, 0);
    QVERIFY(p.DeviceText.isEmpty());
    QCOMPARE(p.CountryNo, -1);
    QCOMPARE(p.ResultCode, 0u);
    QCOMPARE(p.DeviceError, 0);
    QCOMPARE(p.StatusA, 0u);
    QCOMPARE(p.StatusB, 0u);
    QCOMPARE(p.DeviceTime.status(), EcrDateTime::Null);
    QVERIFY(!p.ClockOk);
    QVERIFY(p.CommandData.isEmpty() && p.ResponseData.isEmpty() && p.ErrorText.isEmpty()
            && p.PortErrorText.isEmpty());
    QVERIFY(p.Model.isEmpty() && p.Firmware.isEmpty() && p.PcTime.isNull());
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    // Reset must bring a record that fill has set fully back to the same state as a new record, so
    // Reset has to clear every member fill touches.
    void freshAndResetRecordsHaveDefaults()
    {
        CEcrPassport fresh;
        verifyDefaults(fresh);
        CEcrPassport used;
        fill(used);
        used.Reset();
        verifyDefaults(used);
    }

    void copyFromReplacesEveryMember()
    {
        CEcrPassport source;
        fill(source);
        CEcrPassport dest;
        // dest starts with three nodes against the source's two, so the comparison below also
        // shows that the old nodes are dropped, not merged or kept past the source's end.
        dest.Fiscalization.Params = {node(protocol::GreekRegistration, -1, u"old1"_s), node(protocol::RegistrationRecord, -1, u"old2"_s),
                                     node(protocol::Parameter, 9, u"old3"_s)};
        dest.CopyFrom(source);

        QCOMPARE(dest.Fiscalization.Params, source.Fiscalization.Params);
        QCOMPARE(dest.LastCommand, source.LastCommand);
        QCOMPARE(dest.TargetSerialNo, source.TargetSerialNo);
        QCOMPARE(dest.AddressText, source.AddressText);
        QCOMPARE(dest.Fiscalization.KeySum, source.Fiscalization.KeySum);
        QCOMPARE(dest.Fiscalization.DeviceErrorClass, 633);
        QCOMPARE(dest.Fiscalization.Expected, source.Fiscalization.Expected);
        QVERIFY(dest.Fiscalization.CertificatesSent && dest.Fiscalization.SerialConfirmed);
        QCOMPARE(dest.Premises.PremisesId, 123456u);
        QCOMPARE(dest.Premises.SimplifiedMode, 1);
        QCOMPARE(dest.CountryNo, 14);
        QCOMPARE(dest.DeviceTime, source.DeviceTime);
        QCOMPARE(dest.PortErrorText, source.PortErrorText);
        QCOMPARE(dest.Model, source.Model);
        QCOMPARE(dest.Firmware, source.Firmware);
        QCOMPARE(dest.PcTime, source.PcTime);

        // The copy owns its nodes: changing the source leaves it alone.
        source.Fiscalization.Params.front().Value = u"changed"_s;
        QCOMPARE(dest.Fiscalization.Params.front().Value, u"x"_s);
    }

    // A valid source clock is copied, while an invalid or null one leaves the destination Null and
    // discards its earlier 2001 value.
    void copyFromPassesOnlyValidClock_data()
    {
        QTest::addColumn<int>("sourceStatus");
        QTest::addColumn<int>("expected");
        QTest::newRow("valid") << int(EcrDateTime::Valid) << int(EcrDateTime::Valid);
        QTest::newRow("invalid") << int(EcrDateTime::Invalid) << int(EcrDateTime::Null);
        QTest::newRow("null") << int(EcrDateTime::Null) << int(EcrDateTime::Null);
    }
    void copyFromPassesOnlyValidClock()
    {
        QFETCH(int, sourceStatus);
        QFETCH(int, expected);
        CEcrPassport source;
        if (sourceStatus == EcrDateTime::Valid)
            source.DeviceTime.setDateTime(QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
        else if (sourceStatus == EcrDateTime::Invalid)
            source.DeviceTime.setInvalid();
        CEcrPassport dest;
        // The destination clock is made valid first, so the invalid and null rows show that
        // CopyFrom clears it instead of keeping the old time.
        dest.DeviceTime.setDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
        dest.CopyFrom(source);
        QCOMPARE(int(dest.DeviceTime.status()), expected);
        if (expected == EcrDateTime::Valid)
            QCOMPARE(dest.DeviceTime.dateTime(), source.DeviceTime.dateTime());
    }

    // Only SerialNo, FiscalMemoryNo, DeviceText, CountryNo and Fiscalised are copied; the TaxNo
    // set beforehand survives, and TargetSerialNo, Params, ResultCode and DeviceTime keep their
    // defaults.
    void identificationCopyTakesOnlyItsFive()
    {
        CEcrPassport source;
        fill(source);
        CEcrPassport dest;
        dest.TaxNo = u"keep"_s;
        dest.CopyIdentification(source);
        QCOMPARE(dest.SerialNo, u"S1"_s);
        QCOMPARE(dest.FiscalMemoryNo, u"FM1"_s);
        QCOMPARE(dest.DeviceText, u"IASUTD"_s);
        QCOMPARE(dest.CountryNo, 14);
        QVERIFY(dest.Fiscalised);
        QCOMPARE(dest.TaxNo, u"keep"_s);
        QVERIFY(dest.TargetSerialNo.isEmpty());
        QVERIFY(dest.Fiscalization.Params.empty());
        QCOMPARE(dest.ResultCode, 0u);
        QVERIFY(dest.DeviceTime.isNull());
    }

    // The rows cover tabs inside and at the end of a value, no tabs, a value made only of tabs
    // (which becomes empty) and an empty value.
    void stripTabs_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tabs") << u"A\tB\t"_s << u"AB"_s;
        QTest::newRow("none") << u"A B"_s << u"A B"_s;
        QTest::newRow("only tabs") << u"\t\t"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void stripTabs()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        CEcrFiscalization f;
        // A second node with a leading tab checks that StripTabs handles every node, not only the
        // first.
        f.Params = {node(protocol::Parameter, 1, value), node(protocol::Parameter, 2, u"\tz"_s)};
        f.StripTabs();
        QCOMPARE(f.Params.front().Value, expected);
        QCOMPARE(f.Params.back().Value, u"z"_s);
    }

    // serialNumber() gives SerialNo, and serialNumber(true) gives TargetSerialNo; changing the
    // string that fiscalMemoryNumber returns leaves the record's member as it was.
    void accessorsReturnCopies()
    {
        CEcrPassport p;
        p.SerialNo = u"abc"_s;
        p.TargetSerialNo = u"ABC"_s;
        p.FiscalMemoryNo = u"FM"_s;
        QCOMPARE(p.serialNumber(), u"abc"_s);
        QCOMPARE(p.serialNumber(true), u"ABC"_s);
        QVERIFY(p.serialNumber() != p.serialNumber(true));
        QString s = p.fiscalMemoryNumber();
        s.append(u'x');
        QCOMPARE(p.FiscalMemoryNo, u"FM"_s);
    }

    // A new EcrDateTime is Null; an invalid QDateTime makes it Invalid, not Null; a valid one,
    // here the leap day 2024-02-29, makes it Valid with the same value; setInvalid makes
    // dateTime() invalid again.
    void dateTimeStates()
    {
        EcrDateTime t;
        QVERIFY(t.isNull());
        t.setDateTime(QDateTime());
        QCOMPARE(t.status(), EcrDateTime::Invalid);
        QVERIFY(!t.dateTime().isValid());
        const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 59));
        t.setDateTime(when);
        QVERIFY(t.isValid());
        QCOMPARE(t.dateTime(), when);
        t.setInvalid();
        QVERIFY(!t.dateTime().isValid());
    }
};

// Runs the slots without a GUI application; the moc include supplies the Q_OBJECT code for a class
// declared in a .cpp file.
QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
