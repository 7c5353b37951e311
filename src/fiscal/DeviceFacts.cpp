/*
 * Builds the device summary that the page and the command line show. whileChecking gives a
 * placeholder that holds only the port, and of copies a final record's fields. lines turns either
 * one into caption and value pairs in display order. clockText formats the device clock together
 * with its distance from the PC clock, using span for the difference, and any value that is
 * missing reads as a dash.
 */
#include "fiscal/DeviceFacts.h"

#include "app/LocaleFormat.h"
#include "app/Texts.h"
#include "devicelink/WorkerSteps.h"
#include "records/EcrPassport.h"

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// The value shown for any field the device did not report: orUnknown falls back to it on an empty
// text, and lines() uses it for a negative country number.
const QString Unknown = u"—"_s;

QString orUnknown(const QString &text)
{
    return text.isEmpty() ? Unknown : text;
}

/** "45 s", "3 min 5 s", "2 h 0 min 7 s". */
QString span(qint64 seconds)
{
    // Example: 3725 s is not below 3600, so it reads "1 h 2 min 5 s" (3725 / 3600 = 1, 125 / 60 =
    // 2, 3725 % 60 = 5).
    if (seconds < 60)
        return u"%1 s"_s.arg(seconds);
    if (seconds < 3600)
        return u"%1 min %2 s"_s.arg(seconds / 60).arg(seconds % 60);
    return u"%1 h %2 min %3 s"_s.arg(seconds / 3600).arg((seconds % 3600) / 60).arg(seconds % 60);
}

} // namespace

DeviceFacts DeviceFacts::whileChecking(const QString &port)
{
    DeviceFacts facts;
    facts.checking = true;
    facts.port = port;
    return facts;
}

DeviceFacts DeviceFacts::of(const CEcrPassport &record, const QString &port)
{
    DeviceFacts facts;
    // Either the device text or the model is enough to count as identified; without both, lines()
    // gives only the two-line "did not answer" form.
    facts.identified = !record.DeviceText.isEmpty() || !record.Model.isEmpty();
    facts.model = record.Model;
    facts.firmware = record.Firmware;
    facts.countryNo = record.CountryNo;
    facts.serialNo = record.SerialNo;
    facts.fiscalMemoryNo = record.FiscalMemoryNo;
    facts.fiscalised = record.Fiscalised;
    // The PC time is copied only together with a valid device time, so clockText never compares a
    // PC time against a clock that was not read.
    if (record.DeviceTime.isValid()) {
        facts.deviceTime = record.DeviceTime.dateTime();
        facts.pcTime = record.PcTime;
    }
    facts.port = port;
    return facts;
}

QString DeviceFacts::clockText(const QDateTime &device, const QDateTime &pc, int localeId)
{
    if (!device.isValid())
        return UiTexts(texts::ui::NotRead);
    // A negative localeId selects the fixed ISO-style format; any other value formats through the
    // locale's date and time texts.
    const QString shown = localeId < 0 ? device.toString(u"yyyy-MM-dd HH:mm:ss"_s)
                                       : localeformat::dateText(device.date(), localeId) + u' '
                                             + localeformat::timeText(device.time(), localeId);
    if (!pc.isValid())
        return shown;
    // Positive when the device is ahead: a device at 12:00:05 against a PC at 12:00:00 gives 5,
    // shown as ahead by "5 s"; for -5, llabs gives the same span and the text says behind.
    const qint64 ahead = pc.secsTo(device);
    if (ahead == 0)
        return shown + u", "_s + UiTexts(texts::ui::ClockInStep);
    return shown + u", "_s
           + UiTexts(ahead > 0 ? texts::ui::ClockAhead : texts::ui::ClockBehind).arg(span(std::llabs(ahead)));
}

QList<QPair<QString, QString>> DeviceFacts::lines(Captions captions, int localeId) const
{
    using namespace texts::ui;
    // English captions come from the English table by entry number; while that list is empty
    // (always so for Captions::Shown), the caption falls back to UiTexts.
    const QStringList english =
        captions == Captions::English ? texts::ownEntries(u"en"_s, texts::Table::Ui) : QStringList();
    const auto caption = [&english](int entry) { return english.isEmpty() ? UiTexts(entry) : english.value(entry); };
    // While an operation runs, or when the device was not identified, only the device state and
    // the port are listed; model and the rest would all be dashes.
    if (checking || !identified)
        return {{caption(Device), UiTexts(checking ? Checking : DidNotAnswer)}, {caption(Port), orUnknown(port)}};
    return {
        {caption(Model), orUnknown(model)},
        {caption(Firmware), orUnknown(firmware)},
        {caption(Country), countryNo < 0 ? Unknown : steps::countryText(countryNo)},
        {caption(SerialNumber), orUnknown(serialNo)},
        {caption(FiscalMemoryNumber), orUnknown(fiscalMemoryNo)},
        {caption(FiscalState), fiscalised ? MessageTexts(25) : MessageTexts(26)},
        {caption(DeviceClock), clockText(deviceTime, pcTime, localeId)},
        {caption(Port), orUnknown(port)},
    };
}
