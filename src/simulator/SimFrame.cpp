/*
 * Packs and unpacks the device side of the line format: check values and their four-character
 * form, frame boundaries in a receive buffer, request parsing, request and answer building, and
 * the six-byte status block. The builders and parseRequest check the same span, from LEN up to and
 * including the 0x05 mark, so a frame from buildRequest parses with checksumOk true in the same
 * mode. The functions keep no state.
 */
#include "simulator/SimFrame.h"

#include "protocol/Protocol.h"

namespace simframe {

quint16 checkValue(const QByteArray &bytes, int mode)
{
    quint16 v = 0;
    // Mode 1 is CRC-16 with polynomial 0x1021 and start value 0, most significant bit first; any
    // other mode falls to the byte sum, which wraps modulo 65536.
    if (mode == 1) {
        for (char c : bytes) {
            v ^= static_cast<quint16>(static_cast<quint8>(c) << 8);
            for (int i = 0; i < 8; ++i)
                v = (v & 0x8000) ? static_cast<quint16>((v << 1) ^ 0x1021) : static_cast<quint16>(v << 1);
        }
    } else {
        for (char c : bytes)
            v = static_cast<quint16>(v + static_cast<quint8>(c));
    }
    return v;
}

QByteArray checkChars(quint16 value)
{
    // Each nibble, most significant first, becomes 0x30 plus its value, so 0x1A2F gives "1:2?".
    QByteArray out(4, '0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(0x30 + ((value >> (12 - 4 * i)) & 0x0F));
    return out;
}

int frameLength(const QByteArray &buf)
{
    if (buf.isEmpty() || buf.at(0) != protocol::Soh)
        return -1;
    // The first 0x05 after the start byte is taken as the check mark.
    const int mark = buf.indexOf(protocol::CheckEnd, 1);
    if (mark < 0) {
        // a new start byte before the check mark means the earlier frame was cut off
        return buf.indexOf(protocol::Soh, 1) > 0 ? -1 : 0;
    }
    // The mark is followed by four check characters and 0x03: a mark at 20 needs 26 bytes, and
    // byte 25 must be 0x03.
    if (buf.size() < mark + 6)
        return 0;
    return buf.at(mark + 5) == protocol::Etx ? mark + 6 : -1;
}

Request parseRequest(const QByteArray &frame, int mode)
{
    Request r;
    // 01 LEN SEQ CMD data 05 c c c c 03: at least ten bytes
    if (frame.size() < 10 || frame.at(0) != protocol::Soh || frame.at(frame.size() - 1) != protocol::Etx)
        return r;
    // The mark sits six bytes from the end: 0x05, four check characters, 0x03.
    const int mark = frame.size() - 6;
    if (frame.at(mark) != protocol::CheckEnd)
        return r;
    r.len = static_cast<quint8>(frame.at(1));
    r.seq = static_cast<quint8>(frame.at(2));
    r.command = static_cast<quint8>(frame.at(3));
    r.data = frame.mid(4, mark - 4);
    r.checksumOk = checkChars(checkValue(frame.mid(1, mark), mode)) == frame.mid(mark + 1, 4);
    // 0x24 is 0x20 plus the four bytes LEN, SEQ, CMD and 0x05; three data bytes give LEN 0x27,
    // modulo 256.
    const bool lenOk = r.len == static_cast<quint8>((0x24 + r.data.size()) & 0xFF);
    const bool seqOk = r.seq >= 0x20 && r.seq <= 0x7F;
    // checksumOk is still reported when LEN or SEQ is out of range.
    r.valid = r.checksumOk && lenOk && seqOk;
    return r;
}

QByteArray buildRequest(quint8 seq, quint8 command, const QByteArray &data, int mode)
{
    QByteArray f;
    f.append(protocol::Soh);
    f.append(static_cast<char>((0x24 + data.size()) & 0xFF));
    f.append(static_cast<char>(seq));
    f.append(static_cast<char>(command));
    f.append(data);
    f.append(protocol::CheckEnd);
    f.append(checkChars(checkValue(f.mid(1), mode)));
    f.append(protocol::Etx);
    return f;
}

QByteArray buildAnswer(quint8 seq, quint8 command, const QByteArray &data, const QByteArray &status, int mode)
{
    QByteArray f;
    f.append(protocol::Soh);
    // LEN counts from LEN itself to the 0x05, plus 0x20
    f.append(static_cast<char>((0x20 + 3 + data.size() + 1 + status.size() + 1) & 0xFF));
    f.append(static_cast<char>(seq));
    f.append(static_cast<char>(command));
    f.append(data);
    f.append(protocol::Separator);
    f.append(status);
    f.append(protocol::CheckEnd);
    f.append(checkChars(checkValue(f.mid(1), mode)));
    f.append(protocol::Etx);
    return f;
}

QByteArray statusBytes(quint32 statusA, quint8 errorByte, quint32 statusB, int mode)
{
    const quint8 e = errorByte & 0x7F;
    // Mode 1 moves the low three bits up to bits 4-6 and bits 3-6 down to 0-3: 0x2B becomes 0x35.
    const quint8 s3 = mode == 1 ? static_cast<quint8>(((e & 0x07) << 4) | (e >> 3)) : e;
    const quint8 s[6] = {
        static_cast<quint8>(statusA & 0x7F),         static_cast<quint8>((statusA >> 8) & 0x7F),
        static_cast<quint8>((statusA >> 16) & 0x7F), s3,
        static_cast<quint8>(statusB & 0x7F),         static_cast<quint8>((statusB >> 8) & 0x7F),
    };
    QByteArray out;
    for (quint8 b : s)
        out.append(static_cast<char>(b | 0x80));
    return out;
}

void decodeStatus(const QByteArray &status, int mode, quint32 *statusA, quint8 *errorByte, quint32 *statusB)
{
    quint8 s[6] = {};
    // Missing bytes stay zero and bit 7 is stripped; bytes past the sixth are ignored.
    for (int i = 0; i < 6 && i < status.size(); ++i)
        s[i] = static_cast<quint8>(status.at(i)) & 0x7F;
    // Undoes the mode 1 rotation: 0x35 gives (0x05 << 3) | 0x03 = 0x2B.
    const quint8 e = mode == 1 ? static_cast<quint8>(((s[3] & 0x0F) << 3) | ((s[3] >> 4) & 0x07)) : s[3];
    if (statusA)
        *statusA = s[0] | (quint32(s[1]) << 8) | (quint32(s[2]) << 16);
    if (errorByte)
        *errorByte = e;
    if (statusB)
        *statusB = s[4] | (quint32(s[5]) << 8);
}

} // namespace simframe
