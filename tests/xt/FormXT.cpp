/*
 * Defines the test country XT: a constant table of three fields (device serial, tax number, unit
 * number), giving each its controls, edit rule, grid place and accessors to a passport record,
 * plus the lines, the pre-send checks and the fiscal states that allow a send. FormXT hands this
 * table to CountryForm. It also turns the field values into the parameter list sent to the device.
 * countryxt::row describes the country and builds its form. install puts that row into the country
 * list, so lookups of "XT" find it.
 */
#include "FormXT.h"

#include "records/EcrPassport.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// Entries are indexed by the Field enum, so their order must stay SerialNo, TaxNo, UnitNo; only
// the serial names a device value to compare.
const std::array<FieldSpec, FormXT::FieldCount> Fields{{
    {.caption = u"Device serial"_s,
     .captionControl = 2001,
     .editControl = 2002,
     .kind = EditKind::OwnSet,
     .allowed = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s,
     .maxLength = 12,
     .upperCase = true,
     .place = {0, 0},
     .fromRecord = [](const CEcrPassport &r) { return r.SerialNo; },
     .toRecord = [](CEcrPassport &r, const QString &v) { r.SerialNo = v; },
     .compared = DeviceValue::SerialNo},
    {.caption = u"Tax number"_s,
     .captionControl = 2003,
     .editControl = 2004,
     .kind = EditKind::Digits,
     .maxLength = FormXT::TaxNoLength,
     .place = {1, 0},
     .fromRecord = [](const CEcrPassport &r) { return r.TaxNo; },
     .toRecord = [](CEcrPassport &r, const QString &v) { r.TaxNo = v; }},
    {.caption = u"Unit number"_s,
     .captionControl = 2005,
     .editControl = 2006,
     .kind = EditKind::Digits,
     .maxLength = 3,
     .place = {0, 1},
     .fromRecord = [](const CEcrPassport &r) { return r.UnitNo; },
     .toRecord = [](CEcrPassport &r, const QString &v) { r.UnitNo = v; }},
}};

const std::array<LineSpec, 3> Lines{{{.field = FormXT::SerialNo}, {.field = FormXT::TaxNo}, {.field = FormXT::UnitNo}}};

// The tax number is checked twice: once with the default rule, then for not being exactly
// TaxNoLength (9) characters, so "12345678" is refused.
const std::array<CheckSpec, 4> Checks{{
    {.field = FormXT::SerialNo},
    {.field = FormXT::TaxNo},
    {.field = FormXT::TaxNo,
     .rule = CheckSpec::NotExactly,
     .length = FormXT::TaxNoLength,
     .entry = CheckSpec::EnterAllData},
    {.field = FormXT::UnitNo},
}};

const std::array<structDeviceCheck::State, 1> FiscalStates{structDeviceCheck::State::NotFiscalised};

const FormSpec Table{
    .code = u"XT"_s,
    .fields = Fields,
    .lines = Lines,
    .checks = Checks,
    .columns = 2,
    .readCaption = u"Read"_s,
    .sendCaption = u"Register"_s,
    .fiscalStates = FiscalStates,
};

} // namespace

FormXT::FormXT()
    : CountryForm(Table)
{
}

const FormSpec &FormXT::table()
{
    return Table;
}

std::list<structTrmPars> FormXT::parameters() const
{
    CEcrFiscalization list;
    // With serial VT100999, tax 123456789 and unit 7 the device receives P0,1, P1,VT100999,
    // P3,123456789, P5,7 and P200, in this order.
    list.Params = {
        node(ParameterCommand, 0, u"1"_s),
        fieldNode(ParameterCommand, 1, SerialNo),
        fieldNode(ParameterCommand, 3, TaxNo),
        fieldNode(ParameterCommand, 5, UnitNo),
        node(ParameterCommand, 200, QString(), true),
    };
    list.StripTabs();
    return list.Params;
}

namespace countryxt {

const CountryRow &row()
{
    // Built once on first call; the form factory ignores its int argument.
    static const CountryRow xt{
        .code = QLatin1StringView("XT"), .baseViewId = 900, .countryNumber = 99, .makeForm = [](int) {
            return std::unique_ptr<CountryForm>(std::make_unique<FormXT>());
        }};
    return xt;
}

bool install()
{
    countrylist::add(row());
    // Success is judged by the lookup, not by add's result.
    return countrylist::find(row().code) != nullptr;
}

} // namespace countryxt
