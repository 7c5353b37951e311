#pragma once

#include <cstdint>

/**
 * Result codes of the device link and the worker: a 32-bit bit set per
 * transaction and per operation, 0 meaning success.
 */
using ResultCode = std::uint32_t;

inline constexpr ResultCode ResultOk = 0x00000000u;
/** The device kept signalling busy for longer than BusyLimit seconds. */
inline constexpr ResultCode ResultBusyTimeout = 0x00000001u;
/** The stop event was signalled (send, wait, or between steps). */
inline constexpr ResultCode ResultStopped = 0x00000002u;
/** After a fiscalisation the device does not report itself fiscalised. */
inline constexpr ResultCode ResultNotFiscalised = 0x00000010u;
/** After a fiscalisation the device reports another serial number than the target. */
inline constexpr ResultCode ResultSerialMismatch = 0x00000040u;
/** No complete answer after the answer time-out and five retransmissions. */
inline constexpr ResultCode ResultNoAnswer = 0x00000100u;
/** The answer holds no status block (no 0x04). */
inline constexpr ResultCode ResultNoStatus = 0x00000200u;
/** The frame could not be written in five attempts. */
inline constexpr ResultCode ResultWriteFailed = 0x00000400u;
/** The data text is longer than 1024 characters. */
inline constexpr ResultCode ResultDataTooLong = 0x00000800u;
/** The data bytes do not fit one request frame (more than its LEN byte can count): nothing was sent. */
inline constexpr ResultCode ResultFrameTooLong = 0x00800000u;
/** The operation was started without an owner. */
inline constexpr ResultCode ResultNoOwner = 0x00001000u;
/** One write attempt failed; the send step turns it into ResultWriteFailed. */
inline constexpr ResultCode ResultWriteError = 0x00040000u;
/** The port could not be opened or configured, or its device was unplugged. */
inline constexpr ResultCode ResultPortOpenFailed = 0x00080000u;
/** The data text could not be converted to the device's code page. */
inline constexpr ResultCode ResultBadCharacter = 0x00100000u;
/** The exchange could not start or ended without a complete answer. */
inline constexpr ResultCode ResultIncomplete = 0x02000000u;
/** The answer is malformed, or its data part is longer than 1024 bytes. */
inline constexpr ResultCode ResultBadFrame = 0x04000000u;
/** The answer's check characters are wrong. */
inline constexpr ResultCode ResultChecksum = 0x08000000u;
/** The device answered NAK after the answer time-out had passed. */
inline constexpr ResultCode ResultNak = 0x10000000u;
/** The device differs from what the request expects and the difference was not confirmed: nothing irreversible was sent. */
inline constexpr ResultCode ResultNotConfirmed = 0x40000000u;
/** The operation could not be put on record before what cannot be undone: nothing irreversible was sent. */
inline constexpr ResultCode ResultNotRecorded = 0x01000000u;
/** More than 1024 answer bytes arrived; OR-ed into the pending code. */
inline constexpr ResultCode ResultOverflow = 0x80000000u;
