#include "fiscal/DeviceFacts.h"

#include "app/Texts.h"
#include "records/EcrPassport.h"

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const QString Unknown = u"—"_s;

QString orUnknown(const QString &text)
{
    return text.isEmpty() ? Unknown : text;
}

/** "45 s", "3 min 5 s", "2 h 0 min 7 s". */
QString span(qint64 seconds)
{
    if (seconds < 60)
        return u"%1 s"_s.arg(seconds);
    if (seconds < 3600)
        return u"%1 min %2 s"_s.arg(seconds / 60).arg(seconds % 60);
    return u"%1 h %2 min %3 s"_s.arg(seconds / 3600).arg((seconds % 3600) / 60).arg(seconds % 60);
}

} // namespace

DeviceFacts DeviceFacts::of(const CEcrPassport &record, const QString &port)
{
    DeviceFacts facts;
    facts.identified = !record.DeviceText.isEmpty() || !record.Model.isEmpty();
    facts.model = record.Model;
    facts.firmware = record.Firmware;
    facts.serialNo = record.SerialNo;
    facts.fiscalMemoryNo = record.FiscalMemoryNo;
    facts.fiscalised = record.Fiscalised;
    if (record.DeviceTime.isValid()) {
        facts.deviceTime = record.DeviceTime.dateTime();
        facts.pcTime = record.PcTime;
    }
    facts.port = port;
    return facts;
}

QString DeviceFacts::clockText(const QDateTime &device, const QDateTime &pc)
{
    if (!device.isValid())
        return u"not read"_s;
    const QString shown = device.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    if (!pc.isValid())
        return shown;
    const qint64 ahead = pc.secsTo(device);
    if (ahead == 0)
        return shown + u", in step with the PC clock"_s;
    return shown + u", %1 %2 the PC clock"_s.arg(span(std::llabs(ahead)), ahead > 0 ? u"ahead of"_s : u"behind"_s);
}

QList<QPair<QString, QString>> DeviceFacts::lines() const
{
    if (!identified)
        return {{u"Device"_s, u"did not answer"_s}, {u"Port"_s, orUnknown(port)}};
    return {
        {u"Model"_s, orUnknown(model)},
        {u"Firmware"_s, orUnknown(firmware)},
        {u"Serial number"_s, orUnknown(serialNo)},
        {u"Fiscal memory number"_s, orUnknown(fiscalMemoryNo)},
        {u"Fiscal state"_s, fiscalised ? MessageTexts(25) : MessageTexts(26)},
        {u"Device clock"_s, clockText(deviceTime, pcTime)},
        {u"Port"_s, orUnknown(port)},
    };
}
