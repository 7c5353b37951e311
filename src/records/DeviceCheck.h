#pragma once

#include <QString>

/**
 * What the device must report before a fiscalisation sends anything that
 * cannot be undone. A page fills the items its form declares as compared;
 * an empty text, or State::Any, is not compared. On any difference the
 * worker asks the user, showing both values, and sends nothing unless the
 * answer is yes.
 */
struct structDeviceCheck
{
    /** The fiscal state the operation needs the device to be in. */
    enum class State { Any, NotFiscalised, Fiscalised };

    QString FiscalMemoryNo;      ///< the form's fiscal memory number
    QString FiscalMemoryCaption; ///< caption of that field, named in the question
    QString SerialNo;            ///< the device's own serial number as the form has it (never one about to be written)
    QString SerialCaption;       ///< caption of that field
    State FiscalState = State::Any; ///< registration: NotFiscalised; deregistration or closure: Fiscalised
    int CountryNo = -1; ///< the country number of the page's devices; -1: not compared

    /** True when nothing is compared. */
    bool isEmpty() const
    {
        return FiscalMemoryNo.isEmpty() && SerialNo.isEmpty() && FiscalState == State::Any && CountryNo < 0;
    }
    bool operator==(const structDeviceCheck &) const = default;
};
