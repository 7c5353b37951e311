#pragma once

#include "devicelink/ResultCodes.h"
#include "protocol/Protocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTime>
#include <array>
#include <cstdint>

/**
 * The byte layout of request and answer frames: check characters in both
 * checksum modes, the sequence byte, the six status bytes and the data part.
 * Pure functions without I/O; ICL_COMM keeps the state they produce.
 */
namespace framecodec {

inline constexpr int MaxData = 1024; ///< most data bytes in an answer
/** Most data bytes of a request: its LEN byte is 0x24 plus their count and holds no more than 0xFF. */
inline constexpr int MaxRequestData = 0xFF - 0x24;

inline constexpr int ChecksumByteSum = 0;
inline constexpr int ChecksumCrc16 = 1;

/** The 16-bit check value of bytes in a checksum mode (0 byte sum, 1 CRC-16/XMODEM). */
std::uint16_t checkValue(QByteArrayView bytes, int mode);
/** The four check characters of a value: its nibbles, most significant first, plus 0x30. */
std::array<char, 4> checkCharacters(std::uint16_t value);
/**
 * The request frame of a command with its data bytes and sequence byte; empty
 * when there are more than MaxRequestData of them (a LEN byte cannot say so).
 */
QByteArray buildRequest(std::uint16_t command, QByteArrayView data, std::uint8_t seq, int mode);

/** Initial sequence byte for a local time: 0x21 + hour + second (an invalid time counts 0xFF per part), kept in 0x20..0x7F. */
std::uint8_t initialSeq(const QTime &localTime);
/** The sequence byte after seq: one more, 0x7F wraps to 0x20. */
std::uint8_t nextSeq(std::uint8_t seq);

/** The six status bytes of an answer, each masked to seven bits. */
struct StatusBlock
{
    std::array<std::uint8_t, 6> bytes{};
    /** Twelve upper-case hex digits, "%04X%08X" of S0S1 and S2S3S4S5. */
    QString text() const;
};

/** Finds the status block: 0, ResultNoAnswer (nothing received) or ResultNoStatus (no 0x04). */
ResultCode parseStatus(QByteArrayView received, StatusBlock &status);

/**
 * Checks an answer frame and extracts its data bytes: 0, ResultBadFrame or
 * ResultChecksum. A raw answer (protocol::RawText) is not checked; its data are
 * all bytes before the first 0x04. The buffer is scanned by its length, so a
 * 0x00 byte is data like any other.
 */
ResultCode checkAnswer(QByteArrayView received, int mode, bool raw, QByteArray &data);

/** Device error number of an answer text: the digits after an initial "F" and any white space (none gives 0), else 0. */
int deviceErrorNumber(const QString &answer);

/** ErrorByte from S3: unchanged in mode 0, rotated within seven bits in mode 1. */
std::uint8_t errorByte(std::uint8_t s3, int mode);

/** Status words and error byte decoded from a status block. */
struct DecodedStatus
{
    std::uint32_t statusA = 0; ///< S0, S1, S2 and ErrorByte in bits 24-31
    std::uint32_t statusB = 0; ///< S4, S5
    std::uint8_t errorByte = 0;
};

/** Decodes the status words of a parsed status block in a checksum mode. */
DecodedStatus decodeStatus(const StatusBlock &status, int mode);

} // namespace framecodec
