#include "fiscal/HistoryEntry.h"

#include "devicelink/ExchangeTrace.h"
#include "platform/Secret.h"
#include "platform/UserName.h"
#include "records/EcrPassport.h"

#include <QSysInfo>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace historyentry {

namespace {

QString commandName(std::uint8_t command)
{
    return u"0x%1"_s.arg(command, 2, 16, QLatin1Char('0')).toUpper().replace(u"0X"_s, u"0x"_s);
}


} // namespace

QList<history::SentValue> sentValues(const CEcrPassport &request)
{
    QList<history::SentValue> values;
    const CEcrFiscalization &f = request.Fiscalization;
    if (f.SendCertificates) {
        // Certificates are public and named by length and checksum; the key is a secret.
        if (!f.CertPem.isEmpty())
            values.append({u"client certificate"_s, ExchangeTrace::summary(f.CertPem)});
        if (!f.KeyPem.isEmpty())
            values.append({u"private key"_s, platform::maskedSecret()});
        if (!f.CaCertPem.isEmpty())
            values.append({u"server certificate"_s, ExchangeTrace::summary(f.CaCertPem)});
        return values;
    }
    if (!f.FiscaliseMode)
        return values;
    if (!request.TargetSerialNo.isEmpty())
        values.append({u"serial number"_s, request.TargetSerialNo});
    for (const structTrmPars &node : f.Params) {
        QString name = commandName(node.Command);
        if (node.Index >= 0)
            name += u" P%1"_s.arg(node.Index);
        values.append({name, node.Secret ? platform::maskedSecret() : node.Value});
    }
    return values;
}

QString operationKind(const CEcrPassport &request, const QString &country, bool clockSet)
{
    const CEcrFiscalization &f = request.Fiscalization;
    if (f.SendCertificates)
        return history::kind::CertificateTransfer;
    if (!f.FiscaliseMode)
        return clockSet ? history::kind::ClockSet : history::kind::Read;
    const bool slovenian = country == u"SI"_s;
    if (f.Expected.FiscalState == structDeviceCheck::State::Fiscalised)
        return slovenian ? history::kind::Closure : history::kind::Deregistration;
    return slovenian ? history::kind::PremisesData : history::kind::Registration;
}

history::HistoryRow row(const Ending &e, const ProgramContext &program)
{
    history::HistoryRow row;
    const CEcrPassport &r = *e.final;
    row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.started = e.started.toUTC();
    row.ended = e.ended.toUTC();
    row.pcUser = platform::currentUserName();
    row.host = QSysInfo::machineHostName();
    row.instance = program.instance;
    row.country = e.country;
    row.layout = program.layoutIndex;
    row.operation = operationKind(*e.request, e.country, e.clockSet);
    row.model = r.Model;
    row.firmware = r.Firmware;
    row.serial = r.SerialNo;
    row.fiscalMemory = r.FiscalMemoryNo;
    row.countryNo = r.CountryNo;
    row.fiscalBefore = e.fiscalBefore;
    // Known only from a device that was identified.
    if (e.fiscalBefore)
        row.fiscalAfter = r.Fiscalised;
    if (r.DeviceTime.isValid() && r.PcTime.isValid())
        row.clockOffset = r.PcTime.secsTo(r.DeviceTime.dateTime());
    row.clockOk = r.ClockOk;
    row.sent = e.sent;
    row.resultCode = r.ResultCode;
    row.deviceError = r.DeviceError;
    row.resultText = e.resultText;
    row.ok = e.ok;
    row.durationMs = e.started.msecsTo(e.ended);
    row.traceFile = e.traceFile;
    row.trace = e.trace;
    return row;
}

} // namespace historyentry
