/*
 * Turns a device request and its outcome into a service-history row. plannedValues lists what a
 * request will send, each value tied to the command and data keys of the transactions that carry
 * it. settle matches those values against the trace's deliveries to give each one a fate, and
 * operationKind names the operation. row gathers the final record, the ending's facts and the
 * program context into one HistoryRow; the starter computes the planned values when it prepares a
 * task and settles them when it writes a row.
 */
#include "fiscal/HistoryEntry.h"

#include "devicelink/ExchangeTrace.h"
#include "platform/Secret.h"
#include "platform/UserName.h"
#include "protocol/CountryList.h"
#include "records/EcrPassport.h"

#include <QSysInfo>
#include <QUuid>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace historyentry {

namespace {

QString commandName(std::uint8_t command)
{
    // Two hex digits with a lowercase prefix: command 26 formats as "0x1a", toUpper makes "0X1A",
    // and the replace restores "0x1A".
    return u"0x%1"_s.arg(command, 2, 16, QLatin1Char('0')).toUpper().replace(u"0X"_s, u"0x"_s);
}

} // namespace

QList<PlannedValue> plannedValues(const CEcrPassport &request)
{
    QList<PlannedValue> values;
    const CEcrFiscalization &f = request.Fiscalization;
    if (f.SendCertificates) {
        // Certificates are public and named by length and checksum; the key is a secret. Each goes
        // out in pieces of its file number and is complete with its closing checksum.
        const auto file = [](int number) { return QStringList{u"F%1"_s.arg(number), u"C%1"_s.arg(number)}; };
        // Only certificates that are present are listed, in the order client certificate (F2, C2),
        // private key (F3, C3), server certificate (F1, C1); the transfer returns before any
        // fiscalisation parameter is considered.
        if (!f.CertPem.isEmpty())
            values.append(
                {{u"client certificate"_s, ExchangeTrace::summary(f.CertPem)}, protocol::Certificates, file(2)});
        if (!f.KeyPem.isEmpty())
            values.append({{u"private key"_s, platform::maskedSecret()}, protocol::Certificates, file(3)});
        if (!f.CaCertPem.isEmpty())
            values.append(
                {{u"server certificate"_s, ExchangeTrace::summary(f.CaCertPem)}, protocol::Certificates, file(1)});
        return values;
    }
    // A request that neither transfers certificates nor fiscalises sends nothing, so its list is
    // empty.
    if (!f.FiscaliseMode)
        return values;
    // The worker sends every node of the parameter pass, then the first other node with a value
    // (the serial pass); any other node never goes out.
    const structTrmPars *serialNode = nullptr;
    // Only the first node outside the parameter pass that has a value becomes the serial node; the
    // loop stops there.
    for (const structTrmPars &node : f.Params) {
        if (!node.inParameterPass() && !node.Value.isEmpty()) {
            serialNode = &node;
            break;
        }
    }
    // The target serial number rides on the serial node's command, or on 0 when there is none;
    // settle matches nothing for 0, so such a value ends as NotSent or Unknown.
    if (!request.TargetSerialNo.isEmpty())
        values.append(
            {{u"serial number"_s, request.TargetSerialNo}, serialNode ? serialNode->Command : std::uint8_t(0), {}});
    for (const structTrmPars &node : f.Params) {
        QString name = commandName(node.Command);
        PlannedValue planned{{name, node.Secret ? platform::maskedSecret() : node.Value}};
        planned.value.captions = node.Captions;
        // A parameter-pass node matches only transactions keyed "P<Index>"; the serial node
        // matches any transaction of its command; every other node keeps command 0 and is never
        // matched.
        if (node.inParameterPass()) {
            planned.value.name += u" P%1"_s.arg(node.Index);
            planned.command = node.Command;
            planned.keys = {u"P%1"_s.arg(node.Index)};
        } else if (&node == serialNode) {
            planned.command = node.Command;
        } else if (node.Index >= 0) {
            planned.value.name += u" P%1"_s.arg(node.Index);
        }
        values.append(planned);
    }
    return values;
}

QList<history::SentValue> settle(const QList<PlannedValue> &planned, const QList<TraceDelivery> &deliveries, bool ended)
{
    using history::Fate;
    QList<history::SentValue> values;
    for (const PlannedValue &p : planned) {
        history::SentValue v = p.value;
        QList<TraceDelivery> carried;
        // A delivery carries the value when its command matches, at least one frame went out, and
        // its key is one of the value's keys or the value has no keys.
        for (const TraceDelivery &d : deliveries) {
            if (p.command != 0 && d.Command == p.command && d.Frames > 0
                && (p.keys.isEmpty() || p.keys.contains(d.Key)))
                carried.append(d);
        }
        const auto refused =
            std::find_if(carried.cbegin(), carried.cend(), [](const TraceDelivery &d) { return d.DeviceError != 0; });
        // The cases are checked in order: nothing carried, then any carrying delivery with a
        // device error (the first one found gives the error), then the last delivery.
        if (carried.isEmpty()) {
            v.fate = ended ? Fate::NotSent : Fate::Unknown;
        } else if (refused != carried.cend()) {
            v.fate = Fate::Refused;
            v.deviceError = refused->DeviceError;
            v.error = refused->ErrorText;
        } else if (carried.last().Result == 0 && (p.keys.isEmpty() || carried.last().Key == p.keys.last())) {
            v.fate = Fate::Written;
        } else {
            // It went out (in part) and no acknowledgement completes it: the device may hold it or not.
            v.fate = Fate::Unanswered;
        }
        values.append(v);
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
    const CountryRow *row = countrylist::find(country);
    // A country missing from the list counts as having no premises operations.
    const bool premises = row && row->premisesOperations;
    // Example: an expected fiscalised state gives Closure in a country with premises operations
    // and Deregistration elsewhere; any other expected state gives PremisesData or Registration.
    if (f.Expected.FiscalState == structDeviceCheck::State::Fiscalised)
        return premises ? history::kind::Closure : history::kind::Deregistration;
    return premises ? history::kind::PremisesData : history::kind::Registration;
}

history::HistoryRow row(const Ending &e, const ProgramContext &program)
{
    history::HistoryRow row;
    const CEcrPassport &r = *e.final;
    // An ending without an id gets a fresh UUID, so every row has one.
    row.id = e.id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : e.id;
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
    if (e.fiscalBefore && e.settled)
        row.fiscalAfter = r.Fiscalised;
    // Seconds from PC to device, positive when the device is ahead; the offset stays unset unless
    // both clocks are valid.
    if (r.DeviceTime.isValid() && r.PcTime.isValid())
        row.clockOffset = r.PcTime.secsTo(r.DeviceTime.dateTime());
    row.clockOk = r.ClockOk;
    row.sent = e.sent;
    row.resultCode = r.ResultCode;
    row.deviceError = r.DeviceError;
    row.resultText = e.resultText;
    // An unsettled row never reads ok, whatever the ending says.
    row.ok = e.ok && e.settled;
    row.settled = e.settled;
    row.durationMs = e.started.msecsTo(e.ended);
    row.traceFile = e.traceFile;
    row.trace = e.trace;
    return row;
}

} // namespace historyentry
