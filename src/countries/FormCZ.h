#pragma once

#include "countries/CountryForm.h"
#include "protocol/Protocol.h"

/**
 * The Czech registration page's form: the six fields, the operation choice and
 * the simplified-regime flag; the checks before a send, the 0xC2 parameter
 * list, the template lines and the values a read reports.
 */
class FormCZ : public CountryForm
{
public:
    /** The text fields, in table order. */
    enum Field { CashRegisterId, FiscalMemoryNo, TaxNo, RegNo, PremisesUnitNo, PremisesId, FieldCount };
    /** The choices, in table order. */
    enum Choice { OperationChoice, SimplifiedChoice, ChoiceCount };
    /** The operation radio buttons. */
    enum Operation { Registration = 0, Deregistration = 1 };

    /** Fixed template key of the flag line. */
    static QString movableKey() { return QStringLiteral("Movable business premises"); }
    /** Caption of the simplified-regime check box (also a template key). */
    static QString simplifiedCaption() { return QStringLiteral("Zjednodušený režim tržby"); }
    /** Parameter command code of the registration. */
    static constexpr std::uint8_t ParameterCommand = protocol::Parameter;

    FormCZ();

    /** The page's tables. */
    static const FormSpec &table();
    /** The caption of a field. */
    static QString caption(Field field) { return table().fields[field].caption; }

    Operation operation() const { return Operation(choiceIndex(OperationChoice)); }
    void setOperation(Operation op) { setChoice(OperationChoice, QString::number(op)); }
    bool simplified() const { return isSet(SimplifiedChoice); }
    void setSimplified(bool on) { setChoice(SimplifiedChoice, on ? QStringLiteral("1") : QStringLiteral("0")); }

    std::list<structTrmPars> parameters() const override;
    bool registers() const override { return operation() == Registration; }
    void loadRecord(const CEcrPassport &record) override;
    bool certificateScheme(CertificateScheme *scheme) const override;
};
