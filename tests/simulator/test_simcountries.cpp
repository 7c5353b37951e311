// Each country's device over a pseudo-terminal, driven by the real worker: the read its
// page starts, the registration its page sends (bytes in the country's code page), and a
// read afterwards that shows what the device kept.
#include "../devicelink/WorkerFixture.h"
#include "app/KassonicApp.h"
#include "simulator/SimCountry.h"
#include "simulator/SimOptions.h"
#include "protocol/Protocol.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace {

// Forwards to WorkerFixture::node, so these lists build nodes the same way the worker fixture
// does.
structTrmPars node(std::uint8_t command, int index, const QString &value, bool longBusy = false)
{
    return WorkerFixture::node(command, index, value, longBusy);
}

/** A 0xC2 list as the pages build it: P0 first, P200 last with the long busy limit. */
std::list<structTrmPars> parameterList(const QList<std::pair<int, QString>> &values)
{
    std::list<structTrmPars> list;
    for (const auto &[index, value] : values)
        list.push_back(node(protocol::Parameter, index, value));
    // P200 is always appended after the given parameters, with an empty value and the long busy
    // flag, whatever list the caller passes.
    list.push_back(node(protocol::Parameter, 200, QString(), true));
    return list;
}

/** One country page's use of the device. */
struct Flow
{
    // Passed to the simulator as its country; refusalsAndBusy also uses it to look up a flow.
    QString code;
    QStringList options;                 ///< device settings besides preset and country
    QList<int> freshRead;                ///< commands of a read on the fresh device (0x3E left out)
    std::list<structTrmPars> readParams; ///< what the page queues for its read
    std::list<structTrmPars> registration;
    QString target;                      ///< TargetSerialNo
    // wireData is compared with the last received frame of this command whose data starts with the
    // first three bytes of wireData.
    int wireCommand = 0;                 ///< the command whose data is checked byte for byte
    QByteArray wireData;                 ///< its data as the device received it
    QStringList after;                   ///< SerialNo, TaxNo, RegNo, UnitNo, AddressText read afterwards
    QMap<int, QString> readBack;         ///< 0x95 values the read puts into the page's nodes
};

// The company name holds a letter outside ASCII, so the Tanzanian wire check covers that letter's
// code-page byte.
const QString TzName = u"Duka la Łukasz"_s;

QStringList tanzanianRecord()
{
    // Starts with 22 empty fields, and the fields not set stay empty, so the tab join gives 21
    // tabs with mostly empty fields between them.
    QStringList r(22);
    r[0] = u"103456789"_s;   // TIN
    r[1] = u"10TZ100555"_s;  // SerialNo
    r[2] = u"UIN-0001"_s;    // UIN
    r[4] = u"255712345678"_s; // MSISDN
    r[6] = TzName;           // Company Name
    r[14] = u"Ground"_s;     // Floor
    r[18] = u"40012345A"_s;  // VRN
    return r;
}

QList<Flow> flows()
{
    // The Kazakh layout with P3; kzLayout0 below removes the fourth entry ({3, ...}), so in that
    // layout the third identity field comes from P5, as its after list shows 555000.
    const QList<std::pair<int, QString>> kzLayout1 = {{0, u"1"_s}, {1, u"010100234567"_s}, {2, u"123456789012"_s},
                                                      {3, u"000011112222"_s}, {4, u"777"_s},
                                                      {5, u"555000"_s}, {7, u"4321"_s}};
    QList<std::pair<int, QString>> kzLayout0 = kzLayout1;
    kzLayout0.removeAt(3); // no P3: parameter 5 is the РНМ
    QStringList tz = tanzanianRecord();
    // The name is replaced by "@" before joining so that toLatin1 sees only ASCII, since toLatin1
    // turns characters outside Latin-1 into '?'. The code-page bytes of the name are then put in
    // place of the "@".
    tz[6] = u"@"_s;
    const QByteArray tzWire = tz.join(u'\t').toLatin1().replace("@", "Duka la \xA3ukasz");
    // Five tab-separated fields whose accented characters must reach the device as the single
    // bytes spelled in the PA wireData.
    const QString paRecord = u"VTPA000012345\t155612345-2-2016\t45\tPeña y Compañía\tVía España Nº 12, 3ª"_s;

    // There are seven flows and both Kazakh flows share the code KZ; a lookup by code finds the
    // first one (layout 1), and row names add the index to keep them distinct.
    return {
        {.code = u"CZ"_s,
         .freshRead = {protocol::FiscalIdentity},
         .registration = parameterList({{0, u"1"_s}, {1, u"POKLADNA-Ř1"_s}, {2, u"50100234"_s},
                                        {3, u"CZ12345678"_s}, {5, u"7"_s}, {6, u"42"_s}, {7, u"0"_s}}),
         .wireCommand = protocol::Parameter,
         .wireData = "P1,POKLADNA-\xD8" "1",
         .after = {u"VT100234"_s, u"CZ12345678"_s, QString(), u"7"_s, QString()}},
        {.code = u"SI"_s,
         .freshRead = {protocol::FiscalIdentity},
         .registration = parameterList({{0, u"1"_s}, {1, u"10300234"_s}, {2, u"50300234"_s}, {3, u"12345678"_s},
                                        {4, u"PP01"_s}, {5, u"BL1"_s}, {6, u"1722"_s}, {7, u"3350"_s},
                                        {8, u"12"_s}, {9, u"Čopova ulica"_s}, {10, u"14"_s}, {11, u"a"_s},
                                        {12, u"Ljubljana"_s}, {13, u"Ljubljana"_s}, {14, u"1000"_s},
                                        {16, u"2024-01-15"_s}}),
         .wireCommand = protocol::Parameter,
         .wireData = "P9,\xC8opova ulica",
         .after = {u"10300234"_s, u"12345678"_s, u"PP01"_s, u"BL1"_s, QString()}},
        {.code = u"KZ"_s,
         .freshRead = {protocol::FiscalIdentity},
         .registration = parameterList(kzLayout1),
         .wireCommand = protocol::Parameter,
         .wireData = "P7,4321",
         .after = {u"010100234567"_s, u"123456789012"_s, u"000011112222"_s, u"777"_s, QString()}},
        {.code = u"KZ"_s,
         .freshRead = {protocol::FiscalIdentity},
         .registration = parameterList(kzLayout0),
         .wireCommand = protocol::Parameter,
         .wireData = "P5,555000",
         .after = {u"010100234567"_s, u"123456789012"_s, u"555000"_s, u"777"_s, QString()}},
        {.code = u"GR"_s,
         .options = {u"param95.40=Καφετέρια «Ο Ήλιος»"_s, u"param95.43=Δ.Ο.Υ. Α' Αθηνών"_s},
         .freshRead = {protocol::FiscalIdentity, protocol::ParameterText, protocol::ParameterText, protocol::ParameterText, protocol::ParameterText},
         .readParams = {node(protocol::ParameterText, 40, {}), node(protocol::ParameterText, 41, {}), node(protocol::ParameterText, 42, {}), node(protocol::ParameterText, 43, {})},
         .registration = {node(protocol::GreekRegistration, -1, u"1,ΑΒΓ12345678"_s)},
         .target = u"ΑΒΓ12345678"_s,
         .wireCommand = protocol::GreekRegistration,
         .wireData = "1,\xC1\xC2\xC3" "12345678",
         // the key the device made for itself: SHA-256 of the registration number in UTF-8
         .after = {u"ΑΒΓ12345678"_s, QString(), u"93E9B01E7D717A82879B016D86BC45A38D8495DEB844743430E444ED1397E6BB"_s,
                   QString(), QString()},
         .readBack = {{40, u"Καφετέρια «Ο Ήλιος»"_s}, {43, u"Δ.Ο.Υ. Α' Αθηνών"_s}}},
        {.code = u"PA"_s,
         .freshRead = {}, // 0xC4 "V" only once fiscalised
         .registration = {node(protocol::RegistrationRecord, -1, paRecord, true)},
         .target = u"VTPA000012345"_s,
         .wireCommand = protocol::RegistrationRecord,
         .wireData = "VTPA000012345\t155612345-2-2016\t45\tPe\xF1" "a y Compa\xF1\xED" "a\tV\xED" "a Espa\xF1"
                     "a N\xBA 12, 3\xAA",
         .after = {u"VTPA000012345"_s, u"155612345-2-2016"_s, u"45"_s, u"Peña y Compañía"_s,
                   u"Vía España Nº 12, 3ª"_s}},
        {.code = u"TZ"_s,
         .freshRead = {protocol::FiscalIdentity},
         .registration = {node(protocol::RegistrationRecord, -1, tanzanianRecord().join(u'\t'), true)},
         .target = u"10TZ100555"_s,
         .wireCommand = protocol::RegistrationRecord,
         .wireData = tzWire,
         // 0x63 of a Tanzanian device: TIN, VRN, UIN
         .after = {u"10TZ100555"_s, u"103456789"_s, u"40012345A"_s, u"UIN-0001"_s, QString()}},
    };
}

/** A device of the flow's country over a pty, and one worker run after another against it. */
class CountryDevice
{
public:
    // Starts from the fresh preset for the country and adds the flow's options. If an option is
    // rejected it logs the parse error and returns false; otherwise it applies the options to the
    // simulated device and then starts the fixture.
    bool start(const QString &code, const QStringList &options)
    {
        QString error;
        const auto parsed = SimOptions::parse(QStringList{u"preset=fresh"_s, u"country="_s + code} + options, &error);
        if (!parsed) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        parsed->applyTo(f.device());
        return f.start();
    }

    std::shared_ptr<CEcrPassport> run(std::unique_ptr<CEcrPassport> request)
    {
        // Clearing what the device received and creating a new recording owner keep received(),
        // commands() and the notify counts to this run only.
        f.device().clearReceived();
        f.owner = std::make_shared<WorkerRecordingOwner>();
        auto task = f.task(std::move(request));
        // The task takes the device's code page and checksum mode, so the worker encodes text and
        // frames the way this device expects.
        task->CodePage = f.device().state().codePage;
        task->Port.ChecksumMode = f.device().checksumMode(); // the frames its options gave it
        return f.run(std::move(task));
    }

    std::shared_ptr<CEcrPassport> read(std::list<structTrmPars> params = {})
    {
        auto request = WorkerFixture::readRequest();
        // The page's read nodes go into the request; with the default empty list the read carries
        // no parameter nodes.
        request->Fiscalization.Params = std::move(params);
        return run(std::move(request));
    }

    std::shared_ptr<CEcrPassport> fiscalise(std::list<structTrmPars> params, const QString &target = {})
    {
        return run(WorkerFixture::fiscaliseRequest(std::move(params), target));
    }

    /** Commands after identification, clock reads left out. */
    QList<int> commands() const
    {
        QList<int> list = f.commandsAfterIdentification();
        // Clock reads are removed, so the expected command lists in the flows need not count them.
        list.removeAll(protocol::ReadClock);
        return list;
    }

    WorkerFixture f;
};

// The five identity fields in the order that Flow::after lists them.
QStringList identity(const CEcrPassport &r)
{
    return {r.SerialNo, r.TaxNo, r.RegNo, r.UnitNo, r.AddressText};
}

} // namespace

class TestSimCountries : public QObject
{
    Q_OBJECT

private slots:
    // For every simulated country, the unfiscalised and the fiscalised device state both carry the
    // page's country number and code page.
    void profilesMatchTheCountryTable()
    {
        // the device of each page's country reports the number and speaks the code page start-up expects
        for (const QString &code : simcountry::codes()) {
            const startup::CountryPage page = startup::countryPage(code);
            for (bool fiscalised : {false, true}) {
                const SimState s = simcountry::deviceState(code, fiscalised);
                QCOMPARE(s.countryNo, page.countryNumber);
                QCOMPARE(s.codePage, page.codePage);
                QCOMPARE(s.fiscalised, fiscalised);
            }
        }
    }

    void readRegisterReadAgain_data()
    {
        QTest::addColumn<int>("row");
        const QList<Flow> all = flows();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(u"%1 #%2"_s.arg(all.at(i).code).arg(i))) << i;
    }

    void readRegisterReadAgain()
    {
        QFETCH(int, row);
        // flows() is rebuilt for each row, and the row's index picks the flow from it.
        const Flow flow = flows().at(row);
        CountryDevice dev;
        QVERIFY(dev.start(flow.code, flow.options));
        // The state is taken before any run, so SerialNo can be compared with what the fresh
        // device holds.
        const SimState fresh = dev.f.device().state();

        // the page's read on the fresh device
        auto record = dev.read(flow.readParams);
        QVERIFY(record);
        QCOMPARE(record->ResultCode, 0u);
        QCOMPARE(record->CountryNo, simcountry::countryNumber(flow.code));
        QCOMPARE(record->SerialNo, fresh.serialNo);
        QVERIFY(!record->Fiscalised);
        QCOMPARE(dev.commands(), flow.freshRead);
        // Only the nodes listed in readBack are checked; other nodes may return any value.
        for (const structTrmPars &n : record->Fiscalization.Params) {
            if (flow.readBack.contains(n.Index))
                QCOMPARE(n.Value, flow.readBack.value(n.Index));
        }

        // the page's registration
        record = dev.fiscalise(flow.registration, flow.target);
        QVERIFY(record);
        QCOMPARE(record->ResultCode, 0u);
        QCOMPARE(record->DeviceError, 0);
        QVERIFY(record->Fiscalised);
        // After a successful fiscalisation the returned record holds no parameter nodes.
        QVERIFY(record->Fiscalization.Params.empty());
        QByteArray wire;
        for (const SimReceived &r : dev.f.device().received()) {
            // Drops the first 4 and the last 6 bytes of each raw frame (4 + 6 = 10). A later
            // matching frame replaces an earlier one, so among the Czech 0xC2 frames only the one
            // starting "P1," is kept.
            const QByteArray data = r.raw.mid(4, r.raw.size() - 10);
            if (r.command == flow.wireCommand && data.startsWith(flow.wireData.left(3)))
                wire = data;
        }
        // A byte-for-byte match, so text sent in the wrong code page fails here.
        QCOMPARE(wire, flow.wireData);

        // what the device kept, seen by the page's read
        record = dev.read(flow.readParams);
        QVERIFY(record);
        QCOMPARE(record->ResultCode, 0u);
        QVERIFY(record->Fiscalised);
        QCOMPARE(identity(*record), flow.after);
    }

    void fiscalisedPresetReadsBack_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("identity");
        // The Greek RegNo is taken from the simulator's own fiscalised state, not written as a
        // literal.
        QTest::newRow("GR") << u"GR"_s
                            << QStringList{u"ΕΛΦ40012345"_s, u"094019245"_s,
                                           simcountry::deviceState(u"GR"_s, true).regNo, QString(), QString()};
        QTest::newRow("PA") << u"PA"_s
                            << QStringList{u"VTPA000012345"_s, u"155612345-2-2016"_s, u"45"_s,
                                           u"Distribuidora Peña y Compañía, S.A."_s,
                                           u"Vía España, Edif. Nº 12, 3ª planta"_s};
    }

    void fiscalisedPresetReadsBack()
    {
        // texts outside ASCII come back whole through the country's code page
        QFETCH(QString, code);
        CountryDevice dev;
        QString error;
        // start() always forces the fresh preset, so this test parses its own options to get the
        // fiscalised one; both the "--" form used here and the bare form used in start must parse.
        const auto parsed = SimOptions::parse({u"--preset=fiscalised"_s, u"--country="_s + code}, &error);
        QVERIFY2(parsed, qPrintable(error));
        parsed->applyTo(dev.f.device());
        QVERIFY(dev.f.start());
        // Reads the texts of parameters 40 and 42; for GR the front and back nodes of Params hold
        // these two, in that order.
        auto record = dev.read({node(protocol::ParameterText, 40, {}), node(protocol::ParameterText, 42, {})});
        QVERIFY(record);
        QCOMPARE(record->ResultCode, 0u);
        QTEST(identity(*record), "identity");
        if (code == u"GR"_s) {
            QCOMPARE(record->Fiscalization.Params.front().Value, u"Καφετέρια «Ο Ήλιος» Ο.Ε."_s);
            QCOMPARE(record->Fiscalization.Params.back().Value, u"Υπηρεσίες εστίασης"_s);
        }
    }

    void refusalsAndBusy_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("deviceError"); // of the last answer
        QTest::addColumn<int>("errorClass");
        QTest::addColumn<int>("sent");        // registration commands the device received
        QTest::addColumn<bool>("fiscalised");
        // The SI refusal comes on the fourth 0xC2, so four were sent. P7 is the seventh entry of
        // kzLayout1, so seven were sent. The TZ refusal shows up as error class 606 with
        // DeviceError 0. PA waits 1.5 seconds while busy and then ends fiscalised.
        QTest::newRow("SI: the 4th 0xC2 refused") << u"SI"_s << u"command-error=0xC2:F633:4"_s << 633 << 0 << 4 << false;
        QTest::newRow("KZ: P7 refused") << u"KZ"_s << u"param-error=7:F608"_s << 608 << 0 << 7 << false;
        // a Tanzanian registration goes on to the verification, which finds the old serial
        QTest::newRow("TZ: 0x62 refused") << u"TZ"_s << u"command-error=0x62:606"_s << 0 << 606 << 1 << false;
        QTest::newRow("PA: busy on 0x62") << u"PA"_s << u"registration-busy=1.5"_s << 0 << 0 << 1 << true;
    }

    void refusalsAndBusy()
    {
        QFETCH(QString, code);
        QFETCH(QString, option);
        QFETCH(int, sent);
        QFETCH(bool, fiscalised);
        const QList<Flow> all = flows();
        // Takes the first flow with the code, which for KZ is layout 1 with P7; each row's code
        // must have a flow, because the result is dereferenced without a check.
        const Flow flow = *std::find_if(all.cbegin(), all.cend(), [&](const Flow &f) { return f.code == code; });
        CountryDevice dev;
        QVERIFY(dev.start(code, {option}));
        QElapsedTimer clock;
        // The timer starts before fiscalising, so the busy row can show that the worker waited at
        // least the 1.5 seconds.
        clock.start();
        const auto record = dev.fiscalise(flow.registration, flow.target);
        QVERIFY(record);
        // Counts the commands that match the command of the flow's first registration node.
        QCOMPARE(dev.commands().count(flow.registration.front().Command), sent);
        QTEST(int(record->DeviceError), "deviceError");
        QTEST(int(record->Fiscalization.DeviceErrorClass), "errorClass");
        QCOMPARE(dev.f.device().isFiscalised(), fiscalised);
        // Success means ResultCode and DeviceError are both zero, and it must agree with what the
        // simulated device reports.
        QCOMPARE(record->ResultCode == 0 && record->DeviceError == 0, fiscalised);
        if (fiscalised) {
            QVERIFY(clock.elapsed() >= 1500);
            QVERIFY(dev.f.owner->count(WM_DEVICE_NOTIFY, NotifyBusy) > 0);
        } else {
            // After a refusal the device still has its fresh serial number, so nothing was
            // registered.
            QCOMPARE(dev.f.device().serialNo(), simcountry::deviceState(code, false).serialNo);
        }
    }
};

QTEST_GUILESS_MAIN(TestSimCountries)
#include "test_simcountries.moc"
