/*
 * Turns a device operation's exchanges into text lines and delivery records, masking secrets
 * before anything is stored or passed on. exchange() redacts the sent data: certificate file
 * pieces become a summary, and registered secret parameters become the masked secret. It redacts
 * the answer too: registered secret fields, and the key field of a Greek device's identity answer,
 * become summaries. It then stores a TraceDelivery, formats the line, and hands it to append(),
 * which keeps it and calls the listener. One mutex guards the secret lists, the country, the
 * lines, the deliveries, the listener and the notes, so the trace can be fed from one thread and
 * read from another. The country must be set before the identity answer is traced, or its key is
 * not masked.
 */
#include "devicelink/ExchangeTrace.h"

#include "devicelink/WorkerSteps.h"
#include "platform/Secret.h"
#include "protocol/Protocol.h"

#include <QRegularExpression>

#include <algorithm>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

/** A Greek device's fiscal identity answer carries its AES key as the second TAB field. */
constexpr int GreekKeyField = 1;

struct BitName
{
    int bit;
    const char16_t *name;
};

// The device status bits with the names the result texts give them (English reference),
// plus those the steps test: clock not set, fiscalised, journal pending.
constexpr BitName statusABits[] = {
    {0, u"Syntax error"},
    {1, u"Invalid Command"},
    {2, u"Clock not set"},
    {5, u"Common Error"},
    {8, u"Sums overflow"},
    {9, u"Command Not Allowed In Current Mode"},
    {16, u"No paper"},
    {17, u"Running out of paper"},
    {18, u"EJT out of paper"},
    {19, u"Opened Fiscal Bon"},
    {20, u"EJT running out of paper"},
    {21, u"Opened Nonfiscal Bon"},
};
constexpr BitName statusBBits[] = {
    {0, u"Error writing FM"}, {2, u"Bad record in FM"}, {3, u"FM Almost Full"},   {4, u"FM Full"},
    {5, u"Common Error 4,5"}, {11, u"Fiscalized"},      {14, u"Journal pending"},
};

struct ResultName
{
    ResultCode bit;
    const char16_t *name;
};

// Each entry is one flag of ResultCode, so a result can name several at once.
constexpr ResultName resultBits[] = {
    {ResultBusyTimeout, u"busy time-out"},
    {ResultStopped, u"stopped"},
    {ResultNotFiscalised, u"not fiscalised"},
    {ResultSerialMismatch, u"serial mismatch"},
    {ResultNoAnswer, u"no answer"},
    {ResultNoStatus, u"no status"},
    {ResultWriteFailed, u"write failed"},
    {ResultDataTooLong, u"data too long"},
    {ResultFrameTooLong, u"too long for one frame"},
    {ResultNoOwner, u"no owner"},
    {ResultNotConfirmed, u"not confirmed"},
    {ResultNotRecorded, u"not recorded"},
    {ResultWriteError, u"write error"},
    {ResultPortOpenFailed, u"port open failed"},
    {ResultBadCharacter, u"bad character"},
    {ResultIncomplete, u"incomplete"},
    {ResultBadFrame, u"bad frame"},
    {ResultChecksum, u"checksum"},
    {ResultNak, u"NAK"},
    {ResultOverflow, u"overflow"},
};

QString hex(std::uint32_t value, int digits)
{
    // digits is a minimum width. Example: hex(0x1A, 2) gives "0x1A", and hex(5, 8) gives
    // "0x00000005".
    return u"0x"_s + QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

void ExchangeTrace::setListener(Listener listener)
{
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

void ExchangeTrace::addSecretParameter(std::uint16_t command, int index)
{
    std::lock_guard lock(m_mutex);
    // A pair already registered is not added again.
    if (!m_secretParameters.contains(std::pair{command, index}))
        m_secretParameters.append({command, index});
}

void ExchangeTrace::addSecretAnswer(const structSecretAnswer &field)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_secretAnswers.begin(), m_secretAnswers.end(), field) == m_secretAnswers.end())
        m_secretAnswers.push_back(field);
}

void ExchangeTrace::setCountryNo(int countryNo)
{
    std::lock_guard lock(m_mutex);
    m_countryNo = countryNo;
}

QString ExchangeTrace::summary(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Only the length in UTF-16 units and the CRC-32 of the UTF-8 bytes remain. Two traces can be
    // compared this way without showing the text.
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                              static_cast<uInt>(bytes.size()));
    return u"<%1 characters, CRC-32 %2>"_s.arg(text.size())
        .arg(QStringLiteral("%1").arg(std::uint32_t(crc), 8, 16, QLatin1Char('0')).toUpper());
}

QString ExchangeTrace::quoted(const QString &text)
{
    QString out = u"\""_s;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\t': out += u"\\t"_s; break;
        case u'\r': out += u"\\r"_s; break;
        case u'\n': out += u"\\n"_s; break;
        case u'"': out += u"\\\""_s; break;
        case u'\\': out += u"\\\\"_s; break;
        default:
            // Other control characters and DEL become \x with two hex digits. Example: character
            // 0x01 becomes \x01.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += u"\\x"_s + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
            else
                out += c;
        }
    }
    return out + u'"';
}

QString ExchangeTrace::statusNames(std::uint32_t statusA, std::uint32_t statusB)
{
    QStringList names;
    // The top byte of status A is preset as known, so its bits are not listed as A24..A31; the
    // error-byte line below reports them as a number.
    std::uint32_t knownA = 0xFF000000u;
    for (const BitName &b : statusABits) {
        knownA |= 1u << b.bit;
        if (statusA & (1u << b.bit))
            names << QString::fromUtf16(b.name);
    }
    std::uint32_t knownB = 0;
    for (const BitName &b : statusBBits) {
        knownB |= 1u << b.bit;
        if (statusB & (1u << b.bit))
            names << QString::fromUtf16(b.name);
    }
    // Set bits with no name are listed by letter and number, such as A3 or B7.
    for (int bit = 0; bit < 32; ++bit) {
        if ((statusA & ~knownA) & (1u << bit))
            names << u"A%1"_s.arg(bit);
    }
    for (int bit = 0; bit < 32; ++bit) {
        if ((statusB & ~knownB) & (1u << bit))
            names << u"B%1"_s.arg(bit);
    }
    // Example: status A 0x05000004 gives "Clock not set, error byte 5".
    if (const std::uint32_t errorByte = statusA >> 24)
        names << u"error byte %1"_s.arg(errorByte);
    return names.join(u", "_s);
}

QString ExchangeTrace::resultNames(ResultCode result)
{
    if (result == 0)
        return u"ok"_s;
    QStringList names;
    ResultCode known = 0;
    for (const ResultName &r : resultBits) {
        known |= r.bit;
        if (result & r.bit)
            names << QString::fromUtf16(r.name);
    }
    // Flags outside the table are reported together as one hex value.
    if (result & ~known)
        names << hex(result & ~known, 8);
    return names.join(u", "_s);
}

QString ExchangeTrace::redactData(std::uint16_t command, const QString &data) const
{
    // A piece of a certificate or key file, "F<file>,<piece>", or its closing checksum, "C<file>,<sum>".
    static const QRegularExpression piece(u"^[FC](\\d+),"_s);
    // Example: "F3,ABCD" keeps "F3," and the rest becomes "<4 characters, CRC-32 ...>". Data that
    // does not match falls through to the registered secrets.
    if (command == protocol::Certificates) {
        const QRegularExpressionMatch m = piece.match(data);
        if (m.hasMatch())
            return m.captured(0) + summary(data.mid(m.capturedLength(0)));
    }
    std::lock_guard lock(m_mutex);
    for (const auto &[secretCommand, index] : m_secretParameters) {
        if (secretCommand != command)
            continue;
        // A negative index masks the whole data, but empty data stays empty. The first matching
        // entry decides.
        if (index < 0)
            return data.isEmpty() ? data : platform::maskedSecret();
        // Otherwise only data that starts with that parameter's "P<index>," prefix is masked after
        // the prefix.
        const QString prefix = u"P%1,"_s.arg(index);
        if (data.startsWith(prefix))
            return prefix + platform::maskedSecret();
    }
    return data;
}

QString ExchangeTrace::maskedAnswer(std::uint16_t command, const QString &answer,
                                    const std::list<structSecretAnswer> &secrets, bool greekDevice)
{
    QStringList fields = answer.split(u'\t');
    bool masked = false;
    const auto mask = [&](int field) {
        if (field < fields.size() && !fields[field].isEmpty()) {
            fields[field] = summary(fields[field]);
            masked = true;
        }
    };
    // The Greek key field is masked whatever was registered. The loop skips a registered entry for
    // the same field, so that field is not summarised a second time.
    if (greekDevice && command == protocol::FiscalIdentity)
        mask(GreekKeyField);
    for (const structSecretAnswer &secret : secrets) {
        if (secret.Command == command && secret.Field >= 0
            && !(greekDevice && secret.Field == GreekKeyField && command == protocol::FiscalIdentity))
            mask(secret.Field);
    }
    // When nothing was masked, the answer is returned unchanged.
    return masked ? fields.join(u'\t') : answer;
}

QString ExchangeTrace::redactAnswer(std::uint16_t command, const QString &answer) const
{
    std::lock_guard lock(m_mutex);
    return maskedAnswer(command, answer, m_secretAnswers, m_countryNo == protocol::country::Greece);
}

QString ExchangeTrace::format(const TraceExchange &e)
{
    QString line = e.At.toString(u"HH:mm:ss.zzz"_s);
    line += u"  SEQ "_s + hex(e.Seq, 2) + u"  cmd "_s + hex(e.Command, 2) + u' ' + quoted(e.Data);
    line += u"  -> "_s + quoted(e.Answer);
    // One exchange that went through is no verdict on the operation (its answer may be a refusal):
    // only the operation's end says "ok".
    line +=
        u"  result "_s + hex(e.Result, 8) + u" ("_s + (e.Result == 0 ? u"answered"_s : resultNames(e.Result)) + u')';
    if (e.DeviceError != 0)
        line += u"  device error %1"_s.arg(e.DeviceError);
    line += u"  status A "_s + hex(e.StatusA, 8) + u" B "_s + hex(e.StatusB, 8);
    const QString names = statusNames(e.StatusA, e.StatusB);
    line += u" ["_s + names + u']';
    if (!e.ErrorText.isEmpty())
        line += u"  error text "_s + quoted(e.ErrorText);
    line += u"  %1 baud  frames %2  SYN %3  NAK %4  waited %5 ms"_s.arg(e.Baud).arg(e.Frames).arg(e.Syn).arg(e.Nak).arg(
        e.WaitedMs);
    return line;
}

void ExchangeTrace::append(const QString &line)
{
    // The listener is copied under the lock and called outside it, so it may call back into this
    // trace without blocking on the mutex.
    Listener listener;
    {
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
        listener = m_listener;
    }
    if (listener)
        listener(line);
}

void ExchangeTrace::note(const QString &text)
{
    append(QDateTime::currentDateTime().toString(u"HH:mm:ss.zzz"_s) + u"  "_s + text);
}

void ExchangeTrace::exchange(const TraceExchange &exchange)
{
    // The redacted copy is what gets formatted. The stored key is the redacted data up to the
    // first comma, cut to 16 characters.
    TraceExchange shown = exchange;
    shown.Data = redactData(exchange.Command, exchange.Data);
    shown.Answer = redactAnswer(exchange.Command, exchange.Answer);
    {
        const std::lock_guard lock(m_mutex);
        // For the registration commands, a zero device error is replaced by the error class read
        // from the answer.
        m_deliveries.append({.Command = exchange.Command,
                             .Key = shown.Data.section(QLatin1Char(','), 0, 0).left(16),
                             .Result = exchange.Result,
                             // the registration records answer their refusal as an error class in the data
                             .DeviceError = exchange.DeviceError != 0 ? exchange.DeviceError
                                            : exchange.Command == protocol::GreekRegistration
                                                    || exchange.Command == protocol::RegistrationRecord
                                                ? steps::errorClass(exchange.Answer)
                                                : 0,
                             .ErrorText = exchange.ErrorText,
                             .Frames = exchange.Frames});
    }
    append(format(shown));
}

QList<TraceDelivery> ExchangeTrace::deliveries() const
{
    const std::lock_guard lock(m_mutex);
    return m_deliveries;
}

QStringList ExchangeTrace::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

void ExchangeTrace::noteFiscalState(bool fiscalised)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Only the first state noted is kept; later notes change nothing.
    if (!m_firstFiscalState)
        m_firstFiscalState = fiscalised;
}

std::optional<bool> ExchangeTrace::firstFiscalState() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_firstFiscalState;
}

void ExchangeTrace::noteClockSet()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_clockSet = true;
}

bool ExchangeTrace::clockSet() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_clockSet;
}
