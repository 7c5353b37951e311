#include "FormGR.h"

#include "protocol/Protocol.h"
#include "records/EcrPassport.h"

#include <QLoggingCategory>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcRegistration, "kassonic.gr.registration", QtWarningMsg)

const QString PrefixSet =
    u"qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNMΑΖΣΧΕΔΨΡΦΩΤΓΒΥΗΝΘΞΜΙΚΟΛΠαζςσχεδψρφωτγβυηνθξμικολπ"_s;
const QString VatSet = u"0123456789QWERTYUIOPASDFGHJKLZXCVBNMΑΖΣΧΕΔΨΡΦΩΤΓΒΥΗΝΘΞΜΙΚΟΛΠ"_s;
const QString HexSet = u"0123456789AaBbCcDdEeFf"_s;

/** A serial number of fewer than three characters is all number. */
QString prefixOf(const QString &serial)
{
    return serial.size() < FormGR::PrefixLength ? QString() : serial.left(FormGR::PrefixLength);
}

QString numberOf(const QString &serial)
{
    return serial.size() < FormGR::PrefixLength ? serial : serial.mid(FormGR::PrefixLength);
}

/** The text a read put into the 0x95 node of index; empty when there is none. */
template <int Index> QString companyText(const CEcrPassport &record)
{
    for (const structTrmPars &node : record.Fiscalization.Params) {
        if (node.Command == FormGR::CompanyCommand && node.Index == Index)
            return node.Value;
    }
    return QString();
}

// The company texts fill the second column and the row below the VAT number; the key, 64 digits, spans both.
const std::array<FieldSpec, FormGR::FieldCount> Fields{{
    // The prefix's own group box only names it; its edit sits in the registration number's box.
    {.caption = u"UIN"_s,
     .captionControl = 1392,
     .editControl = 1376,
     .kind = EditKind::OwnSet,
     .allowed = PrefixSet,
     .maxLength = FormGR::PrefixLength,
     .upperCase = true,
     .strict = true,
     .place = {0, 0},
     .fromRecord = [](const CEcrPassport &r) { return prefixOf(r.SerialNo); }},
    {.caption = u"Cash Register Registration Number"_s,
     .captionControl = 1369,
     .editControl = 1302,
     .kind = EditKind::Digits,
     .maxLength = FormGR::NumberLength,
     .upperCase = true,
     .strict = true,
     .place = {0, 0},
     .fromRecord = [](const CEcrPassport &r) { return numberOf(r.SerialNo); }},
    {.caption = u"VAT No"_s,
     .captionControl = 1304,
     .editControl = 1300,
     .kind = EditKind::OwnSet,
     .allowed = VatSet,
     .maxLength = 12,
     .upperCase = true,
     .readOnly = true,
     .place = {1, 0},
     .fromRecord = [](const CEcrPassport &r) { return r.TaxNo; },
     .toRecord = [](CEcrPassport &r, const QString &v) { r.TaxNo = v; }},
    {.caption = u"AES-256 Key"_s,
     .captionControl = 1305,
     .editControl = 1299,
     .kind = EditKind::OwnSet,
     .allowed = HexSet,
     .maxLength = 64,
     .upperCase = true,
     .readOnly = true,
     .secret = true,
     .place = {3, 0, 1, 2},
     .fromRecord = [](const CEcrPassport &r) { return r.RegNo; },
     .toRecord = [](CEcrPassport &r, const QString &v) { r.RegNo = v; },
     // the second field of the fiscal identity answer
     .answer = {protocol::FiscalIdentity, 1}},
    {.caption = u"Company Name"_s,
     .captionControl = 1396,
     .editControl = 1158,
     .kind = EditKind::NoPaste,
     .maxLength = 50,
     .readOnly = true,
     .place = {0, 1},
     .fromRecord = companyText<FormGR::CompanyNameIndex>},
    {.caption = u"Company Occupation"_s,
     .captionControl = 1398,
     .editControl = 1380,
     .kind = EditKind::NoPaste,
     .maxLength = 50,
     .readOnly = true,
     .place = {2, 1},
     .fromRecord = companyText<FormGR::CompanyOccupationIndex>},
    {.caption = u"Company Address"_s,
     .captionControl = 1399,
     .editControl = 1381,
     .kind = EditKind::NoPaste,
     .maxLength = 50,
     .readOnly = true,
     .place = {1, 1},
     .fromRecord = companyText<FormGR::CompanyAddressIndex>},
    {.caption = u"Tax Office"_s,
     .captionControl = 1393,
     .editControl = 1391,
     .kind = EditKind::NoPaste,
     .maxLength = 50,
     .readOnly = true,
     .place = {2, 0},
     .fromRecord = companyText<FormGR::TaxOfficeIndex>},
}};

// The key is read from a template that holds it, never written to one.
const std::array<LineSpec, 8> Lines{{
    {.field = FormGR::VatNo},
    {.field = FormGR::Number},
    {.field = FormGR::Prefix},
    {.field = FormGR::TaxOffice},
    {.field = FormGR::CompanyName},
    {.field = FormGR::CompanyOccupation},
    {.field = FormGR::CompanyAddress},
    {.field = FormGR::AesKey, .write = false},
}};

// Only the two parts of the registration number are checked.
const std::array<CheckSpec, 4> Checks{{
    {.field = FormGR::Prefix},
    {.field = FormGR::Prefix,
     .rule = CheckSpec::ShorterThan,
     .length = FormGR::PrefixLength,
     .entry = CheckSpec::EnterAllData},
    {.field = FormGR::Number},
    {.field = FormGR::Number,
     .rule = CheckSpec::ShorterThan,
     .length = FormGR::NumberLength,
     .entry = CheckSpec::EnterAllData},
}};

// A registration needs a device not fiscalised yet. Prefix and number are the registration number
// about to be written, the other fields the owner's: none is compared.
const std::array<structDeviceCheck::State, 1> FiscalStates{structDeviceCheck::State::NotFiscalised};

const FormSpec Table{
    .code = u"GR"_s,
    .fields = Fields,
    .lines = Lines,
    .checks = Checks,
    .columns = 2,
    .readCaption = u"Read"_s,
    .sendCaption = u"Fiscalization"_s,
    .readWaitMs = FormGR::ReadWaitMs,
    .fiscalStates = FiscalStates,
};

} // namespace

FormGR::FormGR()
    : CountryForm(Table)
{
}

const FormSpec &FormGR::table()
{
    return Table;
}

std::list<structTrmPars> FormGR::parameters() const
{
    const QString text = u"%1,%2"_s.arg(QString::number(1), registrationNumber());
    qCDebug(lcRegistration, "%s", qUtf8Printable(text));
    // No TAB can be in it: the checks refuse a prefix or number with a character outside its set.
    structTrmPars registration = node(RegistrationCommand, -1, text);
    registration.Captions = {caption(Number)};
    return {registration};
}

std::list<structTrmPars> FormGR::readParameters() const
{
    CEcrFiscalization reads;
    for (const int index : {CompanyNameIndex, CompanyAddressIndex, CompanyOccupationIndex, TaxOfficeIndex})
        reads.Params.push_back(node(CompanyCommand, index, QString()));
    reads.StripTabs();
    return reads.Params;
}

Confirmation FormGR::confirmation(const CEcrPassport &record) const
{
    // The number about to be written, and below it what the device reports now ("N/A" before a read).
    return Confirmation{.serialLabel = caption(Number),
                        .serialNo = registrationNumber(),
                        .deviceSerialNo = record.SerialNo,
                        .time = record.DeviceTime};
}

void FormGR::storeRecord(CEcrPassport &record) const
{
    CountryForm::storeRecord(record);
    record.SerialNo = registrationNumber();
}
