/*
 * Defines the Slovenian business-premises form: fourteen text fields, four choices (the operation
 * radio buttons, the movable check box, the type list and the validity date), seventeen template
 * lines and seventeen checks. The movable check box decides which part is checked and sent: for a
 * movable premises, the type choice; otherwise, the address fields. parameters() builds a list:
 * the operation code as P0, the device fields, then either the type as P15 or the address fields,
 * then the validity date as P16 and a closing P200. Both loadTemplate() and refuseChoice() keep
 * the type list and the date picker within values those controls can show.
 */
#include "FormSI.h"

#include "records/EcrPassport.h"

#include <QDate>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// ASCII letters and digits only; both marks use this set.
const QString LettersAndDigits = u"0123456789qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM"_s;
const QString MarkTooltip = u"The mark may include the following number and letters: / 0-9, a-z, A-Z."_s;

// Nothing of the page is locked while an operation runs but the check box and the buttons:
// the edits, radio buttons, list and picker stay usable (the worker works on a copy).
const std::array<FieldSpec, FormSI::FieldCount> Fields{{
    {.caption = u"Serial No"_s,
     .captionControl = 1326,
     .editControl = 1327,
     .kind = EditKind::Digits,
     .maxLength = 20,
     .lock = InputLock::None,
     .place = {0, 0},
     .fromRecord = [](const CEcrPassport &r) { return r.SerialNo; },
     .compared = DeviceValue::SerialNo},
    {.caption = u"Fiscal memory No"_s,
     .captionControl = 1332,
     .editControl = 1333,
     .kind = EditKind::Digits,
     .maxLength = 20,
     .upperCase = true,
     .lock = InputLock::None,
     .place = {1, 0},
     .fromRecord = [](const CEcrPassport &r) { return r.FiscalMemoryNo; },
     .compared = DeviceValue::FiscalMemoryNo},
    {.caption = u"Davčna številka / Tax No"_s,
     .captionControl = 1323,
     .editControl = 1324,
     .kind = EditKind::Digits,
     .maxLength = 8,
     .upperCase = true,
     .lock = InputLock::None,
     .place = {2, 0},
     .tooltip =
         u"Davčna številka zavezanca, ki izdaja račune\r\n    / Tax number of the person liable, who issues invoices."_s,
     .fromRecord = [](const CEcrPassport &r) { return r.TaxNo; }},
    {.caption = u"Business premises mark"_s,
     .captionControl = 1322,
     .editControl = 1371,
     .kind = EditKind::OwnSet,
     .allowed = LettersAndDigits,
     .maxLength = 20,
     .lock = InputLock::None,
     .place = {3, 0},
     .tooltip =
         u"Vpiše se oznaka poslovnega prostora\r\nv katerem zavezanec izdaja račune pri gotovinskem poslovanju.\r\n"
         u"Oznaka je lahko sestavljena iz številk in črk\r\n    / The mark is entered of business premises,\r\n"
         u"    in which the person liable issues invoices in cash operations.\r\n\r\n"
         u"The mark may include the following number and letters: / 0-9, a-z, A-Z.\r\n\r\n"
         u"Oznaka mora biti enaka kot tista, ki je navedena na računih.\r\n"
         u"    / The mark shall be the same as the mark, stated on invoices.\r\n"
         u"Oznaka je enkratna na nivoju zavezanca.\r\n    / The mark is unique at the level of the person liable."_s,
     .fromRecord = [](const CEcrPassport &r) { return r.RegNo; }},
    // The result box starts under the device mark: it sits in the last row.
    {.caption = u"Electronic device mark"_s,
     .captionControl = 1335,
     .editControl = 1334,
     .kind = EditKind::OwnSet,
     .allowed = LettersAndDigits,
     .maxLength = 20,
     .lock = InputLock::None,
     .place = {4, 0},
     .tooltip = MarkTooltip,
     .fromRecord = [](const CEcrPassport &r) { return r.UnitNo; }},
    {.caption = u"Cadastral No"_s,
     .captionControl = 1353,
     .editControl = 1354,
     .kind = EditKind::Digits,
     .maxLength = 4,
     .lock = InputLock::None,
     .place = {0, 2},
     .tooltip = u"Številka katastrske občine / Number of the cadastral community\r\nEnter number from to 0 to 9999"_s,
     .noRecord = true},
    {.caption = u"Številka stavbe / Building No"_s,
     .captionControl = 1337,
     .editControl = 1338,
     .kind = EditKind::Digits,
     .maxLength = 5,
     .lock = InputLock::None,
     .place = {0, 3},
     .tooltip = u"Številka stavbe / Building No\r\nEnter number from to 0 to 99999"_s,
     .noRecord = true},
    {.caption = u"Part of the building No"_s,
     .captionControl = 1339,
     .editControl = 1340,
     .kind = EditKind::Digits,
     .maxLength = 4,
     .lock = InputLock::None,
     .place = {1, 2},
     .tooltip = u"Številka dela stavbe / Number of the part of the building\r\nEnter number from to 0 to 9999"_s,
     .noRecord = true},
    {.caption = u"Ulica / Street"_s,
     .captionControl = 1341,
     .editControl = 1342,
     .kind = EditKind::Unfiltered,
     .maxLength = 100,
     .lock = InputLock::None,
     .place = {2, 2, 1, 2},
     .noRecord = true},
    {.caption = u"Hišna številka / House No"_s,
     .captionControl = 1343,
     .editControl = 1344,
     .kind = EditKind::Unfiltered,
     .maxLength = 10,
     .lock = InputLock::None,
     .place = {3, 2},
     .noRecord = true},
    {.caption = u"House No Addition"_s,
     .captionControl = 1345,
     .editControl = 1346,
     .kind = EditKind::Unfiltered,
     .maxLength = 10,
     .lock = InputLock::None,
     .place = {3, 3},
     .tooltip = u"Dodatek k hišni številki / Addition to the house number"_s,
     .noRecord = true},
    {.caption = u"Naselje / Town"_s,
     .captionControl = 1347,
     .editControl = 1348,
     .kind = EditKind::Unfiltered,
     .maxLength = 100,
     .lock = InputLock::None,
     .place = {4, 2},
     .noRecord = true},
    {.caption = u"Pošta / Post office"_s,
     .captionControl = 1349,
     .editControl = 1350,
     .kind = EditKind::Unfiltered,
     .maxLength = 100,
     .lock = InputLock::None,
     .place = {4, 3},
     .noRecord = true},
    {.caption = u"Poštna številka / Postcode"_s,
     .captionControl = 1351,
     .editControl = 1352,
     .kind = EditKind::Unfiltered,
     .maxLength = 4,
     .lock = InputLock::None,
     .place = {1, 3},
     .tooltip = u"Enter exactly 4 digits: / 0-9."_s,
     .noRecord = true},
}};

// The check box has no caption of its own: it sits in the type's frame "Movable" (the page moves it there).
const std::array<ChoiceSpec, FormSI::ChoiceCount> Choices{{
    {.key = u"operation"_s,
     .kind = ChoiceKind::Radio,
     .items = {u"Podatki o poslovnem prostoru / Data about business premises"_s,
               u"Zaprtje poslovnega prostora / Closure of business premises"_s},
     .controls = {1360, 1361},
     .defaultValue = u"0"_s,
     .lock = InputLock::None,
     .place = {0, 1, 2, 1}},
    {.key = FormSI::movableKey(),
     .kind = ChoiceKind::CheckBox,
     .controls = {FormSI::MovableCheckId},
     .defaultValue = u"1"_s,
     .lock = InputLock::Disable,
     .place = {2, 1}},
    {.key = FormSI::movableCaption(),
     .kind = ChoiceKind::DropDown,
     .caption = FormSI::movableCaption(),
     .items = {u"A"_s, u"B"_s, u"C"_s},
     .controls = {FormSI::TypeListId},
     .groupControl = FormSI::MovableGroupId,
     .defaultValue = u"A"_s,
     .lock = InputLock::None,
     .place = {2, 1},
     .tooltips = {u"Premični poslovni prostor / Movable business premises\r\n"
                  u"A \u2013 premičen objekt (npr. prevozno sredstvo, premična stojnica) ali\r\n"
                  u"    / movable object (e.g. vehicle, movable stand) or\r\n"
                  u"B \u2013 objekt na stalni lokaciji (npr. stojnica na tržnici, kiosk) ali\r\n"
                  u"    / object at a permanent location (e.g. market stand, newsstand) or\r\n"
                  u"C \u2013 posamezna elektronska naprava za izdajo računov ali vezana knjiga\r\n"
                  u"    računov v primerih, ko zavezanec ne uporablja drugega poslovnega prostora\r\n"
                  u"    / individual electronic device for issuing invoices or pre-numbered\r\n"
                  u"    invoice book in cases when the person liable doesn't use other business premises"_s}},
    {.key = FormSI::validityCaption(),
     .kind = ChoiceKind::Date,
     .caption = FormSI::validityCaption(),
     .controls = {FormSI::ValidityPickerId},
     .groupControl = FormSI::ValidityGroupId,
     .lock = InputLock::None,
     .place = {3, 1}},
}};

// The operation choice has no line, so a template never changes the operation. The movable check
// box's line carries the key from movableKey().
const std::array<LineSpec, 17> Lines{{
    {.field = FormSI::SerialNo},
    {.field = FormSI::FiscalMemoryNo},
    {.field = FormSI::TaxNo},
    {.field = FormSI::PremisesMark},
    {.field = FormSI::DeviceMark},
    {.choice = FormSI::MovableChoice, .key = FormSI::movableKey()},
    {.choice = FormSI::TypeChoice},
    {.field = FormSI::Cadastral},
    {.field = FormSI::Building},
    {.field = FormSI::BuildingPart},
    {.field = FormSI::Street},
    {.field = FormSI::HouseNo},
    {.field = FormSI::HouseNoAddition},
    {.field = FormSI::Town},
    {.field = FormSI::PostOffice},
    {.field = FormSI::Postcode},
    {.choice = FormSI::ValidityChoice},
}};

bool movablePremises(const CountryForm &form)
{
    // This predicate and fixedPremises are exact opposites, so for any form state the checks take
    // either the type or the address fields, never both.
    return form.isSet(FormSI::MovableChoice);
}

bool fixedPremises(const CountryForm &form)
{
    return !form.isSet(FormSI::MovableChoice);
}

// A movable premises names its type instead of an address; the address checks are skipped then.
const std::array<CheckSpec, 17> Checks{{
    {.field = FormSI::SerialNo},
    {.field = FormSI::FiscalMemoryNo},
    {.field = FormSI::TaxNo},
    {.field = FormSI::TaxNo, .rule = CheckSpec::ShorterThan, .length = 8, .entry = CheckSpec::EnterAllData},
    {.field = FormSI::PremisesMark},
    {.field = FormSI::DeviceMark},
    {.choice = FormSI::TypeChoice, .when = movablePremises},
    {.field = FormSI::Cadastral, .when = fixedPremises},
    {.field = FormSI::Building, .when = fixedPremises},
    {.field = FormSI::BuildingPart, .when = fixedPremises},
    {.field = FormSI::Town, .when = fixedPremises},
    {.field = FormSI::PostOffice, .when = fixedPremises},
    {.field = FormSI::Postcode, .when = fixedPremises},
    {.field = FormSI::Postcode,
     .rule = CheckSpec::ShorterThan,
     .length = 4,
     .entry = CheckSpec::EnterAllData,
     .when = fixedPremises},
    {.field = FormSI::Street, .when = fixedPremises},
    {.field = FormSI::HouseNo, .when = fixedPremises},
    {.field = FormSI::HouseNoAddition, .when = fixedPremises},
}};

// The premises data go to a device not fiscalised yet; a closure to one that is.
// The serial and fiscal memory numbers are the device's own: sent with the data, never written by them.
const std::array<structDeviceCheck::State, 2> FiscalStates{structDeviceCheck::State::NotFiscalised,
                                                           structDeviceCheck::State::Fiscalised};

// The operationChoice entry ties the table to the radio buttons that choose between premises data
// and closure.
const FormSpec Table{
    .code = u"SI"_s,
    .fields = Fields,
    .choices = Choices,
    .lines = Lines,
    .checks = Checks,
    .operationChoice = FormSI::OperationChoice,
    .columns = 4,
    .readCaption = u"Brati"_s,
    .sendCaption = u"Send to ECR"_s,
    .fiscalStates = FiscalStates,
};

} // namespace

FormSI::FormSI()
    : CountryForm(Table)
{
}

const FormSpec &FormSI::table()
{
    return Table;
}

QDate FormSI::templateDate(const QString &value)
{
    // Exactly "YYYY?MM?DD"; each part a decimal number, the year after 2000, and a day the month has.
    if (value.size() != 10)
        return QDate();
    // Parses a fixed slice of the text. It returns -1 for a slice with any non-digit, so a sign
    // such as "+1" is refused even though toInt would accept it.
    auto number = [&value](int from, int length) {
        bool ok = false;
        const QStringView part = QStringView(value).mid(from, length);
        for (QChar c : part) {
            // QChar::isDigit also accepts digits from other scripts; the code-point limit keeps
            // only ASCII 0 to 9.
            if (!c.isDigit() || c.unicode() > 0x7F)
                return -1;
        }
        const int n = part.toInt(&ok);
        return ok ? n : -1;
    };
    // The separators at offsets 4 and 7 are never read, so "2024/03/15" is accepted just like
    // "2024-03-15".
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    // A -1 from a bad slice fails these ranges too. For example, "2000-05-01" is refused because
    // the year must be above 2000, and "2024-13-01" because of the month.
    if (year <= 2000 || month < 1 || month > 12 || day < 1 || day > 31)
        return QDate();
    return QDate(year, month, day); // invalid for a day the month lacks (2023-02-30)
}

QString FormSI::dateText(const QDate &date)
{
    // An invalid date gives an empty string. A valid date uses the same layout that templateDate
    // reads, e.g. 2024-03-15.
    return date.isValid() ? date.toString(u"yyyy-MM-dd"_s) : QString();
}

QString FormSI::refuseChoice(int choice, const QString &value) const
{
    // A type the list does not hold leaves the list empty: the page asks for one.
    if (choice == TypeChoice && !table().choices[TypeChoice].items.contains(value))
        return checkMessage(CheckSpec::EnterData, choiceCaption(TypeChoice));
    // The picker always holds a date: an empty one cannot be chosen.
    if (choice == ValidityChoice && value.isEmpty())
        return u"'%1' takes a date as YYYY-MM-DD"_s.arg(choiceCaption(ValidityChoice));
    // Other choices, and a validity date that is not empty, are left to the base rules.
    return CountryForm::refuseChoice(choice, value);
}

void FormSI::clear()
{
    CountryForm::clear();
    // Runs after the base clear, so the validity choice is reset last.
    resetChoice(ValidityChoice);
}

std::list<structTrmPars> FormSI::parameters() const
{
    CEcrFiscalization list;
    // A closure sends "3" as P0; premises data sends "1".
    list.Params.push_back(node(ParameterCommand, 0, operation() == Closure ? u"3"_s : u"1"_s));
    // Each parameter number is the field's enum value plus one. The loop relies on the fields from
    // SerialNo to DeviceMark being consecutive in the enum.
    for (int f = SerialNo; f <= DeviceMark; ++f)
        list.Params.push_back(fieldNode(ParameterCommand, f + 1, f));
    if (movable()) {
        // A movable premises sends only its type, with the type list's caption attached.
        list.Params.push_back(node(ParameterCommand, 15, movableType()));
        list.Params.back().Captions = {choiceCaption(TypeChoice)};
    } else {
        // The address fields are numbered the same way: enum value plus one.
        for (int f = FirstAddressField; f < FirstAddressField + AddressFieldCount; ++f)
            list.Params.push_back(fieldNode(ParameterCommand, f + 1, f));
    }
    // The validity date is sent in both branches, with the picker's caption attached. P200 ends
    // the list with an empty value.
    list.Params.push_back(node(ParameterCommand, 16, validityText()));
    list.Params.back().Captions = {choiceCaption(ValidityChoice)};
    list.Params.push_back(node(ParameterCommand, 200, QString(), true));
    // A TAB separates fields on the device; one can only come from a template file.
    list.StripTabs();
    return list.Params;
}

void FormSI::loadTemplate(const QString &text)
{
    // The previous date is saved before the base load replaces it. The page's date is restored
    // when the template's date is missing or invalid. For example, "2024-02-30" parses to an
    // invalid QDate, so the kept date stays.
    const QString keptDate = choice(ValidityChoice);
    CountryForm::loadTemplate(text);
    const QDate date = templateDate(choice(ValidityChoice));
    // A valid date is written back in the YYYY-MM-DD form, whatever separators the template used.
    setChoice(ValidityChoice, date.isValid() ? dateText(date) : keptDate);
    // The list shows only its own items; anything else leaves it without a selection.
    if (!table().choices[TypeChoice].items.contains(movableType()))
        setChoice(TypeChoice, QString());
}

bool FormSI::certificateScheme(CertificateScheme *scheme) const
{
    // A null pointer is allowed; the method returns true either way and writes the scheme only
    // through a non-null pointer.
    if (scheme)
        *scheme = CertificateScheme::Slovenian;
    return true;
}
