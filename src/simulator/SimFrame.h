#pragma once

#include "protocol/Protocol.h"

#include <QByteArray>
#include <QtGlobal>

/**
 * The device side of the line format: request frames in, answer frames out.
 * Written from the frame layout alone; shares no code with the host side,
 * only the names of the bytes (protocol/Protocol.h).
 */
namespace simframe {

/** 16-bit check value over bytes in mode 0 (byte sum) or 1 (CRC-16 XMODEM). */
quint16 checkValue(const QByteArray &bytes, int mode);
/** The four check characters ('0'..'?') of a check value. */
QByteArray checkChars(quint16 value);

/** A request frame as the device took it apart. */
struct Request
{
    bool valid = false;      ///< structure, LEN and check characters all right
    bool checksumOk = false; ///< check characters matched (when the structure was sound)
    quint8 len = 0;
    quint8 seq = 0;
    quint8 command = 0;
    QByteArray data;
};

/** Takes one complete request frame (0x01 .. 0x03) apart in the given checksum mode. */
Request parseRequest(const QByteArray &frame, int mode);

/**
 * Length of the first complete frame at the start of buf (which begins with 0x01),
 * 0 when more bytes are needed, -1 when the bytes cannot be a frame.
 */
int frameLength(const QByteArray &buf);

/** Builds a request frame (used by tests that play the host). */
QByteArray buildRequest(quint8 seq, quint8 command, const QByteArray &data, int mode);

/**
 * Builds an answer frame: data, 0x04, six status bytes, 0x05, check characters, 0x03.
 * status holds S0..S5 as the device sends them.
 */
QByteArray buildAnswer(quint8 seq, quint8 command, const QByteArray &data, const QByteArray &status, int mode);

/**
 * The six status bytes for the given words: S0..S2 from statusA bits 0-23, S3 from the error
 * byte (rotated within seven bits in mode 1), S4..S5 from statusB bits 0-15; bit 7 is always set.
 */
QByteArray statusBytes(quint32 statusA, quint8 errorByte, quint32 statusB, int mode);

/** Inverse of statusBytes for a status block (tests and the recorded answers). */
void decodeStatus(const QByteArray &status, int mode, quint32 *statusA, quint8 *errorByte, quint32 *statusB);

} // namespace simframe
