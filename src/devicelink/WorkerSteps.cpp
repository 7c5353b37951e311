/*
 * Carries out the device steps of one operation over an ICL_COMM link, filling a CEcrPassport and
 * reporting to an optional WorkerOwner. Pure parsers in the steps namespace read the device's
 * comma- and tab-separated answers and build the texts shown to the user. Every command goes
 * through transact(), which leaves its result in the link's LastResult, and the steps read the
 * link's StatusA and StatusB flags after it. In fiscalise() and sendCertificates() nothing is
 * written before confirmDevice() passes, and the first command that cannot be undone also needs
 * recordIntent() and holds the stop through beginIrreversible().
 */
#include "WorkerSteps.h"

#include "devicelink/LongBusyMemory.h"

#include "protocol/CountryList.h"
#include "protocol/Protocol.h"

#include <algorithm>

#include <QLocale>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace steps {

namespace {

// Qt::SkipEmptyParts drops empty items, so "A,,B" gives two items and later fields move up.
QStringList itemsSkippingEmpty(const QString &answer, QChar separator)
{
    return answer.split(separator, Qt::SkipEmptyParts);
}

/** Two decimal digits at position pos, or -1. */
int twoDigits(const QString &text, int pos)
{
    // Only ASCII digits pass: isDigit() alone also accepts other scripts' digits. "07" gives 7,
    // "7a" gives -1.
    const QChar a = text.at(pos);
    const QChar b = text.at(pos + 1);
    if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9')
        return -1;
    return (a.unicode() - '0') * 10 + (b.unicode() - '0');
}

} // namespace

QStringList commaItems(const QString &answer)
{
    return itemsSkippingEmpty(answer, u',');
}

QString parameterText(const QString &answer)
{
    // The last item is the device's own (a length, a flag): whatever it holds, it is not the text.
    const qsizetype comma = answer.lastIndexOf(u',');
    // e.g. "Shop,Street 1,14" gives "Shop,Street 1"; an answer without a comma comes back whole.
    return comma < 0 ? answer : answer.left(comma);
}

QString countryText(int countryNo)
{
    // -1 shows as "(none)"; a number without a code shows alone, otherwise the code follows in
    // brackets.
    if (countryNo < 0)
        return u"(none)"_s;
    const QString code = countryCodeOfDevice(countryNo);
    return code.isEmpty() ? QString::number(countryNo) : u"%1 (%2)"_s.arg(QString::number(countryNo), code);
}

QStringList tabItems(const QString &answer)
{
    return itemsSkippingEmpty(answer, u'\t');
}

qint64 leadingNumber(const QString &text)
{
    // Skips leading spaces and one sign, then reads ASCII digits to the first other character: "
    // -42kg" gives -42, "abc" gives 0.
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        // Growth stops once the value reaches 2^40, so value * 10 + 9 stays inside qint64:
        // "12345678901234567" gives 1234567890123.
        if (value < (qint64(1) << 40))
            value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

EcrDateTime parseDeviceTime(const QString &text)
{
    EcrDateTime result;
    // The text must be "dd-MM-yy HH:mm:ss", pairs at 0, 3, 6, 9, 12 and 15; the separators are not
    // checked.
    if (text.size() < 17) {
        result.setInvalid();
        return result;
    }
    const int day = twoDigits(text, 0);
    const int month = twoDigits(text, 3);
    const int year = twoDigits(text, 6);
    const int hour = twoDigits(text, 9);
    const int minute = twoDigits(text, 12);
    const int second = twoDigits(text, 15);
    if (day < 0 || month < 0 || year < 0 || hour < 0 || minute < 0 || second < 0) {
        result.setInvalid();
        return result;
    }
    // Years below 70 fall in 2000-2069, the rest in 1970-1999 (24 gives 2024, 85 gives 1985);
    // QDate and QTime then refuse a day such as 31-02.
    const QDate date(year < 70 ? 2000 + year : 1900 + year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) {
        result.setInvalid();
        return result;
    }
    result.setDateTime(QDateTime(date, time));
    return result;
}

QString deviceTimeText(const QDateTime &time)
{
    return time.toString(u"dd-MM-yy HH:mm:ss"_s);
}

QString clockQuestion(const QDateTime &deviceTime, const QDateTime &pcTime)
{
    // The chosen locale (the default one) names the months in the user's language.
    const QLocale locale;
    const QString format = u"dd MMMM yyyy HH:mm:ss"_s;
    return u"Incorrect date/time.\r\n\r\nFiscal device date/time: %1\r\nPC date/time: %2\r\n\r\n"
           "Do you want to synchonize fiscal device date/time with current PC time?"_s.arg(
               locale.toString(deviceTime, format), locale.toString(pcTime, format));
}

int errorClass(const QString &answer)
{
    // Only a digit right after the first "F\t" counts: "F\t612,x" gives 612, "F\t700" and "F\tx"
    // give 0.
    const qsizetype at = answer.indexOf(u"F\t"_s);
    if (at < 0)
        return 0;
    const QString rest = answer.mid(at + 2);
    if (rest.isEmpty() || !rest.at(0).isDigit())
        return 0;
    const qint64 number = leadingNumber(rest);
    return number >= 600 && number <= 636 ? int(number) : 0;
}

void parseProductInformation(const QString &answer, CEcrPassport &record)
{
    const QStringList items = commaItems(answer);
    // "M1,2.04,B7" gives Model "M1" and Firmware "2.04 B7"; with two items the firmware is the
    // second alone.
    record.Model = items.value(0);
    record.Firmware = items.size() > 2 ? items.at(1) + u' ' + items.at(2) : items.value(1);
}

void parseIdentification(const QString &answer, CEcrPassport &record)
{
    // Positions count non-empty items only: 0 device text, 3 country, 4 serial, 5 fiscal memory
    // number; a short answer leaves the later members unchanged.
    const QStringList items = commaItems(answer);
    if (items.size() < 1)
        return;
    record.DeviceText = items.at(0);
    // item 2: hexadecimal product code, item 3: skipped
    if (items.size() < 4)
        return;
    record.CountryNo = std::int32_t(leadingNumber(items.at(3)));
    if (items.size() < 5)
        return;
    record.SerialNo = items.at(4);
    if (items.size() < 6)
        return;
    record.FiscalMemoryNo = items.at(5);
}

void parseFiscalIdentity(const QString &answer, CEcrPassport &record)
{
    // With tabs split() keeps empty fields, so places stay fixed: "T1\t\tU7" gives an empty
    // registration number and unit "U7".
    if (!answer.contains(u'\t')) {
        record.TaxNo = answer;
        return;
    }
    const QStringList fields = answer.split(u'\t');
    record.TaxNo = fields.at(0);
    if (fields.size() > 1)
        record.RegNo = fields.at(1);
    if (fields.size() > 2)
        record.UnitNo = fields.at(2);
    if (fields.size() > 3)
        record.Premises.PremisesId = std::uint32_t(leadingNumber(fields.at(3)));
}

void parseFiscalIdentityV(const QString &answer, CEcrPassport &record)
{
    // The items stand at fixed places: an empty one (a device without a DV, say)
    // leaves its member empty instead of moving the later items up.
    const QStringList items = answer.split(u'\t');
    QString *targets[] = {&record.SerialNo, &record.TaxNo, &record.RegNo, &record.UnitNo, &record.AddressText};
    // Items past the fifth are ignored; members without an item keep their value.
    for (int i = 0; i < 5 && i < items.size(); ++i)
        *targets[i] = items.at(i);
}

} // namespace steps

WorkerSteps::WorkerSteps(ICL_COMM &link, CEcrPassport &result, WorkerOwner *owner)
    : m_link(link)
    , m_result(result)
    , m_owner(owner)
{
}

ResultCode WorkerSteps::transact(std::uint16_t command, const QString &data)
{
    // Later checks of LastResult, such as the last one in fiscalise(), therefore see the latest
    // command's result plus flags set after it.
    const ResultCode result = m_link.Transact(command, data);
    m_link.LastResult = result;
    return result;
}

bool WorkerSteps::stopTest()
{
    // A link without a stop event never stops here.
    if (m_link.Port.StopEvent && m_link.Port.StopEvent->isSet()) {
        m_link.LastResult = ResultStopped;
        return true;
    }
    return false;
}

bool WorkerSteps::stepTest(ResultCode result) const
{
    return result == 0 && m_link.DeviceError == 0;
}

bool WorkerSteps::statusStopTest() const
{
    // These status A bits, the error-byte flag or a non-zero ErrorByte end the steps even after a
    // clean exchange.
    constexpr std::uint32_t stopBits =
        StatusASyntaxError | StatusAInvalidCommand | StatusACommonError | StatusANotAllowed;
    return (m_link.StatusA & stopBits) != 0 || (m_link.StatusA & StatusAErrorByte) != 0 || m_link.ErrorByte != 0;
}

void WorkerSteps::postStep()
{
    if (!m_owner)
        return;
    DeviceMessage message;
    message.WParam = NotifyStep;
    m_owner->post(std::move(message));
}

void WorkerSteps::postText(const QString &text)
{
    if (!m_owner)
        return;
    DeviceMessage message;
    message.WParam = NotifyText;
    message.Text = std::make_unique<QString>(text);
    m_owner->post(std::move(message));
}

int WorkerSteps::ask(const QString &question, QuestionTopic topic)
{
    // Without an owner every question counts as no, since 0 is not AnswerYes.
    if (!m_owner)
        return 0;
    DeviceMessage message;
    message.Message = WM_DEVICE_QUESTION;
    message.WParam = QuestionYesNo;
    message.LParam = std::uint32_t(topic);
    message.Text = std::make_unique<QString>(question);
    const int answer = m_owner->send(message);
    if (m_link.Trace) {
        QString asked = question;
        asked.replace(u"\r\n"_s, u" | "_s);
        m_link.Trace->note(u"question: %1 -> answer %2"_s.arg(asked, answer == AnswerYes ? u"yes"_s : u"no"_s));
    }
    return answer;
}

QStringList WorkerSteps::deviceDifferences() const
{
    const structDeviceCheck &expected = m_result.Fiscalization.Expected;
    QStringList differences;
    auto shown = [](const QString &value) { return value.isEmpty() ? u"(none)"_s : value; };
    // Only fields the form fills are compared: form serial "A1" against an empty device serial
    // reads "device: (none)".
    auto compare = [&](const QString &caption, const QString &device, const QString &form) {
        if (!form.isEmpty() && device != form)
            differences << u"%1\r\n    device: %2\r\n    form:   %3"_s.arg(caption, shown(device), form);
    };
    compare(expected.FiscalMemoryCaption.isEmpty() ? u"Fiscal memory number"_s : expected.FiscalMemoryCaption,
            m_result.FiscalMemoryNo, expected.FiscalMemoryNo);
    compare(expected.SerialCaption.isEmpty() ? u"Serial number"_s : expected.SerialCaption, m_result.SerialNo,
            expected.SerialNo);

    if (expected.CountryNo >= 0 && m_result.CountryNo != expected.CountryNo) {
        differences << u"Country\r\n    device: %1\r\n    form:   %2"_s.arg(steps::countryText(m_result.CountryNo),
                                                                            steps::countryText(expected.CountryNo));
    }

    using State = structDeviceCheck::State;
    if (expected.FiscalState != State::Any) {
        const bool wanted = expected.FiscalState == State::Fiscalised;
        if (m_result.Fiscalised != wanted) {
            auto state = [](bool fiscalised) { return fiscalised ? u"Fiscalized"_s : u"Not fiscalized"_s; };
            differences << u"Fiscal state\r\n    device: %1\r\n    needed: %2"_s.arg(state(m_result.Fiscalised),
                                                                                     state(wanted));
        }
    }
    return differences;
}

bool WorkerSteps::writesAfterConfirmation() const
{
    // A device already fiscalised gets no registration in the serial pass: only the parameter
    // pass, a pending journal or certificates would write to it.
    const CEcrFiscalization &fiscalization = m_result.Fiscalization;
    // A device not yet fiscalised would be registered by the serial pass, so it counts as written
    // to.
    if (!(m_link.StatusB & StatusBFiscalised) || (m_link.StatusB & StatusBJournalPending)
        || fiscalization.SendCertificates)
        return true;
    return std::any_of(fiscalization.Params.begin(), fiscalization.Params.end(),
                       [](const structTrmPars &node) { return node.inParameterPass(); });
}

QString WorkerSteps::deviceQuestion(const QStringList &differences, bool writes)
{
    const QString next = writes ? u"What is sent next cannot be undone. Send it to this device anyway?"_s
                                : u"The device is already fiscalized: nothing is written to it, the operation "
                                  "only reads it. Go on?"_s;
    return u"The device does not match the form.\r\n\r\n"_s + differences.join(u"\r\n"_s) + u"\r\n\r\n"_s + next;
}

bool WorkerSteps::confirmDevice()
{
    const QStringList differences = deviceDifferences();
    // A yes is kept, so fiscalise() and sendCertificates() on the same object ask at most once.
    if (differences.isEmpty() || m_deviceConfirmed)
        return true;
    if (ask(deviceQuestion(differences, writesAfterConfirmation()), QuestionDevice) == AnswerYes) {
        m_deviceConfirmed = true;
        return true;
    }
    m_link.LastResult = ResultNotConfirmed;
    return false;
}

ResultCode WorkerSteps::transactLongBusy(std::uint16_t command, const QString &data)
{
    // The port is marked in the long-busy memory before the command, and the limit goes back to
    // NormalLimit whatever the result.
    m_link.BusyLimit = LongBusyLimit;
    longbusy::begin(m_link.Port.FullName);
    const ResultCode result = transact(command, data);
    m_link.BusyLimit = NormalLimit;
    // Without its answer the device may still be at work when the next operation starts.
    if (!(result & (ResultNoAnswer | ResultBusyTimeout | ResultStopped | ResultIncomplete)))
        longbusy::end(m_link.Port.FullName);
    return result;
}

bool WorkerSteps::awaitEarlierCommand()
{
    // Only a port left during a long-busy command is listened to longer and waited for up to the long limit.
    const bool longBusy = longbusy::pending(m_link.Port.FullName);
    // The mark is read and cleared at once, so it lengthens only the next start on this port.
    longbusy::end(m_link.Port.FullName);
    // A device not busy within the listening window goes straight on, unless the stop event is
    // set.
    if (!m_link.busyFromBefore(longBusy ? LongBusyListenMs : StartWaitMs))
        return !stopTest();
    if (m_owner) {
        DeviceMessage message;
        message.WParam = NotifyText;
        message.LParam = NoteBusyWithEarlierCommand;
        m_owner->post(std::move(message));
    }
    if (m_link.Trace)
        m_link.Trace->note(u"the device is busy with an earlier command: waiting"_s);
    // Waits up to LongBusyLimit after a long-busy command, else NormalLimit; a non-zero result is
    // kept and ends the start.
    const ResultCode result = m_link.awaitEarlierCommand(longBusy ? LongBusyLimit : NormalLimit);
    if (result != 0) {
        m_link.LastResult = result;
        return false;
    }
    return !stopTest();
}

bool WorkerSteps::recordIntent(std::uint16_t command)
{
    // Once per operation; without an owner there is nobody to record it and the step goes on.
    if (m_intentRecorded || !m_owner)
        return true;
    DeviceMessage message;
    message.WParam = NotifyIntent;
    message.LParam = command;
    auto identity = std::make_unique<CEcrPassport>();
    identity->CopyIdentification(m_result);
    identity->Model = m_result.Model;
    identity->Firmware = m_result.Firmware;
    message.Record = std::move(identity);
    // send() blocks, so the owner holds the record before anything irreversible is written; any
    // non-zero answer, such as WorkerQtOwner's -1 for a gone context, stops with
    // ResultNotRecorded.
    if (m_owner->send(message) != 0) {
        m_link.LastResult = ResultNotRecorded;
        return false;
    }
    m_intentRecorded = true;
    return true;
}

bool WorkerSteps::beginIrreversible(std::uint16_t command)
{
    if (stopTest())
        return false;
    // A held stop means an earlier command passed intent and notice already, so later ones go
    // straight out.
    if (m_link.stopHeld())
        return true;
    // Recording comes before the hold, so a refused record leaves the operation stoppable and
    // nothing sent.
    if (!recordIntent(command))
        return false;
    m_link.holdStop();
    if (m_owner) {
        DeviceMessage message;
        message.WParam = NotifyUninterruptible;
        message.LParam = command;
        m_owner->post(std::move(message));
    }
    return true;
}

bool WorkerSteps::irreversible(const structTrmPars &node)
{
    // Only the parameter command at ClosingIndex counts; other parameter nodes need neither intent
    // nor hold.
    return node.Command == protocol::Parameter && node.Index == ClosingIndex;
}

bool WorkerSteps::identify()
{
    // Product information: only the result counts, not the device error number.
    if (transact(protocol::ProductInfo, u"S"_s) != 0)
        return false;
    m_result.Fiscalised = (m_link.StatusB & StatusBFiscalised) != 0;
    steps::parseProductInformation(m_link.LastAnswer, m_result);
    if (stopTest())
        return false;
    // Free fiscal records must answer cleanly, but nothing of the answer is kept.
    if (!stepTest(transact(protocol::FreeFiscalRecords, u"S"_s)))
        return false;
    if (!stepTest(transact(protocol::Identification, u"I"_s)))
        return false;
    // Parsed into a fresh record, then taken over with the fiscal flag of this exchange.
    CEcrPassport identity;
    steps::parseIdentification(m_link.LastAnswer, identity);
    identity.Fiscalised = (m_link.StatusB & StatusBFiscalised) != 0;
    m_result.CopyIdentification(identity);
    if (m_link.Trace)
        m_link.Trace->noteFiscalState(identity.Fiscalised);
    return true;
}

bool WorkerSteps::checkClock()
{
    // A device text containing this string skips the check; ClockOk stays as it was.
    if (m_result.DeviceText.contains(u"IASUTD"_s))
        return true;

    EcrDateTime deviceTime;
    // On a 57600-baud link with the clock-not-set flag, the clock is set first; its outcome is not
    // used, the read below decides.
    if ((m_link.StatusA & StatusAClockNotSet) && m_link.Port.BaudRate == 57600) {
        EcrDateTime ignored;
        setDeviceClock(ignored);
    }

    const QDateTime pcTime = QDateTime::currentDateTime();
    QDateTime readAt = pcTime; // the PC clock beside the device time kept below
    // An answer without items counts as a failed attempt; after three, deviceTime stays invalid.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (transact(protocol::ReadClock, QString()) == 0) {
            const QStringList items = steps::commaItems(m_link.LastAnswer);
            if (!items.isEmpty()) {
                deviceTime = steps::parseDeviceTime(items.at(0));
                break;
            }
        }
    }

    if (pcTime.isValid()) {
        // An unreadable device time ends the check as done, with no ClockOk and no stored times.
        if (!deviceTime.isValid())
            return true;
        const qint64 difference = std::llabs(pcTime.secsTo(deviceTime.dateTime()));
        // A flagged clock goes to the user even when the gap is within ClockToleranceSecs.
        if (!(m_link.StatusA & StatusAClockNotSet) && difference <= ClockToleranceSecs) {
            m_result.ClockOk = true;
        } else {
            if (ask(steps::clockQuestion(deviceTime.dateTime(), pcTime)) == AnswerYes) {
                if (m_link.StatusA & StatusANonFiscalReceiptOpen) {
                    if (!stepTest(transact(protocol::CloseNonFiscalReceipt, QString())))
                        return false;
                    // The status is read again after closing, so the test below sees fresh flags.
                    if (!stepTest(transact(protocol::Status, u"I"_s)))
                        return false;
                }
                // With a fiscal receipt open the clock is not set and ClockOk stays false.
                if (!(m_link.StatusA & (StatusAFiscalReceiptOpen | StatusANonFiscalReceiptOpen))) {
                    m_result.ClockOk = setDeviceClock(deviceTime);
                    // PcTime then pairs with the device time read back after the set.
                    readAt = QDateTime::currentDateTime();
                }
            }
        }
    }
    if (deviceTime.isValid()) {
        m_result.DeviceTime = deviceTime;
        m_result.PcTime = readAt;
    }
    return true;
}

bool WorkerSteps::setDeviceClock(EcrDateTime &target)
{
    const QDateTime pcTime = QDateTime::currentDateTime();
    if (!pcTime.isValid())
        return false;
    if (transact(protocol::SetClock, steps::deviceTimeText(pcTime)) != 0)
        return false;
    if (m_link.Trace)
        m_link.Trace->noteClockSet();
    // Each read is compared with the PC time taken before the set, so the pauses count toward the
    // gap ClockSetToleranceSecs must cover.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_link.Close();
        if (m_link.Port.StopEvent)
            m_link.Port.StopEvent->wait(ClockReopenPauseMs);
        else
            platform::StopEvent().wait(ClockReopenPauseMs);
        m_link.Open();
        // A failed read ends at once; only a readable time outside the tolerance tries again, and
        // target keeps the last read.
        if (transact(protocol::ReadClock, QString()) != 0)
            return false;
        const QStringList items = steps::commaItems(m_link.LastAnswer);
        target = steps::parseDeviceTime(items.isEmpty() ? QString() : items.at(0));
        if (target.isValid() && std::llabs(pcTime.secsTo(target.dateTime())) <= ClockSetToleranceSecs)
            return true;
    }
    return false;
}

bool WorkerSteps::fiscalise()
{
    CEcrFiscalization &fiscalization = m_result.Fiscalization;
    // A device with a common or fiscal memory error is left untouched, yet the step counts as
    // done.
    if ((m_link.StatusA & StatusACommonError) || (m_link.StatusB & StatusBFiscalMemoryError))
        return true;
    // Nothing that changes the device goes out before it is known to be the intended one.
    if (!confirmDevice())
        return false;

    if (m_link.StatusB & StatusBJournalPending) {
        // Written is set before each send, so a send that fails still reports the device may have
        // changed.
        fiscalization.Written = true;
        const ResultCode result = transactLongBusy(protocol::FinishJournal, u"E"_s);
        if (!stepTest(result))
            return false;
    }

    // Parameter pass: every indexed node with a command, removed once sent.
    auto &params = fiscalization.Params;
    // Sent nodes are erased, so after a failure the failed node and those after it remain; after
    // the loop only nodes outside the parameter pass are left.
    for (auto node = params.begin(); node != params.end();) {
        if (!node->inParameterPass()) {
            ++node;
            continue;
        }
        const QString data = node->data(node->Value);
        // A refused intent or a stop returns false before the closing parameter goes out.
        if (irreversible(*node) && !beginIrreversible(node->Command))
            return false;
        fiscalization.Written = true;
        const ResultCode result =
            node->LongBusyWait ? transactLongBusy(node->Command, data) : transact(node->Command, data);
        if (!stepTest(result))
            return false;
        postStep();
        if (statusStopTest())
            return false;
        node = params.erase(node);
    }

    // Serial pass: the first remaining node with a value writes the serial number.
    auto serialNode = params.begin();
    while (serialNode != params.end() && serialNode->Value.isEmpty())
        ++serialNode;
    if (serialNode != params.end()) {
        // The device's own serial number is no proof of a registration: a device that is
        // not fiscalised yet gets the registration command all the same.
        if (!m_result.TargetSerialNo.isEmpty() && m_result.SerialNo == m_result.TargetSerialNo
            && (m_link.StatusB & StatusBFiscalised)) {
            fiscalization.SerialConfirmed = true;
        } else {
            fiscalization.SerialConfirmed = false;
            bool sent = false;
            // Up to four rounds: the registration goes out only in the first round finding the
            // device not fiscalised; every round then reads the identification until the serial
            // matches.
            for (int round = 0; round < 4 && !fiscalization.SerialConfirmed; ++round) {
                const bool fiscalised = (m_link.StatusB & StatusBFiscalised) != 0;
                if (!fiscalised && !sent) {
                    if (!beginIrreversible(serialNode->Command))
                        return false;
                    fiscalization.Written = true;
                    const ResultCode result = serialNode->LongBusyWait
                                                  ? transactLongBusy(serialNode->Command, serialNode->Value)
                                                  : transact(serialNode->Command, serialNode->Value);
                    if (result != 0)
                        return false;
                    // For Tanzania a device error after registration does not end the pass; its
                    // error class is kept below.
                    if (m_link.DeviceError != 0 && m_result.CountryNo != protocol::country::Tanzania)
                        return false;
                    if (statusStopTest())
                        return false;
                    if (const int errorClass = steps::errorClass(m_link.LastAnswer))
                        fiscalization.DeviceErrorClass = errorClass;
                    sent = true;
                    // erase() invalidates the iterator, so serialNode is cleared.
                    params.erase(serialNode);
                    serialNode = params.end();
                }
                if ((m_link.StatusB & StatusBFiscalised) || sent) {
                    if (!stepTest(transact(protocol::Identification, u"I"_s)))
                        return false;
                    const QStringList items = steps::commaItems(m_link.LastAnswer);
                    // An answer with fewer than five items changes nothing, and the next round
                    // reads again.
                    if (items.size() >= 5) {
                        m_result.SerialNo = items.at(4);
                        if (m_result.SerialNo == m_result.TargetSerialNo) {
                            // LastResult, just set by the read, gains or loses
                            // ResultSerialMismatch, so a mismatch after the last round stays in
                            // it.
                            m_link.LastResult &= ~ResultSerialMismatch;
                            fiscalization.SerialConfirmed = true;
                        } else {
                            m_link.LastResult |= ResultSerialMismatch;
                        }
                    }
                }
            }
        }
    }

    // A flag left in LastResult, such as ResultSerialMismatch, or a device error ends with false.
    if (m_link.LastResult != 0 || m_link.DeviceError != 0)
        return false;

    // The status read's result is unchecked; a device still not fiscalised adds
    // ResultNotFiscalised, yet the step returns true.
    transact(protocol::Status, QString());
    m_result.Fiscalised = (m_link.StatusB & StatusBFiscalised) != 0;
    if (!m_result.Fiscalised)
        m_link.LastResult |= ResultNotFiscalised;
    return true;
}

bool WorkerSteps::readFiscalData()
{
    // Panama: only a fiscalised device is read, through the certificate command's V answer;
    // otherwise true with nothing read.
    if (m_result.CountryNo == protocol::country::Panama) {
        if (!(m_link.StatusB & StatusBFiscalised))
            return true;
        if (!stepTest(transact(protocol::Certificates, u"V"_s)))
            return false;
        m_result.Fiscalised = (m_link.StatusB & StatusBFiscalised) != 0;
        steps::parseFiscalIdentityV(m_link.LastAnswer, m_result);
        return true;
    }

    if (!stepTest(transact(protocol::FiscalIdentity, QString())))
        return false;
    m_result.Fiscalised = (m_link.StatusB & StatusBFiscalised) != 0;
    steps::parseFiscalIdentity(m_link.LastAnswer, m_result);
    if (m_result.CountryNo == protocol::country::Greece) {
        // Greece: each indexed ParameterText node is read with R and its index, e.g. "R3"; an
        // empty answer leaves the value.
        for (structTrmPars &node : m_result.Fiscalization.Params) {
            if (node.Index < 0 || node.Command != protocol::ParameterText)
                continue;
            if (!stepTest(transact(protocol::ParameterText, u"R%1"_s.arg(node.Index))))
                return false;
            if (!m_link.LastAnswer.isEmpty())
                node.Value = steps::parameterText(m_link.LastAnswer);
        }
    }
    return true;
}

bool WorkerSteps::sendCertificates()
{
    CEcrFiscalization &fiscalization = m_result.Fiscalization;
    if ((m_link.StatusA & StatusACommonError) || (m_link.StatusB & StatusBFiscalMemoryError))
        return true;
    // An empty file cannot be sent: find that out before the device's store is erased.
    if (fiscalization.CaCertPem.isEmpty() || fiscalization.CertPem.isEmpty() || fiscalization.KeyPem.isEmpty())
        return false;
    // The erase cannot be undone: nothing goes out before the device is known to be the intended one.
    if (!confirmDevice())
        return false;
    // Both limits stay raised through the erase and all three files, back to NormalLimit only
    // after the last one.
    m_link.AnswerTimeout = CertificateLimit;
    m_link.BusyLimit = CertificateLimit;
    // The intent is recorded, but unlike beginIrreversible() the stop is not held.
    if (!recordIntent(protocol::Certificates))
        return false;
    postText(u"Erasing Pem Files..."_s);
    if (!stepTest(transact(protocol::Certificates, u"E"_s)))
        return false;
    postStep();
    if (!sendFile(1, fiscalization.CaCertPem, fiscalization.CaCertSum))
        return false;
    if (!sendFile(2, fiscalization.CertPem, fiscalization.CertSum))
        return false;
    if (!sendFile(3, fiscalization.KeyPem, fiscalization.KeySum))
        return false;
    m_link.AnswerTimeout = NormalLimit;
    m_link.BusyLimit = NormalLimit;
    fiscalization.CertificatesSent = true;
    return true;
}

bool WorkerSteps::sendFile(int fileNumber, const QString &content, const QString &closing)
{
    // Rounds up: content one character longer than two pieces gives three, the last one character
    // long; empty content fails.
    const qsizetype pieces = (content.size() + PemPieceChars - 1) / PemPieceChars;
    if (pieces == 0)
        return false;
    postText(u"Send Pem File %1 to ECR"_s.arg(fileNumber));
    for (qsizetype i = 0; i < pieces; ++i) {
        const QString piece = content.mid(i * PemPieceChars, PemPieceChars);
        // Each piece goes as "F<n>,<text>"; status errors stop even after a clean exchange.
        if (!stepTest(transact(protocol::Certificates, u"F%1,%2"_s.arg(QString::number(fileNumber), piece))))
            return false;
        if (statusStopTest())
            return false;
        postStep();
    }
    // Closes the file as "C<n>,<closing>", with the sum the caller passes.
    if (!stepTest(transact(protocol::Certificates, u"C%1,%2"_s.arg(QString::number(fileNumber), closing))))
        return false;
    postStep();
    return true;
}
