/*
 * Fits FormCZ to the CountryForm interface. It turns template keys into field indices and
 * operation numbers into FormCZ operations. It also turns FormCZ's check, whose focus is a field
 * index, into a CountryForm::Check that names the field's caption.
 */
#include "CountryFormCZ.h"

#include "fiscal/records/EcrPassport.h"

using namespace Qt::Literals::StringLiterals;

QStringList CountryFormCZ::templateKeys() const
{
    // The keys of all fields come first, in field order, then two keys that both set the
    // simplified flag.
    QStringList keys;
    for (const CountryField &field : FormCZ::fields())
        keys << field.key();
    keys << FormCZ::movableKey() << FormCZ::simplifiedCaption();
    return keys;
}

QString CountryFormCZ::setValue(const QString &key, const QString &value)
{
    const auto &fields = FormCZ::fields();
    // The first field with a matching key takes the value. No check on the value is made here.
    for (int f = 0; f < FormCZ::FieldCount; ++f) {
        if (fields[f].key() == key) {
            m_form.setValue(FormCZ::Field(f), value);
            return QString();
        }
    }
    // Both extra keys set the same flag and accept only "0" or "1"; "true", for example, is
    // refused.
    if (key == FormCZ::movableKey() || key == FormCZ::simplifiedCaption()) {
        if (value != u"0"_s && value != u"1"_s)
            return u"'%1' takes 0 or 1"_s.arg(key);
        m_form.setSimplified(value == u"1"_s);
        return QString();
    }
    return u"unknown key '%1'"_s.arg(key);
}

QStringList CountryFormCZ::operations() const
{
    return {u"Registrace"_s, u"Odhlášky"_s};
}

bool CountryFormCZ::setOperation(int n)
{
    if (n != FormCZ::Registration && n != FormCZ::Deregistration)
        return false;
    m_form.setOperation(FormCZ::Operation(n));
    return true;
}

QString CountryFormCZ::overlongMessage() const
{
    const int field = m_form.overlongField();
    // A negative index from FormCZ means no value is too long.
    return field < 0 ? QString() : FormCZ::overlongMessage(field);
}

CountryForm::Check CountryFormCZ::prepareSend(CEcrPassport &record) const
{
    const FormCZ::Check check = m_form.prepareSend(record);
    Check result;
    result.ok = check.ok;
    result.message = check.message;
    // A focus outside the field range, such as -1, leaves the caption empty.
    if (check.focus >= 0 && check.focus < FormCZ::FieldCount)
        result.field = FormCZ::fields()[check.focus].caption;
    return result;
}

QList<TemplateLine> CountryFormCZ::shownFields() const
{
    QList<TemplateLine> lines;
    const auto &fields = FormCZ::fields();
    for (int f = 0; f < FormCZ::FieldCount; ++f) {
        // Hidden fields are left out. The simplified flag follows the fields as "1" or "0".
        if (!fields[f].hidden)
            lines.append({fields[f].caption, m_form.value(FormCZ::Field(f))});
    }
    lines.append({FormCZ::simplifiedCaption(), m_form.simplified() ? u"1"_s : u"0"_s});
    return lines;
}

bool CountryFormCZ::certificateScheme(CertificateScheme *scheme) const
{
    // Always true. A null scheme pointer is allowed and is then simply not written.
    if (scheme)
        *scheme = CertificateScheme::Czech;
    return true;
}
