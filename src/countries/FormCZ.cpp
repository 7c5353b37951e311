/*
 * Describes the Czech registration page as static tables that the shared CountryForm base works
 * from: six text fields with their allowed characters, lengths, grid places and the record member
 * each loads from, the operation radio pair and the simplified-regime check box, the template
 * lines, the checks before a send and the device states a send requires. FormCZ hands that table
 * to the base and adds what the tables do not hold: the parameter list a send writes, the flag
 * taken from a read record and the certificate scheme. parameters() reads the choices when it is
 * called, so it reflects the form as it stands at that moment.
 */
#include "FormCZ.h"

#include "records/EcrPassport.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// The character set given as allowed to both the cash-register ID and the fiscal-memory number.
const QString OwnSetA = u" .,:;/#\\-0123456789qwertyuiopasdfghjklzxcvbnmáéíñóúüQWERTYUIOPASDFGHJKLZXCVBNMÁÉÍÑÓÊÚÜ"_s;

// Indexed by the Field enum, so the entries must stay in the enum's order; of the six, only the
// fiscal-memory number names a DeviceValue in compared.
const std::array<FieldSpec, FormCZ::FieldCount> Fields{{
    {.caption = u"Sériové číslo pokladny"_s,
     .captionControl = 1326,
     .editControl = 1327,
     .kind = EditKind::OwnSet,
     .allowed = OwnSetA,
     .maxLength = 20,
     .place = {0, 0},
     .tooltip =
         u"Sériové číslo pokladny / Cash register ID\r\nMaska datového formátu: ^[0-9a-zA-Z.,:;/#\\-_ ]{1,20}$\r\n\r\nPříklad: 5aAq522d2"_s,
     .fromRecord = [](const CEcrPassport &r) { return r.SerialNo; }},
    {.caption = u"Fiskální paměť No"_s,
     .captionControl = 1332,
     .editControl = 1333,
     .kind = EditKind::OwnSet,
     .allowed = OwnSetA,
     .maxLength = 20,
     .place = {0, 1},
     .tooltip =
         u"Fiskální paměť No / Fiscal memory No\r\nMaska datového formátu: ^[0-9a-zA-Z.,:;/#\\-_ ]{1,20}$\r\n\r\nPříklad: 5aAq522d2"_s,
     .fromRecord = [](const CEcrPassport &r) { return r.FiscalMemoryNo; },
     .compared = DeviceValue::FiscalMemoryNo},
    {.caption = u"Daňové identifikační číslo"_s,
     .captionControl = 1323,
     .editControl = 1324,
     .kind = EditKind::OwnSet,
     .allowed = u"CZ0123456789"_s,
     .maxLength = 12,
     .upperCase = true,
     .place = {1, 0},
     .tooltip =
         u"Daňové identifikační číslo / Tax identification number\r\nMaska datového formátu: ^CZ[0-9]{8,10}$\r\n\r\nPříklad: CZ12345678, CZ1234567890"_s,
     .fromRecord = [](const CEcrPassport &r) { return r.TaxNo; }},
    {.caption = u"Reg No"_s,
     .captionControl = 1322,
     .editControl = 1371,
     .kind = EditKind::Unfiltered,
     .maxLength = 20,
     .hidden = true,
     .place = {3, 2},
     .fromRecord = [](const CEcrPassport &r) { return r.RegNo; }},
    // Nothing lies below the number at the premises: the result box starts under it.
    {.caption = u"Číslo pokladny na provozovně"_s,
     .captionControl = 1335,
     .editControl = 1334,
     .kind = EditKind::Digits,
     .maxLength = 20,
     .place = {3, 0, 1, 2},
     .tooltip = u"Číslo pokladny na provozovně / Shop ID\r\nZadejte číselný rozsah je od 1 do 999999999"_s,
     .fromRecord = [](const CEcrPassport &r) { return r.UnitNo; }},
    {.caption = u"Identifikační číslo provozovny"_s,
     .captionControl = 1434,
     .editControl = 1433,
     .kind = EditKind::Digits,
     .maxLength = 6,
     .upperCase = true,
     .place = {1, 1},
     .tooltip = u"Identifikační číslo provozovny / Business premises ID\r\nZadejte číselný rozsah je od 1 do 999999"_s,
     .fromRecord = [](const CEcrPassport &r) { return QString::number(r.Premises.PremisesId); }},
}};

// Indexed by the Choice enum; the operation's value is the item index as text, so the default "0"
// selects Registration, and the check box is keyed by its own caption.
const std::array<ChoiceSpec, FormCZ::ChoiceCount> Choices{{
    {.key = u"operation"_s,
     .kind = ChoiceKind::Radio,
     .items = {u"Registrace"_s, u"Odhlášky"_s},
     .controls = {1360, 1361},
     .defaultValue = u"0"_s,
     .place = {2, 0},
     .tooltips = {u"Registrace / Registration"_s, u"Odhlášky / Deregistration"_s}},
    {.key = FormCZ::simplifiedCaption(),
     .kind = ChoiceKind::CheckBox,
     .controls = {1432},
     .defaultValue = u"0"_s,
     .place = {2, 1},
     .align = Qt::AlignRight,
     .tooltips =
         {u"Zjednodušený režim tržby / Simplified sale regime\r\nRežim evidované tržby je buď běžný, nebo zjednodušený"_s}},
}};

// The flag is written twice and read from the fixed key only.
const std::array<LineSpec, 8> Lines{{
    {.field = FormCZ::CashRegisterId},
    {.field = FormCZ::FiscalMemoryNo},
    {.field = FormCZ::TaxNo},
    {.field = FormCZ::RegNo},
    {.field = FormCZ::PremisesUnitNo},
    {.choice = FormCZ::SimplifiedChoice, .key = FormCZ::movableKey()},
    {.choice = FormCZ::SimplifiedChoice, .read = false},
    {.field = FormCZ::PremisesId},
}};

// Fails the DIČ entry when it lacks the prefix, e.g. "12345678" fails and "CZ12345678" passes;
// startsWith compares case exactly, so a lowercase "cz" fails.
bool withoutPrefix(const CountryForm &form)
{
    return !form.value(FormCZ::TaxNo).startsWith(u"CZ"_s);
}

// Neither the registration number nor the flag is checked, nor the digits of the DIČ.
const std::array<CheckSpec, 7> Checks{{
    {.field = FormCZ::CashRegisterId},
    {.field = FormCZ::FiscalMemoryNo},
    {.field = FormCZ::TaxNo},
    {.field = FormCZ::TaxNo, .rule = CheckSpec::ShorterThan, .length = 10, .entry = CheckSpec::EnterAllData},
    {.field = FormCZ::TaxNo, .rule = CheckSpec::Custom, .entry = CheckSpec::NoMessage, .fails = withoutPrefix},
    {.field = FormCZ::PremisesUnitNo},
    {.field = FormCZ::PremisesId},
}};

// A registration needs a device that is not fiscalised yet, a deregistration one that is.
// The cash-register ID is chosen by the owner: it is written, never compared.
const std::array<structDeviceCheck::State, 2> FiscalStates{structDeviceCheck::State::NotFiscalised,
                                                           structDeviceCheck::State::Fiscalised};

// operationChoice lets the shared operationName append the chosen item, e.g. choice index 1 gives
// "fiscalise (Odhlášky)"; certificateHolderField names the DIČ.
const FormSpec Table{
    .code = u"CZ"_s,
    .fields = Fields,
    .choices = Choices,
    .lines = Lines,
    .checks = Checks,
    .operationChoice = FormCZ::OperationChoice,
    .columns = 3,
    .readCaption = u"Načtení"_s,
    .sendCaption = u"Poslat do ECR"_s,
    .readTooltip = u"Načtení / Read"_s,
    .fiscalStates = FiscalStates,
    .certificateHolderField = FormCZ::TaxNo,
};

} // namespace

FormCZ::FormCZ()
    : CountryForm(Table)
{
}

const FormSpec &FormCZ::table()
{
    return Table;
}

// Builds the list a send writes: index 0 carries 3 for a deregistration and 1 for a registration,
// indexes 1, 2, 3, 5 and 6 the field values, 7 the flag as 1 or 0, and 200 an empty node. No node
// has index 4: the hidden registration number is not sent.
std::list<structTrmPars> FormCZ::parameters() const
{
    // A fiscalisation record is built here only so that its StripTabs can clean the list before it
    // is returned.
    CEcrFiscalization list;
    list.Params = {
        node(ParameterCommand, 0, operation() == Deregistration ? u"3"_s : u"1"_s),
        fieldNode(ParameterCommand, 1, CashRegisterId),
        fieldNode(ParameterCommand, 2, FiscalMemoryNo),
        fieldNode(ParameterCommand, 3, TaxNo),
        fieldNode(ParameterCommand, 5, PremisesUnitNo),
        fieldNode(ParameterCommand, 6, PremisesId),
        node(ParameterCommand, 7, simplified() ? u"1"_s : u"0"_s),
        node(ParameterCommand, 200, QString(), true),
    };
    // The check box's caption names the regime on the protocol, as the page shows it.
    for (structTrmPars &p : list.Params) {
        if (p.Index == 7)
            p.Captions = {simplifiedCaption()};
    }
    // A TAB separates fields on the device; one can only come from a template file.
    list.StripTabs();
    // The list is returned by value after stripping, so the caller gets the cleaned copy.
    return list.Params;
}

// The base loads the fields through each fromRecord; the flag has no field, so it is set
// afterwards from the premises' SimplifiedMode, any non-zero value meaning on.
void FormCZ::loadRecord(const CEcrPassport &record)
{
    CountryForm::loadRecord(record);
    setSimplified(record.Premises.SimplifiedMode != 0);
}

// Always returns true; the scheme is written only when a pointer is given, so a null pointer is
// allowed.
bool FormCZ::certificateScheme(CertificateScheme *scheme) const
{
    if (scheme)
        *scheme = CertificateScheme::Czech;
    return true;
}
