/*
 * Implements the device record's copying and resetting. The copy constructor and assignment both
 * run CopyFrom, which copies every member and lets only a valid clock value through. Reset empties
 * every field back to a no-value marker. CopyIdentification takes only the fields that say which
 * device answered.
 */
#include "EcrPassport.h"

CEcrPassport::CEcrPassport()
{
    Fiscalization.Reset();
}

CEcrPassport::CEcrPassport(const CEcrPassport &other)
{
    // Members are first default-constructed and then overwritten, so copies follow the same
    // DeviceTime rule as assignment.
    CopyFrom(other);
}

CEcrPassport &CEcrPassport::operator=(const CEcrPassport &other)
{
    // Self-assignment does nothing, because CopyFrom returns early for the same object.
    CopyFrom(other);
    return *this;
}

void CEcrPassport::Reset()
{
    LastCommand = 0;
    TargetSerialNo.clear();
    SerialNo.clear();
    FiscalMemoryNo.clear();
    TaxNo.clear();
    RegNo.clear();
    UnitNo.clear();
    AddressText.clear();
    Fiscalised = false;
    Fiscalization.Reset();
    Premises.Reset();
    DeviceText.clear();
    // -1 marks no country, the same marker that structDeviceCheck::CountryNo uses.
    CountryNo = -1;
    ResultCode = 0;
    DeviceError = 0;
    StatusA = 0;
    StatusB = 0;
    // Null rather than invalid; invalid is kept for a clock answer that did not parse.
    DeviceTime.setNull();
    ClockOk = false;
    CommandData.clear();
    ResponseData.clear();
    ErrorText.clear();
    PortErrorText.clear();
    LinkFault = NetworkFault::None;
    LinkAddress.clear();
    Model.clear();
    Firmware.clear();
    PcTime = QDateTime();
}

void CEcrPassport::CopyFrom(const CEcrPassport &source)
{
    if (&source == this)
        return;
    LastCommand = source.LastCommand;
    TargetSerialNo = source.TargetSerialNo;
    SerialNo = source.SerialNo;
    FiscalMemoryNo = source.FiscalMemoryNo;
    TaxNo = source.TaxNo;
    RegNo = source.RegNo;
    UnitNo = source.UnitNo;
    AddressText = source.AddressText;
    Fiscalised = source.Fiscalised;
    // Fiscalization goes through its own CopyFrom, so its Params list gets the source's nodes in
    // their order.
    Fiscalization.CopyFrom(source.Fiscalization);
    Premises = source.Premises;
    DeviceText = source.DeviceText;
    CountryNo = source.CountryNo;
    ResultCode = source.ResultCode;
    DeviceError = source.DeviceError;
    StatusA = source.StatusA;
    StatusB = source.StatusB;
    // Only a valid clock value travels on; anything else leaves the copy null.
    if (source.DeviceTime.isValid())
        DeviceTime = source.DeviceTime;
    else
        DeviceTime.setNull();
    ClockOk = source.ClockOk;
    CommandData = source.CommandData;
    ResponseData = source.ResponseData;
    ErrorText = source.ErrorText;
    PortErrorText = source.PortErrorText;
    LinkFault = source.LinkFault;
    LinkAddress = source.LinkAddress;
    Model = source.Model;
    Firmware = source.Firmware;
    PcTime = source.PcTime;
}

// Only the reported identity is taken; the target serial number, the fiscalisation data and the
// results stay as they are.
void CEcrPassport::CopyIdentification(const CEcrPassport &source)
{
    SerialNo = source.SerialNo;
    FiscalMemoryNo = source.FiscalMemoryNo;
    DeviceText = source.DeviceText;
    CountryNo = source.CountryNo;
    Fiscalised = source.Fiscalised;
}
