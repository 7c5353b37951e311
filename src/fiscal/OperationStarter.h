#pragma once

#include "app/ProgramContext.h"
#include "devicelink/DeviceTask.h"
#include "devicelink/ExchangeTrace.h"
#include "devicelink/PortDiscovery.h"
#include "devicelink/PortSettings.h"
#include "devicelink/ResultCodes.h"
#include "devicelink/WorkerOwner.h"
#include "fiscal/DeviceFacts.h"
#include "fiscal/HistoryEntry.h"
#include "history/HistoryRow.h"
#include "records/EcrPassport.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

class QEventLoop;
class QObject;
class Worker;
namespace platform {
class DeviceWatcher;
struct DeviceNotice;
} // namespace platform

/**
 * The part of a fiscal page that is not a widget: starts one device operation
 * on a worker thread, turns the worker's events into the page's result text,
 * progress and view updates, stops the operation when its USB device goes
 * away, and hands the final record back. The page (widget or command line)
 * supplies what the user sees through Host. Lives on the user-interface
 * thread; every member is touched only there.
 */
class OperationStarter
{
public:
    /** What the starter asks of the page; every call comes on the user-interface thread. */
    class Host
    {
    public:
        virtual ~Host() = default;
        /** One step of the page's progress control (only while registered). */
        virtual void stepProgress() { }
        /** Sets the progress control's position (only while registered). */
        virtual void setProgress(int position) { Q_UNUSED(position); }
        /** True once the page has registered its result box. */
        virtual bool hasStatusBox() const { return false; }
        /** Shows text in the result box. */
        virtual void showStatus(const QString &text) { Q_UNUSED(text); }
        /** WM_VIEW_UPDATE: (0,1) enable inputs, (0,0) disable, (1,1) controls to record, (1,0) record to controls. */
        virtual void viewUpdate(int wParam, int lParam)
        {
            Q_UNUSED(wParam);
            Q_UNUSED(lParam);
        }
        /** True while the page is being destroyed. */
        virtual bool isClosing() const { return false; }
        /** A question of kind 0..6 with its text; returns the button (6 yes, 7 no, ...). */
        virtual int askQuestion(int kind, const QString &text)
        {
            Q_UNUSED(kind);
            Q_UNUSED(text);
            return AnswerYes;
        }
        /**
         * The device differs from what the operation expects (both values in text);
         * yes (6) goes on (perhaps with what cannot be undone), any other answer sends nothing.
         */
        virtual int askDevice(const QString &text) { return askQuestion(QuestionYesNo, text); }
        /**
         * The port and speed in use with the seconds waited or busy
         * ("COM3 (/dev/ttyUSB0), 115200 baud, no answer for 7 s"); empty once the operation has ended.
         */
        virtual void showProgress(const QString &text) { Q_UNUSED(text); }
        /** What the device is, after every operation (before a failure resets the record). */
        virtual void showDevice(const DeviceFacts &facts) { Q_UNUSED(facts); }
        /** An operation has started (true) or ended (false): the page offers Stop meanwhile. */
        virtual void operationRunning(bool running) { Q_UNUSED(running); }
        /**
         * A command that cannot be undone has gone out: until the operation ends,
         * Stop is no longer offered (the device finishes whatever the PC does).
         */
        virtual void operationUninterruptible() { }
        /** Shows the COM port dialog modally; true when it ended with OK. */
        virtual bool chooseComPort() { return false; }
        /** The program run the operation serves: its settings, code page, model, logs and page. */
        virtual ProgramContext program() const = 0;
        /**
         * After a read has filled the page: a sentence naming the values it shows as
         * reported that its fields do not take; empty when there are none.
         */
        virtual QString readNote() const { return QString(); }
        /** The device is free (true) or taken by an operation (false); the program's commands follow it. */
        virtual void setDeviceIdle(bool idle) { Q_UNUSED(idle); }
    };

    /** Time the page keeps dispatching messages for a stopping worker. */
    static constexpr int DrainMs = 3000;
    /** Journal codes of exceptions inside StartOperation. */
    static constexpr int JournalPlatformException = 58;
    static constexpr int JournalOtherException = 59;

    /** context: the object on whose thread the worker's messages are handled (the page). */
    OperationStarter(Host &host, QObject *context, PortDiscovery discovery = PortDiscovery());
    ~OperationStarter();
    OperationStarter(const OperationStarter &) = delete;
    OperationStarter &operator=(const OperationStarter &) = delete;

    /**
     * Starts a read (fiscalise false) or a fiscalisation on a worker thread.
     * True when started and when one is already running; false with the reason
     * in StatusText when nothing could be started.
     */
    bool StartOperation(bool fiscalise);

    /** Handles one message of the worker (WM_DEVICE_NOTIFY or WM_DEVICE_QUESTION); returns the answer. */
    int handleMessage(DeviceMessage &message);
    /** WM_DEVICE_NOTIFY: event, lParam and the payload (taken over); returns 0. */
    int onDeviceNotify(int event, std::uint32_t lParam, std::unique_ptr<QString> text,
                       std::unique_ptr<CEcrPassport> record);
    /** WM_DEVICE_QUESTION: kind, text and topic; above 6 or without a text the answer is 6 unasked. */
    int onDeviceQuestion(int kind, const QString *text, int topic = QuestionGeneral);
    /** The done event: takes the final record over, shows the result text, ends the operation. */
    int onDone(std::unique_ptr<CEcrPassport> record);

    /** Starts watching USB devices so that removing the one in use stops the operation. */
    void watchDevices();
    /** A device arrival or removal (from the watcher, or a test). */
    void onDeviceChanged(const platform::DeviceNotice &notice);
    /**
     * Signals the stop event of a running operation and keeps dispatching
     * messages up to timeoutMs until its done event has been handled.
     * True when no operation is running afterwards.
     */
    bool stopAndDrain(int timeoutMs = DrainMs);
    /**
     * Asks a running operation to stop; it ends at its next wait with "Stopped
     * by user". Once it has sent what cannot be undone, nothing stops it.
     */
    void stop();

    /** The progress line's words while the device works on what cannot be undone. */
    static QString uninterruptibleText();
    /** Added to a failed result when the port's USB device went away during what cannot be undone. */
    static QString removedWhileUninterruptibleText();
    /** True from the first command that cannot be undone until the done event: stopping changes nothing. */
    bool isUninterruptible() const { return m_uninterruptible; }
    /** True from StartOperation until the done event has been handled. */
    bool isBusy() const { return bool(Port.StopEvent); }
    /** The result code of the last done event handled (0 before any). */
    ResultCode lastResult() const { return m_lastResult; }
    /**
     * Whether a fiscalisation of the page registers the device: it has then
     * succeeded only when the device reports itself fiscalised afterwards.
     */
    void setRegisters(bool registers) { m_registers = registers; }
    /** Called with every task before its worker starts (tests set the clock or link knobs). */
    void setTaskSetup(std::function<void(DeviceTask &task)> setup) { m_taskSetup = std::move(setup); }
    /** Receives every line of the exchange trace as the operation runs (on the worker's thread). */
    void setTraceListener(ExchangeTrace::Listener listener) { m_traceListener = std::move(listener); }
    /** The trace of the running or last operation; null before the first. */
    std::shared_ptr<const ExchangeTrace> trace() const { return m_trace; }
    /**
     * Whether the last operation succeeded, the one rule the window, kassonic-cli, the history and
     * the operation log show: it ended without errors, and a registration was taken by the device
     * (one the device did not take is shown with its note, and is a failure).
     */
    bool succeeded() const { return m_resultOk; }
    /** The service-history id of the last operation recorded; empty before any. */
    QString lastHistoryId() const { return m_lastHistoryId; }

    /** StatusText with its earlier busy sentence replaced by one for seconds. */
    static QString withBusySentence(const QString &statusText, long seconds);

    PortSettings Port;                ///< the page's port; IsOpen from the start event to the done event
    CEcrPassport Record;              ///< the page's device record
    QString StatusText;               ///< the result text
    bool LastOperationOk = false;     ///< set when the last operation ended without errors
    PortList UsbPorts;                ///< the maker's USB ports found at the last start or arrival
    std::shared_ptr<::Worker> Worker; ///< the last started operation
    /** What the operation log calls the next operation; empty: read, fiscalise or certificate transfer. */
    QString OperationName;
    QString ProgressText;   ///< the port, speed and seconds shown while an operation runs
    DeviceFacts LastDevice; ///< what the last operation found out about the device
    QString Country;        ///< the page's country code, as the service history names it

private:
    std::unique_ptr<DeviceTask> prepareTask(bool fiscalise);
    bool portChoiceInvalid() const;
    void setProgressText(const QString &text);
    void writeLog();
    void recordHistory(const QString &traceFile);
    /** NotifyIntent: the row with its outcome unknown, on disk before command goes out; 0 when it is kept. */
    int recordIntent(std::uint16_t command, std::unique_ptr<CEcrPassport> identity);
    /** The application-data folder the history lives in; empty when the program keeps none. */
    QString historyFolder(const ProgramContext &program) const;

    Host &m_host;
    QObject *m_context;
    PortDiscovery m_discovery;
    std::shared_ptr<OperationStarter *> m_self;
    std::unique_ptr<platform::DeviceWatcher> m_watcher;
    std::function<void(DeviceTask &task)> m_taskSetup;
    QEventLoop *m_drainLoop = nullptr;
    ResultCode m_lastResult = 0;
    bool m_registers = false;
    ExchangeTrace::Listener m_traceListener;
    std::shared_ptr<ExchangeTrace> m_trace; ///< the trace of the running or last operation
    bool m_logPending = false;              ///< the running operation is not in the log yet
    QDateTime m_started;
    QString m_operation;
    QString m_portLabel;
    QString m_progressPort;
    bool m_holdLog = false;                      ///< the done event that follows, not this one, ends the operation
    CEcrPassport m_requestKind;                  ///< the running request's flags and expected state, no values
    QList<historyentry::PlannedValue> m_planned; ///< what the running request sends, secrets masked
    QString m_historyId;                         ///< the running operation's id in the service history
    QString m_intentFailure;                     ///< why its row could not be kept before what cannot be undone
    QString m_lastHistoryId;
    bool m_resultOk = false;                    ///< how the operation being ended ended
    bool m_uninterruptible = false;             ///< the running operation has sent what cannot be undone
    bool m_removedWhileUninterruptible = false; ///< its port's USB device went away meanwhile
    int m_operationNumber = 0;                  ///< counts the operations started; the worker's messages carry theirs
};
