/*
 * Builds the JSON form of a device record for the command line, with member names as keys.
 * Fiscalization parameters become an array whose secret values are masked. The fiscalization and
 * premises members become nested objects. Enums and wide integers are cast to int or qint64, the
 * integer types QJsonValue takes, and the device time and command data are shaped before they go
 * in.
 */
#include "RecordJson.h"

#include "fiscal/ResultTexts.h"
#include "platform/Secret.h"
#include "records/EcrPassport.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

QJsonObject recordToJson(const CEcrPassport &r, bool kazakhView)
{
    // Parameters keep their stored order, so an entry's position matches the record's Params list.
    QJsonArray params;
    for (const structTrmPars &p : r.Fiscalization.Params) {
        // A parameter flagged Secret gets the platform's masked text in place of its value; all
        // other values go out as stored.
        params.append(QJsonObject{{u"Command"_s, int(p.Command)},
                                  {u"Index"_s, int(p.Index)},
                                  {u"Value"_s, p.Secret ? platform::maskedSecret() : p.Value},
                                  {u"LongBusyWait"_s, p.LongBusyWait}});
    }
    const CEcrFiscalization &f = r.Fiscalization;
    // The certificate and key texts stay out: the key is a secret, the sums identify them.
    const QJsonObject fiscalization{
        {u"Params"_s, params},
        {u"CaCertSum"_s, f.CaCertSum},
        {u"CertSum"_s, f.CertSum},
        {u"KeySum"_s, f.KeySum},
        {u"DeviceErrorClass"_s, int(f.DeviceErrorClass)},
        {u"ReadMode"_s, f.ReadMode},
        {u"FiscaliseMode"_s, f.FiscaliseMode},
        {u"SerialConfirmed"_s, f.SerialConfirmed},
        {u"SendCertificates"_s, f.SendCertificates},
        {u"CertificatesSent"_s, f.CertificatesSent},
        {u"Written"_s, f.Written},
    };
    // PremisesId is widened to qint64 so large unsigned ids keep their value in the JSON number.
    const QJsonObject premises{{u"PremisesId"_s, qint64(r.Premises.PremisesId)},
                               {u"SimplifiedMode"_s, int(r.Premises.SimplifiedMode)}};
    // DeviceTime is ISO 8601 text only when its status is Valid, and JSON null otherwise.
    // CommandData is not copied raw: it goes through shownCommandData for the last command, with
    // kazakhView choosing that view.
    return QJsonObject{
        {u"LastCommand"_s, int(r.LastCommand)},
        {u"TargetSerialNo"_s, r.TargetSerialNo},
        {u"SerialNo"_s, r.SerialNo},
        {u"FiscalMemoryNo"_s, r.FiscalMemoryNo},
        {u"TaxNo"_s, r.TaxNo},
        {u"RegNo"_s, r.RegNo},
        {u"UnitNo"_s, r.UnitNo},
        {u"AddressText"_s, r.AddressText},
        {u"Fiscalised"_s, r.Fiscalised},
        {u"Fiscalization"_s, fiscalization},
        {u"Premises"_s, premises},
        {u"DeviceText"_s, r.DeviceText},
        {u"CountryNo"_s, int(r.CountryNo)},
        {u"ResultCode"_s, qint64(r.ResultCode)},
        {u"DeviceError"_s, int(r.DeviceError)},
        {u"StatusA"_s, qint64(r.StatusA)},
        {u"StatusB"_s, qint64(r.StatusB)},
        {u"DeviceTime"_s, r.DeviceTime.status() == EcrDateTime::Valid
                              ? QJsonValue(r.DeviceTime.dateTime().toString(Qt::ISODate))
                              : QJsonValue()},
        {u"ClockOk"_s, r.ClockOk},
        {u"CommandData"_s, ResultTexts::shownCommandData(r.LastCommand, r.CommandData, kazakhView)},
        {u"ResponseData"_s, r.ResponseData},
        {u"ErrorText"_s, r.ErrorText},
        {u"PortErrorText"_s, r.PortErrorText},
    };
}
