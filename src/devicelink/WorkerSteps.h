#pragma once

#include "devicelink/IclComm.h"
#include "devicelink/WorkerOwner.h"
#include "records/EcrPassport.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

/** Parsing and formatting of the device's answers and data texts used by the steps. */
namespace steps {

/** Comma items of an answer: runs of commas count as one separator, empty items are dropped. */
QStringList commaItems(const QString &answer);
/** TAB items where a run of TABs counts as one separator. */
QStringList tabItems(const QString &answer);
/** Leading-digits conversion ("12ab" -> 12, "x" -> 0); an optional sign is honoured. */
qint64 leadingNumber(const QString &text);
/** Device clock text "DD-MM-YY HH:MM:SS"; invalid when shorter than 17 characters or not a date. */
EcrDateTime parseDeviceTime(const QString &text);
/** A date-time as the device wants it: "%d-%m-%y %H:%M:%S". */
QString deviceTimeText(const QDateTime &time);
/** The question asked when the device clock is off, its times written in the default locale. */
QString clockQuestion(const QDateTime &deviceTime, const QDateTime &pcTime);
/** Error class 600..636 after "F" and a TAB in an answer; 0 when there is none. */
int errorClass(const QString &answer);
/** Model and firmware (version and date) from the product information (0xA0 "S": model, version, date, ...). */
void parseProductInformation(const QString &answer, CEcrPassport &record);
/** Fills the identification items of a 0x5A "I" answer into record. */
void parseIdentification(const QString &answer, CEcrPassport &record);
/** Fills TaxNo, RegNo, UnitNo, PremisesId from a 0x63 answer (single-TAB fields). */
void parseFiscalIdentity(const QString &answer, CEcrPassport &record);
/**
 * The text of a 0x95 "R%d" answer: everything before the answer's last comma
 * item, whatever that item holds (the device puts its own number there), so a
 * comma inside the text stays and ",0" is an empty text. An answer without a
 * comma is taken whole.
 */
QString parameterText(const QString &answer);
/** A device's country number with the code of its page: "1 (GR)", "77", "(none)" for -1. */
QString countryText(int countryNo);
/** Fills SerialNo and the four identity texts from a 0xC4 "V" answer, item by position. */
void parseFiscalIdentityV(const QString &answer, CEcrPassport &record);

} // namespace steps

/**
 * The steps of one device operation, acting on the worker's link and its
 * result record: identification and clock check, fiscalisation, reading,
 * certificate transfer. The operation's result is the link's LastResult.
 * A step returns false when the operation must end.
 */
class WorkerSteps
{
public:
    static constexpr std::uint32_t StatusASyntaxError = 1u << 0;
    static constexpr std::uint32_t StatusAInvalidCommand = 1u << 1;
    static constexpr std::uint32_t StatusAClockNotSet = 1u << 2;
    static constexpr std::uint32_t StatusACommonError = 1u << 5;
    static constexpr std::uint32_t StatusANotAllowed = 1u << 9;
    static constexpr std::uint32_t StatusAFiscalReceiptOpen = 1u << 19;
    static constexpr std::uint32_t StatusANonFiscalReceiptOpen = 1u << 21;
    static constexpr std::uint32_t StatusAErrorByte = 0xFF000000u;
    static constexpr std::uint32_t StatusBFiscalMemoryError = 1u << 5;
    static constexpr std::uint32_t StatusBFiscalised = 1u << 11;
    static constexpr std::uint32_t StatusBJournalPending = 1u << 14;

    static constexpr int ClockToleranceSecs = 180;
    static constexpr int ClockSetToleranceSecs = 30;
    static constexpr int ClockReopenPauseMs = 300;
    static constexpr int LongBusyLimit = 600;
    static constexpr int NormalLimit = 5;
    static constexpr int CertificateLimit = 60;
    static constexpr int PemPieceChars = 32;
    static constexpr int StartWaitMs = 100;      ///< the wait after the port opens, listening for a busy device
    static constexpr int LongBusyListenMs = 250; ///< that wait on a port left during a long-busy command
    static constexpr int ClosingIndex = 200;     ///< the parameter that ends a registration, deregistration or closure

    /** owner may be null (no messages are then delivered). */
    WorkerSteps(ICL_COMM &link, CEcrPassport &result, WorkerOwner *owner);

    /** True when the stop event is set; the result then becomes ResultStopped. */
    bool stopTest();
    /** True when a transaction succeeded: its result and the device error number are 0. */
    bool stepTest(ResultCode result) const;
    /** True when the latest status forbids going on (StatusA bits 0, 1, 5, 9 or an error byte). */
    bool statusStopTest() const;

    /**
     * Before the first command of the operation (StartWaitMs after the port
     * opened): a device still busy with a command sent before is waited for,
     * saying so, up to NormalLimit, or LongBusyLimit when the last operation
     * on the port ended during a long-busy command (a registration that
     * outlived its start); false (stopped, or busy past the limit) ends the
     * operation.
     */
    bool awaitEarlierCommand();
    /**
     * Before a command that cannot be undone: false (ResultStopped, nothing
     * sent) when a stop came first; otherwise the operation becomes one that
     * no stop interrupts, and the owner learns so.
     */
    bool beginIrreversible(std::uint16_t command);
    /**
     * Asks the owner to put the operation on record before command, which
     * cannot be undone, goes out (once per operation); false, with
     * ResultNotRecorded, when it could not.
     */
    bool recordIntent(std::uint16_t command);
    /** True for the node that makes the device take what it was sent: "P200" of a parameter list. */
    static bool irreversible(const structTrmPars &node);

    /** Product information, identity and the fiscalised flag; false ends the operation. */
    bool identify();
    /** Compares the device clock with the PC clock and offers to set it; false ends the operation. */
    bool checkClock();
    /** Sets the device clock from the PC clock; target receives the last time read back. */
    bool setDeviceClock(EcrDateTime &target);
    /**
     * Compares what the device reported at identification with the request's
     * Expected items and asks the user about any difference; false (result
     * ResultNotConfirmed) unless nothing differs or the answer is yes.
     */
    bool confirmDevice();
    /** The differences between the device and the request's Expected items, one block each. */
    QStringList deviceDifferences() const;
    /** True when a yes to the device question leads to a command that writes to the device. */
    bool writesAfterConfirmation() const;
    /** The question asked for these differences; writes: whether a yes writes to the device. */
    static QString deviceQuestion(const QStringList &differences, bool writes);
    /** Sends Params, writes and verifies the serial number, checks the fiscalised flag. */
    bool fiscalise();
    /** Reads the fiscal identity texts (and parameters of command 0x95 for country 1). */
    bool readFiscalData();
    /** Erases the device's PEM store and sends the three PEM files. */
    bool sendCertificates();
    /** Sends one PEM file in 32-character pieces and closes it. */
    bool sendFile(int fileNumber, const QString &content, const QString &closing);

    /** Runs one transaction and keeps its result as the operation's. */
    ResultCode transact(std::uint16_t command, const QString &data);
    /** transact() for a command the device may be busy with up to LongBusyLimit; the port remembers it until answered. */
    ResultCode transactLongBusy(std::uint16_t command, const QString &data);

private:
    void postStep();
    void postText(const QString &text);
    int ask(const QString &question, QuestionTopic topic = QuestionGeneral);

    ICL_COMM &m_link;
    CEcrPassport &m_result;
    WorkerOwner *m_owner;
    bool m_deviceConfirmed = false; ///< the user said yes to this device's differences once
    bool m_intentRecorded = false;
};
