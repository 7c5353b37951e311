#pragma once

#include "countries/CountryForm.h"
#include "protocol/Protocol.h"

/**
 * The Greek fiscalisation page's form: the registration number in two parts
 * (a three-letter prefix and an eight-digit number), the VAT number, the
 * device's AES-256 key and four company texts, which only a read or a
 * template fills. Fiscalise checks the two parts, reads the device, asks for
 * a confirmation and writes the registration number with one 0x5B command.
 */
class FormGR : public CountryForm
{
public:
    /** The fields, in the order of the page's inputs. */
    enum Field { Prefix, Number, VatNo, AesKey, CompanyName, CompanyOccupation, CompanyAddress, TaxOffice, FieldCount };

    /** The registration command: "1,<prefix><number>". */
    static constexpr std::uint8_t RegistrationCommand = protocol::GreekRegistration;
    /** The parameter reads of the company texts (0x95 "R%d"). */
    static constexpr std::uint8_t CompanyCommand = protocol::ParameterText;
    static constexpr int CompanyNameIndex = 40;
    static constexpr int CompanyAddressIndex = 41;
    static constexpr int CompanyOccupationIndex = 42;
    static constexpr int TaxOfficeIndex = 43;
    /** Characters of the prefix and of the number. */
    static constexpr int PrefixLength = 3;
    static constexpr int NumberLength = 8;
    /** How long the confirmation waits for the read that precedes it. */
    static constexpr int ReadWaitMs = 10000;

    FormGR();

    /** The page's tables. */
    static const FormSpec &table();
    /** The caption of a field. */
    static QString caption(Field field) { return table().fields[field].caption; }
    /** The registration number as the device knows it: the prefix followed by the number. */
    QString registrationNumber() const { return value(Prefix) + value(Number); }

    std::list<structTrmPars> parameters() const override;
    QString targetSerialNo() const override { return registrationNumber(); }
    std::list<structTrmPars> readParameters() const override;
    SendFlow flow() const override { return SendFlow::ReadConfirmSend; }
    Confirmation confirmation(const CEcrPassport &record) const override;
    void storeRecord(CEcrPassport &record) const override;
};
