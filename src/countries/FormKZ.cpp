#include "FormKZ.h"

#include "records/EcrPassport.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString FactoryCaption = u"Заводской номер машины / ЗНМ"_s;
const QString RegNoCaption = u"Регистрационный номер машины / РНМ"_s;
const QString PasswordCaption = u"Пароль налогового инспектора"_s;
constexpr int MaxLength = 50;

using Fields = std::array<FieldSpec, FormKZ::FieldCount>;

/** The six fields of a layout: the same edits, the captions and places of that layout. */
Fields fieldsOf(int layout)
{
    const bool first = layout == 0;
    // Layout 0 keeps the РНМ in the second field; the РНМ edit shows only in layout 1.
    const bool regNoShown = layout == 1;
    const int secondRow = layout == 1 ? 2 : 1;
    // A value with anything but digits (a template's, a command line's) is refused, naming the field.
    const FieldSpec digits{
        .kind = EditKind::Digits, .maxLength = MaxLength, .strict = true, .lock = InputLock::Caption};
    Fields f{digits, digits, digits, digits, digits, digits};

    f[FormKZ::FactoryNo].caption = FactoryCaption;
    f[FormKZ::FactoryNo].captionControl = 1326;
    f[FormKZ::FactoryNo].editControl = 1327;
    f[FormKZ::FactoryNo].place = {0, 0};
    f[FormKZ::FactoryNo].fromRecord = [](const CEcrPassport &r) { return r.SerialNo; };
    f[FormKZ::FactoryNo].toRecord = [](CEcrPassport &r, const QString &v) { r.SerialNo = v; };
    // The device's own factory number: it must be the device's before anything is sent. The registration
    // numbers (РНМ, КГД) are written by the fiscalisation and are not compared.
    f[FormKZ::FactoryNo].compared = DeviceValue::SerialNo;

    f[FormKZ::TaxNo].caption = first ? u"БИН / ИИН"_s : u"Индивидуальный идентификационный номер / ИИН"_s;
    f[FormKZ::TaxNo].captionControl = 1323;
    f[FormKZ::TaxNo].editControl = 1324;
    f[FormKZ::TaxNo].upperCase = true;
    f[FormKZ::TaxNo].place = {0, 1};
    f[FormKZ::TaxNo].fromRecord = [](const CEcrPassport &r) { return r.TaxNo; };
    f[FormKZ::TaxNo].toRecord = [](CEcrPassport &r, const QString &v) { r.TaxNo = v; };

    f[FormKZ::RegNo].caption = RegNoCaption;
    f[FormKZ::RegNo].captionControl = 1322;
    f[FormKZ::RegNo].editControl = 1371;
    f[FormKZ::RegNo].upperCase = true;
    f[FormKZ::RegNo].hidden = !regNoShown;
    f[FormKZ::RegNo].readOnly = !regNoShown;
    f[FormKZ::RegNo].place = {regNoShown ? 1 : 3, 0};
    f[FormKZ::RegNo].fromRecord = [](const CEcrPassport &r) { return r.RegNo; };
    // storeRecord puts the РНМ into the record (layout 0 takes it from the second field).

    f[FormKZ::UnitNo].caption = first ? u"Системный идентификатор KKM / ID"_s : u"Системный идентификатор KKM"_s;
    f[FormKZ::UnitNo].captionControl = 1319;
    f[FormKZ::UnitNo].editControl = 1325;
    f[FormKZ::UnitNo].place = {1, 1};
    f[FormKZ::UnitNo].fromRecord = [](const CEcrPassport &r) { return r.UnitNo; };
    f[FormKZ::UnitNo].toRecord = [](CEcrPassport &r, const QString &v) { r.UnitNo = v; };

    f[FormKZ::SecondRegNo].caption = first ? RegNoCaption : u"Регистрационный номер КГД"_s;
    f[FormKZ::SecondRegNo].captionControl = 1328;
    f[FormKZ::SecondRegNo].editControl = 1329;
    f[FormKZ::SecondRegNo].place = {secondRow, 0};
    if (first)
        f[FormKZ::SecondRegNo].fromRecord = [](const CEcrPassport &r) { return r.RegNo; };
    else
        f[FormKZ::SecondRegNo].noRecord = true; // the КГД number: no read fills it

    f[FormKZ::Password].caption = PasswordCaption;
    f[FormKZ::Password].captionControl = 1316;
    f[FormKZ::Password].editControl = 1320;
    f[FormKZ::Password].password = true;
    f[FormKZ::Password].secret = true;
    f[FormKZ::Password].secretVariable = FormKZ::PasswordVariable;
    f[FormKZ::Password].place = {2, 1};
    f[FormKZ::Password].noRecord = true;
    return f;
}

const std::array<Fields, FormKZ::LayoutCount> LayoutFields{fieldsOf(0), fieldsOf(1), fieldsOf(2)};

// The password line is read (a file may hold one) and never written. In layout 0
// the second field's caption is the РНМ's: its line repeats the key, and the
// first occurrence, the hidden РНМ's, fills both.
const std::array<LineSpec, 6> LinesFirst{{
    {.field = FormKZ::FactoryNo},
    {.field = FormKZ::TaxNo},
    {.field = FormKZ::RegNo},
    {.field = FormKZ::UnitNo},
    {.field = FormKZ::SecondRegNo, .repeatsKey = true},
    {.field = FormKZ::Password, .write = false},
}};
const std::array<LineSpec, 6> LinesOther{{
    {.field = FormKZ::FactoryNo},
    {.field = FormKZ::TaxNo},
    {.field = FormKZ::RegNo},
    {.field = FormKZ::UnitNo},
    {.field = FormKZ::SecondRegNo},
    {.field = FormKZ::Password, .write = false},
}};

// Only emptiness is checked; layouts 1 and 2 also need the РНМ, hidden in layout 2.
const std::array<CheckSpec, 5> ChecksFirst{{
    {.field = FormKZ::FactoryNo},
    {.field = FormKZ::TaxNo},
    {.field = FormKZ::UnitNo},
    {.field = FormKZ::SecondRegNo},
    {.field = FormKZ::Password},
}};
const std::array<CheckSpec, 6> ChecksOther{{
    {.field = FormKZ::FactoryNo},
    {.field = FormKZ::TaxNo},
    {.field = FormKZ::RegNo},
    {.field = FormKZ::UnitNo},
    {.field = FormKZ::SecondRegNo},
    {.field = FormKZ::Password},
}};

// A registration needs a device not fiscalised yet.
const std::array<structDeviceCheck::State, 1> FiscalStates{structDeviceCheck::State::NotFiscalised};

FormSpec tableOf(int layout)
{
    const bool first = layout == 0;
    FormSpec table{
        .code = u"KZ"_s,
        .fields = LayoutFields[size_t(layout)],
        .choices = {},
        .columns = 2,
        .readCaption = first ? u"Считать"_s : u"Прочесть"_s,
        .sendCaption = first ? u"Фискализировать"_s : u"Фискализация"_s,
        .readWaitMs = FormKZ::ReadWaitMs,
        .fiscalStates = FiscalStates,
    };
    if (first) {
        table.lines = LinesFirst;
        table.checks = ChecksFirst;
    } else {
        table.lines = LinesOther;
        table.checks = ChecksOther;
    }
    return table;
}

const std::array<FormSpec, FormKZ::LayoutCount> Tables{tableOf(0), tableOf(1), tableOf(2)};

} // namespace

FormKZ::FormKZ(int layout)
    : CountryForm(Tables[size_t(layoutFor(layout))])
    , m_layout(layoutFor(layout))
{
}

int FormKZ::layoutFor(int layoutIndex)
{
    return layoutIndex >= 0 && layoutIndex < LayoutCount ? layoutIndex : 0;
}

const FormSpec &FormKZ::table(int layout)
{
    return Tables[size_t(layoutFor(layout))];
}

QString FormKZ::regNo() const
{
    return value(m_layout == 0 ? SecondRegNo : RegNo);
}

void FormKZ::mirrorRegNo()
{
    if (m_layout == 0)
        setValue(RegNo, value(SecondRegNo));
}

std::list<structTrmPars> FormKZ::parameters() const
{
    CEcrFiscalization list;
    list.Params.push_back(node(ParameterCommand, 0, u"1"_s));
    list.Params.push_back(fieldNode(ParameterCommand, 1, FactoryNo));
    list.Params.push_back(fieldNode(ParameterCommand, 2, TaxNo));
    if (m_layout != 0)
        list.Params.push_back(fieldNode(ParameterCommand, 3, RegNo));
    list.Params.push_back(fieldNode(ParameterCommand, 4, UnitNo));
    list.Params.push_back(fieldNode(ParameterCommand, 5, SecondRegNo));
    list.Params.push_back(secretNode(ParameterCommand, 7, Password));
    list.Params.push_back(node(ParameterCommand, 200, QString(), true));
    list.StripTabs();
    return list.Params;
}

Confirmation FormKZ::confirmation(const CEcrPassport &record) const
{
    return Confirmation{.serialLabel = caption(FactoryNo),
                        .serialNo = record.SerialNo.isEmpty() ? value(FactoryNo) : record.SerialNo,
                        .time = record.DeviceTime};
}

QString FormKZ::setByKey(const QString &key, const QString &value)
{
    // Layout 0: the РНМ's key names the edit the page shows (the second field); the hidden РНМ mirrors it.
    const QString refused = CountryForm::setByKey(key, value);
    mirrorRegNo();
    return refused;
}

QList<TemplateLine> FormKZ::templateLines() const
{
    QList<TemplateLine> lines = CountryForm::templateLines();
    // The РНМ line carries the РНМ the page sends, never a stale hidden one.
    if (lines.size() > RegNo)
        lines[RegNo].value = regNo();
    return lines;
}

void FormKZ::loadTemplate(const QString &text)
{
    CountryForm::loadTemplate(text);
    mirrorRegNo();
}

void FormKZ::loadRecord(const CEcrPassport &record)
{
    // The password and, in layouts 1 and 2, the КГД number stay as they are.
    setValue(FactoryNo, record.SerialNo);
    setValue(TaxNo, styled(TaxNo, record.TaxNo));
    setValue(RegNo, styled(RegNo, record.RegNo));
    if (m_layout == 0)
        setValue(SecondRegNo, record.RegNo);
    setValue(UnitNo, record.UnitNo);
}

void FormKZ::storeRecord(CEcrPassport &record) const
{
    CountryForm::storeRecord(record);
    record.RegNo = regNo();
}
