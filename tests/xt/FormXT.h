#pragma once

// A country that exists only in the tests: one form file (this one) and one
// row. Nothing under src/ names it; the programs' parts reach it through the
// country table, as they would reach a new country of the program's list.

#include "countries/CountryForm.h"
#include "protocol/CountryList.h"
#include "protocol/Protocol.h"

/** The test country's form: the device's serial (compared before a send), a tax number and a unit number. */
class FormXT : public CountryForm
{
public:
    enum Field { SerialNo, TaxNo, UnitNo, FieldCount };

    static constexpr std::uint8_t ParameterCommand = protocol::Parameter;
    /** Length of a tax number. */
    static constexpr int TaxNoLength = 9;

    FormXT();

    static const FormSpec &table();
    static QString caption(Field field) { return table().fields[field].caption; }

    std::list<structTrmPars> parameters() const override;
    QString targetSerialNo() const override { return value(SerialNo); }
};

namespace countryxt {

/** The test country's row: code "XT", view id 900, country number 99, the protocol in English. */
const CountryRow &row();
/** Adds the row (with its form) to the country table; true when it is there afterwards. */
bool install();

} // namespace countryxt
