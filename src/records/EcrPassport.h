#pragma once

#include "records/NetworkFault.h"
#include "EcrDataForXML.h"
#include "EcrDateTime.h"
#include "EcrFiscalization.h"
#include "TrmPars.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

/**
 * The device record travelling between a fiscalisation page and the device
 * worker: what is to be sent, what the device answered and how the
 * operation ended.
 */
class CEcrPassport
{
public:
    /** All members at their defaults. */
    CEcrPassport();
    virtual ~CEcrPassport() = default;
    CEcrPassport(const CEcrPassport &other);
    CEcrPassport &operator=(const CEcrPassport &other);

    /** Every member back to its default (CountryNo -1, DeviceTime null, Params empty). */
    void Reset();
    /** Member-wise copy of every member, nested records included. */
    void CopyFrom(const CEcrPassport &source);
    /** Copies only SerialNo, FiscalMemoryNo, DeviceText, CountryNo and Fiscalised. */
    void CopyIdentification(const CEcrPassport &source);

    /** SerialNo, or TargetSerialNo when target is true; a copy. */
    QString serialNumber(bool target = false) const { return target ? TargetSerialNo : SerialNo; }
    /** FiscalMemoryNo; a copy. */
    QString fiscalMemoryNumber() const { return FiscalMemoryNo; }

    std::uint16_t LastCommand = 0;
    QString TargetSerialNo;
    QString SerialNo;
    QString FiscalMemoryNo;
    QString TaxNo;       ///< fiscal identity text 1
    QString RegNo;       ///< fiscal identity text 2
    QString UnitNo;      ///< fiscal identity text 3
    QString AddressText; ///< fiscal identity text 4
    bool Fiscalised = false;
    CEcrFiscalization Fiscalization;
    CEcrDataForXML Premises;
    QString DeviceText;
    std::int32_t CountryNo = -1;
    std::uint32_t ResultCode = 0;
    std::int32_t DeviceError = 0;
    std::uint32_t StatusA = 0;
    std::uint32_t StatusB = 0;
    EcrDateTime DeviceTime;
    bool ClockOk = false;
    QString CommandData;
    QString ResponseData;
    QString ErrorText;
    QString PortErrorText;
    NetworkFault LinkFault = NetworkFault::None; ///< why a port on the network failed
    QString LinkAddress;                         ///< that port's address (tcp://HOST:PORT, ...)
    QString Model;    ///< the device's model, from its product information
    QString Firmware; ///< its firmware version (and date), from the same answer
    QDateTime PcTime; ///< the PC clock when DeviceTime was read; null when it was not
};
