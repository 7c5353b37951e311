/*
 * Runs one device operation at a time on a worker and turns its messages into page updates, log
 * entries and history rows. StartOperation prepares the task through prepareTask (port choice, a
 * copy of the request, the planned values), starts the worker and marks the operation running. The
 * worker reports back through handleMessage, which passes questions to the host and notifications
 * to onDeviceNotify. A NotifyIntent writes an unsettled history row before an irreversible send,
 * and NotifyDone runs onDone. onDone stores the final record, builds the result text, writes the
 * log and the history row, and returns the host to idle. A USB removal seen by watchDevices can
 * stop the operation and end it as a port failure.
 */
#include "OperationStarter.h"

#include "app/Journal.h"
#include "app/Texts.h"
#include "devicelink/Worker.h"
#include "devicelink/WorkerQtOwner.h"
#include "fiscal/HistoryEntry.h"
#include "fiscal/OperationLog.h"
#include "fiscal/ResultTexts.h"
#include "history/HistoryRecorder.h"
#include "history/ServerPush.h"
#include "platform/DeviceWatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <system_error>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

/** The USB devices whose removal is examined. */
constexpr platform::UsbId RemovalIds[] = {platform::MakerUsbPort, platform::SecondUsbPort, platform::UsbSerialAdapter};

} // namespace

// m_self is a shared cell holding this pointer; every message callback keeps a copy, so it can
// tell when the starter is gone.
OperationStarter::OperationStarter(Host &host, QObject *context, PortDiscovery discovery)
    : m_host(host)
    , m_context(context)
    , m_discovery(std::move(discovery))
    , m_self(std::make_shared<OperationStarter *>(this))
{
}

OperationStarter::~OperationStarter()
{
    // Messages still on their way find no receiver: the worker frees their payload.
    *m_self = nullptr;
    if (Port.StopEvent)
        Port.StopEvent->set();
}

bool OperationStarter::portChoiceInvalid() const
{
    // Numbers outside 1..256 are invalid; a port that is not Bluetooth must also be usable
    // according to discovery.
    if (Port.ComNumber < 1 || Port.ComNumber > 256)
        return true;
    return !Port.IsBluetooth && !m_discovery.PortUsable(Port.FullName);
}

std::unique_ptr<DeviceTask> OperationStarter::prepareTask(bool fiscalise)
{
    auto task = std::make_unique<DeviceTask>();

    const ProgramContext program = m_host.program();
    // The path is cleared before the stored choice is loaded, so removals are only matched against
    // a path that this load supplies.
    Port.DevicePath.clear();
    m_discovery.loadPortChoice(program.settings, Port, UsbPorts);

    if (portChoiceInvalid()) {
        // The port dialog lists only ports this user may open now: a port closed to
        // the user, or held by another program, would be missing there without a word.
        const QString denied = m_discovery.AccessProblem(Port);
        // A port the user cannot open is reported as the status text, and preparation ends without
        // offering the dialog.
        if (!denied.isEmpty()) {
            StatusText = denied;
            return nullptr;
        }
        // When the dialog ends without a choice, the status names the number that was invalid.
        if (!m_host.chooseComPort()) {
            StatusText = u"%1: COM%2"_s.arg(u"COM port was not selected"_s).arg(Port.ComNumber);
            return nullptr;
        }
        // The dialog stored a new choice, so it is read again; only the lower bound is checked
        // here.
        PortDiscovery::readStoredChoice(program.settings, Port);
        if (Port.ComNumber < 1) {
            StatusText = u"%1: COM%2"_s.arg(UiTexts(texts::ui::InvalidComPortNumber)).arg(Port.ComNumber);
            return nullptr;
        }
    }

    Port.StopEvent = std::make_shared<platform::StopEvent>();
    Port.ChecksumMode = program.checksumMode;
    // Example: a USB virtual port runs at 115200, any port runs at 115200 when the checksum mode
    // is 1, and every other case runs at 9600.
    Port.BaudRate = (Port.IsUsbVcp || Port.ChecksumMode == 1) ? 115200 : 9600;

    task->Port = Port;
    // The task's copy starts closed; Port.IsOpen becomes true only on NotifyStarted.
    task->Port.IsOpen = false;
    task->SpeedMemory = LineSpeedMemory(program.settings, Port.FullName);
    task->Trace = std::make_shared<ExchangeTrace>();
    task->Trace->setListener(m_traceListener);
    task->CodePage = program.codePage;
    auto self = m_self;
    // Each operation gets a new number; the callback drops messages whose number is not the
    // current one, so a late message from an earlier operation returns -1.
    const int operation = ++m_operationNumber;
    task->OwnerWindow = std::make_shared<WorkerQtOwner>(m_context, [self, operation](DeviceMessage &message) {
        OperationStarter *starter = *self;
        // An operation already ended (its port went away) has had its one end: later news of it changes nothing.
        if (!starter || operation != starter->m_operationNumber || !starter->isBusy())
            return -1;
        return starter->handleMessage(message);
    });
    auto request = std::make_unique<CEcrPassport>();
    request->CopyFrom(Record);
    request->Fiscalization.ReadMode = !fiscalise;
    request->Fiscalization.FiscaliseMode = fiscalise;
    // m_requestKind keeps only the flags that operationKind reads, so history rows never need the
    // request that holds the secrets.
    m_requestKind.Fiscalization.SendCertificates = request->Fiscalization.SendCertificates;
    m_requestKind.Fiscalization.FiscaliseMode = fiscalise;
    m_requestKind.Fiscalization.Expected.FiscalState = request->Fiscalization.Expected.FiscalState;
    // The planned values are taken from the full request before ownership moves into the task.
    m_planned = historyentry::plannedValues(*request);
    task->Request = std::move(request);
    return task;
}

bool OperationStarter::StartOperation(bool fiscalise)
{
    m_host.setProgress(0);
    // Progress is reset first; an open port or a running operation returns true without starting
    // another.
    if (Port.IsOpen || isBusy())
        return true;
    try {
        std::unique_ptr<DeviceTask> task = prepareTask(fiscalise);
        if (!task) {
            // No stop event is left behind after a failed preparation, so stop() and stopAndDrain
            // find nothing running.
            Port.StopEvent.reset();
            return false;
        }
        if (m_taskSetup)
            m_taskSetup(*task);
        m_host.setDeviceIdle(false);
        LastOperationOk = false;
        m_resultOk = false;
        m_trace = task->Trace;
        m_started = QDateTime::currentDateTime();
        // This one id names both the intent row and the final history row of this operation.
        m_historyId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_intentFailure.clear();
        m_portLabel = ::Worker::portLabel(task->Port);
        // An explicit OperationName wins and is cleared, so it applies to this operation only.
        m_operation = !OperationName.isEmpty()                ? OperationName
                      : Record.Fiscalization.SendCertificates ? u"certificate transfer"_s
                      : fiscalise                             ? u"fiscalise"_s
                                                              : u"read"_s;
        OperationName.clear();
        m_progressPort.clear();
        Worker = ::Worker::start(std::move(task));
        // A worker that did not start is thrown to the handlers below, which log it and undo the
        // busy state.
        if (!Worker)
            throw std::runtime_error("worker not started");
        // m_logPending makes writeLog write at most once for this operation.
        m_logPending = true;
        m_host.operationRunning(true);
        // The device shown so far may not be the one on the line now.
        m_host.showDevice(DeviceFacts::whileChecking(m_portLabel));
        return true;
    } catch (const std::system_error &e) {
        LogException(e, JournalPlatformException);
    } catch (const std::exception &e) {
        LogException(e, JournalOtherException);
    } catch (...) {
        LogError(QString(), JournalOtherException);
    }
    // After any exception, the stop event is dropped and the host shown idle, and false tells the
    // caller nothing started.
    Port.StopEvent.reset();
    m_host.setDeviceIdle(true);
    return false;
}

int OperationStarter::handleMessage(DeviceMessage &message)
{
    if (message.Message == WM_DEVICE_QUESTION) {
        const int answer = onDeviceQuestion(message.WParam, message.Text.get(), int(message.LParam));
        // The question's text is released once answered; notifications instead hand their text and
        // record on by ownership.
        message.Text.reset();
        return answer;
    }
    if (message.Message == WM_DEVICE_NOTIFY)
        return onDeviceNotify(message.WParam, message.LParam, std::move(message.Text), std::move(message.Record));
    return 0;
}

QString OperationStarter::withBusySentence(const QString &statusText, long seconds)
{
    // The sentence ends in "...": an older one, up to its dots, gives way to the new.
    const QString sentence = UiTexts(texts::ui::BusyStillRunning);
    const QString busyStart = sentence.left(sentence.indexOf(u"%1"_s));
    QString text = statusText;
    const qsizetype start = text.indexOf(busyStart);
    if (start >= 0) {
        const qsizetype dots = text.indexOf(u"..."_s, start + busyStart.size());
        if (dots < 0)
            text.truncate(start);
        else
            text.remove(start, dots + 3 - start);
    }
    return text + sentence.arg(seconds);
}

int OperationStarter::onDeviceNotify(int event, std::uint32_t lParam, std::unique_ptr<QString> text,
                                     std::unique_ptr<CEcrPassport> record)
{
    // While the host is closing, only the port state and the flags change; nothing on the screen
    // is touched.
    const bool touchUi = !m_host.isClosing();
    switch (event) {
    case NotifyStarted:
        Port.IsOpen = true;
        if (touchUi)
            m_host.stepProgress();
        break;
    case NotifyBusy:
        if (!touchUi)
            break;
        m_host.stepProgress();
        if (!m_progressPort.isEmpty()) {
            // The low 16 bits of lParam are the seconds the device has been busy.
            QString progress = UiTexts(texts::ui::DeviceBusyFor).arg(m_progressPort).arg(lParam & 0xFFFF);
            if (m_uninterruptible)
                progress += u": "_s + uninterruptibleText();
            setProgressText(progress);
        }
        if (m_host.hasStatusBox()) {
            StatusText = withBusySentence(StatusText, long(lParam & 0xFFFF));
            m_host.showStatus(StatusText);
        }
        break;
    case NotifyStep:
        if (touchUi)
            m_host.stepProgress();
        break;
    case NotifyText:
        if (touchUi) {
            m_host.stepProgress();
            // Text from the worker wins; otherwise only the known note number maps to a text, and
            // any other case shows nothing.
            const QString shown = text ? *text
                                  : lParam == NoteBusyWithEarlierCommand ? UiTexts(texts::ui::BusyEarlierCommand)
                                                                          : QString();
            if (m_host.hasStatusBox() && !shown.isEmpty()) {
                StatusText = u"'%1'\r\n"_s.arg(shown);
                m_host.showStatus(StatusText);
            }
        }
        break;
    case NotifyProgress:
        if (!touchUi || !text)
            break;
        // A progress text "port<TAB>baud" is split at its last tab into the two arguments; without
        // a tab it is shown whole.
        if (const qsizetype tab = text->lastIndexOf(u'\t'); tab >= 0)
            m_progressPort = UiTexts(texts::ui::PortAtBaud).arg(text->left(tab), text->mid(tab + 1));
        else
            m_progressPort = *text;
        // A nonzero lParam goes into the no-answer text together with the port.
        setProgressText(lParam == 0 ? m_progressPort : UiTexts(texts::ui::NoAnswerFor).arg(m_progressPort).arg(lParam));
        break;
    case NotifyUninterruptible:
        // The flag is set even while closing, because onDeviceChanged reads it to decide whether a
        // removal may stop the operation.
        m_uninterruptible = true;
        if (!touchUi)
            break;
        m_host.operationUninterruptible();
        if (!m_progressPort.isEmpty())
            setProgressText(m_progressPort + u": "_s + uninterruptibleText());
        break;
    // The value recordIntent returns goes back to the worker as the message's answer.
    case NotifyIntent: return recordIntent(std::uint16_t(lParam), std::move(record));
    case NotifyDone: return onDone(std::move(record));
    default: break;
    }
    return 0;
}

int OperationStarter::onDeviceQuestion(int kind, const QString *text, int topic)
{
    // A kind above 6, or a question without text, is answered yes without asking the user.
    if (kind > 6 || !text)
        return AnswerYes;
    if (topic == QuestionDevice)
        return m_host.askDevice(*text);
    return m_host.askQuestion(kind, *text);
}

void OperationStarter::setProgressText(const QString &text)
{
    ProgressText = text;
    m_host.showProgress(ProgressText);
}

void OperationStarter::writeLog()
{
    if (!m_logPending || !m_trace)
        return;
    // The flag is cleared before writing, so the log is written at most once even if writing
    // fails.
    m_logPending = false;
    OperationLog::Entry entry;
    entry.id = OperationLog::newId(m_started);
    entry.started = m_started;
    entry.ended = QDateTime::currentDateTime();
    entry.operation = m_operation;
    entry.port = m_portLabel;
    entry.record = &Record;
    entry.resultText = StatusText;
    entry.ok = m_resultOk;
    const OperationLog log = OperationLog::forProgram(m_host.program());
    // The operation's result stands; only its record is missing, and the result text says so.
    const QString failed = log.write(entry, *m_trace);
    if (!failed.isEmpty())
        StatusText += u"\r\nThe operation log could not be written: "_s + failed;
    // The row names the trace file only when a log folder exists.
    recordHistory(log.folder().isEmpty() ? QString() : log.traceFile(entry.ended.date()));
}

QString OperationStarter::historyFolder(const ProgramContext &program) const
{
    // The history lives in the application-data folder, the one the log folder is in.
    return program.logFolder.isEmpty() ? QString() : QFileInfo(program.logFolder).path();
}

int OperationStarter::recordIntent(std::uint16_t command, std::unique_ptr<CEcrPassport> identity)
{
    const ProgramContext program = m_host.program();
    const QString dataFolder = historyFolder(program);
    if (dataFolder.isEmpty() || !m_trace)
        return 0;
    // An empty record stands in when the worker sent no identity.
    const CEcrPassport none;
    historyentry::Ending ending;
    ending.id = m_historyId;
    ending.request = &m_requestKind;
    ending.final = identity ? identity.get() : &none;
    // ended is false, so a value not yet carried is Unknown rather than NotSent.
    ending.sent = historyentry::settle(m_planned, m_trace->deliveries(), false);
    ending.started = m_started;
    ending.ended = QDateTime::currentDateTime();
    ending.resultText =
        u"Outcome unknown: this row was written as the device was about to be sent what cannot be "
        "undone (0x%1). Had the operation ended, its result would stand here: the program ended "
        "first (killed, a power cut). Read the device to learn what it took."_s.arg(command, 2, 16, QLatin1Char('0'))
            .toUpper()
            .replace(u"0X"_s, u"0x"_s);
    ending.traceFile = QString();
    ending.trace = m_trace->lines().join(u'\n');
    ending.fiscalBefore = m_trace->firstFiscalState();
    ending.country = Country;
    // An unsettled row never reads ok and has no fiscal state after, in row().
    ending.settled = false;
    const history::RecordOutcome outcome =
        history::HistoryRecorder(dataFolder).record(historyentry::row(ending, program));
    // A lost row keeps its note for onDone to append, and the answer 1 goes back to the worker.
    if (outcome.lost()) {
        m_intentFailure = outcome.note;
        m_trace->note(u"the operation could not be put on record: nothing that cannot be undone is sent"_s);
        return 1;
    }
    return 0;
}

void OperationStarter::recordHistory(const QString &traceFile)
{
    const ProgramContext program = m_host.program();
    const QString dataFolder = historyFolder(program);
    if (dataFolder.isEmpty())
        return;
    historyentry::Ending ending;
    ending.id = m_historyId;
    ending.request = &m_requestKind;
    ending.final = &Record;
    // ended is true here: anything never carried is now NotSent.
    ending.sent = historyentry::settle(m_planned, m_trace->deliveries(), true);
    ending.started = m_started;
    ending.ended = QDateTime::currentDateTime();
    ending.resultText = OperationLog::shownResultText(StatusText, &Record, *m_trace);
    ending.ok = m_resultOk;
    ending.traceFile = traceFile;
    ending.trace = m_trace->lines().join(u'\n');
    ending.fiscalBefore = m_trace->firstFiscalState();
    ending.clockSet = m_trace->clockSet();
    ending.country = Country;
    const history::HistoryRow row = historyentry::row(ending, program);
    const history::RecordOutcome outcome = history::HistoryRecorder(dataFolder).record(row);
    // When the row was lost, no history id is kept for it.
    m_lastHistoryId = outcome.lost() ? QString() : row.id;
    // The operation's result stands; the text only adds where its row is (or that it is lost).
    if (!outcome.note.isEmpty())
        StatusText += u"\r\n"_s + outcome.note;
    history::ServerPush::afterOperation(dataFolder, program.settings);
}

QString OperationStarter::uninterruptibleText()
{
    return UiTexts(texts::ui::CannotBeInterrupted);
}

QString OperationStarter::removedWhileUninterruptibleText()
{
    return u"The port's USB device was removed while the device was registering: the device may have registered. "
           "Read it once it is connected again to see its state."_s;
}

void OperationStarter::stop()
{
    if (Port.StopEvent)
        Port.StopEvent->set();
}

int OperationStarter::onDone(std::unique_ptr<CEcrPassport> record)
{
    const bool closing = m_host.isClosing();
    // The port is marked closed and the stop event dropped first; stopAndDrain tests that stop
    // event to see that the operation ended.
    Port.IsOpen = false;
    Port.StopEvent.reset();
    m_uninterruptible = false;
    StatusText.clear();

    // A missing record is replaced by an empty one, so the steps below always have one to read.
    if (!record)
        record = std::make_unique<CEcrPassport>();
    // The request's secrets end here (the worker has dropped its copies): the final record holds only masks.
    Record.Fiscalization.WipeSecrets();
    Record.CopyFrom(*record);
    if (!Record.Fiscalization.FiscaliseMode && !closing)
        m_host.viewUpdate(1, 0);
    m_lastResult = record->ResultCode;
    record.reset();

    const ProgramContext program = m_host.program();
    ResultContext context;
    context.tanzanianView = program.tanzanianView;
    context.kazakhView = program.kazakhView;
    context.appTitle = program.appTitle;
    const OperationResult result = ResultTexts::build(Record, context);
    StatusText = result.text;
    // std::exchange reads and clears the removal flag; its note is added only when the operation
    // failed (nonzero result code).
    if (std::exchange(m_removedWhileUninterruptible, false) && Record.ResultCode != 0)
        StatusText += u"\r\n"_s + removedWhileUninterruptibleText();
    // A certificate transfer rides on a read but leaves the page's fields as they were.
    if (!Record.Fiscalization.FiscaliseMode && !Record.Fiscalization.SendCertificates && !closing) {
        if (const QString note = m_host.readNote(); !note.isEmpty())
            StatusText += u"\r\n"_s + note;
    }
    if (!m_intentFailure.isEmpty())
        StatusText += u"\r\n"_s + m_intentFailure;
    // A registration the device did not take is shown with its note, but it is no success.
    m_resultOk = result.ok && !(m_registers && Record.Fiscalization.FiscaliseMode && !Record.Fiscalised);
    LastDevice = DeviceFacts::of(Record, m_progressPort.isEmpty() ? m_portLabel : m_progressPort);
    if (!closing)
        m_host.showDevice(LastDevice);
    // m_holdLog is set while a removal drains, so the worker's own stopped end is not logged.
    // writeLog must come before the Record.Reset below, because its entry points at Record.
    if (!m_holdLog)
        writeLog();
    if (!closing && !ProgressText.isEmpty())
        setProgressText(QString());
    if (!closing)
        m_host.showStatus(StatusText);
    // The record is reset only on failure, after the log and the device facts have used it.
    if (result.ok) {
        LastOperationOk = true;
    } else {
        Record.Reset();
        LastOperationOk = false;
    }
    if (!closing) {
        m_host.operationRunning(false);
        m_host.viewUpdate(0, 1);
        m_host.setProgress(100);
    }
    m_host.setDeviceIdle(true);
    // Wakes a stopAndDrain waiting for this end.
    if (m_drainLoop)
        m_drainLoop->quit();
    return 0;
}

void OperationStarter::watchDevices()
{
    // The watcher is created once; later calls do nothing.
    if (m_watcher)
        return;
    m_watcher = platform::DeviceWatcher::create();
    QObject::connect(m_watcher.get(), &platform::DeviceWatcher::deviceChanged, m_watcher.get(),
                     [this](const platform::DeviceNotice &notice) { onDeviceChanged(notice); });
}

bool OperationStarter::stopAndDrain(int timeoutMs)
{
    // With no operation running, the method returns true at once.
    if (!Port.StopEvent)
        return true;
    Port.StopEvent->set();
    if (m_drainLoop)
        return false; // already draining further up the stack
    QEventLoop loop;
    // The timeout bounds the wait; the return value tells whether onDone cleared the stop event
    // within it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    m_drainLoop = &loop;
    loop.exec();
    m_drainLoop = nullptr;
    return !Port.StopEvent;
}

void OperationStarter::onDeviceChanged(const platform::DeviceNotice &notice)
{
    // On arrival, only the maker's two USB ids refresh UsbPorts, and only the first id that
    // matches is used.
    if (notice.Event == platform::DeviceNotice::Arrival) {
        for (const platform::UsbId &id : {platform::MakerUsbPort, platform::SecondUsbPort}) {
            if (notice.matches(id)) {
                m_discovery.FindUsbPorts(id.vendorText(), id.productText(), UsbPorts);
                break;
            }
        }
        return;
    }
    // On removal, a device matching none of the three ids is ignored.
    bool examined = false;
    for (const platform::UsbId &id : RemovalIds)
        examined = examined || notice.matches(id);
    if (!examined)
        return;

    if (!Port.DevicePath.isEmpty() && notice.Name.compare(Port.DevicePath, Qt::CaseInsensitive) == 0) {
        // While uninterruptible, nothing is stopped: the removal is only noted and flagged for
        // onDone's text.
        if (Port.StopEvent && m_uninterruptible) {
            // Nothing stops the device now: the worker's own end, when its exchange fails, is the one result.
            if (m_trace)
                m_trace->note(u"the port's USB device was removed while the device was registering"_s);
            m_removedWhileUninterruptible = true;
        } else if (Port.StopEvent) {
            // The worker's own end (stopped) is not how the operation ended: the log waits for the one below.
            if (m_trace)
                m_trace->note(u"the port's USB device was removed"_s);
            // The log is held while the worker drains; then a replacement end with
            // ResultPortOpenFailed is the one that gets logged and shown.
            m_holdLog = true;
            stopAndDrain(DrainMs);
            m_holdLog = false;
            // When the application is closing, no replacement end is sent, and the path and
            // UsbPorts are left as they are.
            if (QCoreApplication::closingDown())
                return;
            // The worker's own end (stopped) is replaced by what happened: the port is gone.
            auto gone = std::make_unique<CEcrPassport>();
            gone->ResultCode = ResultPortOpenFailed;
            onDone(std::move(gone));
        }
        // The path is cleared, so a second notice for the same device does nothing here.
        Port.DevicePath.clear();
    }
    // Every examined removal drops the device's path from UsbPorts.
    UsbPorts.removePath(notice.Name);
}
