/*
 * Holds the values of one country page's form, laid out by a static FormSpec table of fields,
 * choices, template lines and checks. It moves those values between typed assignments, template
 * files and device records. Field texts sit in m_values, one per field, and choice values in
 * m_choices as strings. setByKey, loadTemplate and loadRecord fill them; checkValues decides
 * whether they may be sent; prepareSend, prepareRead and prepareCertificates put them into a
 * record. Secret fields are wiped on clear and on destruction, never written to templates, and
 * shown only as the mask.
 */
#include "CountryForm.h"

#include "app/Texts.h"
#include "countries/Countries.h"
#include "platform/Secret.h"
#include "records/EcrPassport.h"

#include <QDate>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto DateFormat = "yyyy-MM-dd";

/** c once in list, in first-seen order. */
void addOnce(QString &list, QChar c)
{
    if (!list.contains(c))
        list.append(c);
}

} // namespace

// ---- field rules ---------------------------------------------------------------------

QString FieldSpec::effectiveSet() const
{
    // Unfiltered and NoPaste both give an empty set. refusedCharacters uses this set only for
    // fields that are not unfiltered().
    switch (kind) {
    case EditKind::OwnSet: return allowed;
    case EditKind::Digits: return u"0123456789"_s;
    case EditKind::Unfiltered:
    case EditKind::NoPaste: break;
    }
    return QString();
}

QString FieldSpec::filtered(const QString &text) const
{
    // Styling comes first, then every occurrence of a refused character is dropped. When nothing
    // is refused, the styled text is returned whole.
    const QString styled = this->styled(text);
    const QString refused = refusedCharacters(styled);
    if (refused.isEmpty())
        return styled;
    QString kept;
    for (QChar c : styled) {
        if (!refused.contains(c))
            kept += c;
    }
    return kept;
}

namespace {

/** A character no value holds: a control character (TAB has its own rule) or a line or paragraph break. */
bool breaksValue(QChar c)
{
    return (c.category() == QChar::Other_Control && c != u'\t') || c.category() == QChar::Separator_Line
           || c.category() == QChar::Separator_Paragraph;
}

} // namespace

QString FieldSpec::refusedCharacters(const QString &text) const
{
    QString refused;
    const QString set = effectiveSet();
    for (QChar c : text) {
        // An unfiltered edit keeps every character but line ends and other controls; a TAB it keeps,
        // and it never reaches the device.
        const bool kept = unfiltered() ? !breaksValue(c) : set.contains(upperCase ? c.toUpper() : c);
        // Each offending character is listed once, in first-seen order. For example, "a1a" in a
        // Digits field without upper-casing refuses just "a".
        if (!kept)
            addOnce(refused, c);
    }
    return refused;
}

QString FieldSpec::refusal(const QString &text) const
{
    const QString refused = refusedCharacters(text);
    if (refused.isEmpty())
        return QString();
    // A secret's characters are not repeated anywhere.
    if (secret)
        return u"'%1' holds characters its edit does not take"_s.arg(caption);
    // A TAB or other control character is named, not printed.
    QString shown;
    for (QChar c : refused) {
        if (c == u'\t')
            shown += u"<TAB>"_s;
        else if (c == u'\r')
            shown += u"<CR>"_s;
        else if (c == u'\n')
            shown += u"<LF>"_s;
        else if (breaksValue(c))
            shown += u"<U+%1>"_s.arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    return u"'%1' does not take the characters \"%2\""_s.arg(caption, shown);
}

QString CountryForm::Check::focusCaption(const CountryForm &form) const
{
    // A check names its field first, else its choice. With neither, the caption is empty.
    if (field >= 0)
        return form.fields()[size_t(field)].caption;
    if (choice >= 0)
        return form.choiceCaption(choice);
    return QString();
}

// ---- values --------------------------------------------------------------------------

CountryForm::CountryForm(const FormSpec &table)
    : m_table(&table)
    , m_values(table.fields.size())
    , m_choices(table.choices.size())
{
    // Every choice starts at its default, so a form is usable before any template or assignment.
    for (size_t c = 0; c < m_choices.size(); ++c)
        resetChoice(int(c));
}

CountryForm::~CountryForm()
{
    wipeSecrets();
}

void CountryForm::wipeSecrets()
{
    for (size_t f = 0; f < m_values.size(); ++f) {
        // Only secret fields are wiped in place. The others are left to clear or destruction.
        if (fields()[f].secret)
            platform::wipe(m_values[f]);
    }
}

void CountryForm::resetChoice(int choice)
{
    const ChoiceSpec &row = choices()[size_t(choice)];
    // A date without a default starts as today in yyyy-MM-dd. A radio or check box without one
    // starts as "0", the first item or unchecked. A drop-down keeps its default even when that is
    // empty.
    if (row.kind == ChoiceKind::Date && row.defaultValue.isEmpty())
        m_choices[size_t(choice)] = QDate::currentDate().toString(QLatin1StringView(DateFormat));
    else if (row.defaultValue.isEmpty() && row.kind != ChoiceKind::DropDown)
        m_choices[size_t(choice)] = u"0"_s;
    else
        m_choices[size_t(choice)] = row.defaultValue;
}

int CountryForm::fieldOfKey(const QString &key) const
{
    int found = -1;
    for (size_t f = 0; f < fields().size(); ++f) {
        const FieldSpec &field = fields()[f];
        if (field.key() != key)
            continue;
        // Where two fields share a key, it names the edit a technician types in, not a hidden one.
        if (!field.hidden && !field.readOnly)
            return int(f);
        // A hidden or read-only match is kept only as a fallback, the first one found. A key held
        // only by such fields still resolves, and the result is -1 when nothing matches.
        if (found < 0)
            found = int(f);
    }
    return found;
}

bool CountryForm::isSecretKey(const QString &key) const
{
    for (const FieldSpec &field : fields()) {
        if (field.secret && field.key() == key)
            return true;
    }
    return false;
}

int CountryForm::choiceOfKey(const QString &key) const
{
    // Choice keys are searched before template lines, so a choice's own key wins over a line key
    // equal to it.
    for (size_t c = 0; c < choices().size(); ++c) {
        if (choices()[c].key == key)
            return int(c);
    }
    // A template line keyed by a choice's caption (or a fixed key) names that choice too.
    for (const LineSpec &line : m_table->lines) {
        if (line.choice >= 0 && lineKey(line) == key)
            return line.choice;
    }
    return -1;
}

QStringList CountryForm::keys() const
{
    // Each key is listed once, ordered by fields, then template lines, then choices. A key shared
    // by a field and a line keeps the field's place.
    QStringList keys;
    for (const FieldSpec &field : fields()) {
        if (!keys.contains(field.key()))
            keys << field.key();
    }
    for (const LineSpec &line : m_table->lines) {
        const QString key = lineKey(line);
        if (!keys.contains(key))
            keys << key;
    }
    for (const ChoiceSpec &choice : choices()) {
        if (!keys.contains(choice.key))
            keys << choice.key;
    }
    return keys;
}

QString CountryForm::choiceCaption(int choice) const
{
    const ChoiceSpec &row = choices()[size_t(choice)];
    return row.caption.isEmpty() ? row.key : row.caption;
}

QString CountryForm::lineKey(const LineSpec &line) const
{
    // An explicit line key wins. Otherwise the field's key is used, else the choice's caption (or
    // its key when the caption is empty). A line naming neither gives empty.
    if (!line.key.isEmpty())
        return line.key;
    if (line.field >= 0)
        return fields()[size_t(line.field)].key();
    if (line.choice >= 0)
        return choiceCaption(line.choice);
    return QString();
}

QString CountryForm::refuseChoice(int choice, const QString &value) const
{
    const ChoiceSpec &row = choices()[size_t(choice)];
    switch (row.kind) {
    case ChoiceKind::Radio: {
        QStringList numbers;
        // Radio values are item indices as text. With three items only "0", "1" or "2" is taken,
        // and the refusal lists them.
        for (int i = 0; i < row.items.size(); ++i)
            numbers << QString::number(i);
        if (numbers.contains(value))
            return QString();
        return u"'%1' takes %2"_s.arg(row.key, numbers.join(u", "_s));
    }
    case ChoiceKind::CheckBox:
        if (value == u"0"_s || value == u"1"_s)
            return QString();
        return u"'%1' takes 0 or 1"_s.arg(row.key);
    case ChoiceKind::DropDown:
        if (row.items.contains(value))
            return QString();
        return u"'%1' takes one of %2"_s.arg(row.key, row.items.join(u", "_s));
    case ChoiceKind::Date:
        // An empty date is accepted. Any other text must parse as a valid date in the yyyy-MM-dd
        // format.
        if (value.isEmpty() || QDate::fromString(value, QLatin1StringView(DateFormat)).isValid())
            return QString();
        return u"'%1' takes a date as YYYY-MM-DD"_s.arg(row.key);
    }
    return QString();
}

QString CountryForm::setByKey(const QString &key, const QString &value)
{
    // A key is tried as a field before a choice. A refused value leaves the stored value unchanged
    // and returns the reason, and an accepted field value is stored styled. A key matching neither
    // gives "unknown key".
    const int field = fieldOfKey(key);
    if (field >= 0) {
        const FieldSpec &row = fields()[size_t(field)];
        const QString refused = row.refusal(value);
        if (!refused.isEmpty())
            return refused;
        m_values[size_t(field)] = styled(field, value);
        return QString();
    }
    const int choice = choiceOfKey(key);
    if (choice >= 0) {
        const QString refused = refuseChoice(choice, value);
        if (refused.isEmpty())
            m_choices[size_t(choice)] = value;
        return refused;
    }
    return u"unknown key '%1'"_s.arg(key);
}

int CountryForm::refusedField(QString *reason, bool strictOnly) const
{
    for (size_t f = 0; f < fields().size(); ++f) {
        const FieldSpec &field = fields()[f];
        // With strictOnly set, only strict fields are tested. The first refused field in table
        // order is returned with its reason, or -1 when none is refused.
        if (strictOnly && !field.strict)
            continue;
        const QString refused = field.refusal(m_values[f]);
        if (!refused.isEmpty()) {
            if (reason)
                *reason = refused;
            return int(f);
        }
    }
    return -1;
}

QString CountryForm::styled(int field, const QString &text) const
{
    return fields()[size_t(field)].styled(text);
}

void CountryForm::clear()
{
    wipeSecrets();
    for (QString &v : m_values)
        v.clear();
}

int CountryForm::overlongField() const
{
    for (size_t f = 0; f < fields().size(); ++f) {
        // Compares the raw stored length, TABs included, with maxLength. A field whose maxLength
        // is 0 is overlong as soon as it holds one character.
        if (m_values[f].size() > fields()[f].maxLength)
            return int(f);
    }
    return -1;
}

QString CountryForm::overlongMessage(int field) const
{
    // An index outside the table gives an empty message instead of reading past the field list.
    if (field < 0 || size_t(field) >= fields().size())
        return QString();
    return UiTexts(texts::ui::EnterNoMoreThan).arg(fields()[size_t(field)].maxLength);
}

// ---- checks and parameters -----------------------------------------------------------

QString CountryForm::checkMessage(int entry, const QString &caption) const
{
    // NoMessage yields empty. Otherwise the confirm text of entry is followed by the quoted
    // caption and "!".
    if (entry == CheckSpec::NoMessage)
        return QString();
    return ConfirmTexts(entry) + u" '"_s + caption + u"'!"_s;
}

CountryForm::Check CountryForm::check() const
{
    for (const CheckSpec &c : m_table->checks) {
        // A check whose when condition is set and false is skipped. Checks run in table order, and
        // the first failing one is returned; none failing gives an ok Check.
        if (c.when && !c.when(*this))
            continue;
        // On the value as it will be sent: a TAB never reaches the device.
        const QString text = c.field >= 0 ? sentValue(c.field) : QString();
        bool failed = false;
        switch (c.rule) {
        // A check without a field tests its choice's value for emptiness.
        case CheckSpec::Empty: failed = c.field >= 0 ? text.isEmpty() : choice(c.choice).isEmpty(); break;
        // An empty value passes both length rules, so only the Empty rule catches it. With length
        // 8, NotExactly fails a 7-character value but not an empty one.
        case CheckSpec::ShorterThan: failed = !text.isEmpty() && text.size() < c.length; break;
        case CheckSpec::NotExactly: failed = !text.isEmpty() && text.size() != c.length; break;
        case CheckSpec::Custom: failed = c.fails && c.fails(*this); break;
        }
        if (!failed)
            continue;
        Check result{.ok = false, .field = c.field, .choice = c.choice};
        result.message = checkMessage(c.entry, result.focusCaption(*this));
        return result;
    }
    return Check{};
}

structTrmPars CountryForm::node(std::uint8_t command, int index, const QString &value, bool longBusy)
{
    return structTrmPars{.Command = command, .Index = index, .Value = value, .LongBusyWait = longBusy};
}

structTrmPars CountryForm::fieldNode(std::uint8_t command, int index, int field) const
{
    structTrmPars carried = node(command, index, value(field));
    carried.Captions = {fields()[field].caption};
    return carried;
}

structTrmPars CountryForm::secretNode(std::uint8_t command, int index, int field) const
{
    structTrmPars secret = node(command, index, platform::privateCopy(value(field)));
    secret.Secret = true;
    secret.Captions = {fields()[field].caption};
    return secret;
}

CountryForm::Check CountryForm::checkValues() const
{
    // The order fixes which problem is reported: length first, then strict characters, then the
    // table's checks.
    const int overlong = overlongField();
    if (overlong >= 0)
        return Check{.ok = false, .message = overlongMessage(overlong), .field = overlong};
    // A strict value goes to the device as it stands: one its edit would shorten is no such value.
    QString reason;
    const int refused = refusedField(&reason, true);
    if (refused >= 0)
        return Check{.ok = false, .message = reason, .field = refused};
    return check();
}

void CountryForm::fillParameters(CEcrPassport &record) const
{
    // Parameters, target serial number and expected device state all come from the current values.
    // The secrets the device may answer with are then declared.
    record.Fiscalization.Params = parameters();
    record.TargetSerialNo = targetSerialNo();
    record.Fiscalization.Expected = deviceCheck();
    declareSecrets(record);
}

void CountryForm::prepareRead(CEcrPassport &record) const
{
    record.Fiscalization.Params = readParameters();
    record.Fiscalization.StripTabs();
    declareSecrets(record);
}

void CountryForm::prepareCertificates(CEcrPassport &record) const
{
    record.Fiscalization.Expected = deviceCheck();
    // the store takes certificates in either fiscal state
    record.Fiscalization.Expected.FiscalState = structDeviceCheck::State::Any;
}

void CountryForm::declareSecrets(CEcrPassport &record) const
{
    // Each secret field's answer is appended once. A Field below 0 declares no answer, and an
    // answer already listed is not added again.
    std::list<structSecretAnswer> &declared = record.Fiscalization.SecretAnswers;
    for (const FieldSpec &field : fields()) {
        if (field.secret && field.answer.Field >= 0
            && std::find(declared.begin(), declared.end(), field.answer) == declared.end())
            declared.push_back(field.answer);
    }
}

CEcrPassport CountryForm::maskedRecord(const CEcrPassport &record) const
{
    CEcrPassport masked;
    // The copy, not the original, has each non-empty secret replaced by the mask through the
    // field's own toRecord. A field lacking either accessor stays as copied.
    masked.CopyFrom(record);
    for (const FieldSpec &field : fields()) {
        if (field.secret && field.toRecord && field.fromRecord && !field.fromRecord(record).isEmpty())
            field.toRecord(masked, platform::maskedSecret());
    }
    return masked;
}

structDeviceCheck CountryForm::deviceCheck() const
{
    structDeviceCheck check;
    for (size_t f = 0; f < m_table->fields.size(); ++f) {
        const FieldSpec &field = m_table->fields[f];
        // Compared as sent: a TAB never reaches the device.
        const QString value = QString(m_values[f]).remove(u'\t');
        switch (field.compared) {
        case DeviceValue::FiscalMemoryNo:
            check.FiscalMemoryNo = value;
            check.FiscalMemoryCaption = field.caption;
            break;
        case DeviceValue::SerialNo:
            check.SerialNo = value;
            check.SerialCaption = field.caption;
            break;
        case DeviceValue::None: break;
        }
    }
    // A device of another country would take the page's data under another country's rules.
    if (const countries::Country *country = countries::find(code()))
        check.CountryNo = country->countryNumber;
    const std::span<const structDeviceCheck::State> states = m_table->fiscalStates;
    // The expected fiscal state is chosen by the operation choice's index into fiscalStates, or
    // index 0 without an operation choice. An index past the table's end leaves the default state.
    const size_t at = m_table->operationChoice >= 0 ? size_t(choiceIndex(m_table->operationChoice)) : 0;
    if (at < states.size())
        check.FiscalState = states[at];
    return check;
}

CountryForm::Check CountryForm::prepareSend(CEcrPassport &record) const
{
    // The record is reset before checking, so a refused form leaves an empty record, not
    // parameters from an earlier send.
    record.Reset();
    const Check result = checkValues();
    if (result.ok)
        fillParameters(record);
    return result;
}

Confirmation CountryForm::confirmation(const CEcrPassport &record) const
{
    return Confirmation{.serialLabel = u"SerialNo"_s, .serialNo = record.SerialNo, .time = record.DeviceTime};
}

// ---- templates and records -----------------------------------------------------------

QList<TemplateLine> CountryForm::templateLines() const
{
    QList<TemplateLine> lines;
    for (const LineSpec &line : m_table->lines) {
        // A secret is never written, whatever its line says.
        if (!line.write || (line.field >= 0 && fields()[size_t(line.field)].secret))
            continue;
        const QString value = line.field >= 0 ? m_values[size_t(line.field)] : m_choices[size_t(line.choice)];
        lines.append({lineKey(line), value});
    }
    return lines;
}

void CountryForm::loadTemplate(const QString &text)
{
    for (const LineSpec &line : m_table->lines) {
        // Only lines marked read are loaded. A field value is stored styled, and a choice value
        // according to its kind.
        if (!line.read)
            continue;
        const QString found = FindFiscValueByText(text, lineKey(line));
        if (line.field >= 0) {
            m_values[size_t(line.field)] = styled(line.field, found);
            continue;
        }
        const ChoiceSpec &row = choices()[size_t(line.choice)];
        switch (row.kind) {
        case ChoiceKind::CheckBox:
            // A flag is set only by "1"; anything else, a missing line included, clears it.
            m_choices[size_t(line.choice)] = found == u"1"_s ? u"1"_s : u"0"_s;
            break;
        case ChoiceKind::Radio:
        case ChoiceKind::DropDown:
        // These kinds take the found text as it stands, without passing it through refuseChoice.
        case ChoiceKind::Date: m_choices[size_t(line.choice)] = found; break;
        }
    }
}

void CountryForm::loadRecord(const CEcrPassport &record)
{
    for (size_t f = 0; f < fields().size(); ++f) {
        const FieldSpec &field = fields()[f];
        // What the device reports is shown as it reported it (in the edit's style): a value
        // the edit could not take is named in the result text and refused at send.
        m_values[f] = field.fromRecord ? field.styled(field.fromRecord(record)) : QString();
    }
}

QString CountryForm::refusedValuesNote() const
{
    QStringList named;
    for (size_t f = 0; f < fields().size(); ++f) {
        const FieldSpec &field = fields()[f];
        // Only fields whose stored value holds refused characters are named. The note is empty
        // when every value fits its edit.
        if (field.refusedCharacters(m_values[f]).isEmpty())
            continue;
        // A secret's characters are not repeated anywhere.
        named << (field.secret ? u"'%1'"_s.arg(field.caption) : u"'%1' (\"%2\")"_s.arg(field.caption, m_values[f]));
    }
    if (named.isEmpty())
        return QString();
    return u"The device reports values the page's fields do not take: %1. They are shown as reported and cannot "
           "be sent as they stand."_s.arg(named.join(u", "_s));
}

void CountryForm::storeRecord(CEcrPassport &record) const
{
    for (size_t f = 0; f < fields().size(); ++f) {
        // Fields without toRecord are skipped. The others receive the stored value as held, TABs
        // included.
        if (fields()[f].toRecord)
            fields()[f].toRecord(record, m_values[f]);
    }
}

QList<TemplateLine> CountryForm::shownFields() const
{
    QList<TemplateLine> shown;
    for (size_t f = 0; f < fields().size(); ++f) {
        const FieldSpec &field = fields()[f];
        // Hidden and password fields are left out. A non-empty secret is shown as the mask, and an
        // empty one stays empty.
        if (field.hidden || field.password)
            continue;
        const QString &value = m_values[f];
        shown.append({field.caption, field.secret && !value.isEmpty() ? platform::maskedSecret() : value});
    }
    for (size_t c = 0; c < choices().size(); ++c) {
        // Every choice except the operation choice follows the fields, listed by caption.
        if (int(c) != m_table->operationChoice)
            shown.append({choiceCaption(int(c)), m_choices[c]});
    }
    return shown;
}
