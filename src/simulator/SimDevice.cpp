/*
 * Simulates a fiscal device for the tests of the device worker: respond takes one raw request
 * frame, records it, applies the configured faults, lets execute change the device state and
 * builds the answer as a plan of steps (bytes to send, busy pauses, waits for the host's
 * acknowledgement, a closed line). All state sits in m_state, m_faults and the tables beside them,
 * guarded by m_mutex; execute, answerFrame, rawTextPlan and encode read it without locking and are
 * reached here only from respond while it holds the lock. The last answered frame and its plan are
 * kept so a retransmission gets the same answer without the command running twice. How
 * registration data takes effect for each country is left to simcountry.
 */
#include "simulator/SimDevice.h"

#include "platform/CodePage.h"
#include "protocol/Protocol.h"
#include "simulator/SimCountry.h"
#include "simulator/SimFrame.h"

#include <QMutexLocker>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

// How long each WaitAck step of a raw text answer waits for the host, in milliseconds.
constexpr int AckWaitMs = 5000;
// Length of the run of 'A' bytes sent in place of the answer under the overflow fault.
constexpr int OverflowBytes = 1100;

/** "dd-mm-yy HH:MM:SS" as the device reads and writes it; years below 70 are 20YY. */
QDateTime parseDeviceTime(const QString &text)
{
    // Seventeen characters is exactly "dd-mm-yy HH:MM:SS"; the separators themselves are never
    // checked, only the six two-digit fields.
    if (text.size() < 17)
        return {};
    // Any field that does not parse as a number gives a null QDateTime.
    bool ok[6] = {};
    const int dd = text.mid(0, 2).toInt(&ok[0]);
    const int mm = text.mid(3, 2).toInt(&ok[1]);
    const int yy = text.mid(6, 2).toInt(&ok[2]);
    const int h = text.mid(9, 2).toInt(&ok[3]);
    const int m = text.mid(12, 2).toInt(&ok[4]);
    const int s = text.mid(15, 2).toInt(&ok[5]);
    for (bool b : ok)
        if (!b)
            return {};
    // "05-03-69 10:00:00" becomes 5 March 2069 and "05-03-70 ..." 5 March 1970; an impossible date
    // such as 31-02 fails QDate and gives null.
    const QDate date(yy < 70 ? 2000 + yy : 1900 + yy, mm, dd);
    const QTime time(h, m, s);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

/** The PC clock in whole seconds, the unit of the device clock. */
QDateTime nowSeconds()
{
    QDateTime now = QDateTime::currentDateTime();
    // Milliseconds are dropped so that secsTo and addSecs against the device offset work in whole
    // seconds only.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

QString formatDeviceTime(const QDateTime &t)
{
    // The two-digit year round-trips through parseDeviceTime only for 1970 to 2069.
    return t.toString(u"dd-MM-yy HH:mm:ss"_s);
}

/** Splits "X<n>,<rest>" into n and rest; rest is empty when there is no comma. */
bool splitIndexed(const QString &text, int *index, QString *rest, bool *hasValue)
{
    // The first character, the letter, is skipped: "P12,abc" gives 12, "abc" and hasValue true;
    // "P200" gives 200, empty and false; "P12," gives 12, empty and true.
    const qsizetype comma = text.indexOf(u',');
    const QString num = comma < 0 ? text.mid(1) : text.mid(1, comma - 1);
    bool ok = false;
    *index = num.toInt(&ok);
    // The digit test rejects a sign or other leading text that toInt would still take, so "P-1"
    // and "P" fail.
    if (!ok || num.isEmpty() || !num.at(0).isDigit())
        return false;
    *hasValue = comma >= 0;
    *rest = comma < 0 ? QString() : text.mid(comma + 1);
    return true;
}

/** The command that fiscalises: the closing P200 of a parameter list, 0x5B or 0x62. */
bool isRegistration(quint8 command, const QString &text)
{
    // Decides where respond adds the registrationBusySeconds pause; "P200," with a comma is not
    // the closing P200.
    return command == protocol::GreekRegistration || command == protocol::RegistrationRecord
           || (command == protocol::Parameter && text == u"P200"_s);
}

} // namespace

QString SimCommandError::answer() const
{
    // Number 612 without errorClass answers "F612"; with errorClass it answers "F" then a TAB then
    // 612.
    return (errorClass ? u"F\t"_s : u"F"_s) + QString::number(number);
}

QString SimState::deviceText() const
{
    // Model, then "V" joined to the firmware, then the firmware date, each separated by a space.
    return u"%1 V%2 %3"_s.arg(model, firmware, firmwareDate);
}

SimDevice::SimDevice() = default;

SimState SimDevice::state() const
{
    QMutexLocker lock(&m_mutex);
    return m_state;
}

void SimDevice::setState(const SimState &state)
{
    QMutexLocker lock(&m_mutex);
    m_state = state;
}

QString SimDevice::serialNo() const
{
    QMutexLocker lock(&m_mutex);
    return m_state.serialNo;
}

void SimDevice::setSerialNo(const QString &serialNo)
{
    QMutexLocker lock(&m_mutex);
    m_state.serialNo = serialNo;
}

QString SimDevice::fiscalMemoryNo() const
{
    QMutexLocker lock(&m_mutex);
    return m_state.fiscalMemoryNo;
}

void SimDevice::setFiscalMemoryNo(const QString &number)
{
    QMutexLocker lock(&m_mutex);
    m_state.fiscalMemoryNo = number;
}

int SimDevice::countryNo() const
{
    QMutexLocker lock(&m_mutex);
    return m_state.countryNo;
}

void SimDevice::setCountryNo(int countryNo)
{
    QMutexLocker lock(&m_mutex);
    m_state.countryNo = countryNo;
}

bool SimDevice::isFiscalised() const
{
    QMutexLocker lock(&m_mutex);
    return m_state.fiscalised;
}

void SimDevice::setFiscalised(bool fiscalised)
{
    QMutexLocker lock(&m_mutex);
    m_state.fiscalised = fiscalised;
}

int SimDevice::checksumMode() const
{
    QMutexLocker lock(&m_mutex);
    return m_state.checksumMode;
}

void SimDevice::setChecksumMode(int mode)
{
    QMutexLocker lock(&m_mutex);
    // Any mode other than 1 is stored as 0.
    m_state.checksumMode = mode == 1 ? 1 : 0;
}

qint64 SimDevice::clockOffsetSecs() const
{
    QMutexLocker lock(&m_mutex);
    return m_state.clockOffsetSecs;
}

void SimDevice::setClockOffsetSecs(qint64 seconds)
{
    QMutexLocker lock(&m_mutex);
    m_state.clockOffsetSecs = seconds;
}

QDateTime SimDevice::deviceTime() const
{
    return nowSeconds().addSecs(clockOffsetSecs());
}

void SimDevice::setFiscalIdentity(const QString &taxNo, const QString &regNo, const QString &unitNo, quint32 premisesId,
                                  const QString &addressText)
{
    QMutexLocker lock(&m_mutex);
    m_state.taxNo = taxNo;
    m_state.regNo = regNo;
    m_state.unitNo = unitNo;
    m_state.premisesId = premisesId;
    m_state.addressText = addressText;
}

QString SimDevice::parameter(int index) const
{
    QMutexLocker lock(&m_mutex);
    return m_state.parameters.value(index);
}

void SimDevice::setParameter(int index, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    m_state.parameters.insert(index, value);
}

QMap<int, SimCertificate> SimDevice::certificates() const
{
    QMutexLocker lock(&m_mutex);
    return m_state.certificates;
}

void SimDevice::setStatusBits(quint32 statusA, quint32 statusB)
{
    QMutexLocker lock(&m_mutex);
    // Bits are ORed in and stay until clearStatusBits removes them or a command clears them in
    // execute.
    m_state.statusA |= statusA;
    m_state.statusB |= statusB;
}

void SimDevice::clearStatusBits(quint32 statusA, quint32 statusB)
{
    QMutexLocker lock(&m_mutex);
    m_state.statusA &= ~statusA;
    m_state.statusB &= ~statusB;
}

void SimDevice::setErrorText(int errorByte, const QString &text)
{
    QMutexLocker lock(&m_mutex);
    m_state.errorTexts.insert(errorByte, text);
}

SimFaults SimDevice::faults() const
{
    QMutexLocker lock(&m_mutex);
    return m_faults;
}

void SimDevice::setFaults(const SimFaults &faults)
{
    QMutexLocker lock(&m_mutex);
    m_faults = faults;
    // Resets the one-time NAK so a NakMode::Once fault answers NAK once more after new faults are
    // set.
    m_nakSent = false;
}

void SimDevice::setForcedStatus(int command, const SimForcedStatus &status)
{
    QMutexLocker lock(&m_mutex);
    m_forced.insert(command, status);
}

void SimDevice::clearForcedStatus()
{
    QMutexLocker lock(&m_mutex);
    m_forced.clear();
}

void SimDevice::setParameterError(int index, const SimCommandError &error)
{
    QMutexLocker lock(&m_mutex);
    // Number 0 removes the index's error instead of storing it.
    if (error.number == 0)
        m_parameterErrors.remove(index);
    else
        m_parameterErrors.insert(index, error);
}

void SimDevice::setCommandError(int command, const SimCommandError &error)
{
    QMutexLocker lock(&m_mutex);
    // The reception count restarts so that nth counts from the next time this command arrives.
    m_commandCounts.remove(command);
    if (error.number == 0)
        m_commandErrors.remove(command);
    else
        m_commandErrors.insert(command, error);
}

QList<SimReceived> SimDevice::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

QList<int> SimDevice::receivedCommands() const
{
    QMutexLocker lock(&m_mutex);
    QList<int> out;
    for (const SimReceived &r : m_received)
        out.append(r.command);
    return out;
}

void SimDevice::clearReceived()
{
    QMutexLocker lock(&m_mutex);
    m_received.clear();
}

void SimDevice::noteStrayBytes(const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    m_strayBytes += bytes.size();
}

qint64 SimDevice::strayBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_strayBytes;
}

QByteArray SimDevice::encode(const QString &text) const
{
    // Reads the code page without the lock; callers here already hold it.
    return platform::codepage::fromUnicode(text, m_state.codePage);
}

SimPlan SimDevice::respond(const QByteArray &frame, int baud)
{
    QMutexLocker lock(&m_mutex);
    const SimFaults faults = m_faults;
    // A zero on either side turns the speed check off; a frame at the wrong speed is counted as
    // stray, never recorded in m_received and never answered.
    if (faults.onlyBaud != 0 && baud != 0 && baud != faults.onlyBaud) {
        // at the wrong speed the device sees only noise
        m_strayBytes += frame.size();
        return {};
    }

    const simframe::Request req = simframe::parseRequest(frame, m_state.checksumMode);
    SimReceived rec;
    rec.raw = frame;
    rec.seq = req.seq;
    // The command byte sits at offset 3 of the frame; a shorter frame is recorded as command 0.
    rec.command = frame.size() > 3 ? static_cast<quint8>(frame.at(3)) : 0;
    rec.text = platform::codepage::toUnicode(req.data, m_state.codePage);
    rec.checksumOk = req.checksumOk;
    rec.baud = baud;
    // A repeat needs a valid frame with the same sequence number and the same bytes as the last
    // frame that got a plan; silent, invalid and NAK answers never update that memory.
    rec.repeated = req.valid && m_haveLast && req.seq == m_lastSeq && frame == m_lastFrame;
    // Every frame that passed the speed check is recorded, invalid and repeated ones included.
    m_received.append(rec);

    const bool hit = faults.appliesTo(rec.command, rec.text);
    // Nothing is answered or executed, and the frame is not remembered, so the host's retry runs
    // the command afresh.
    if (hit && faults.silent)
        return {};
    // A frame that fails parsing (bad checksum or form) gets one NAK byte and nothing runs.
    if (!req.valid)
        return {SimStep{SimStep::Kind::Bytes, QByteArray(1, protocol::Nak), 0}};
    // The repeat check comes before the NAK fault, so a retransmission never gets a NAK from it.
    if (rec.repeated)
        return m_lastPlan; // a retransmission: the same answer again, nothing done twice
    // In Once mode only the first hit after setFaults is refused; m_nakSent stays set until
    // setFaults is called again.
    if (hit && (faults.nak == SimFaults::NakMode::Always || (faults.nak == SimFaults::NakMode::Once && !m_nakSent))) {
        m_nakSent = true;
        return {SimStep{SimStep::Kind::Bytes, QByteArray(1, protocol::Nak), 0}};
    }

    SimForcedStatus extra;
    // The command takes effect before any fault shapes its answer, so a garbled, overflowing or
    // cut answer still leaves the state changed.
    const QByteArray data = execute(req.command, rec.text, &extra);

    SimPlan plan;
    // Seconds become milliseconds; the fault's pause and the registration pause can both be
    // queued, in that order.
    if (hit && faults.busySeconds > 0)
        plan.append(SimStep{SimStep::Kind::Busy, {}, static_cast<int>(faults.busySeconds * 1000)});
    if (faults.registrationBusySeconds > 0 && isRegistration(req.command, rec.text))
        plan.append(SimStep{SimStep::Kind::Busy, {}, static_cast<int>(faults.registrationBusySeconds * 1000)});
    // Garbage and overflow replace the whole answer, checksum and status included.
    if (hit && faults.garbage) {
        plan.append(SimStep{SimStep::Kind::Bytes, QByteArrayLiteral("\x01\x7f?garbage#\x02\x7e\x03"), 0});
    } else if (hit && faults.overflow) {
        plan.append(SimStep{SimStep::Kind::Bytes, QByteArray(OverflowBytes, 'A'), 0});
    } else if (req.command == protocol::RawText) {
        plan.append(rawTextPlan(req.seq, req.command, extra));
    } else {
        QByteArray answer = answerFrame(req.seq, req.command, data, extra);
        if (hit && faults.corruptChecksum) {
            // The answer ends with its check characters and Etx, so size minus 2 is the last check
            // character; '0' becomes '1' and any other value becomes '0'.
            const qsizetype pos = answer.size() - 2; // last check character
            answer[pos] = answer.at(pos) == '0' ? '1' : '0';
        }
        if (hit && faults.closeMidAnswer) {
            // Half the answer goes out, then a Close step, so the host sees a broken connection
            // mid-frame.
            plan.append(SimStep{SimStep::Kind::Bytes, answer.left(answer.size() / 2), 0});
            plan.append(SimStep{SimStep::Kind::Close, {}, 0});
        } else {
            plan.append(SimStep{SimStep::Kind::Bytes, answer, 0});
        }
    }
    // Remembered only when a plan was built, for the retransmission test above.
    m_haveLast = true;
    m_lastSeq = req.seq;
    m_lastFrame = frame;
    m_lastPlan = plan;
    return plan;
}

QByteArray SimDevice::answerFrame(quint8 seq, quint8 command, const QByteArray &data,
                                  const SimForcedStatus &extra) const
{
    // Status combines the device bits, this command's extra bits and forced entries: key 0 applies
    // to every command, then the command's own key; a later nonzero error byte wins, so a
    // command's forced byte overrides the general one.
    quint32 a = m_state.statusA | extra.statusA;
    quint32 b = m_state.statusB | extra.statusB;
    quint8 e = extra.errorByte;
    for (int key : {0, int(command)}) {
        const auto it = m_forced.constFind(key);
        if (it == m_forced.constEnd())
            continue;
        a |= it->statusA;
        b |= it->statusB;
        if (it->errorByte != 0)
            e = it->errorByte;
    }
    // The Fiscalised bit reflects the state after execute, so a registration's own answer already
    // carries it.
    if (m_state.fiscalised)
        b |= simstatus::Fiscalised;
    const int mode = m_state.checksumMode;
    return simframe::buildAnswer(seq, command, data, simframe::statusBytes(a, e, b, mode), mode);
}

SimPlan SimDevice::rawTextPlan(quint8 seq, quint8 command, const SimForcedStatus &extra) const
{
    // free text, one line at a time, each line acknowledged by the host with 0x11
    const QStringList lines = {
        m_state.deviceText(),
        u"SN %1"_s.arg(m_state.serialNo),
        u"FM %1"_s.arg(m_state.fiscalMemoryNo),
    };
    SimPlan plan;
    QByteArray all;
    // The first line alone is prefixed by TextMark; every line is followed by a wait for the
    // host's acknowledgement, and all collects the bytes for the closing checksum.
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray chunk = encode(lines.at(i)) + "\r\n";
        if (i == 0)
            chunk.prepend(protocol::TextMark);
        all += chunk;
        plan.append(SimStep{SimStep::Kind::Bytes, chunk, 0});
        plan.append(SimStep{SimStep::Kind::WaitAck, {}, AckWaitMs});
    }
    // the closing mark is not acknowledged; the status block follows it
    const QByteArray framed = answerFrame(seq, command, QByteArray(), extra);
    // Reuses the status block of an ordinary empty answer: the separator and the six bytes after
    // it.
    const qsizetype sep = framed.indexOf(protocol::Separator);
    QByteArray tail = QByteArray(1, protocol::TextMark) + "E\r\n" + framed.mid(sep, 7);
    tail.append(protocol::CheckEnd);
    // The check value covers every text line and the tail up to CheckEnd, in the device's checksum
    // mode.
    tail.append(simframe::checkChars(simframe::checkValue(all + tail, m_state.checksumMode)));
    tail.append(protocol::Etx);
    plan.append(SimStep{SimStep::Kind::Bytes, tail, 0});
    return plan;
}

QByteArray SimDevice::execute(quint8 command, const QString &text, SimForcedStatus *extra)
{
    SimState &s = m_state;
    // Every arrival of the command counts; nth 0 answers the error each time, otherwise only on
    // that arrival: with nth 2 the second call errors and the first and third run normally.
    if (const auto it = m_commandErrors.constFind(command); it != m_commandErrors.constEnd()) {
        const int count = ++m_commandCounts[command];
        if (it->nth == 0 || it->nth == count)
            return encode(it->answer());
    }

    switch (command) {
    case protocol::Status: return {};
    case protocol::ProductInfo:
        return encode(u"%1,%2,%3,%4"_s.arg(s.model, s.firmware, s.firmwareDate).arg(s.countryNo));
    case protocol::FreeFiscalRecords: return encode(u"%1,%2"_s.arg(s.fiscalised ? 12 : 0).arg(2100));
    case protocol::Identification: {
        // Checksum mode 1 over the encoded device text, written as four hex digits padded with
        // zeros.
        const quint16 sum = simframe::checkValue(encode(s.deviceText()), 1);
        return encode(u"%1,%2,%3,%4,%5,%6"_s.arg(s.deviceText())
                          .arg(sum, 4, 16, QLatin1Char('0'))
                          .arg(s.firmware)
                          .arg(s.countryNo)
                          .arg(s.serialNo, s.fiscalMemoryNo));
    }
    case protocol::ReadClock: {
        return encode(formatDeviceTime(nowSeconds().addSecs(s.clockOffsetSecs)));
    }
    case protocol::SetClock: {
        const QDateTime t = parseDeviceTime(text);
        if (!t.isValid()) {
            extra->statusA |= simstatus::SyntaxError;
            return {};
        }
        // The device keeps only an offset: setting 10:00:00 when the PC reads 09:59:30 stores 30,
        // so later reads show the PC clock plus 30 s.
        s.clockOffsetSecs = nowSeconds().secsTo(t);
        s.statusA &= ~simstatus::ClockNotSet;
        return {};
    }
    case protocol::CloseNonFiscalReceipt: s.statusA &= ~simstatus::NonFiscalReceiptOpen; return {};
    case protocol::FinishJournal:
        // Only the single letter "E" is accepted.
        if (text != u"E"_s) {
            extra->statusA |= simstatus::SyntaxError;
            return {};
        }
        s.statusB &= ~simstatus::JournalPending;
        return {};
    case protocol::FiscalIdentity:
        return encode(u"%1\t%2\t%3\t%4"_s.arg(s.taxNo, s.regNo, s.unitNo, QString::number(s.premisesId)));
    case protocol::ErrorText: {
        bool ok = false;
        // The answer is "n,text" with the text set for that error byte, or the country's general
        // error text when none was set.
        const int n = text.toInt(&ok);
        if (!ok) {
            extra->statusA |= simstatus::SyntaxError;
            return {};
        }
        return encode(u"%1,%2"_s.arg(QString::number(n), s.errorTexts.value(n, s.errorText)));
    }
    case protocol::Parameter:
    case protocol::ParameterText: {
        int index = 0;
        QString value;
        bool hasValue = false;
        // Only ParameterText reads with 'R'; a value "a,b" answers "a,b,3", so the reader finds
        // the length after the last comma.
        if (text.startsWith(u'R') && command == protocol::ParameterText) {
            if (!splitIndexed(text, &index, &value, &hasValue)) {
                extra->statusA |= simstatus::SyntaxError;
                return {};
            }
            // the value, then its length: a comma inside the value stays readable
            const QString value95 = s.parameters95.value(index);
            return encode(u"%1,%2"_s.arg(value95, QString::number(value95.size())));
        }
        if (!text.startsWith(u'P') || !splitIndexed(text, &index, &value, &hasValue)) {
            extra->statusA |= simstatus::SyntaxError;
            return {};
        }
        // A configured parameter error answers for every write to that index, the closing P200
        // included.
        if (const auto it = m_parameterErrors.constFind(index); it != m_parameterErrors.constEnd())
            return encode(it->answer());
        // ParameterText values are stored at once and never become pending.
        if (command == protocol::ParameterText) {
            s.parameters95.insert(index, value);
            return {};
        }
        // Only "P200" without a comma closes a registration; "P200,x" is stored as an ordinary
        // parameter.
        if (index == 200 && !hasValue) {
            // end of a registration: the values sent before take effect
            if (m_faults.keepFiscalState && m_faults.appliesTo(command))
                return {};
            extra->statusA |= simcountry::closeParameters(s);
            return {};
        }
        // The pending set tells closeParameters which indices were sent since the last P200; a
        // value-less "P7" still marks 7 with an empty value.
        s.parameters.insert(index, value);
        s.pendingParameters.insert(index);
        return {};
    }
    case protocol::Certificates: {
        if (text == u"V"_s)
            return encode(u"%1\t%2\t%3\t%4\t%5"_s.arg(s.serialNo, s.taxNo, s.regNo, s.unitNo, s.addressText));
        if (text == u"E"_s) {
            s.certificates.clear();
            return {};
        }
        int n = 0;
        QString rest;
        bool hasValue = false;
        // Accepts F<n>,<data> to append to a slot or C<n>,<crc> to close it; n must be 1 to 3 and
        // the comma is required.
        if ((!text.startsWith(u'F') && !text.startsWith(u'C')) || !splitIndexed(text, &n, &rest, &hasValue) || !hasValue
            || n < 1 || n > 3) {
            extra->statusA |= simstatus::SyntaxError;
            return {};
        }
        // The slot is created on first use.
        SimCertificate &cert = s.certificates[n];
        if (text.startsWith(u'F')) {
            // A closed slot refuses further data until "E" clears all slots.
            if (cert.closed) {
                extra->statusA |= simstatus::NotAllowed;
                return {};
            }
            cert.text += rest;
            return {};
        }
        const QByteArray bytes = cert.text.toLatin1();
        // zlib CRC-32 over the Latin-1 text; the closing text must be those eight hex digits, in
        // either case, so CRC 0x1a2b3c4d needs "1a2b3c4d" or "1A2B3C4D".
        cert.crc = static_cast<quint32>(crc32(crc32(0L, nullptr, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                                              static_cast<uInt>(bytes.size())));
        cert.closing = rest;
        // The slot is closed even when the CRC does not match.
        cert.closed = true;
        if (rest.compare(u"%1"_s.arg(cert.crc, 8, 16, QLatin1Char('0')), Qt::CaseInsensitive) != 0)
            return encode(u"F612"_s); // the file arrived damaged
        return {};
    }
    // A refusal adds status bits to the answer instead of error text.
    case protocol::GreekRegistration: extra->statusA |= simcountry::takeRegistrationNumber(s, text); return {};
    case protocol::RegistrationRecord: extra->statusA |= simcountry::takeRecord(s, text); return {};
    // Its answer has no data; rawTextPlan streams the lines in its place.
    case protocol::RawText: return {};
    // Any other command code only sets InvalidCommand in the answer's status.
    default: extra->statusA |= simstatus::InvalidCommand; return {};
    }
}
