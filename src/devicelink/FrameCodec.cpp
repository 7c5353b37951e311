/*
 * Encodes request frames and decodes answer frames of the device protocol, with no state of its
 * own. A request is SOH, LEN, SEQ, command byte, data, the check-end byte, four check characters
 * and ETX. An answer is checked against the same layout, with its data ending at the separator
 * that precedes the status bytes. The status block is then decoded into two status words and an
 * error byte. The caller keeps the sequence byte and must use one checksum mode for both building
 * and checking.
 */
#include "devicelink/FrameCodec.h"

#include "protocol/Protocol.h"

#include <algorithm>

namespace framecodec {

namespace {

/** The white space that the C library's conversions skip: space, TAB, LF, VT, FF, CR. */
bool isCSpace(QChar c)
{
    // TAB (0x09) through CR (0x0D) are consecutive, so one range test also covers LF, VT and FF.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

} // namespace

std::uint16_t checkValue(QByteArrayView bytes, int mode)
{
    std::uint16_t v = 0;
    // CRC mode shifts each byte into the high half and then takes eight steps with polynomial
    // 0x1021, starting from 0; byte-sum mode adds the bytes modulo 65536.
    if (mode == ChecksumCrc16) {
        for (const char c : bytes) {
            v ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(c) << 8);
            for (int bit = 0; bit < 8; ++bit)
                v = (v & 0x8000) ? static_cast<std::uint16_t>((v << 1) ^ 0x1021) : static_cast<std::uint16_t>(v << 1);
        }
    } else {
        for (const char c : bytes)
            v = static_cast<std::uint16_t>(v + static_cast<std::uint8_t>(c));
    }
    return v;
}

std::array<char, 4> checkCharacters(std::uint16_t value)
{
    // Example: 0x1A2F gives '1', ':', '2', '?', because nibbles above 9 run past the digits into
    // 0x3A..0x3F.
    return {static_cast<char>(0x30 + ((value >> 12) & 0x0F)), static_cast<char>(0x30 + ((value >> 8) & 0x0F)),
            static_cast<char>(0x30 + ((value >> 4) & 0x0F)), static_cast<char>(0x30 + (value & 0x0F))};
}

QByteArray buildRequest(std::uint16_t command, QByteArrayView data, std::uint8_t seq, int mode)
{
    QByteArray frame;
    // A wrapped LEN would make the device take a different frame than the one meant.
    if (data.size() > MaxRequestData)
        return frame;
    frame.reserve(10 + data.size());
    frame.append(protocol::Soh);
    // LEN counts only the data, offset by 0x24, so three data bytes give 0x27; the command goes
    // out as its low byte only.
    frame.append(static_cast<char>(0x24 + data.size()));
    frame.append(static_cast<char>(seq));
    frame.append(static_cast<char>(command & 0xFF));
    frame.append(data.data(), data.size());
    frame.append(protocol::CheckEnd);
    // The check covers LEN through the check-end byte, which is everything appended so far except
    // SOH; checkAnswer sums the same span of an answer.
    const auto check = checkCharacters(checkValue(QByteArrayView(frame).sliced(1), mode));
    frame.append(check.data(), 4);
    frame.append(protocol::Etx);
    return frame;
}

std::uint8_t initialSeq(const QTime &localTime)
{
    const int hour = localTime.isValid() ? localTime.hour() : 0xFF;
    const int second = localTime.isValid() ? localTime.second() : 0xFF;
    // A valid time keeps the sum between 0x21 and 0x21+23+59 = 0x73, always in range. An invalid
    // time gives (0x21+0xFF+0xFF) & 0xFF = 0x1F, which folds to 0x20 + 0x1F = 0x3F.
    const int value = (0x21 + hour + second) & 0xFF;
    // Without a clock the sum leaves the sequence range; fold it back in.
    if (value < 0x20 || value > 0x7F)
        return static_cast<std::uint8_t>(0x20 + value % 0x60);
    return static_cast<std::uint8_t>(value);
}

std::uint8_t nextSeq(std::uint8_t seq)
{
    // Any byte outside 0x20..0x7F also restarts at 0x20.
    return (seq >= 0x7F || seq < 0x20) ? 0x20 : static_cast<std::uint8_t>(seq + 1);
}

QString StatusBlock::text() const
{
    // Each byte already holds seven bits, so S0S1 fit in four hex digits and S2..S5 in eight.
    const unsigned hi = (unsigned(bytes[0]) << 8) | bytes[1];
    const unsigned lo = (unsigned(bytes[2]) << 24) | (unsigned(bytes[3]) << 16) | (unsigned(bytes[4]) << 8) | bytes[5];
    return QStringLiteral("%1%2").arg(hi, 4, 16, QLatin1Char('0')).arg(lo, 8, 16, QLatin1Char('0')).toUpper();
}

ResultCode parseStatus(QByteArrayView received, StatusBlock &status)
{
    if (received.isEmpty())
        return ResultNoAnswer;
    // The status block is the six bytes after the first separator; the bytes before it are not
    // examined.
    const qsizetype sep = received.indexOf(protocol::Separator);
    if (sep < 0)
        return ResultNoStatus;
    for (int i = 0; i < 6; ++i) {
        const qsizetype at = sep + 1 + i;
        // Bytes missing at the end of a short answer count as 0.
        status.bytes[i] = at < received.size() ? static_cast<std::uint8_t>(received[at]) & 0x7F : 0;
    }
    return 0;
}

ResultCode checkAnswer(QByteArrayView received, int mode, bool raw, QByteArray &data)
{
    data.clear();
    const qsizetype sep = received.indexOf(protocol::Separator);
    qsizetype dataBegin = 0;
    if (!raw) {
        const qsizetype soh = received.indexOf(protocol::Soh);
        if (soh < 0)
            return ResultBadFrame;
        const qsizetype p = soh + 1;
        // at least one byte besides P between the 0x01 and the 0x04
        if (sep < 0 || sep < p + 2)
            return ResultBadFrame;
        const qsizetype end = received.indexOf(protocol::CheckEnd);
        if (end < 0 || end < sep)
            return ResultBadFrame;
        const qsizetype etx = received.indexOf(protocol::Etx);
        // Exactly four check characters must stand between the check-end byte and ETX.
        if (etx < 0 || etx != end + 5)
            return ResultBadFrame;
        // The span runs from the byte after SOH through the check-end byte, the same span
        // buildRequest sums.
        const auto expected = checkCharacters(checkValue(received.sliced(p, end + 1 - p), mode));
        if (!std::equal(expected.begin(), expected.end(), received.begin() + end + 1))
            return ResultChecksum;
        // Data start after LEN, SEQ and command. When the separator follows these directly,
        // dataBegin is past it and the data stay empty.
        dataBegin = soh + 4;
    } else if (sep < 0) {
        return ResultBadFrame;
    }
    if (dataBegin < sep) {
        // More than MaxData bytes of data fails the frame even when its checksum matches, and this
        // limit holds for raw answers too.
        if (sep - dataBegin > MaxData)
            return ResultBadFrame;
        data = received.sliced(dataBegin, sep - dataBegin).toByteArray();
    }
    return 0;
}

int deviceErrorNumber(const QString &answer)
{
    if (!answer.startsWith(QLatin1Char('F')))
        return 0;
    // Leading digits after the "F", read as strtol reads them: white space
    // first is skipped, so a refusal "F" TAB 633 is error 633. "F" alone, or
    // "F" followed by a letter or a sign, gives 0.
    qsizetype i = 1;
    while (i < answer.size() && isCSpace(answer.at(i)))
        ++i;
    // Example: "F633,x" gives 633. Digits beyond 2147483647 saturate there instead of overflowing
    // the int.
    long long value = 0;
    for (; i < answer.size(); ++i) {
        const QChar c = answer.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = std::min<long long>(value * 10 + (c.unicode() - u'0'), 0x7FFFFFFF);
    }
    return static_cast<int>(value);
}

std::uint8_t errorByte(std::uint8_t s3, int mode)
{
    if (mode == ChecksumCrc16)
        return static_cast<std::uint8_t>(((s3 & 0x0F) * 8) | ((s3 / 16) & 0x07));
    return s3;
}

DecodedStatus decodeStatus(const StatusBlock &status, int mode)
{
    DecodedStatus d;
    const auto &s = status.bytes;
    d.errorByte = errorByte(s[3], mode);
    // The error byte fills the top byte of statusA, so a nonzero error shows in statusA bits
    // 24-31.
    d.statusA = std::uint32_t(s[0]) | (std::uint32_t(s[1]) << 8) | (std::uint32_t(s[2]) << 16)
                | (std::uint32_t(d.errorByte) << 24);
    d.statusB = std::uint32_t(s[4]) | (std::uint32_t(s[5]) << 8);
    return d;
}

} // namespace framecodec
