/*
 * Drives the device worker against a simulated fiscal device, checking both its answer parsers and
 * the command sequences it sends for clock checks, reading, fiscalisation and certificate upload.
 * Each scenario starts a WorkerFixture, shapes the simulated device's state, runs one request and
 * then inspects the returned record, the commands the device received and the messages the
 * recording owner collected. Observers on the owner let a test change the device in the middle of
 * a run, keyed to the worker's step notifications. The fixture must start successfully before its
 * device or owner is touched.
 */
#include "WorkerFixture.h"

#include "devicelink/WorkerSteps.h"
#include "platform/LanguageId.h"
#include "protocol/Protocol.h"

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

// Builds one parameter node from its command byte, index and value, the unit the worker sends
// during fiscalisation.
structTrmPars node(std::uint8_t command, int index, const QString &value)
{
    structTrmPars n;
    n.Command = command;
    n.Index = index;
    n.Value = value;
    return n;
}

// Wraps the nodes in a request with fiscalisation mode switched on. The list is moved in, so the
// caller's nodes end up in the request in their original order.
std::unique_ptr<CEcrPassport> fiscaliseRequest(std::list<structTrmPars> params, const QString &target)
{
    auto r = std::make_unique<CEcrPassport>();
    r->Fiscalization.FiscaliseMode = true;
    r->Fiscalization.Params = std::move(params);
    r->TargetSerialNo = target;
    return r;
}

// Produces the checksum text the certificate upload expects: the CRC-32 of the text's Latin-1
// bytes as eight uppercase hex digits. A CRC of 0x1A2B, for example, becomes "00001A2B" because of
// the zero padding.
QString crcText(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    // zlib's documented way to get the initial CRC value is the call with a null buffer, which
    // then seeds the real computation.
    const auto crc = crc32(crc32(0L, nullptr, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                           uInt(bytes.size()));
    return u"%1"_s.arg(qulonglong(crc), 8, 16, QLatin1Char('0')).toUpper();
}

// Returns a string of `length` copies of `fill`, standing in for PEM file contents of an exact
// size.
QString pem(int length, QChar fill)
{
    return QString(length, fill);
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the table rows that the slot of
// the same base name fetches with QFETCH or QTEST.
class TestSteps : public QObject
{
    Q_OBJECT

private slots:
    // --- answer parsing ---------------------------------------------------------------

    void deviceTime_data()
    {
        // Device times are seventeen characters, "dd-MM-yy hh:mm:ss"; an invalid expected value
        // marks a row the parser must reject.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");  // invalid: not a valid time
        // These two rows pin the century pivot: a two-digit year of 69 maps into the 2000s while
        // 70 maps into the 1900s.
        QTest::newRow("69 is 2069") << u"01-02-69 03:04:05"_s << QDateTime(QDate(2069, 2, 1), QTime(3, 4, 5));
        QTest::newRow("70 is 1970") << u"31-12-70 23:59:59"_s << QDateTime(QDate(1970, 12, 31), QTime(23, 59, 59));
        // Only the digit positions are read, so any character may sit where a separator belongs.
        QTest::newRow("separators not examined") << u"05/03/16.09:07:02"_s << QDateTime(QDate(2016, 3, 5), QTime(9, 7, 2));
        // One character short of the full length is enough for rejection, even though every field
        // before the end is well formed.
        QTest::newRow("16 characters") << u"05-03-16 09:07:0"_s << QDateTime();
        QTest::newRow("no such day") << u"30-02-24 10:00:00"_s << QDateTime();
        QTest::newRow("letters") << u"ab-03-16 09:07:02"_s << QDateTime();
    }
    // Invalid rows must also report the Invalid status rather than some other non-valid state. The
    // final check covers the reverse direction, formatting a date into the same
    // seventeen-character layout.
    void deviceTime()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const EcrDateTime parsed = steps::parseDeviceTime(text);
        QCOMPARE(parsed.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(parsed.dateTime(), expected);
        else
            QCOMPARE(parsed.status(), EcrDateTime::Invalid);
        QCOMPARE(steps::deviceTimeText(QDateTime(QDate(2016, 3, 5), QTime(9, 7, 2))), u"05-03-16 09:07:02"_s);
    }

    // The identification answer is a comma list: item 0 is the device text, item 3 the country,
    // item 4 the serial and item 5 the fiscal memory number.
    void identificationItems_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("deviceText");
        QTest::addColumn<int>("country");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("memory");
        QTest::newRow("full") << u"KS-20,1A2B,1.05,14,VT1,FM1"_s << u"KS-20"_s << 14 << u"VT1"_s << u"FM1"_s;
        // Empty items between commas are dropped before counting, so the leading comma and the
        // doubled commas do not shift the positions.
        QTest::newRow("runs of commas") << u",KS,,1A,x,,,31,VT2,,FM2"_s << u"KS"_s << 31 << u"VT2"_s << u"FM2"_s;
        // With too few items the missing fields stay at their defaults: country -1 and empty
        // strings.
        QTest::newRow("three items") << u"KS,1A,x"_s << u"KS"_s << -1 << QString() << QString();
        QTest::newRow("five items") << u"KS,1A,x,24,VT3"_s << u"KS"_s << 24 << u"VT3"_s << QString();
    }
    void identificationItems()
    {
        QFETCH(QString, answer);
        CEcrPassport r;
        steps::parseIdentification(answer, r);
        QTEST(r.DeviceText, "deviceText");
        QTEST(int(r.CountryNo), "country");
        QTEST(r.SerialNo, "serial");
        QTEST(r.FiscalMemoryNo, "memory");
    }

    // The fiscal identity answer is split on tabs into tax number, registration number, unit
    // number and premises id.
    void fiscalIdentityFields_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("texts");  // TaxNo, RegNo, UnitNo
        QTest::addColumn<uint>("premises");
        QTest::newRow("four") << u"CZ1\tR\tU\t123"_s << QStringList{u"CZ1"_s, u"R"_s, u"U"_s} << 123u;
        // An empty field still overwrites its target, and the premises id is taken from the
        // leading digits, so "45x" gives 45.
        QTest::newRow("two tabs") << u"CZ1\t\tU\t45x"_s << QStringList{u"CZ1"_s, QString(), u"U"_s} << 45u;
        // The record is preset with "r0", "u0" and 7 so that rows can show which fields the parser
        // leaves untouched when fields are missing.
        QTest::newRow("no tab") << u"CZ 1"_s << QStringList{u"CZ 1"_s, u"r0"_s, u"u0"_s} << 7u;
        QTest::newRow("two fields") << u"CZ1\tR"_s << QStringList{u"CZ1"_s, u"R"_s, u"u0"_s} << 7u;
    }
    void fiscalIdentityFields()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, texts);
        CEcrPassport r;
        r.RegNo = u"r0"_s;
        r.UnitNo = u"u0"_s;
        r.Premises.PremisesId = 7;
        steps::parseFiscalIdentity(answer, r);
        QCOMPARE((QStringList{r.TaxNo, r.RegNo, r.UnitNo}), texts);
        QTEST(uint(r.Premises.PremisesId), "premises");
    }

    // parameterText drops the last comma-separated item and keeps everything before it; an answer
    // without a comma is returned whole.
    void parameterText_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        // the text is everything before the answer's last comma item, whatever that item holds
        QTest::newRow("A,0") << u"A,0"_s << u"A"_s;
        QTest::newRow("A,16") << u"A,16"_s << u"A"_s;
        QTest::newRow("A, B,3") << u"A, B,3"_s << u"A, B"_s;
        QTest::newRow(",0") << u",0"_s << QString();
        QTest::newRow("A") << u"A"_s << u"A"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("text and its length") << u"Υπηρεσίες εστίασης,18"_s << u"Υπηρεσίες εστίασης"_s;
        QTest::newRow("a last item that is not the length") << u"Ελληνικά Είδη ΑΕ,0"_s << u"Ελληνικά Είδη ΑΕ"_s;
        // Only the final comma counts, so "Οδός 7,2,8" keeps "Οδός 7,2" even though "2" could also
        // look like a length.
        QTest::newRow("text ending in a number") << u"Οδός 7,2,8"_s << u"Οδός 7,2"_s;
        QTest::newRow("empty last item") << u"Αθήνα,"_s << u"Αθήνα"_s;
    }
    void parameterText()
    {
        QFETCH(QString, answer);
        QTEST(steps::parameterText(answer), "text");
    }

    // errorClass looks for "F" and a tab followed by a number, returning the number only when it
    // lies between 600 and 636, otherwise 0.
    void errorClass_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("expected");
        QTest::newRow("633") << u"F\t633"_s << 633;
        // The marker may appear anywhere in the answer, and the number ends at the first
        // non-digit.
        QTest::newRow("600 inside") << u"xxF\t600,more"_s << 600;
        QTest::newRow("636") << u"F\t636"_s << 636;
        // 599 and 637 sit just outside the range on either side, so both give 0.
        QTest::newRow("599") << u"F\t599"_s << 0;
        QTest::newRow("637") << u"F\t637"_s << 0;
        QTest::newRow("no tab") << u"F633"_s << 0;
    }
    void errorClass()
    {
        QFETCH(QString, answer);
        QTEST(steps::errorClass(answer), "expected");
    }

    // --- clock check against the simulated device -------------------------------------

    void clockCheck_data()
    {
        // Each row sets the simulated device's clock offset from PC time and the answer the owner
        // gives to a yes/no question.
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("clockNotSet");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("clockOk");
        QTest::addColumn<int>("expectedOffset");  // device time in the record minus now
        // Two minutes of drift passes without a question; the record keeps the device's own time,
        // still 120 seconds behind.
        QTest::newRow("2 min behind") << -120 << false << AnswerYes << 0 << true << -120;
        // Four minutes of drift prompts one question; a yes sets the device clock, so the recorded
        // time matches the PC.
        QTest::newRow("4 min ahead, yes") << 240 << false << AnswerYes << 1 << true << 0;
        // Any answer other than AnswerYes, here 7, leaves the clock unchanged and marks it not OK.
        QTest::newRow("4 min ahead, no") << 240 << false << 7 << 1 << false << 240;
        // The clock-not-set status bit prompts the question even when both clocks agree.
        QTest::newRow("bit 2 with equal clocks") << 0 << true << AnswerYes << 1 << true << 0;
    }
    void clockCheck()
    {
        QFETCH(int, offset);
        QFETCH(bool, clockNotSet);
        QFETCH(int, answer);
        WorkerFixture f;
        QVERIFY(f.start());
        // Offset and status bits are applied before the run, so the worker's first clock read
        // already sees them.
        f.device().setClockOffsetSecs(offset);
        if (clockNotSet)
            f.device().setStatusBits(WorkerSteps::StatusAClockNotSet, 0);
        f.owner->setQuestionAnswer(answer);
        const auto record = f.run(f.task(WorkerFixture::readRequest()));
        QVERIFY(record);
        QCOMPARE(record->ResultCode, 0u);

        QTEST(f.owner->count(WM_DEVICE_QUESTION, QuestionYesNo), "questions");
        QTEST(record->ClockOk, "clockOk");
        QVERIFY(record->DeviceTime.isValid());
        QFETCH(int, expectedOffset);
        const qint64 seen = QDateTime::currentDateTime().secsTo(record->DeviceTime.dateTime());
        // Five seconds of slack absorbs the time the run itself takes between the device read and
        // this check.
        QVERIFY2(qAbs(seen - expectedOffset) <= 5, qPrintable(QString::number(seen)));

        const QStringList sets = f.texts(protocol::SetClock);
        // A SetClock command is expected only when exactly one question was asked and it was
        // answered yes.
        const bool set = f.owner->count(WM_DEVICE_QUESTION, QuestionYesNo) == 1 && answer == AnswerYes;
        QCOMPARE(sets.size(), set ? 1 : 0);
        if (set) {
            QVERIFY(steps::parseDeviceTime(sets.first()).isValid());
            // Once set, the device clock must be within two seconds of the PC.
            QVERIFY(qAbs(f.device().clockOffsetSecs()) <= 2);
            QString question;
            for (const WorkerRecordingOwner::Entry &e : f.owner->entries()) {
                if (e.Message == WM_DEVICE_QUESTION)
                    question = e.Text;
            }
            QVERIFY(question.startsWith(u"Incorrect date/time.\r\n\r\nFiscal device date/time: "_s));
            QVERIFY(question.endsWith(u"\r\n\r\nDo you want to synchonize fiscal device date/time with current PC time?"_s));
            QVERIFY(question.contains(u"\r\nPC date/time: "_s));
        }
    }

    // The clock question writes its times with the month named in the chosen locale.
    void clockQuestionLocale_data()
    {
        QTest::addColumn<int>("localeId");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("pc");
        QTest::newRow("C") << 0 << u"05 November 2026 09:07:03"_s << u"05 November 2026 09:11:03"_s;
        QTest::newRow("cs") << 1029 << u"05 listopadu 2026 09:07:03"_s << u"05 listopadu 2026 09:11:03"_s;
        QTest::newRow("pl") << 1045 << u"05 listopada 2026 09:07:03"_s << u"05 listopada 2026 09:11:03"_s;
        QTest::newRow("ru") << 1049 << u"05 ноября 2026 09:07:03"_s << u"05 ноября 2026 09:11:03"_s;
        QTest::newRow("bg") << 1026 << u"05 ноември 2026 09:07:03"_s << u"05 ноември 2026 09:11:03"_s;
        QTest::newRow("es 1034") << 1034 << u"05 noviembre 2026 09:07:03"_s << u"05 noviembre 2026 09:11:03"_s;
        QTest::newRow("zh") << 2052 << u"05 十一月 2026 09:07:03"_s << u"05 十一月 2026 09:11:03"_s;
    }
    void clockQuestionLocale()
    {
        QFETCH(int, localeId);
        QFETCH(QString, device);
        QFETCH(QString, pc);
        // Locale id 0 selects the C locale; the other ids go through the platform mapping so the
        // question names the month in that language.
        QLocale::setDefault(localeId == 0 ? QLocale::c() : platform::languageid::localeOf(localeId));
        const QDateTime deviceTime(QDate(2026, 11, 5), QTime(9, 7, 3));
        // The PC time is 240 seconds later, so 09:07:03 on the device is paired with 09:11:03.
        const QString question = steps::clockQuestion(deviceTime, deviceTime.addSecs(240));
        // The default locale is restored right away so that later tests format dates in the C
        // locale again.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(question, u"Incorrect date/time.\r\n\r\nFiscal device date/time: %1\r\nPC date/time: %2\r\n\r\n"
                           "Do you want to synchonize fiscal device date/time with current PC time?"_s.arg(device, pc));
    }

    void clockSetWithReceiptOpen_data()
    {
        QTest::addColumn<uint>("statusA");
        QTest::addColumn<QList<int>>("commands");  // after the question
        QTest::addColumn<bool>("clockOk");
        // With a non-fiscal receipt open, the worker closes it, reads status, sets the clock and
        // reads it back.
        QTest::newRow("non-fiscal receipt closed first")
            << uint(WorkerSteps::StatusANonFiscalReceiptOpen) << QList<int>{protocol::CloseNonFiscalReceipt, protocol::Status, protocol::SetClock, protocol::ReadClock} << true;
        // With a fiscal receipt open, nothing is sent after the question and the clock stays
        // marked not OK even though the answer was yes.
        QTest::newRow("fiscal receipt: clock left alone")
            << uint(WorkerSteps::StatusAFiscalReceiptOpen) << QList<int>{} << false;
    }
    // Uses an empty request rather than the fixture's read request; the drift is 240 seconds, so
    // exactly one question is expected in both rows.
    void clockSetWithReceiptOpen()
    {
        QFETCH(uint, statusA);
        WorkerFixture f;
        QVERIFY(f.start());
        f.device().setClockOffsetSecs(240);
        f.device().setStatusBits(statusA, 0);
        f.owner->setQuestionAnswer(AnswerYes);
        const auto record = f.run(f.task(std::make_unique<CEcrPassport>()));
        QVERIFY(record);
        QCOMPARE(record->ResultCode, 0u);
        QCOMPARE(f.owner->count(WM_DEVICE_QUESTION, QuestionYesNo), 1);
        QList<int> tail = f.commandsAfterIdentification();
        // The clock reads that lead to the question come before it, so they are stripped to leave
        // only what follows the question.
        while (!tail.isEmpty() && tail.first() == protocol::ReadClock)
            tail.removeFirst();
        QTEST(tail, "commands");
        if (tail.contains(protocol::Status))
            QCOMPARE(f.texts(protocol::Status).last(), u"I"_s);
        QTEST(record->ClockOk, "clockOk");
    }

    // A device reporting the IASUTD model is never asked for its time, so a ten-minute drift
    // yields no question, a null device time and a clock marked not OK.
    void iasutdSkipsClock()
    {
        WorkerFixture f;
        QVERIFY(f.start());
        SimState state = f.device().state();
        state.model = u"IASUTD"_s;
        state.clockOffsetSecs = 600;
        f.device().setState(state);
        const auto record = f.run(f.task(WorkerFixture::readRequest()));
        QVERIFY(record);
        QVERIFY(!f.device().receivedCommands().contains(protocol::ReadClock));
        QVERIFY(record->DeviceTime.isNull());
        QVERIFY(!record->ClockOk);
        QCOMPARE(f.owner->count(WM_DEVICE_QUESTION, QuestionYesNo), 0);
    }

    // --- reading ----------------------------------------------------------------------

    void readFiscalData_data()
    {
        // Each row sets the device's country and fiscal state, then lists the commands sent and
        // the record's text fields that must result.
        QTest::addColumn<int>("country");
        QTest::addColumn<bool>("fiscalised");
        QTest::addColumn<QList<int>>("commands");  // after identification, clock reads left out
        QTest::addColumn<QStringList>("texts");    // SerialNo, TaxNo, RegNo, UnitNo, AddressText
        QTest::addColumn<QString>("parameter95");  // Value of the 0x95 node afterwards (its text, commas kept)
        const QStringList request{u"SN1"_s, u"tax0"_s, u"reg0"_s, u"unit0"_s, u"addr0"_s};
        const QStringList fields{u"SN1"_s, u"T1"_s, u"R1"_s, u"U1"_s, u"addr0"_s};
        const QStringList items{u"SN1"_s, u"T1"_s, u"R1"_s, u"U1"_s, u"A1"_s};
        // Country 14 reads the fiscal identity whether or not the device is fiscalised; the
        // address is not part of that answer, so the request's "addr0" is kept.
        QTest::newRow("0x63") << 14 << true << QList<int>{protocol::FiscalIdentity} << fields << u"old"_s;
        QTest::newRow("0x63 unfiscalised") << 14 << false << QList<int>{protocol::FiscalIdentity} << fields << u"old"_s;
        // Country 1 also reads back the text of parameter node 0x95 and stores it in the node's
        // Value, replacing "old" with what the device holds.
        QTest::newRow("country 1 reads 0x95 back") << 1 << true << QList<int>{protocol::FiscalIdentity, protocol::ParameterText} << fields << u"9,x"_s;
        // Country 32 takes all five fields, address included, from the certificates command
        // instead of the fiscal identity.
        QTest::newRow("country 32 V") << 32 << true << QList<int>{protocol::Certificates} << items << u"old"_s;
        // An unfiscalised country 32 device is not read at all, and every field keeps the
        // request's value.
        QTest::newRow("country 32 unfiscalised") << 32 << false << QList<int>{} << request << u"old"_s;
    }
    void readFiscalData()
    {
        QFETCH(int, country);
        QFETCH(bool, fiscalised);
        WorkerFixture f;
        QVERIFY(f.start());
        f.device().setCountryNo(country);
        f.device().setSerialNo(u"SN1"_s);
        f.device().setFiscalised(fiscalised);
        f.device().setFiscalIdentity(u"T1"_s, u"R1"_s, u"U1"_s, 5, u"A1"_s);
        SimState state = f.device().state();
        // Index 4 matches the node placed in the request, so a read-back for that node finds this
        // text.
        state.parameters95.insert(4, u"9,x"_s);
        f.device().setState(state);
        auto request = WorkerFixture::readRequest();
        request->TaxNo = u"tax0"_s;
        request->RegNo = u"reg0"_s;
        request->UnitNo = u"unit0"_s;
        request->AddressText = u"addr0"_s;
        // A single 0x95 node at index 4 holds "old"; the rows show whether the worker overwrites
        // it.
        request->Fiscalization.Params = {node(protocol::ParameterText, 4, u"old"_s)};
        const auto record = f.run(f.task(std::move(request)));
        QVERIFY(record);
        QCOMPARE(record->ResultCode, 0u);
        QList<int> tail = f.commandsAfterIdentification();
        tail.removeAll(protocol::ReadClock);
        QTEST(tail, "commands");
        QTEST((QStringList{record->SerialNo, record->TaxNo, record->RegNo, record->UnitNo, record->AddressText}),
              "texts");
        QCOMPARE(record->Fiscalised, fiscalised);
        // Reads only the front node, the single one the request supplied.
        QTEST(record->Fiscalization.Params.front().Value, "parameter95");
    }

    // --- fiscalisation ----------------------------------------------------------------

    void parameterListThenSerialThenCheck()
    {
        // Fiscalisation sends each parameter node in list order, then the registration, then
        // re-reads identification and status to confirm the new serial.
        WorkerFixture f;
        QVERIFY(f.start());
        f.device().setCountryNo(1);
        // An empty value is sent as just "P3" with no trailing comma, as the checked texts below
        // show.
        auto request = fiscaliseRequest({node(protocol::Parameter, 1, u"a"_s), node(protocol::Parameter, 2, u"b,c"_s), node(protocol::Parameter, 3, QString()),
                                         node(protocol::GreekRegistration, -1, u"1,NEWSN01"_s)},
                                        u"NEWSN01"_s);
        QList<qsizetype> sentAtStep;
        SimDevice *device = &f.device();
        // Counting the Parameter commands the device has received at each step notification proves
        // one notification follows each single send.
        f.owner->setObserver([&sentAtStep, device](const WorkerRecordingOwner::Entry &e) {
            if (e.WParam == NotifyStep)
                sentAtStep.append(device->receivedCommands().count(protocol::Parameter));
        });
        const auto record = f.run(f.task(std::move(request)));
        QVERIFY(record);
        QCOMPARE(record->ResultCode, 0u);
        // Each Parameter node goes out as "P", its index, a comma and its value; the value's own
        // commas are sent unchanged.
        QCOMPARE(f.texts(protocol::Parameter), (QStringList{u"P1,a"_s, u"P2,b,c"_s, u"P3"_s}));
        QCOMPARE(sentAtStep, (QList<qsizetype>{1, 2, 3}));
        QCOMPARE(f.texts(protocol::GreekRegistration), QStringList{u"1,NEWSN01"_s});
        QList<int> tail = f.commandsAfterIdentification();
        tail.removeAll(protocol::ReadClock);
        // The trailing Identification and Status are the confirmation reads; the record is then
        // marked confirmed and fiscalised, and the node list is left empty.
        QCOMPARE(tail, (QList<int>{protocol::Parameter, protocol::Parameter, protocol::Parameter, protocol::GreekRegistration, protocol::Identification, protocol::Status}));
        QVERIFY(record->Fiscalization.Params.empty());
        QVERIFY(record->Fiscalization.SerialConfirmed);
        QVERIFY(record->Fiscalised);
        QCOMPARE(record->SerialNo, u"NEWSN01"_s);
    }

    // Status bits read before fiscalising decide whether it proceeds, with which extra commands,
    // or not at all.
    void fiscaliseGates_data()
    {
        QTest::addColumn<uint>("statusA");
        QTest::addColumn<uint>("statusB");
        QTest::addColumn<QList<int>>("commands");  // after identification, clock reads left out
        const QList<int> all{protocol::Parameter, protocol::GreekRegistration, protocol::Identification, protocol::Status};
        QTest::newRow("plain") << 0u << 0u << all;
        // A pending journal bit adds a FinishJournal command, sent with "E", before the usual
        // sequence.
        QTest::newRow("journal pending") << 0u << uint(WorkerSteps::StatusBJournalPending)
                                         << (QList<int>{protocol::FinishJournal} + all);
        // Either error bit stops fiscalisation before any command, yet the result code stays 0.
        QTest::newRow("common error") << uint(WorkerSteps::StatusACommonError) << 0u << QList<int>{};
        QTest::newRow("fiscal memory error") << 0u << uint(WorkerSteps::StatusBFiscalMemoryError) << QList<int>{};
    }
    void fiscaliseGates()
    {
        QFETCH(uint, statusA);
        QFETCH(uint, statusB);
        WorkerFixture f;
        QVERIFY(f.start());
        f.device().setStatusBits(statusA, statusB);
        auto request = fiscaliseRequest({node(protocol::Parameter, 1, u"a"_s), node(protocol::GreekRegistration, -1, u"1,SN9"_s)}, u"SN9"_s);
        const auto record = f.run(f.task(std::move(request)));
        QVERIFY(record);
        QCOMPARE(record->ResultCode, 0u);
        QList<int> tail = f.commandsAfterIdentification();
        tail.removeAll(protocol::ReadClock);
        QTEST(tail, "commands");
        if (tail.contains(protocol::FinishJournal))
            QCOMPARE(f.texts(protocol::FinishJournal), QStringList{u"E"_s});
    }

    // Each row pairs the simulated device's state with the expectations written into the request
    // and the owner's answer, then states whether the question appears and whether the nodes go
    // out.
    void deviceGuard_data()
    {
        using State = structDeviceCheck::State;
        QTest::addColumn<bool>("fiscalised");       // the device
        QTest::addColumn<QString>("expectedFm");    // the request's expectations
        QTest::addColumn<QString>("expectedSerial");
        QTest::addColumn<int>("expectedState");
        QTest::addColumn<int>("answer");            // the owner's answer to a question
        QTest::addColumn<QStringList>("mustShow");  // in the question; empty: no question
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("expectedCountry"); // -1: not compared

        // These values match what the simulated device reports, so rows using them pass the
        // corresponding comparison.
        const QString fm = u"50100234"_s;  // what the simulated device reports
        const QString serial = u"VT100234"_s;
        const int any = int(State::Any);
        const int notFiscalised = int(State::NotFiscalised);
        const int fiscalised = int(State::Fiscalised);
        // Empty expectations and State::Any skip every comparison, so nothing is asked and the
        // nodes are sent.
        QTest::newRow("nothing compared") << false << QString() << QString() << any << 7 << QStringList{} << true << -1;
        QTest::newRow("all match") << false << fm << serial << notFiscalised << 7 << QStringList{} << true << -1;
        QTest::newRow("other fiscal memory, no")
            << false << u"FM778899"_s << QString() << any << 7
            << QStringList{u"Fiskální paměť No"_s, u"device: 50100234"_s, u"form:   FM778899"_s} << false << -1;
        QTest::newRow("other fiscal memory, yes")
            << false << u"FM778899"_s << QString() << any << AnswerYes << QStringList{u"FM778899"_s} << true << -1;
        QTest::newRow("other fiscal memory, no answer")
            << false << u"FM778899"_s << QString() << any << -1 << QStringList{u"FM778899"_s} << false << -1;
        QTest::newRow("other serial, no") << false << QString() << u"VT999"_s << any << 7
                                          << QStringList{u"device: VT100234"_s, u"form:   VT999"_s} << false << -1;
        QTest::newRow("registering a fiscalised device")
            << true << fm << QString() << notFiscalised << 7
            << QStringList{u"Fiscal state"_s, u"device: Fiscalized"_s, u"needed: Not fiscalized"_s} << false << -1;
        QTest::newRow("deregistering a device that is not fiscalised")
            << false << fm << QString() << fiscalised << 7
            << QStringList{u"device: Not fiscalized"_s, u"needed: Fiscalized"_s} << false << -1;
        QTest::newRow("deregistering a fiscalised device") << true << fm << QString() << fiscalised << 7
                                                           << QStringList{} << true << -1;
        // The device's country against the page's: 14 is what the simulated device reports.
        QTest::newRow("another country, no")
            << false << fm << QString() << notFiscalised << 7
            << QStringList{u"Country"_s, u"device: 14 (CZ)"_s, u"form:   1 (GR)"_s} << false << 1;
        QTest::newRow("another country, yes") << false << fm << QString() << notFiscalised << AnswerYes
                                              << QStringList{u"device: 14 (CZ)"_s} << true << 1;
        // A country with no known code is shown as the bare number followed by a line break.
        QTest::newRow("a country without a page") << false << fm << QString() << notFiscalised << 7
                                                  << QStringList{u"form:   99\r\n"_s} << false << 99;
        QTest::newRow("the same country") << false << fm << QString() << notFiscalised << 7 << QStringList{} << true
                                          << 14;
    }

    // Every question raised here must use the device-question type. When nothing is sent, the
    // result is exactly ResultNotConfirmed and all three nodes stay in the record.
    void deviceGuard()
    {
        QFETCH(bool, fiscalised);
        QFETCH(QString, expectedFm);
        QFETCH(QString, expectedSerial);
        QFETCH(int, expectedState);
        QFETCH(int, answer);
        QFETCH(QStringList, mustShow);
        QFETCH(bool, sent);
        QFETCH(int, expectedCountry);

        WorkerFixture f;
        QVERIFY(f.start());
        f.device().setFiscalised(fiscalised);
        f.owner->setQuestionAnswer(answer);
        // A deregistration (P0,3) needs a fiscalised device, a registration (P0,1) one that is not.
        const QString operation = expectedState == int(structDeviceCheck::State::Fiscalised) ? u"3"_s : u"1"_s;
        // The index 2 node's value, FM778899, is the fiscal memory number that the rows use as a
        // mismatching expectation.
        auto request = fiscaliseRequest(
            {node(protocol::Parameter, 0, operation), node(protocol::Parameter, 2, u"FM778899"_s), node(protocol::Parameter, 200, QString())}, QString());
        structDeviceCheck &expected = request->Fiscalization.Expected;
        expected.FiscalMemoryNo = expectedFm;
        expected.FiscalMemoryCaption = u"Fiskální paměť No"_s;
        expected.SerialNo = expectedSerial;
        expected.FiscalState = structDeviceCheck::State(expectedState);
        expected.CountryNo = expectedCountry;
        const auto record = f.run(f.task(std::move(request)));
        QVERIFY(record);

        QStringList questions;
        for (const WorkerRecordingOwner::Entry &e : f.owner->entries()) {
            if (e.Message == WM_DEVICE_QUESTION) {
                QCOMPARE(e.LParam, std::uint32_t(QuestionDevice));
                questions << e.Text;
            }
        }
        // At most one question is asked, and every expected fragment must appear in that single
        // question.
        QCOMPARE(questions.size(), mustShow.isEmpty() ? 0 : 1);
        for (const QString &text : mustShow)
            QVERIFY2(questions.first().contains(text), qPrintable(questions.first()));

        QList<int> tail = f.commandsAfterIdentification();
        tail.removeAll(protocol::ReadClock);
        if (sent) {
            // Exactly what an operation without any comparison sends.
            QCOMPARE(tail, (QList<int>{protocol::Parameter, protocol::Parameter, protocol::Parameter, protocol::Status}));
            QCOMPARE(f.texts(protocol::Parameter), (QStringList{u"P0,"_s + operation, u"P2,FM778899"_s, u"P200"_s}));
            // A sent operation must not carry the not-confirmed flag, whatever else the result
            // code holds.
            QVERIFY(!(record->ResultCode & ResultNotConfirmed));
        } else {
            QVERIFY2(tail.isEmpty(), qPrintable(QString::number(tail.size())));
            QCOMPARE(record->ResultCode, ResultNotConfirmed);
            QCOMPARE(record->Fiscalization.Params.size(), std::size_t(3));
        }
    }

    // When a Parameter answer's status refuses the operation, the worker stops, and the refused
    // node and everything after it stay in the record.
    void statusStopKeepsUnsentNodes()
    {
        WorkerFixture f;
        QVERIFY(f.start());
        auto request = fiscaliseRequest({node(protocol::Parameter, 1, u"a"_s), node(protocol::Parameter, 2, u"b"_s), node(protocol::Parameter, 3, u"c"_s),
                                         node(protocol::GreekRegistration, -1, u"1,X"_s)},
                                        u"X"_s);
        SimDevice *device = &f.device();
        // The first step notification follows P1's acceptance; from then on every Parameter answer
        // reports the not-allowed bit.
        f.owner->setObserver([device](const WorkerRecordingOwner::Entry &e) {
            if (e.WParam == NotifyStep) {
                SimForcedStatus refuse;
                refuse.statusA = WorkerSteps::StatusANotAllowed;
                device->setForcedStatus(protocol::Parameter, refuse);
            }
        });
        const auto record = f.run(f.task(std::move(request)));
        QVERIFY(record);
        // P2 was sent and refused, so it counts among the kept nodes; P3 and the registration
        // never go out.
        QCOMPARE(f.texts(protocol::Parameter), (QStringList{u"P1,a"_s, u"P2,b"_s}));
        QCOMPARE(record->ResultCode, 0u);
        QVERIFY(record->StatusA & WorkerSteps::StatusANotAllowed);
        // The stop is reported through StatusA rather than the result code, which stays 0.
        QCOMPARE(record->Fiscalization.Params.size(), 3u);
        QCOMPARE(record->Fiscalization.Params.front().Value, u"b"_s);
        QVERIFY(!f.device().receivedCommands().contains(protocol::GreekRegistration));
    }

    // An "F" tab 633 answer to one parameter ends fiscalisation: the device error and raw answer
    // are recorded and no later node is sent.
    void refusedParameterEndsTheOperation()
    {
        WorkerFixture f;
        QVERIFY(f.start());
        // The simulated device answers the parameter at index 3 with error 633.
        f.device().setParameterError(3, 633);
        auto request = fiscaliseRequest({node(protocol::Parameter, 1, u"a"_s), node(protocol::Parameter, 3, u"CZ1"_s), node(protocol::Parameter, 5, u"b"_s),
                                         node(protocol::Parameter, 200, QString()), node(protocol::GreekRegistration, -1, u"1,X"_s)},
                                        u"X"_s);
        const auto record = f.run(f.task(std::move(request)));
        QVERIFY(record);
        QCOMPARE(f.texts(protocol::Parameter), (QStringList{u"P1,a"_s, u"P3,CZ1"_s}));
        QList<int> tail = f.commandsAfterIdentification();
        tail.removeAll(protocol::ReadClock);
        QCOMPARE(tail, (QList<int>{protocol::Parameter, protocol::Parameter}));
        QCOMPARE(record->DeviceError, 633);
        QCOMPARE(record->ResponseData, u"F\t633"_s);
        // Only P1's acceptance produced a step notification; the refused P3 did not.
        QCOMPARE(f.owner->count(WM_DEVICE_NOTIFY, NotifyStep), 1);
        // Four of the five nodes remain, starting with the refused index 3 node, and the device
        // stays unfiscalised.
        QCOMPARE(record->Fiscalization.Params.size(), 4u);
        QCOMPARE(record->Fiscalization.Params.front().Index, 3);
        QVERIFY(!f.device().isFiscalised());
    }

    // The registration record already names the device's own serial; the rows differ only in
    // whether the device is fiscalised.
    void serialAlreadyRight_data()
    {
        QTest::addColumn<bool>("fiscalised");
        QTest::newRow("not fiscalised: registers") << false;
        QTest::newRow("fiscalised: nothing sent") << true;
    }
    void serialAlreadyRight()
    {
        QFETCH(bool, fiscalised);
        WorkerFixture f;
        QVERIFY(f.start());
        f.device().setFiscalised(fiscalised);
        const QString serial = f.device().serialNo();
        // The node's value is the serial, a tab and a tax number, sent unchanged as the
        // registration record.
        const auto record = f.run(f.task(fiscaliseRequest({node(protocol::RegistrationRecord, -1, serial + u"\tCZ1"_s)}, serial)));
        QVERIFY(record);
        QVERIFY(record->Fiscalization.SerialConfirmed);
        QCOMPARE(record->LastCommand, protocol::Status);
        QList<int> tail = f.commandsAfterIdentification();
        tail.removeAll(protocol::ReadClock);
        if (fiscalised) {
            // A fiscalised device whose serial already matches gets nothing but a status read, and
            // the node stays unsent with Written false.
            QCOMPARE(tail, QList<int>{protocol::Status});
            QCOMPARE(record->Fiscalization.Params.size(), 1u);
        } else {
            // the registration command goes out and is verified
            QCOMPARE(f.texts(protocol::RegistrationRecord), QStringList{serial + u"\tCZ1"_s});
            // An unfiscalised device receives the record, is re-identified and read for status,
            // and the node list is cleared.
            QCOMPARE(tail, (QList<int>{protocol::RegistrationRecord, protocol::Identification, protocol::Status}));
            QVERIFY(record->Fiscalization.Params.empty());
        }
        QCOMPARE(record->ResultCode, 0u);
        QVERIFY(record->Fiscalised);
        QCOMPARE(record->Fiscalization.Written, !fiscalised);
    }

    // A fiscalised device is never sent a new serial; the worker only re-reads identification,
    // reports a mismatch and keeps the device's own serial.
    void fiscalisedDeviceOnlyReadsSerial()
    {
        WorkerFixture f;
        QVERIFY(f.start());
        f.device().setFiscalised(true);
        const auto record = f.run(f.task(fiscaliseRequest({node(protocol::RegistrationRecord, -1, u"NEW1\tCZ1"_s)}, u"NEW1"_s)));
        QVERIFY(record);
        QVERIFY(!f.device().receivedCommands().contains(protocol::RegistrationRecord));
        QList<int> tail = f.commandsAfterIdentification();
        tail.removeAll(protocol::ReadClock);
        // Four Identification reads follow the first one, none of which ever finds the target
        // serial.
        QCOMPARE(tail, (QList<int>{protocol::Identification, protocol::Identification, protocol::Identification, protocol::Identification}));
        QCOMPARE(record->ResultCode, ResultSerialMismatch);
        QVERIFY(!record->Fiscalization.Written);
        QVERIFY(!record->Fiscalization.SerialConfirmed);
        QCOMPARE(record->SerialNo, f.device().serialNo());
    }

    void serialAnswerErrorClass_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("expected");
        QTest::newRow("633") << 633 << 633;
        QTest::newRow("599") << 599 << 0;
    }
    // The registration record is sent once and answered with a device error; the record classifies
    // that error with the same 600 to 636 range as errorClass.
    void serialAnswerErrorClass()
    {
        QFETCH(int, number);
        WorkerFixture f;
        QVERIFY(f.start());
        f.device().setCountryNo(24);  // the device error number does not end a Tanzanian registration
        // Makes the simulated device answer the RegistrationRecord command with the given device
        // error number.
        f.device().setCommandError(protocol::RegistrationRecord, number);
        const auto record = f.run(f.task(fiscaliseRequest({node(protocol::RegistrationRecord, -1, u"NEW1\tCZ1"_s)}, u"NEW1"_s)));
        QVERIFY(record);
        // 633 falls inside the range and is kept; 599 falls outside and becomes 0.
        QTEST(record->Fiscalization.DeviceErrorClass, "expected");
        QCOMPARE(f.texts(protocol::RegistrationRecord).size(), 1);
        QCOMPARE(record->ResultCode, ResultSerialMismatch);
        QVERIFY(record->Fiscalization.Params.empty());
    }

    // --- certificates -----------------------------------------------------------------

    void pemFiles_data()
    {
        // The CA file is split into pieces of at most 32 characters, so the rows sit at an exact
        // multiple and one character past it.
        QTest::addColumn<int>("length");
        QTest::addColumn<QStringList>("pieces");
        const QString a32 = pem(32, u'A');
        // 64 characters split into two full pieces, and 65 add a third piece of one character.
        QTest::newRow("64") << 64 << QStringList{a32, a32};
        QTest::newRow("65") << 65 << QStringList{a32, a32, u"A"_s};
    }
    void pemFiles()
    {
        QFETCH(int, length);
        QFETCH(QStringList, pieces);
        WorkerFixture f;
        QVERIFY(f.start());
        auto request = WorkerFixture::readRequest();
        CEcrFiscalization &c = request->Fiscalization;
        c.SendCertificates = true;
        c.CaCertPem = pem(length, u'A');
        c.CertPem = u"-----CERT-----\n"_s;
        c.KeyPem = u"-----KEY-----\n"_s;
        // The sums are the CRC texts of each file; the device's closing command for a file carries
        // its sum.
        c.CaCertSum = crcText(c.CaCertPem);
        c.CertSum = crcText(c.CertPem);
        c.KeySum = crcText(c.KeyPem);
        const QString caSum = c.CaCertSum;
        const auto record = f.run(f.task(std::move(request)));
        QVERIFY(record);
        QCOMPARE(record->ResultCode, 0u);
        QVERIFY(record->Fiscalization.CertificatesSent);

        // The upload starts with an erase ("E"), then for each file its "F" pieces followed by one
        // "C" with the file's checksum, files in the order CA, certificate, key.
        QStringList expected{u"E"_s};
        for (const QString &p : std::as_const(pieces))
            expected << u"F1,"_s + p;
        // The other two files fit in one piece each.
        expected << u"C1,"_s + caSum << u"F2,-----CERT-----\n"_s << u"C2,"_s + record->Fiscalization.CertSum
                 << u"F3,-----KEY-----\n"_s << u"C3,"_s + record->Fiscalization.KeySum;
        QCOMPARE(f.texts(protocol::Certificates), expected);
        QCOMPARE(f.device().certificates().value(1).text, pem(length, u'A'));
        // one after erasing, one per piece and one per closing command
        QCOMPARE(f.owner->count(WM_DEVICE_NOTIFY, NotifyStep), 1 + (pieces.size() + 1) + 2 + 2);
        QStringList shown;
        for (const auto &e : f.owner->entries()) {
            if (e.WParam == NotifyText && e.Message == WM_DEVICE_NOTIFY)
                shown << e.Text;
        }
        QCOMPARE(shown, (QStringList{u"Erasing Pem Files..."_s, u"Send Pem File 1 to ECR"_s,
                                     u"Send Pem File 2 to ECR"_s, u"Send Pem File 3 to ECR"_s}));
    }

    // Any empty file out of the three stops the upload before the erase command.
    void emptyFileErasesNothing_data()
    {
        QTest::addColumn<int>("empty"); // 1 CA, 2 certificate, 3 key
        QTest::newRow("no CA") << 1;
        QTest::newRow("no certificate") << 2;
        QTest::newRow("no key") << 3;
    }
    void emptyFileErasesNothing()
    {
        // The device's store is erased only when all three files can follow.
        QFETCH(int, empty);
        WorkerFixture f;
        QVERIFY(f.start());
        auto request = WorkerFixture::readRequest();
        CEcrFiscalization &c = request->Fiscalization;
        c.SendCertificates = true;
        // Only the chosen file is empty; the other two hold ten characters each.
        c.CaCertPem = empty == 1 ? QString() : pem(10, u'C');
        c.CertPem = empty == 2 ? QString() : pem(10, u'D');
        c.KeyPem = empty == 3 ? QString() : pem(10, u'K');
        const auto record = f.run(f.task(std::move(request)));
        QVERIFY(record);
        // Not even the erase command is sent, and the upload is not marked as done.
        QCOMPARE(f.texts(protocol::Certificates), QStringList());
        QVERIFY(!record->Fiscalization.CertificatesSent);
    }

    // The failure arrives either as a status error byte or as an "F" tab 633 answer text.
    void deviceErrorOnSecondPieceOfFile2_data()
    {
        QTest::addColumn<bool>("refusal");  // "F" TAB 633 in the answer instead of an error byte
        QTest::newRow("error byte") << false;
        QTest::newRow("F tab 633") << true;
    }
    // A 40-character certificate splits into pieces of 32 and 8, so the failure can hit the second
    // piece of file 2 and stop the upload there.
    void deviceErrorOnSecondPieceOfFile2()
    {
        QFETCH(bool, refusal);
        WorkerFixture f;
        QVERIFY(f.start());
        f.device().setErrorText(45, u"Store full"_s);
        auto request = WorkerFixture::readRequest();
        CEcrFiscalization &c = request->Fiscalization;
        c.SendCertificates = true;
        c.CaCertPem = pem(10, u'C');
        // 40 characters give a 32-character first piece and an 8-character second one.
        c.CertPem = pem(40, u'D');
        c.KeyPem = pem(10, u'K');
        c.CaCertSum = crcText(c.CaCertPem);
        c.CertSum = crcText(c.CertPem);
        c.KeySum = crcText(c.KeyPem);
        // erase, file 1 piece and closing, file 2 first piece: then the device fails
        SimDevice *device = &f.device();
        int steps = 0;
        f.owner->setObserver([device, &steps, refusal](const WorkerRecordingOwner::Entry &e) {
            // The fourth step notification follows the first piece of file 2; from then on the
            // device fails every certificates command.
            if (e.WParam == NotifyStep && ++steps == 4) {
                if (refusal) {
                    device->setCommandError(protocol::Certificates, 633);
                } else {
                    SimForcedStatus error;
                    error.errorByte = 45;
                    device->setForcedStatus(protocol::Certificates, error);
                }
            }
        });
        const auto record = f.run(f.task(std::move(request)));
        QVERIFY(record);
        const QStringList sent = f.texts(protocol::Certificates);
        // Five commands went out: the erase, file 1's piece and checksum, and both pieces of file
        // 2, the last of which failed.
        QCOMPARE(sent.size(), 5);
        // The failing command is file 2's eight-character second piece, and no file 3 command
        // follows.
        QCOMPARE(sent.last(), u"F2,"_s + pem(8, u'D'));
        QVERIFY(std::none_of(sent.cbegin(), sent.cend(), [](const QString &s) { return s.startsWith(u"F3"_s); }));
        QCOMPARE(record->ResultCode, 0u);
        QVERIFY(!record->Fiscalization.CertificatesSent);
        // The error byte is turned into the text registered for byte 45, while the refusal fills
        // DeviceError instead and leaves ErrorText empty.
        QCOMPARE(record->ErrorText, refusal ? QString() : u"Store full"_s);
        QCOMPARE(record->DeviceError, refusal ? 633 : 0);
        QCOMPARE(record->LastCommand, protocol::Certificates);
        // the piece itself never leaves the worker
        QCOMPARE(record->CommandData, u"F2,"_s + QString(8, u'*'));
        // No step is notified for the failed piece, so the count stops at four.
        QCOMPARE(f.owner->count(WM_DEVICE_NOTIFY, NotifyStep), 4);
    }
};

// Runs the test object under a console application with no GUI.
QTEST_GUILESS_MAIN(TestSteps)
#include "test_steps.moc"
