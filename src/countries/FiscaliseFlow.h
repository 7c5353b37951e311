#pragma once

#include "countries/CountryForm.h"

#include <QObject>
#include <QTimer>

#include <list>
#include <optional>

class OperationStarter;

/**
 * The Fiscalise/Send of a country page, the same for the window and
 * kassonic-cli: the checks, and for a page that reads first the read (with
 * the page's bound on the wait), the confirmation of what it obtained, the
 * checks again on the values as the read left them, then the fiscalisation of
 * exactly what was confirmed. A failed check, a read the form refuses, a
 * declined confirmation or a busy link ends the flow with nothing sent; any
 * other failed read is shown with the confirmation, which decides.
 *
 * The front end supplies only what asks the person and what shows the
 * result; it hands the flow the starter's events (a record reached the page,
 * an operation ended) and keeps its own handling for what the flow does not
 * take. The device's own question (the device differs from the form) is
 * asked by the starter's host, as for every operation.
 */
class FiscaliseFlow
{
public:
    /** How a flow ended. */
    enum class Outcome {
        Refused,    ///< a check refused the values; nothing was read or sent
        NotStarted, ///< an operation could not start (the reason is the result text)
        ReadFailed, ///< the read did not obtain what the send needs (failed or not); its result text stands
        Declined,   ///< the person did not confirm
        Sent,       ///< the fiscalisation has started
    };

    /** What a front end supplies. */
    class Front
    {
    public:
        virtual ~Front() = default;
        /** A check refused the values: show its message and what it names. */
        virtual void showCheck(const CountryForm::Check &check) = 0;
        /** Asks the person to confirm what is about to be sent; true goes on. */
        virtual bool confirm(const Confirmation &shown) = 0;
        /** Shows the starter's result text (it changed outside an operation's end). */
        virtual void showResult() = 0;
        /** The read before the confirmation brought values into the form. */
        virtual void formChanged() { }
        /** Inputs off (true) while the flow reads and asks. */
        virtual void lockInputs(bool locked) { Q_UNUSED(locked); }
        /** The flow is over; with Sent the fiscalisation runs on and ends as any operation. */
        virtual void finished(Outcome outcome) { Q_UNUSED(outcome); }
        /** True while the front end goes away: nothing more is asked or started. */
        virtual bool closing() const { return false; }
    };

    FiscaliseFlow(CountryForm &form, OperationStarter &starter, Front &front);
    ~FiscaliseFlow();
    FiscaliseFlow(const FiscaliseFlow &) = delete;
    FiscaliseFlow &operator=(const FiscaliseFlow &) = delete;

    /** Starts: the checks on the form's values, then the read or the fiscalisation. */
    void start();
    /** True from start() until finished() has been called. */
    bool running() const { return m_stage != Stage::None; }
    /** True while the read runs and the confirmation has not opened. */
    bool waitingForRead() const { return m_stage == Stage::Reading; }
    /**
     * The starter's record reached the page (WM_VIEW_UPDATE 1,0). True when
     * the flow took it: the page shows nothing else of it.
     */
    bool takeRecord(const CEcrPassport &record);
    /** An operation ended (WM_VIEW_UPDATE 0,1). True when it was the flow's read. */
    bool operationEnded();

    /** The result text when the link is still busy as the confirmed fiscalisation would start. */
    static QString busyAfterConfirmationText();
    /** What the operation log calls a page's fiscalisation: "fiscalise (Registrace)". */
    static QString operationName(const CountryForm &form);

private:
    enum class Stage {
        None,
        Reading,       ///< the read runs; the confirmation opens at its end or after the page's wait
        Confirming,    ///< the confirmation is open; the read may still run
        SendAfterRead, ///< confirmed while the read ran: sent once it has ended well
        EndAfterRead,  ///< declined while the read ran: the flow ends with the read
    };

    void confirmAndSend();
    void send();
    /** True (with the reason in the result text) when the ended read failed or the form refuses what it brought. */
    bool readRefused();
    /** Ends the flow with outcome, once the read that may still run has ended. */
    void endWith(Outcome outcome);
    void finish(Outcome outcome);
    void wipeConfirmed();

    CountryForm &m_form;
    OperationStarter &m_starter;
    Front &m_front;
    Stage m_stage = Stage::None;
    Outcome m_endOutcome = Outcome::Declined;       ///< how EndAfterRead ends
    std::optional<CountryForm::Check> m_refusal; ///< a check that failed after the read, shown at the end
    QObject m_context;
    QTimer m_readWait;
    std::list<structTrmPars> m_params; ///< the parameters the confirmation showed
    QString m_target;                  ///< and the serial number it showed
    structDeviceCheck m_expected;      ///< what the device must be for that send
    QString m_readFailure;             ///< the result of the read before the confirmation, when it failed
};
