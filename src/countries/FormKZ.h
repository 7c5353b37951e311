#pragma once

#include "countries/CountryForm.h"
#include "protocol/Protocol.h"

/**
 * The Kazakh fiscalisation page's form in its three layouts: the six numbers
 * (the tax inspector's password a secret), the checks of each layout, the
 * 0xC2 parameter list closed by P200, the template lines and what a read
 * fills. Layout 0 shows the machine's registration number (РНМ) in the second
 * registration field and keeps the hidden РНМ equal to it; layouts 1 and 2
 * use that field for the revenue authority's number (КГД), layout 1 shows
 * the РНМ edit, layout 2 hides it.
 */
class FormKZ : public CountryForm
{
public:
    /** The text fields, in table (and template line) order. */
    enum Field { FactoryNo, TaxNo, RegNo, UnitNo, SecondRegNo, Password, FieldCount };
    /** Parameter command code of the fiscalisation. */
    static constexpr std::uint8_t ParameterCommand = protocol::Parameter;
    /** Number of layouts. */
    static constexpr int LayoutCount = 3;
    /** How long the confirmation waits for the read that precedes it. */
    static constexpr int ReadWaitMs = 10000;
    /** Environment variable kassonic-cli takes the password from. */
    static constexpr char PasswordVariable[] = "KASSONIC_KZ_PASSWORD";

    /** The form in layout (0, 1 or 2; anything else is layout 0), as the program's LayoutIndex gives it. */
    explicit FormKZ(int layout = 0);

    /** The layout of a program's LayoutIndex: 0..2, anything else 0. */
    static int layoutFor(int layoutIndex);
    /** The tables of a layout. */
    static const FormSpec &table(int layout);
    using CountryForm::table;
    int layout() const { return m_layout; }
    /** The caption of a field in this form's layout. */
    QString caption(Field field) const { return fields()[field].caption; }

    std::list<structTrmPars> parameters() const override;
    SendFlow flow() const override { return SendFlow::ReadConfirmSend; }
    Confirmation confirmation(const CEcrPassport &record) const override;
    QString setByKey(const QString &key, const QString &value) override;
    QList<TemplateLine> templateLines() const override;
    void loadTemplate(const QString &text) override;
    void loadRecord(const CEcrPassport &record) override;
    void storeRecord(CEcrPassport &record) const override;

private:
    /** Layout 0: the hidden РНМ takes the second registration field's value. */
    void mirrorRegNo();
    /** The РНМ as the page sends and stores it. */
    QString regNo() const;

    int m_layout = 0;
};
