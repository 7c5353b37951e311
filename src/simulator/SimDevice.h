#pragma once

#include "protocol/Protocol.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

/** Status bits the simulated device uses (bit numbers of the two status words). */
namespace simstatus {
inline constexpr quint32 SyntaxError = 1u << 0;           ///< StatusA bit 0
inline constexpr quint32 InvalidCommand = 1u << 1;        ///< StatusA bit 1
inline constexpr quint32 ClockNotSet = 1u << 2;           ///< StatusA bit 2
inline constexpr quint32 CommonError = 1u << 5;           ///< StatusA bit 5
inline constexpr quint32 NotAllowed = 1u << 9;            ///< StatusA bit 9
inline constexpr quint32 FiscalReceiptOpen = 1u << 19;    ///< StatusA bit 19
inline constexpr quint32 NonFiscalReceiptOpen = 1u << 21; ///< StatusA bit 21
inline constexpr quint32 FiscalMemoryError = 1u << 5;     ///< StatusB bit 5
inline constexpr quint32 Fiscalised = 1u << 11;           ///< StatusB bit 11
inline constexpr quint32 JournalPending = 1u << 14;       ///< StatusB bit 14 (cleared by 0xB5 "E")
} // namespace simstatus

/** One PEM file of the device's certificate store. */
struct SimCertificate
{
    QString text;    ///< content received through 0xC4 "F" pieces
    QString closing; ///< closing text of 0xC4 "C" (eight hex digits)
    quint32 crc = 0; ///< CRC-32 of the content as the device computed it
    bool closed = false;
};

/** Everything the simulated device remembers. */
struct SimState
{
    QString serialNo = QStringLiteral("VT100234");
    QString fiscalMemoryNo = QStringLiteral("50100234");
    QString model = QStringLiteral("KS-20");
    QString firmware = QStringLiteral("1.05");
    QString firmwareDate = QStringLiteral("12Mar24");
    int countryNo = protocol::country::Czechia;
    bool fiscalised = false;
    int checksumMode = 0; ///< 0 byte sum, 1 CRC-16
    int codePage = 1250;
    qint64 clockOffsetSecs = 0; ///< device clock = PC clock + offset
    QString taxNo;
    QString regNo;
    QString unitNo;
    QString addressText;
    quint32 premisesId = 0;
    QMap<int, QString> parameters;          ///< values stored by 0xC2 "P%d,%s"
    QSet<int> pendingParameters;            ///< parameters sent since the last P200, which takes them
    QMap<int, QString> parameters95;        ///< values of command 0x95, read with "R%d"
    QMap<int, SimCertificate> certificates; ///< files 1..3 of the PEM store
    quint32 statusA = 0;                    ///< standing status bits of StatusA (bits 0-23)
    quint32 statusB = 0;            ///< standing status bits of StatusB (bits 0-15); Fiscalised is added from the flag
    QStringList registrationRecord; ///< fields of the last 0x62 record taken
    QMap<int, QString> errorTexts;  ///< texts the device gives for 0xAE "%d"
    QString errorText = QStringLiteral("Error"); ///< 0xAE text of an error without its own

    /** The identification text (first item of the 0x5A "I" answer). */
    QString deviceText() const;
};

/** Ways the device can be told to misbehave. command filters apply to every fault below it. */
struct SimFaults
{
    enum class NakMode { None, Once, Always };

    int command = 0;        ///< command the faults apply to; 0 = every command
    QString dataPrefix;     ///< only requests whose data starts with this ("P200"); empty = any
    bool silent = false;    ///< never answer
    int onlyBaud = 0;       ///< answer only at this line speed; 0 = any
    double busySeconds = 0; ///< send SYN every 100 ms this long before answering
    NakMode nak = NakMode::None;
    bool corruptChecksum = false; ///< answer with wrong check characters
    bool garbage = false;         ///< answer with bytes that are no frame (no status block)
    bool overflow = false;        ///< send 1100 bytes without the end byte
    bool closeMidAnswer = false;  ///< close the line half-way through the answer
    bool keepFiscalState = false; ///< acknowledge the end of a registration (0xC2 "P200") but stay as before
    /** Busy this long on the registration command (0xC2 "P200", 0x5B, 0x62), whatever command says. */
    double registrationBusySeconds = 0;

    bool appliesTo(int cmd) const { return command == 0 || command == cmd; }
    bool appliesTo(int cmd, const QString &data) const { return appliesTo(cmd) && data.startsWith(dataPrefix); }
};

/** A status forced on the answers of one command. */
struct SimForcedStatus
{
    quint32 statusA = 0;
    quint32 statusB = 0;
    quint8 errorByte = 0;
};

/**
 * A refusal instead of executing a command: "F<TAB>number", the form that also gives the
 * error class of the registration commands 0x5B and 0x62, or "F<number>" without the TAB.
 */
struct SimCommandError
{
    int number = 0;
    bool errorClass = true; ///< "F<TAB>number"; false: "F<number>"
    int nth = 0;            ///< only the nth such command from now on (1 = the next); 0: every one

    QString answer() const;
};

/** One request the device received, decoded. */
struct SimReceived
{
    quint8 seq = 0;
    int command = 0;
    QString text;   ///< data converted from the device code page
    QByteArray raw; ///< the whole frame as received
    bool checksumOk = false;
    bool repeated = false; ///< same SEQ and content as the previous frame: answered again, not executed
    int baud = 0;          ///< line speed at which it arrived (0 when unknown)
};

/** One thing the line does while answering. */
struct SimStep
{
    enum class Kind {
        Bytes,   ///< write bytes
        Busy,    ///< send SYN every 100 ms for ms milliseconds
        WaitAck, ///< wait (up to ms) for the host's 0x11 before going on
        Close,   ///< close the line
    };
    Kind kind = Kind::Bytes;
    QByteArray bytes;
    int ms = 0;
};
using SimPlan = QList<SimStep>;

/**
 * The simulated fiscal device: state, faults and the command interpreter.
 * Every member function is thread-safe; the line thread calls respond() while a test
 * reads and changes state from another thread.
 */
class SimDevice
{
public:
    SimDevice();

    /** A copy of the whole state. */
    SimState state() const;
    /** Replaces the whole state. */
    void setState(const SimState &state);

    QString serialNo() const;
    void setSerialNo(const QString &serialNo);
    QString fiscalMemoryNo() const;
    void setFiscalMemoryNo(const QString &number);
    int countryNo() const;
    void setCountryNo(int countryNo);
    bool isFiscalised() const;
    void setFiscalised(bool fiscalised);
    int checksumMode() const;
    void setChecksumMode(int mode);
    qint64 clockOffsetSecs() const;
    void setClockOffsetSecs(qint64 seconds);
    /** The device clock now (local time, whole seconds). */
    QDateTime deviceTime() const;
    /** Sets the fiscal identity texts answered by 0x63 and 0xC4 "V". */
    void setFiscalIdentity(const QString &taxNo, const QString &regNo, const QString &unitNo, quint32 premisesId,
                           const QString &addressText = QString());
    QString parameter(int index) const;
    void setParameter(int index, const QString &value);
    QMap<int, SimCertificate> certificates() const;
    /** Adds standing status bits (removed again with clearStatusBits). */
    void setStatusBits(quint32 statusA, quint32 statusB);
    void clearStatusBits(quint32 statusA, quint32 statusB);
    /** Text the device gives for error byte n (answer to 0xAE). */
    void setErrorText(int errorByte, const QString &text);

    SimFaults faults() const;
    void setFaults(const SimFaults &faults);
    /** Forces status bits and an error byte on every answer to command (0 = every command). */
    void setForcedStatus(int command, const SimForcedStatus &status);
    void clearForcedStatus();
    /** Refuses the parameter command for index (0xC2/0x95 "P<index>..."); number 0 removes it. */
    void setParameterError(int index, const SimCommandError &error);
    /** Answers "F<TAB>number" to the parameter command for index; 0 removes it. */
    void setParameterError(int index, int number) { setParameterError(index, SimCommandError{number}); }
    /** Refuses command (for example 0xC2, 0x5B or 0x62) instead of executing it; number 0 removes it. */
    void setCommandError(int command, const SimCommandError &error);
    /** Answers "F<TAB>number" to every command; 0 removes it. */
    void setCommandError(int command, int number) { setCommandError(command, SimCommandError{number}); }

    /** Every request received so far, in order. */
    QList<SimReceived> received() const;
    /** The commands of received(), in order (repeats included). */
    QList<int> receivedCommands() const;
    void clearReceived();

    /**
     * Takes one complete frame from the line (0x01 .. 0x03) that arrived at baud (0 = unknown)
     * and returns what the line must do. Malformed or mis-checked frames are answered with NAK.
     */
    SimPlan respond(const QByteArray &frame, int baud);
    /** Bytes that are not part of a frame (stray acks, noise) are noted here. */
    void noteStrayBytes(const QByteArray &bytes);
    /** Count of bytes taken as noise so far (including frames at the wrong line speed). */
    qint64 strayBytes() const;

private:
    QByteArray execute(quint8 command, const QString &text, SimForcedStatus *extra);
    QByteArray answerFrame(quint8 seq, quint8 command, const QByteArray &data, const SimForcedStatus &extra) const;
    SimPlan rawTextPlan(quint8 seq, quint8 command, const SimForcedStatus &extra) const;
    QByteArray encode(const QString &text) const;

    mutable QMutex m_mutex;
    SimState m_state;
    SimFaults m_faults;
    QMap<int, SimForcedStatus> m_forced;
    QMap<int, SimCommandError> m_parameterErrors;
    QMap<int, SimCommandError> m_commandErrors;
    QMap<int, int> m_commandCounts; ///< commands executed since their error was set
    QList<SimReceived> m_received;
    bool m_nakSent = false;
    bool m_haveLast = false;
    quint8 m_lastSeq = 0;
    QByteArray m_lastFrame;
    SimPlan m_lastPlan;
    qint64 m_strayBytes = 0;
};
