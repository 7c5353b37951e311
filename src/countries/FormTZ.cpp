#include "FormTZ.h"

#include "records/EcrPassport.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString DigitsAndCapitals = u"0123456789QWERTYUIOPASDFGHJKLZXCVBNM"_s;
const QString UinSet = u"0123456789QWERTYUIOPASDFGHJKLZXCVBNM-"_s;
constexpr int MaxLength = 50;

FieldSpec field(const QString &caption, int captionControl, int editControl, int row, int column,
                EditKind kind = EditKind::NoPaste, const QString &allowed = QString(), int maxLength = MaxLength,
                bool upperCase = false)
{
    return FieldSpec{.caption = caption,
                     .captionControl = captionControl,
                     .editControl = editControl,
                     .kind = kind,
                     .allowed = allowed,
                     .maxLength = maxLength,
                     .upperCase = upperCase,
                     // usable while an operation runs; what is sent is what was confirmed
                     .lock = InputLock::Caption,
                     .place = {row, column},
                     .noRecord = true};
}

// A read fills only SerialNo; the view update (1,1) puts it back into the record.
FieldSpec serialField()
{
    FieldSpec row = field(u"SerialNo"_s, 1369, 1302, 1, 0, EditKind::OwnSet, DigitsAndCapitals, MaxLength, true);
    row.noRecord = false;
    row.fromRecord = [](const CEcrPassport &r) { return r.SerialNo; };
    row.toRecord = [](CEcrPassport &r, const QString &v) { r.SerialNo = v; };
    return row;
}

const std::array<FieldSpec, FormTZ::FieldCount> Fields{{
    field(u"TIN"_s, 1304, 1300, 0, 0, EditKind::OwnSet, DigitsAndCapitals, MaxLength, true),
    serialField(),
    field(u"VRN"_s, 1305, 1299, 2, 0, EditKind::OwnSet, DigitsAndCapitals, MaxLength, true),
    field(u"Region"_s, 1393, 1391, 3, 0),
    field(u"User ID"_s, 1407, 1213, 4, 0),

    field(u"UIN"_s, 1392, 1376, 0, 1, EditKind::OwnSet, UinSet),
    field(u"Company Name"_s, 1396, 1158, 1, 1),
    field(u"Shop Number"_s, 1397, 1379, 2, 1),
    field(u"Business Type"_s, 1398, 1380, 3, 1),
    field(u"Location"_s, 1399, 1381, 4, 1),

    field(u"Area Code"_s, 1400, 1382, 0, 2),
    field(u"Area Description"_s, 1401, 1383, 1, 2),
    field(u"Street"_s, 1341, 1342, 2, 2),
    field(u"Plot No"_s, 1402, 1384, 3, 2),
    field(u"Floor"_s, 1403, 1385, 4, 2),

    field(u"Trading As"_s, 1404, 1386, 0, 3),
    field(u"Supplier TIN"_s, 1405, 1387, 1, 3, EditKind::OwnSet, DigitsAndCapitals),
    field(u"Service Expiry Date"_s, 1406, 1388, 2, 3),
    field(u"Mobile Operator"_s, 1395, 1378, 3, 3),
    field(u"MSISDN"_s, 1394, 1377, 4, 3, EditKind::Digits, QString(), FormTZ::MsisdnLength),

    field(u"Registered ID"_s, 1194, 1390, 0, 4),
    field(u"Registered Date"_s, 1408, 1389, 1, 4),
}};

// The template and the device record take the values in this order, not the screen's.
constexpr std::array<FormTZ::Field, FormTZ::FieldCount> RecordOrder{{
    FormTZ::Tin,          FormTZ::SerialNo,
    FormTZ::Uin,          FormTZ::Region,
    FormTZ::Msisdn,       FormTZ::MobileOperator,
    FormTZ::CompanyName,  FormTZ::ShopNumber,
    FormTZ::BusinessType, FormTZ::Location,
    FormTZ::AreaCode,     FormTZ::AreaDescription,
    FormTZ::Street,       FormTZ::PlotNo,
    FormTZ::Floor,        FormTZ::TradingAs,
    FormTZ::SupplierTin,  FormTZ::ServiceExpiryDate,
    FormTZ::Vrn,          FormTZ::UserId,
    FormTZ::RegisteredId, FormTZ::RegisteredDate,
}};

const std::array<LineSpec, FormTZ::FieldCount> Lines = [] {
    std::array<LineSpec, FormTZ::FieldCount> lines{};
    for (size_t i = 0; i < RecordOrder.size(); ++i)
        lines[i] = LineSpec{.field = RecordOrder[i]};
    return lines;
}();

// Only Floor and MSISDN must be there; MSISDN then needs all twelve digits.
const std::array<CheckSpec, 3> Checks{{
    {.field = FormTZ::Floor},
    {.field = FormTZ::Msisdn},
    {.field = FormTZ::Msisdn,
     .rule = CheckSpec::ShorterThan,
     .length = FormTZ::MsisdnLength,
     .entry = CheckSpec::EnterAllData},
}};

// A registration needs a device not fiscalised yet. SerialNo is the number the registration
// writes and verifies (the target serial), and the other fields are the owner's: none is compared.
const std::array<structDeviceCheck::State, 1> FiscalStates{structDeviceCheck::State::NotFiscalised};

const FormSpec Table{
    .code = u"TZ"_s,
    .fields = Fields,
    .lines = Lines,
    .checks = Checks,
    .columns = 5,
    .readCaption = u"Read the following parameters"_s,
    .sendCaption = u"Fiscalization"_s,
    .fiscalStates = FiscalStates,
};

} // namespace

FormTZ::FormTZ()
    : CountryForm(Table)
{
}

const FormSpec &FormTZ::table()
{
    return Table;
}

std::span<const FormTZ::Field> FormTZ::recordOrder()
{
    return RecordOrder;
}

QString FormTZ::lengthMessage(int length)
{
    return u"Please, reduce length of some of the entered data - \r\n'Area Code', 'Area Description' or any other "
           "not mandatory field.\r\nEntered data length: %1 symbols.\r\n\r\nMaximum allowed: 198 symbols."_s.arg(
               length);
}

QString FormTZ::recordValue(Field field) const
{
    // Only a template can bring a TAB; inside a value it would shift every later field.
    return QString(value(field)).remove(u'\t');
}

int FormTZ::recordLength() const
{
    int length = 0;
    for (Field f : RecordOrder)
        length += int(recordValue(f).size());
    return length;
}

QString FormTZ::recordText() const
{
    QStringList values;
    for (Field f : RecordOrder)
        values << recordValue(f);
    return values.join(u'\t');
}

CountryForm::Check FormTZ::check() const
{
    const Check first = CountryForm::check();
    if (!first.ok)
        return first;
    const int length = recordLength();
    if (length <= MaxRecordLength)
        return first;
    Check tooLong{.ok = false, .message = lengthMessage(length), .information = true};
    if (!value(AreaDescription).isEmpty())
        tooLong.field = AreaDescription;
    else if (!value(AreaCode).isEmpty())
        tooLong.field = AreaCode;
    return tooLong;
}

std::list<structTrmPars> FormTZ::parameters() const
{
    // The TABs of the text are the separators: the list is not stripped.
    structTrmPars record = node(RecordCommand, -1, recordText(), true);
    for (Field f : RecordOrder)
        record.Captions.append(caption(f));
    return {record};
}

Confirmation FormTZ::confirmation(const CEcrPassport &record) const
{
    return Confirmation{.serialLabel = caption(SerialNo),
                        .serialNo = record.SerialNo.isEmpty() ? value(SerialNo) : record.SerialNo,
                        .time = record.DeviceTime,
                        .expectedTin = value(Tin),
                        .expectedVrn = value(Vrn),
                        .retypeTinVrn = true};
}

void FormTZ::takeConfirmRead(const CEcrPassport &record)
{
    // The record carries the serial number the device reported, which the verification expects back.
    setValue(SerialNo, record.SerialNo);
}

int FormTZ::recordLengthWith(const QString &serialNo) const
{
    return recordLength() - int(recordValue(SerialNo).size()) + int(QString(serialNo).remove(u'\t').size());
}

QString FormTZ::confirmationRefusal(const CEcrPassport &record) const
{
    if (record.SerialNo.isEmpty())
        return u"The device did not report its serial number: the fiscalization was not started."_s;
    // The check before the read counted the typed SerialNo; the record goes out with the device's.
    const int length = recordLengthWith(record.SerialNo);
    if (length > MaxRecordLength)
        return lengthMessage(length);
    return QString();
}
