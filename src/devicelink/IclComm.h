#pragma once

#include "devicelink/ExchangeClock.h"
#include "devicelink/ExchangeTrace.h"
#include "devicelink/FrameCodec.h"
#include "devicelink/PortSettings.h"
#include "devicelink/ResultCodes.h"
#include "devicelink/SerialPort.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

/**
 * The device link of one operation: its own copy of the port settings, the
 * serial port, the frame codec state and the command exchange. Transact() is
 * the only way to talk to the device; it never throws, every failure is a
 * result bit. One thread uses a link at a time; each exchange holds the lock.
 */
class ICL_COMM
{
public:
    static constexpr int MaxDataChars = 1024;
    static constexpr int Retransmissions = 5;
    static constexpr int SilentPauseMs = 100;

    /**
     * A link over a copy of port. codePage is the device code page (a
     * resolved Windows code page, not -1); clock defaults to the real one.
     */
    explicit ICL_COMM(const PortSettings &port, int codePage = 1252, std::shared_ptr<ExchangeClock> clock = {});
    ~ICL_COMM();
    ICL_COMM(const ICL_COMM &) = delete;
    ICL_COMM &operator=(const ICL_COMM &) = delete;

    // --- port (acting on Port) ---
    /** Opens Port at Port.BaudRate; false with Port.PortError on failure. */
    bool Open();
    /** Closes Port if it is open. */
    void Close() { m_serial.Close(); }
    /** The serial port, for its timing knobs. */
    SerialPort &serial() { return m_serial; }

    // --- what cannot be taken back ---
    /**
     * From now on the operation's stop event is not watched: a command that
     * cannot be undone is about to go out, and the device works on it whatever
     * the PC does, so every exchange of this link runs to its own end.
     */
    void holdStop();
    /** True once holdStop() has been called. */
    bool stopHeld() const { return bool(m_heldStop); }
    /**
     * Listens for listenMs without sending: true when the device signals busy
     * (SYN), still working on a command sent before this link was opened.
     */
    bool busyFromBefore(int listenMs);
    /**
     * Waits, sending nothing, until a device busy from before has ended: it has
     * stopped signalling busy and its answer to that command has come and gone.
     * 0, ResultStopped, or ResultBusyTimeout after limitSecs.
     */
    ResultCode awaitEarlierCommand(int limitSecs);

    // --- the transaction ---
    /** Sends command with its data text and awaits the answer; 0 on success. */
    ResultCode Transact(std::uint16_t command, const QString &data);

    // --- codec steps, in the order Transact uses them ---
    /** Request frame for command and data; remembers them as the last command. */
    QByteArray BuildRequest(std::uint16_t command, const QString &data);
    /** Finds the status block of received bytes: 0, ResultNoAnswer or ResultNoStatus. */
    ResultCode ParseStatus(QByteArrayView received);
    /**
     * Checks an answer: 0, ResultBadFrame or ResultChecksum. Without a target it
     * sets LastAnswer and DeviceError; with one it only fills *target.
     */
    ResultCode CheckAnswer(QByteArrayView received, QString *target = nullptr);
    /** Decodes the parsed status into StatusA, StatusB and ErrorByte; returns ErrorByte. */
    std::uint8_t DecodeStatus();

    /** Text in the link's code page; empty bytes for a non-empty text mean it cannot be converted. */
    QByteArray toDevice(const QString &text) const;
    /** Device bytes as text. */
    QString fromDevice(QByteArrayView bytes) const;

    /** Checksum mode of the link (Port.ChecksumMode). */
    int ChecksumMode() const { return Port.ChecksumMode; }

    PortSettings Port;                    ///< this link's own copy of the port settings
    int CodePage = 1252;                  ///< device code page for data texts
    std::uint8_t Seq = 0x21;              ///< sequence byte, 0x20..0x7F
    std::uint16_t LastCommand = 0;        ///< command of the current or last transaction
    QString LastCommandData;              ///< data text of that command
    QString LastAnswer;                   ///< data text of the last answer that passed the check
    QString ErrorText;                    ///< device's text for a non-zero ErrorByte
    int DeviceError = 0;                  ///< number after "F" in the last answer
    ResultCode LastResult = 0;            ///< result of the last transaction; the worker keeps its own here
    std::uint32_t StatusA = 0;            ///< S0, S1, S2, ErrorByte
    std::uint32_t StatusB = 0;            ///< S4, S5
    std::uint8_t ErrorByte = 0;           ///< device error code from S3
    QString StatusText;                   ///< the twelve hex digits of the last status block
    int AnswerTimeout = 5;                ///< seconds to wait for a complete answer before retransmitting
    int BusyLimit = 5;                    ///< seconds the device may keep signalling busy
    std::shared_ptr<ExchangeTrace> Trace; ///< receives every transaction and port opening; may be null
    /** Called with the whole seconds an exchange has waited without receiving anything (1, 2, ...). */
    std::function<void(int seconds)> WaitNotice;

    /** Frames written by the last exchange, including retransmissions (for diagnostics). */
    int writesInLastExchange() const { return m_writes; }
    /** SYN and NAK bytes received during the last transaction. */
    int synInLastTransaction() const { return m_syn; }
    int nakInLastTransaction() const { return m_nak; }

private:
    /** One exchange of request bytes; on 0, answer holds the complete answer. */
    ResultCode exchange(const QByteArray &request, QByteArray &answer);
    ResultCode exchangeLocked(const QByteArray &request, QByteArray &answer);
    bool stopSignalled() const;
    void postBusy(std::int64_t elapsedMs);

    platform::StopEventPtr m_heldStop; ///< the stop event no longer watched, after holdStop()
    SerialPort m_serial;
    std::shared_ptr<ExchangeClock> m_clock;
    std::mutex m_lock;
    framecodec::StatusBlock m_status;
    bool m_statusParsed = false;
    int m_writes = 0;
    int m_syn = 0;
    int m_nak = 0;
    std::int64_t m_waitedMs = 0;
    int m_waitSecondsPosted = 0;
};
