#include "FormCZ.h"

#include "app/Texts.h"
#include "fiscal/records/EcrPassport.h"

namespace {

const QString kOwnSetA = QStringLiteral(
    " .,:;/#\\-0123456789qwertyuiopasdfghjklzxcvbnmáéíñóúüQWERTYUIOPASDFGHJKLZXCVBNMÁÉÍÑÓÊÚÜ");

QString missingMessage(int entry, FormCZ::Field field)
{
    return ConfirmTexts(entry) + QStringLiteral(" '") + FormCZ::fields()[field].caption + QStringLiteral("'!");
}

FormCZ::Check failed(const QString &message, FormCZ::Field field)
{
    return FormCZ::Check{false, message, field};
}

structTrmPars node(int index, const QString &value, bool longBusy = false)
{
    structTrmPars p;
    p.Command = FormCZ::ParameterCommand;
    p.Index = index;
    p.Value = value;
    p.LongBusyWait = longBusy;
    return p;
}

} // namespace

const std::array<CountryField, FormCZ::FieldCount> &FormCZ::fields()
{
    static const std::array<CountryField, FieldCount> table{{
        {1326, 1327, QStringLiteral("Sériové číslo pokladny"), EditKind::OwnSet, kOwnSetA, 20, false, false,
         [](const CEcrPassport &r) { return r.SerialNo; }},
        {1332, 1333, QStringLiteral("Fiskální paměť No"), EditKind::OwnSet, kOwnSetA, 20, false, false,
         [](const CEcrPassport &r) { return r.FiscalMemoryNo; }},
        {1323, 1324, QStringLiteral("Daňové identifikační číslo"), EditKind::OwnSet, QStringLiteral("CZ0123456789"),
         12, true, false, [](const CEcrPassport &r) { return r.TaxNo; }},
        {1322, 1371, QStringLiteral("Reg No"), EditKind::Unfiltered, QString(), 20, false, true,
         [](const CEcrPassport &r) { return r.RegNo; }},
        {1335, 1334, QStringLiteral("Číslo pokladny na provozovně"), EditKind::Digits, QString(), 20, false, false,
         [](const CEcrPassport &r) { return r.UnitNo; }},
        {1434, 1433, QStringLiteral("Identifikační číslo provozovny"), EditKind::Digits, QString(), 6, true, false,
         [](const CEcrPassport &r) { return QString::number(r.Premises.PremisesId); }},
    }};
    return table;
}

void FormCZ::clear()
{
    for (QString &v : m_values)
        v.clear();
}

int FormCZ::overlongField() const
{
    for (int f = 0; f < FieldCount; ++f) {
        if (m_values[f].size() > fields()[f].maxLength)
            return f;
    }
    return -1;
}

QString FormCZ::overlongMessage(int field)
{
    if (field < 0 || field >= FieldCount)
        return QString();
    return QStringLiteral("Please enter no more than %1 characters.").arg(fields()[field].maxLength);
}

FormCZ::Check FormCZ::check() const
{
    if (m_values[CashRegisterId].isEmpty())
        return failed(missingMessage(5, CashRegisterId), CashRegisterId);
    if (m_values[FiscalMemoryNo].isEmpty())
        return failed(missingMessage(5, FiscalMemoryNo), FiscalMemoryNo);
    const QString &tax = m_values[TaxNo];
    if (tax.isEmpty())
        return failed(missingMessage(5, TaxNo), TaxNo);
    if (tax.size() < 10)
        return failed(missingMessage(6, TaxNo), TaxNo);
    if (!tax.startsWith(QLatin1String("CZ")))
        return failed(QString(), TaxNo);
    if (m_values[PremisesUnitNo].isEmpty())
        return failed(missingMessage(5, PremisesUnitNo), PremisesUnitNo);
    if (m_values[PremisesId].isEmpty())
        return failed(missingMessage(5, PremisesId), PremisesId);
    return Check{};
}

std::list<structTrmPars> FormCZ::parameters() const
{
    CEcrFiscalization list;
    list.Params = {
        node(0, m_operation == Deregistration ? QStringLiteral("3") : QStringLiteral("1")),
        node(1, m_values[CashRegisterId]),
        node(2, m_values[FiscalMemoryNo]),
        node(3, m_values[TaxNo]),
        node(5, m_values[PremisesUnitNo]),
        node(6, m_values[PremisesId]),
        node(7, m_simplified ? QStringLiteral("1") : QStringLiteral("0")),
        node(200, QString(), true),
    };
    // A TAB separates fields on the device; one can only come from a template file.
    list.StripTabs();
    return list.Params;
}

FormCZ::Check FormCZ::prepareSend(CEcrPassport &record) const
{
    record.Reset();
    const int overlong = overlongField();
    if (overlong >= 0)
        return failed(overlongMessage(overlong), Field(overlong));
    const Check result = check();
    if (!result.ok)
        return result;
    record.Fiscalization.Params = parameters();
    record.Fiscalization.StripTabs();
    return result;
}

QList<TemplateLine> FormCZ::templateLines() const
{
    const auto &f = fields();
    const QString flag = m_simplified ? QStringLiteral("1") : QStringLiteral("0");
    return {
        {f[CashRegisterId].key(), m_values[CashRegisterId]},
        {f[FiscalMemoryNo].key(), m_values[FiscalMemoryNo]},
        {f[TaxNo].key(), m_values[TaxNo]},
        {f[RegNo].key(), m_values[RegNo]},
        {f[PremisesUnitNo].key(), m_values[PremisesUnitNo]},
        {movableKey(), flag},
        {simplifiedCaption(), flag},
        {f[PremisesId].key(), m_values[PremisesId]},
    };
}

void FormCZ::loadTemplate(const QString &text)
{
    const auto &f = fields();
    for (Field field : {CashRegisterId, FiscalMemoryNo, TaxNo, RegNo, PremisesUnitNo})
        m_values[field] = FindFiscValueByText(text, f[field].key());
    // The check box line is written too, but the flag is read from the fixed key.
    m_simplified = FindFiscValueByText(text, movableKey()) == QLatin1String("1");
    m_values[PremisesId] = FindFiscValueByText(text, f[PremisesId].key());
}

void FormCZ::loadRecord(const CEcrPassport &record)
{
    for (int f = 0; f < FieldCount; ++f)
        m_values[f] = fields()[f].fromRecord(record);
    m_simplified = record.Premises.SimplifiedMode != 0;
}
