/*
 * Sets up the Panamanian form's tables: five filtered text fields with their character sets and
 * record mappings, the template lines, the checks and the page table handed to CountryForm. Before
 * a send, check() runs the table's checks first and then refuses any value that holds a TAB.
 * parameters() then builds a single registration node. Its data is the five values joined by TABs,
 * and the five field captions are attached in the same order.
 */
#include "FormPA.h"

#include "records/EcrPassport.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// The three sets share these digits and letters. Each set puts its own extras in front: the
// registration number adds a space, the RUC adds a space and a hyphen, and the name and address
// add punctuation.
const QString Letters = u"0123456789qwertyuiopasdfghjklzxcvbnmáéíñóúüQWERTYUIOPASDFGHJKLZXCVBNMÁÉÍÑÓÊÚÜ"_s;
const QString RegistrationSet = u" "_s + Letters;
const QString RucSet = u" -"_s + Letters;
/** The company name's and the fiscal address's set: 87 characters. */
const QString NameSet = u" #\"'.,/-ªº"_s + Letters;

// The edits stay usable while an operation runs: only their captions grey (what is sent was
// taken when Send was pressed).
const std::array<FieldSpec, FormPA::FieldCount> Fields{{
    {.caption = u"No. Registro del Equipo Fiscal"_s,
     .captionControl = 1326,
     .editControl = 1327,
     .kind = EditKind::OwnSet,
     .allowed = RegistrationSet,
     .maxLength = 13,
     .lock = InputLock::Caption,
     .place = {0, 0},
     .fromRecord = [](const CEcrPassport &r) { return r.SerialNo; },
     .toRecord = [](CEcrPassport &r, const QString &v) { r.SerialNo = v; }},
    {.caption = u"RUC Contribuyente"_s,
     .captionControl = 1323,
     .editControl = 1324,
     .kind = EditKind::OwnSet,
     .allowed = RucSet,
     .maxLength = 20,
     .lock = InputLock::Caption,
     .place = {1, 0},
     .fromRecord = [](const CEcrPassport &r) { return r.TaxNo; },
     .toRecord = [](CEcrPassport &r, const QString &v) { r.TaxNo = v; }},
    {.caption = u"DV Contribuyente"_s,
     .captionControl = 1418,
     .editControl = 1417,
     .kind = EditKind::Digits,
     .maxLength = 2,
     .lock = InputLock::Caption,
     .place = {2, 0},
     .fromRecord = [](const CEcrPassport &r) { return r.RegNo; },
     .toRecord = [](CEcrPassport &r, const QString &v) { r.RegNo = v; }},
    {.caption = u"Razón Social"_s,
     .captionControl = 1414,
     .editControl = 1413,
     .kind = EditKind::OwnSet,
     .allowed = NameSet,
     .maxLength = 100,
     .lock = InputLock::Caption,
     .place = {0, 1},
     .fromRecord = [](const CEcrPassport &r) { return r.UnitNo; },
     .toRecord = [](CEcrPassport &r, const QString &v) { r.UnitNo = v; }},
    {.caption = u"Dirección Fiscal"_s,
     .captionControl = 1416,
     .editControl = 1415,
     .kind = EditKind::OwnSet,
     .allowed = NameSet,
     .maxLength = 50,
     .lock = InputLock::Caption,
     .place = {1, 1},
     .fromRecord = [](const CEcrPassport &r) { return r.AddressText; },
     .toRecord = [](CEcrPassport &r, const QString &v) { r.AddressText = v; }},
}};

// Template lines follow the Field order, and every line is both read and written.
const std::array<LineSpec, 5> Lines{{
    {.field = FormPA::RegistrationNo},
    {.field = FormPA::Ruc},
    {.field = FormPA::Dv},
    {.field = FormPA::CompanyName},
    {.field = FormPA::FiscalAddress},
}};

/** DV is one or two decimal digits, 0 to 99; anything else is not taken as 0. */
bool dvOutOfRange(const CountryForm &form)
{
    // The Dv edit takes only digits, but a value set by other means is checked here too. For
    // example, "7" and "05" pass, while "", "123" and "4a" fail.
    const QString dv = form.value(FormPA::Dv);
    if (dv.isEmpty() || dv.size() > 2)
        return true;
    for (const QChar c : dv) {
        if (c < u'0' || c > u'9')
            return true;
    }
    return false;
}

// For each field, the emptiness check is listed before that field's length or custom rule. The
// registration number must be exactly RegistrationLength (13) characters, and DV goes through
// dvOutOfRange.
const std::array<CheckSpec, 7> Checks{{
    {.field = FormPA::RegistrationNo},
    {.field = FormPA::RegistrationNo,
     .rule = CheckSpec::NotExactly,
     .length = FormPA::RegistrationLength,
     .entry = CheckSpec::EnterAllData},
    {.field = FormPA::Ruc},
    {.field = FormPA::Dv},
    {.field = FormPA::Dv, .rule = CheckSpec::Custom, .entry = CheckSpec::EnterAllData, .fails = dvOutOfRange},
    {.field = FormPA::CompanyName},
    {.field = FormPA::FiscalAddress},
}};

// A registration needs a device not fiscalised yet. The registration number is about to be
// written, the other fields are the owner's: none is compared.
const std::array<structDeviceCheck::State, 1> FiscalStates{structDeviceCheck::State::NotFiscalised};

// The page table: two columns and no choices. A registration is accepted only by a device in the
// NotFiscalised state.
const FormSpec Table{
    .code = u"PA"_s,
    .fields = Fields,
    .lines = Lines,
    .checks = Checks,
    .columns = 2,
    .readCaption = u"Leer"_s,
    .sendCaption = u"Fiscalizar"_s,
    .fiscalStates = FiscalStates,
};

} // namespace

FormPA::FormPA()
    : CountryForm(Table)
{
}

const FormSpec &FormPA::table()
{
    // This is the same static table the constructor passes to CountryForm, so the static caption()
    // matches every instance's captions.
    return Table;
}

CountryForm::Check FormPA::check() const
{
    // A failure from the table's own checks is returned unchanged, so the TAB scan sees only
    // values that already passed them.
    const Check checked = CountryForm::check();
    if (!checked.ok)
        return checked;
    // The device splits the command's data at TABs: one inside a value would add a field.
    for (int f = 0; f < FieldCount; ++f) {
        // Every field index from 0 to FieldCount-1 is scanned. The first one holding a TAB fails
        // with the EnterAllData message and that field's index.
        if (value(f).contains(u'\t'))
            return Check{.ok = false, .message = checkMessage(CheckSpec::EnterAllData, caption(Field(f))), .field = f};
    }
    return checked;
}

QString FormPA::registrationData() const
{
    // For example, "ABC", "1-2", "05", "Shop" and "Main" give "ABC\t1-2\t05\tShop\tMain". Empty
    // values still leave all four TABs, so each part keeps its position.
    return QStringList{value(RegistrationNo), value(Ruc), value(Dv), value(CompanyName), value(FiscalAddress)}.join(
        u'\t');
}

std::list<structTrmPars> FormPA::parameters() const
{
    structTrmPars record = node(RegistrationCommand, -1, registrationData(), true);
    // The captions are appended in the same order as the joined values, so the nth caption names
    // the nth TAB-separated part.
    for (Field f : {RegistrationNo, Ruc, Dv, CompanyName, FiscalAddress})
        record.Captions.append(caption(f));
    return {record};
}
