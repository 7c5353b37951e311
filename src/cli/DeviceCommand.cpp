#include "DeviceCommand.h"

#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "cli/ConfirmPrompt.h"
#include "cli/PasswordPrompt.h"
#include "cli/RecordJson.h"
#include "cli/TerminalHost.h"
#include "cli/TerminalLine.h"
#include "countries/CertificateTransfer.h"
#include "countries/FiscaliseFlow.h"
#include "devicelink/FixedPort.h"
#include "fiscal/OperationStarter.h"
#include "fiscal/ResultTexts.h"
#include "platform/PortAccess.h"
#include "platform/Secret.h"
#include "platform/StopSignal.h"
#include "templates/TemplateFile.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using platform::wipe;

namespace {

/** This run as the device operations see it. */
ProgramContext programContext()
{
    const CKassonicApp *app = CKassonicApp::instance();
    return app ? app->context() : ProgramContext();
}

} // namespace

namespace {
QString g_outputError; ///< why the first failed write to stdout failed
} // namespace

void printOut(const QString &text)
{
    QString error;
    if (!terminal::write(terminal::Stream::Out, text, &error) && g_outputError.isEmpty())
        g_outputError = error;
}

QString outputFailure()
{
    // what the C library still held is written now, so its failure counts too
    errno = 0;
    if (g_outputError.isEmpty() && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        g_outputError = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    return g_outputError;
}

void printError(const QString &text)
{
    terminal::write(terminal::Stream::Err, u"kassonic-cli: "_s + text + u'\n');
}

namespace {

/**
 * Ctrl-C: stops the operation through its stop event, as closing the page does;
 * once the device works on what cannot be undone, says at once that the run
 * waits for the device's own end instead.
 */
void interrupt(OperationStarter &starter)
{
    if (starter.isUninterruptible()) {
        printError(OperationStarter::uninterruptibleText()
                   + u": this run cannot be stopped and waits for the device to finish"_s);
        return;
    }
    starter.stopAndDrain(OperationStarter::DrainMs);
}

} // namespace

DeviceCommand::DeviceCommand(const CliOptions &options, CountryForm &form)
    : m_options(options)
    , m_form(form)
{
}

int DeviceCommand::cannotRun(const QString &message) const
{
    printError(QString(message).replace(u"\r\n"_s, u"\n"_s));
    return ExitCannotRun;
}

int DeviceCommand::read()
{
    m_form.clear();
    return run(false);
}

QString DeviceCommand::applyAssignment(CountryForm &form, const QString &key, const QString &value)
{
    // A secret given here would stand in the process list and the shell's history.
    const int field = form.fieldOfKey(key);
    if (field >= 0 && form.fields()[size_t(field)].secret) {
        const FieldSpec &row = form.fields()[size_t(field)];
        QString refused = u"'%1' is a secret: it is never taken from the command line"_s.arg(row.caption);
        if (row.secretVariable)
            refused += u"; it comes from the template, %1 or a prompt without echo"_s.arg(
                QLatin1StringView(row.secretVariable));
        return refused;
    }
    const QString refused = form.setByKey(key, value);
    if (refused.isEmpty() || !refused.startsWith(u"unknown key"_s))
        return refused;
    return refused + u" (keys: "_s + form.keys().join(u", "_s) + u')';
}

QString DeviceCommand::prepareForm()
{
    const QString path = m_options.positional.value(0);
    const TemplateOutcome outcome = TemplateFile::read(path, programContext().codePage);
    if (!outcome.ok())
        return outcome.message;
    m_form.loadTemplate(outcome.text);
    // The page's edits would drop what they refuse: such a template is refused, not changed.
    QString reason;
    if (m_form.refusedField(&reason) >= 0)
        return reason;
    for (const auto &[key, value] : m_options.sets) {
        // The page's read-only edits take nothing typed: only a read or a template fills them.
        const int field = m_form.fieldOfKey(key);
        if (field >= 0 && m_form.fields()[size_t(field)].readOnly && !m_form.fields()[size_t(field)].secret)
            return u"'%1' is filled only by a read or a template"_s.arg(m_form.fields()[size_t(field)].caption);
        const QString refused = applyAssignment(m_form, key, value);
        if (!refused.isEmpty())
            return refused;
    }
    const int operation = m_form.table().operationChoice;
    if (m_options.operation >= 0) {
        if (operation < 0)
            return u"--operation: this page has no operation choice"_s;
        const ChoiceSpec &choice = m_form.choices()[size_t(operation)];
        if (m_options.operation >= choice.items.size()) {
            QStringList choices;
            for (int i = 0; i < choice.items.size(); ++i)
                choices << u"%1 %2"_s.arg(i).arg(choice.items[i]);
            return u"--operation: no such choice (%1)"_s.arg(choices.join(u", "_s));
        }
        m_form.setChoice(operation, QString::number(m_options.operation));
    }
    for (const auto &[key, value] : m_options.choices) {
        const int choice = m_form.choiceOfKey(key);
        if (choice < 0) {
            QStringList keys;
            for (const ChoiceSpec &choice : m_form.choices())
                keys << choice.key;
            return u"--choice: unknown choice '%1' (choices: %2)"_s.arg(key, keys.join(u", "_s));
        }
        const QString refused = m_form.refuseChoice(choice, value);
        if (!refused.isEmpty())
            return refused;
        m_form.setChoice(choice, value);
    }
    return takeSecrets();
}

QString DeviceCommand::takeSecrets()
{
    for (size_t f = 0; f < m_form.fields().size(); ++f) {
        const FieldSpec &field = m_form.fields()[f];
        // Only a secret the user supplies is asked for; a template that holds it fills it, as the page's open does.
        if (!field.secret || !field.secretVariable || !m_form.value(int(f)).isEmpty())
            continue;
        QString secret = secretValue(field.secretVariable, field.caption + u": "_s);
        const QString refused = field.refusal(secret);
        if (refused.isEmpty())
            m_form.setValue(int(f), platform::privateCopy(secret));
        wipe(secret);
        if (!refused.isEmpty())
            return refused;
    }
    return QString();
}

int DeviceCommand::fiscalise()
{
    const int status = fiscaliseForm();
    // Neither the form nor the record keeps a copy of a secret after the run.
    m_form.wipeSecrets();
    return status;
}

int DeviceCommand::fiscaliseForm()
{
    const QString refused = prepareForm();
    if (!refused.isEmpty())
        return cannotRun(refused);
    // Without --yes the confirmation is asked on a terminal; with neither nothing is read or sent.
    const bool interactive = terminal::inputIsTerminal() && terminal::isTerminal(terminal::Stream::Err);
    if (m_form.flow() == SendFlow::ReadConfirmSend && !m_options.yes && !interactive)
        return cannotRun(u"this page asks for a confirmation before it sends: add --yes"_s);
    const int overlong = m_form.overlongField();
    if (overlong >= 0)
        return cannotRun(m_form.overlongMessage(overlong));
    return run(true);
}

int DeviceCommand::sendCertificates()
{
    CertificateScheme scheme = CertificateScheme::Czech;
    if (!m_form.certificateScheme(&scheme))
        return cannotRun(u"this country's page has no certificate transfer"_s);
    // The Slovenian page takes its CA certificates from the PKCS#12 file; it has no server certificate.
    if (scheme != CertificateScheme::Czech && !m_options.serverCert.isEmpty())
        return cannotRun(u"--server-cert: this page takes no server certificate"_s);
    // The key would leave this machine in the clear: asked before the file is even opened.
    if (const QString remote = CertificateTransfer::keyCrossesNetwork(m_options.port);
        !remote.isEmpty() && !m_options.yes)
        return cannotRun(texts::get(texts::Table::Network, texts::network::KeyNeedsYes).arg(remote));

    // Chosen files are remembered whole, as the page's browse buttons remember them.
    const auto whole = [](const QString &path) { return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath(); };
    const QString p12 = whole(m_options.p12);
    const QString serverCert =
        m_options.serverCert.isEmpty() ? CertificateTransfer::lastServerCertPath() : whole(m_options.serverCert);
    // nothing is sent when the choice cannot be kept (the listener has said why)
    if (!CertificateTransfer::rememberP12Path(p12)
        || (!m_options.serverCert.isEmpty() && !CertificateTransfer::rememberServerCertPath(serverCert)))
        return ExitCannotRun;

    m_form.clear();
    const CertificateRequest request = CertificateTransfer::request(programContext(), scheme, p12, serverCert);

    QString password = p12Password(scheme);
    CertificateSet set = CertificateExtractor::extract(request, password);
    wipe(password);

    if (set.inputRejected)
        return cannotRun(set.message);
    if (!set.ok) {
        wipe(set.KeyPem);
        if (m_options.json) {
            printOut(QString::fromUtf8(QJsonDocument(QJsonObject{{u"ok"_s, false},
                                                                 {u"status_text"_s, set.message},
                                                                 {u"holder"_s, set.HolderId}})
                                           .toJson(QJsonDocument::Compact))
                     + u'\n');
        } else {
            printOut(set.message + u'\n');
        }
        return ExitFailed;
    }
    m_pending = std::move(set);
    const int status = run(false, m_pending.HolderId);
    wipe(m_pending.KeyPem);
    return status;
}

int DeviceCommand::run(bool fiscalise, const QString &holder)
{
    const bool interactive = terminal::inputIsTerminal() && terminal::isTerminal(terminal::Stream::Err);
    const ClockAnswer answer = m_options.syncClock.value_or(interactive ? ClockAnswer::Ask : ClockAnswer::No);
    const bool progress = !m_options.json && terminal::isTerminal(terminal::Stream::Err);

    TerminalHost host(programContext(), answer, progress);
    // A difference between device and form is asked on a terminal; elsewhere only --yes sends.
    host.setDeviceAnswer(interactive ? DeviceAnswer::Ask : m_options.yes ? DeviceAnswer::Yes : DeviceAnswer::Refuse);
    QObject context;
    std::optional<FixedPort> fixed;
    if (!m_options.port.isEmpty()) {
        fixed.emplace(m_options.port);
        if (const QString refusal = fixed->refusal(); !refusal.isEmpty())
            return cannotRun(refusal);
    }
    OperationStarter starter(host, &context, fixed ? PortDiscovery(fixed->source()) : PortDiscovery());
    host.setStarter(&starter);
    starter.Country = m_form.code();
    // However the run ends, the record keeps no copy of a secret parameter.
    const auto wipeRecord = qScopeGuard([&starter] { starter.Record.Fiscalization.WipeSecrets(); });
    if (m_options.trace) {
        const bool clearLine = progress;
        starter.setTraceListener([clearLine](const QString &line) {
            // One write per line, so lines of the worker and the progress never interleave mid-line.
            terminal::write(terminal::Stream::Err, (clearLine ? terminal::eraseLine(terminal::Stream::Err) : QString())
                                                       + u"trace: "_s + line + u'\n');
        });
    }
    host.setOnRecord([this](const CEcrPassport &record) { m_form.loadRecord(record); });
    host.setReadNote([this] { return m_form.refusedValuesNote(); });
    if (fixed) {
        starter.setTaskSetup([&fixed, &starter](DeviceTask &task) {
            fixed->fixTask(task);
            fixed->fixPort(starter.Port);
        });
    }
    starter.watchDevices();

    if (fiscalise) {
        if (const int status = sendFlow(starter, host); status != ExitOk)
            return status;
        awaitEnd(starter, host);
    } else {
        CEcrPassport &record = starter.Record;
        record.Fiscalization.Reset();
        m_form.prepareRead(record);
        if (CertificateTransfer::storeInRecord(m_pending, record))
            m_form.prepareCertificates(record);
        if (const int status = operate(starter, host, false); status != ExitOk)
            return status;
    }
    // The page's copy no longer holds the key; the final record never did.
    wipe(starter.Record.Fiscalization.KeyPem);
    if (!host.refusedDeviceQuestion().isEmpty()) {
        QString question = host.refusedDeviceQuestion();
        question.replace(u"\r\n"_s, u"\n"_s);
        return cannotRun(question + u"\nNothing was sent: answer on a terminal, or add --yes to go on anyway."_s);
    }
    return report(starter, host, holder);
}

int DeviceCommand::start(OperationStarter &starter, TerminalHost &host, bool fiscalise)
{
    host.rearm();
    if (starter.StartOperation(fiscalise))
        return ExitOk;
    QString reason = starter.StatusText;
    if (host.portDialogWanted())
        reason += u" (name the port with --port=PATH)"_s;
    return cannotRun(reason);
}

bool DeviceCommand::awaitEnd(OperationStarter &starter, TerminalHost &host, int limitMs)
{
    platform::StopOnSignal stopOnSignal([&starter] { interrupt(starter); });
    QEventLoop loop;
    if (limitMs > 0)
        QTimer::singleShot(limitMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    host.waitForEnd(loop);
    return host.ended();
}

int DeviceCommand::operate(OperationStarter &starter, TerminalHost &host, bool fiscalise)
{
    if (const int status = start(starter, host, fiscalise); status != ExitOk)
        return status;
    awaitEnd(starter, host);
    return ExitOk;
}

namespace {

/** The command line's side of the send flow: the confirmation on the terminal or by --yes. */
class TerminalFront : public FiscaliseFlow::Front
{
public:
    TerminalFront(const CliOptions &options, OperationStarter &starter, const CountryForm &form)
        : m_options(options)
        , m_starter(starter)
        , m_form(form)
    {
    }

    void showCheck(const CountryForm::Check &check) override
    {
        why = check.message.isEmpty() ? u"the value of '%1' is not accepted"_s.arg(check.focusCaption(m_form))
                                      : check.message;
    }
    bool confirm(const Confirmation &shown) override
    {
        confirmation = confirmprompt::json(shown);
        if (!shown.readFailure.isEmpty())
            confirmation.insert(u"read_failure"_s, shown.readFailure);
        if (!m_options.json) {
            if (!shown.readFailure.isEmpty())
                printOut(ResultTexts::readFailedLead() + u'\n' + QString(shown.readFailure).replace(u"\r\n"_s, u"\n"_s)
                         + u'\n');
            printOut(confirmprompt::text(shown, shown.retypeTinVrn));
        }
        // Without --yes the run has a terminal: fiscaliseForm() refused it before anything was read.
        if (!m_options.yes)
            why = confirmprompt::ask(shown, shown.retypeTinVrn);
        // A read still running is not waited for when nothing will be sent.
        if (!why.isEmpty())
            m_starter.stop();
        return why.isEmpty();
    }
    void showResult() override { }
    void finished(FiscaliseFlow::Outcome end) override
    {
        outcome = end;
        if (loop)
            loop->quit();
    }

    QString why;              ///< the refused check or the declined confirmation
    QJsonObject confirmation; ///< what the confirmation showed
    FiscaliseFlow::Outcome outcome = FiscaliseFlow::Outcome::NotStarted;
    QEventLoop *loop = nullptr;

private:
    const CliOptions &m_options;
    OperationStarter &m_starter;
    const CountryForm &m_form;
};

} // namespace

int DeviceCommand::sendFlow(OperationStarter &starter, TerminalHost &host)
{
    TerminalFront front(m_options, starter, m_form);
    FiscaliseFlow flow(m_form, starter, front);
    host.setOnRecord([&](const CEcrPassport &record) {
        if (!flow.takeRecord(record))
            m_form.loadRecord(record);
    });
    host.setOnEnded([&flow] { return flow.operationEnded(); });
    // The fiscalisation's end is the page's again: its record fills the form, as in the window.
    const auto detach = qScopeGuard([this, &host] {
        host.setOnEnded({});
        host.setOnRecord([this](const CEcrPassport &record) { m_form.loadRecord(record); });
    });
    host.rearm();
    QEventLoop loop;
    front.loop = &loop;
    {
        platform::StopOnSignal stopOnSignal([&starter] { interrupt(starter); });
        flow.start();
        if (flow.running())
            loop.exec();
    }
    m_confirmation = front.confirmation;
    using Outcome = FiscaliseFlow::Outcome;
    switch (front.outcome) {
    case Outcome::Sent: return ExitOk;
    case Outcome::ReadFailed: return report(starter, host, QString());
    case Outcome::Refused:
    case Outcome::Declined: return cannotRun(front.why);
    case Outcome::NotStarted: break;
    }
    QString reason = starter.StatusText;
    if (host.portDialogWanted())
        reason += u" (name the port with --port=PATH)"_s;
    return cannotRun(reason);
}

int DeviceCommand::report(const OperationStarter &starter, const TerminalHost &host, const QString &holder)
{
    const CEcrPassport &final = host.finalRecord();
    const bool ok = starter.succeeded();
    QString text = starter.StatusText;
    text.replace(u"\r\n"_s, u"\n"_s);
    // A port closed to this user that was opened unchecked (a Bluetooth port), or one another
    // program took meanwhile: nothing could run.
    if (!ok && (starter.lastResult() & ResultPortOpenFailed)
        && (!platform::portAccessProblem(starter.Port.FullName).isEmpty()
            || !platform::portInUseProblem(starter.Port.FullName).isEmpty()))
        return cannotRun(text);
    const QList<TemplateLine> fields = m_form.shownFields();

    if (m_options.json) {
        QJsonObject shown;
        for (const TemplateLine &line : fields)
            shown.insert(line.key, line.value);
        QJsonObject out{
            {u"ok"_s, ok},
            {u"result_code"_s, qint64(starter.lastResult())},
            {u"device_error"_s, int(final.DeviceError)},
            {u"status_a"_s, qint64(final.StatusA)},
            {u"status_b"_s, qint64(final.StatusB)},
            {u"status_text"_s, text},
            // A key the device answered with (a secret field's member) is shown as the mask.
            {u"record"_s, recordToJson(m_form.maskedRecord(final), programContext().kazakhView)},
            {u"fields"_s, shown},
        };
        if (!holder.isEmpty())
            out.insert(u"holder"_s, holder);
        if (!m_confirmation.isEmpty())
            out.insert(u"confirmation"_s, m_confirmation);
        // Keys a program reading the object can rely on, whatever the language of the texts.
        QJsonObject device;
        for (const auto &[caption, value] : starter.LastDevice.lines(DeviceFacts::Captions::English))
            device.insert(caption, value);
        out.insert(u"device"_s, device);
        printOut(QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)) + u'\n');
    } else {
        QString out = text;
        if (!out.endsWith(u'\n'))
            out += u'\n';
        if (!holder.isEmpty())
            out += holder + u'\n';
        for (const TemplateLine &line : fields)
            out += line.key + u": "_s + line.value + u'\n';
        // What the page's device pane shows.
        out += u"Device:\n"_s;
        for (const auto &[caption, value] : starter.LastDevice.lines())
            out += u"  "_s + caption + u": "_s + value + u'\n';
        printOut(out);
    }
    return ok ? ExitOk : ExitFailed;
}
