#pragma once

#include "countries/CountryForm.h"
#include "protocol/Protocol.h"

/**
 * The Panamanian fiscalisation page's form: the registration number, the
 * taxpayer's RUC and its check digits (DV), the company name and the fiscal
 * address; the checks before a send and the one registration command that
 * carries the five values joined by TABs.
 */
class FormPA : public CountryForm
{
public:
    /** The text fields, in table order. */
    enum Field { RegistrationNo, Ruc, Dv, CompanyName, FiscalAddress, FieldCount };

    /** Command code of the registration. */
    static constexpr std::uint8_t RegistrationCommand = protocol::RegistrationRecord;
    /** Length of a registration number. */
    static constexpr int RegistrationLength = 13;

    FormPA();

    /** The page's tables. */
    static const FormSpec &table();
    /** The caption of a field. */
    static QString caption(Field field) { return table().fields[field].caption; }

    /** The registration command's data: the five values joined by TABs. */
    QString registrationData() const;

    /** The table's checks, then a value holding a TAB (only a template can bring one) is refused. */
    Check check() const override;
    std::list<structTrmPars> parameters() const override;
    QString targetSerialNo() const override { return value(RegistrationNo); }
};
