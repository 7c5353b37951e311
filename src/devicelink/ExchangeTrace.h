#pragma once

#include "devicelink/ResultCodes.h"
#include "records/EcrFiscalization.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

/** One command exchange as the trace records it (data and answer not yet redacted). */
struct TraceExchange
{
    QDateTime At;         ///< wall-clock time the request was first written
    std::uint8_t Seq = 0; ///< sequence byte of the request
    std::uint16_t Command = 0;
    QString Data;   ///< data text sent
    QString Answer; ///< data text of the answer (empty after a failure)
    ResultCode Result = 0;
    int DeviceError = 0;
    std::uint32_t StatusA = 0;
    std::uint32_t StatusB = 0;
    QString ErrorText; ///< the device's text for its error byte
    std::uint32_t Baud = 0;
    int Frames = 0;            ///< request frames written, retransmissions included
    int Syn = 0;               ///< SYN (busy) bytes received
    int Nak = 0;               ///< NAK bytes received
    std::int64_t WaitedMs = 0; ///< from the first write to the end, on the exchange clock
};

/** What became of one command: enough to tell which values a device took, nothing secret. */
struct TraceDelivery
{
    std::uint16_t Command = 0;
    QString Key; ///< the redacted data up to its first comma ("P3", "F1", "C2")
    ResultCode Result = 0;
    int DeviceError = 0;
    QString ErrorText;
    int Frames = 0; ///< request frames written: 0 means it never went out
};

/**
 * The decoded record of one operation's exchanges, for the operation log and
 * for kassonic-cli --trace: a line per transaction (time, SEQ, command, data,
 * answer, result, status bits by name, SYN and NAK counts, frames written and
 * the wait) and a line per port event or question.
 *
 * Secrets never enter it: the data of certificate and key pieces and their
 * closing checksums and the key a Greek device reports are replaced by their
 * length and CRC-32, the value of a parameter and the answer fields declared
 * secret are replaced, before a line is made. Secrets are found by what
 * carries them, never by searching the text for their value. Thread-safe: the worker writes, a
 * listener may print each line as it is made, the page reads the lines once
 * the operation has ended.
 */
class ExchangeTrace
{
public:
    using Listener = std::function<void(const QString &line)>;

    /** Called with every new line, on the thread that made it. */
    void setListener(Listener listener);
    /**
     * The node's value is secret (a password): the data of its command shows
     * "P<index>," and the mask instead (the whole data for a node without an
     * index). The checksum of a short password would give it away.
     */
    void addSecretParameter(std::uint16_t command, int index);
    /** A field of the answers to a command is secret (a key): shown as its length and checksum. */
    void addSecretAnswer(const structSecretAnswer &field);
    /** The country number the device reported (selects the answers that carry a key). */
    void setCountryNo(int countryNo);

    /** A free line (port opened, question asked ...). */
    void note(const QString &text);
    /** A line for one transaction. */
    void exchange(const TraceExchange &exchange);

    /** Every line so far, in order. */
    QStringList lines() const;
    /** Every transaction so far, in order, as its delivery. */
    QList<TraceDelivery> deliveries() const;

    /** The device's fiscal state as first identified by the operation (later ones are not kept). */
    void noteFiscalState(bool fiscalised);
    /** The fiscal state first identified; nothing when the device was never identified. */
    std::optional<bool> firstFiscalState() const;
    /** The operation sent the PC time to the device clock. */
    void noteClockSet();
    bool clockSet() const;

    /** The data text of command as the trace shows it: pieces and secrets replaced. */
    QString redactData(std::uint16_t command, const QString &data) const;
    /** The answer to command as the trace shows it. */
    QString redactAnswer(std::uint16_t command, const QString &answer) const;
    /**
     * answer with the fields secrets declares for command shown as their
     * length and checksum; with greekDevice also the key field of a Greek
     * device's fiscal identity answer.
     */
    static QString maskedAnswer(std::uint16_t command, const QString &answer,
                                const std::list<structSecretAnswer> &secrets, bool greekDevice);

    /** "<N characters, CRC-32 XXXXXXXX>" of a text. */
    static QString summary(const QString &text);
    /** A data text in double quotes with control characters escaped (\t, \r, \n, \xNN). */
    static QString quoted(const QString &text);
    /** Names of the set bits of the two status words and the error byte. */
    static QString statusNames(std::uint32_t statusA, std::uint32_t statusB);
    /** Names of the bits of a result code ("ok" for 0). */
    static QString resultNames(ResultCode result);
    /** The one-line form of a transaction (after redaction). */
    static QString format(const TraceExchange &exchange);

private:
    void append(const QString &line);

    mutable std::mutex m_mutex;
    QStringList m_lines;
    QList<TraceDelivery> m_deliveries;
    QList<std::pair<std::uint16_t, int>> m_secretParameters; ///< command and node index
    std::list<structSecretAnswer> m_secretAnswers;
    int m_countryNo = -1;
    std::optional<bool> m_firstFiscalState;
    bool m_clockSet = false;
    Listener m_listener;
};
