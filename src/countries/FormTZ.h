#pragma once

#include "countries/CountryForm.h"
#include "protocol/Protocol.h"

#include <span>

/**
 * The Tanzanian fiscalisation page's form: twenty-two values sent to the EFD
 * as one TAB-separated record (command 0x62) after a read, a confirmation in
 * which TIN and VRN are typed again, and the device's serial number verified.
 */
class FormTZ : public CountryForm
{
public:
    /** The text fields, in table order: five screen columns read top to bottom. */
    enum Field {
        Tin,
        SerialNo,
        Vrn,
        Region,
        UserId,
        Uin,
        CompanyName,
        ShopNumber,
        BusinessType,
        Location,
        AreaCode,
        AreaDescription,
        Street,
        PlotNo,
        Floor,
        TradingAs,
        SupplierTin,
        ServiceExpiryDate,
        MobileOperator,
        Msisdn,
        RegisteredId,
        RegisteredDate,
        FieldCount
    };

    /** The registration command: the whole record in one data text. */
    static constexpr std::uint8_t RecordCommand = protocol::RegistrationRecord;
    /** Most characters the record's values may hold together. */
    static constexpr int MaxRecordLength = 198;
    /** Characters of an MSISDN. */
    static constexpr int MsisdnLength = 12;

    FormTZ();

    /** The page's tables. */
    static const FormSpec &table();
    /** The caption of a field. */
    static QString caption(Field field) { return table().fields[field].caption; }
    /** The fields in the record's order, which is also the template's. */
    static std::span<const Field> recordOrder();
    /** The message of the length rule for a total of length characters. */
    static QString lengthMessage(int length);

    /** The value as it goes into the record: without TAB, the record's separator. */
    QString recordValue(Field field) const;
    /** The characters the record's values hold together. */
    int recordLength() const;
    /** The characters the record's values hold together once SerialNo is serialNo (the device's). */
    int recordLengthWith(const QString &serialNo) const;
    /** The 0x62 data text: the values in record order, joined by TAB. */
    QString recordText() const;

    Check check() const override;
    std::list<structTrmPars> parameters() const override;
    QString targetSerialNo() const override { return value(SerialNo); }
    SendFlow flow() const override { return SendFlow::ReadConfirmSend; }
    Confirmation confirmation(const CEcrPassport &record) const override;
    void takeConfirmRead(const CEcrPassport &record) override;
    QString confirmationRefusal(const CEcrPassport &record) const override;
};
