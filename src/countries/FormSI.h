#pragma once

#include "countries/CountryForm.h"
#include "protocol/Protocol.h"

class QDate;

/**
 * The Slovenian business-premises page's form: the fourteen fields, the
 * operation choice, the movable premises (flag and type) and the validity
 * date; the checks before a send, the 0xC2 parameter list (9 nodes for a
 * movable premises, 17 for a fixed one), the seventeen template lines and
 * the five identity values a read reports.
 */
class FormSI : public CountryForm
{
public:
    /** The text fields, in table order; Cadastral .. Postcode are the address. */
    enum Field {
        SerialNo,
        FiscalMemoryNo,
        TaxNo,
        PremisesMark,
        DeviceMark,
        Cadastral,
        Building,
        BuildingPart,
        Street,
        HouseNo,
        HouseNoAddition,
        Town,
        PostOffice,
        Postcode,
        FieldCount
    };
    /** The choices, in table order. */
    enum Choice { OperationChoice, MovableChoice, TypeChoice, ValidityChoice, ChoiceCount };
    /** The operation radio buttons. */
    enum Operation { PremisesData = 0, Closure = 1 };

    static constexpr int FirstAddressField = Cadastral;
    static constexpr int AddressFieldCount = 9;
    /** Parameter command code of the premises data. */
    static constexpr std::uint8_t ParameterCommand = protocol::Parameter;
    /** Control numbers of the movable group and the validity date. */
    static constexpr int MovableGroupId = 1357;
    static constexpr int MovableCheckId = 1331;
    static constexpr int TypeListId = 1359;
    static constexpr int ValidityGroupId = 1336;
    static constexpr int ValidityPickerId = 1253;

    /** Fixed template key of the movable flag. */
    static QString movableKey() { return QStringLiteral("Movable business premises"); }
    /** Caption of group 1357: the type's template key and its name in messages. */
    static QString movableCaption() { return QStringLiteral("Movable"); }
    /** Caption of group 1336: the date's template key. */
    static QString validityCaption() { return QStringLiteral("Validity"); }

    FormSI();

    /** The page's tables. */
    static const FormSpec &table();
    /** The caption of a field. */
    static QString caption(Field field) { return table().fields[field].caption; }
    /** True for the nine address fields. */
    static bool isAddress(int field)
    {
        return field >= FirstAddressField && field < FirstAddressField + AddressFieldCount;
    }

    Operation operation() const { return Operation(choiceIndex(OperationChoice)); }
    void setOperation(Operation op) { setChoice(OperationChoice, QString::number(op)); }
    bool movable() const { return isSet(MovableChoice); }
    void setMovable(bool on) { setChoice(MovableChoice, on ? QStringLiteral("1") : QStringLiteral("0")); }
    QString movableType() const { return choice(TypeChoice); }
    /** The validity date as sent and saved: "yyyy-MM-dd", or empty when not valid. */
    QString validityText() const { return choice(ValidityChoice); }

    /** The date a template's validity line names, or an invalid date when the picker keeps its own. */
    static QDate templateDate(const QString &value);
    /** The date text of the picker: "yyyy-MM-dd" for a valid date, else empty. */
    static QString dateText(const QDate &date);

    /** Data about the premises leaves the device fiscalised; a closure does not. */
    bool registers() const override { return operation() == PremisesData; }
    QString refuseChoice(int choice, const QString &value) const override;
    void clear() override;
    std::list<structTrmPars> parameters() const override;
    void loadTemplate(const QString &text) override;
    bool certificateScheme(CertificateScheme *scheme) const override;
};
