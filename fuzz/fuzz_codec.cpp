// Answer checker and status parser of the frame codec, both checksum modes,
// framed and raw (0xC3) answers.
//
// Control byte: bit 0 checksum mode, bit 1 raw answer, bit 2 repair the check
// characters so that the data extraction behind the checksum is reached.
#include "FuzzInput.h"
#include "devicelink/FrameCodec.h"
#include "protocol/Protocol.h"

#include <cstdlib>

using namespace framecodec;

namespace {

/** Puts the right check characters after the first 0x05 when the frame leaves room for them. */
void repairCheck(QByteArray &frame, int mode)
{
    const qsizetype soh = frame.indexOf(protocol::Soh);
    const qsizetype end = frame.indexOf(protocol::CheckEnd);
    if (soh < 0 || end <= soh || end + 5 > frame.size())
        return;
    const auto chars = checkCharacters(checkValue(QByteArrayView(frame).sliced(soh + 1, end - soh), mode));
    for (int i = 0; i < 4; ++i)
        frame[end + 1 + i] = chars[std::size_t(i)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::uint8_t control = in.byte();
    const int mode = control & 1;
    const bool raw = control & 2;
    QByteArray answer = in.rest();
    if (control & 4)
        repairCheck(answer, mode);

    StatusBlock status;
    const ResultCode s = parseStatus(answer, status);
    if (s == 0) {
        for (auto b : status.bytes)
            if (b & 0x80)
                std::abort();  // status bytes are seven-bit
        if (status.text().size() != 12)
            std::abort();
        const DecodedStatus d = decodeStatus(status, mode);
        if (d.errorByte != errorByte(status.bytes[3], mode) || d.errorByte > 0x7F)
            std::abort();
    } else if (s != ResultNoAnswer && s != ResultNoStatus) {
        std::abort();
    }

    QByteArray extracted;
    const ResultCode c = checkAnswer(answer, mode, raw, extracted);
    if (c == 0) {
        // data always lies before the separator and never exceeds the limit
        if (extracted.size() > MaxData || !answer.contains(extracted))
            std::abort();
        if (extracted.contains(protocol::Separator))
            std::abort();
        (void)deviceErrorNumber(QString::fromLatin1(extracted));
    } else if (c != ResultBadFrame && c != ResultChecksum) {
        std::abort();
    } else if (!extracted.isEmpty()) {
        std::abort();  // a refused answer yields no data
    }
    return 0;
}
