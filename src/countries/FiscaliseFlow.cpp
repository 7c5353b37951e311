#include "FiscaliseFlow.h"

#include "fiscal/OperationStarter.h"
#include "platform/Secret.h"

using namespace Qt::Literals::StringLiterals;

FiscaliseFlow::FiscaliseFlow(CountryForm &form, OperationStarter &starter, Front &front)
    : m_form(form)
    , m_starter(starter)
    , m_front(front)
{
    m_readWait.setSingleShot(true);
    // A coarse timer may end the wait up to 5 % early.
    m_readWait.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_readWait, &QTimer::timeout, &m_context, [this] {
        // The read has not ended in time: the confirmation opens with what is there.
        if (m_stage == Stage::Reading)
            confirmAndSend();
    });
}

FiscaliseFlow::~FiscaliseFlow()
{
    wipeConfirmed();
}

void FiscaliseFlow::start()
{
    if (running())
        return;
    CEcrPassport &record = m_starter.Record;
    record.Reset();
    m_readFailure.clear();
    const bool readFirst = m_form.flow() == SendFlow::ReadConfirmSend;
    const CountryForm::Check check = readFirst ? m_form.checkValues() : m_form.prepareSend(record);
    if (!check.ok) {
        m_front.showCheck(check);
        m_front.finished(Outcome::Refused);
        return;
    }
    m_front.lockInputs(true);
    if (!readFirst) {
        m_starter.OperationName = operationName(m_form);
        m_starter.setRegisters(m_form.registers());
        if (!m_starter.StartOperation(true)) {
            m_front.showResult();
            finish(Outcome::NotStarted);
            return;
        }
        finish(Outcome::Sent);
        return;
    }
    // The confirmation opens when this read has ended (or the page's wait is over), with what the device reported.
    m_form.declareSecrets(record);
    if (!m_starter.StartOperation(false)) {
        m_front.showResult();
        finish(Outcome::NotStarted);
        return;
    }
    m_stage = Stage::Reading;
    if (m_form.readWaitMs() > 0)
        m_readWait.start(m_form.readWaitMs());
}

bool FiscaliseFlow::takeRecord(const CEcrPassport &record)
{
    switch (m_stage) {
    case Stage::None: return false;
    case Stage::Reading:
        m_form.takeConfirmRead(record);
        m_front.formChanged();
        return true;
    case Stage::Confirming:
    case Stage::SendAfterRead:
    case Stage::EndAfterRead:
        // A read that ends after the confirmation opened changes nothing the person confirmed.
        return true;
    }
    return false;
}

bool FiscaliseFlow::operationEnded()
{
    switch (m_stage) {
    case Stage::None: return false;
    case Stage::Reading:
        m_readWait.stop();
        if (readRefused()) {
            finish(Outcome::ReadFailed);
            return true;
        }
        // Asked once the operation's end has been handled in full, so that the fiscalisation can start.
        QMetaObject::invokeMethod(&m_context, [this] { confirmAndSend(); }, Qt::QueuedConnection);
        return true;
    case Stage::Confirming:
        // The answer decides; the read's result is looked at then.
        return true;
    case Stage::SendAfterRead:
        if (readRefused()) {
            finish(Outcome::ReadFailed);
            return true;
        }
        QMetaObject::invokeMethod(&m_context, [this] { send(); }, Qt::QueuedConnection);
        return true;
    case Stage::EndAfterRead: finish(m_endOutcome); return true;
    }
    return false;
}

bool FiscaliseFlow::readRefused()
{
    // Only a read that did not obtain what the fiscalisation writes back (the Tanzanian serial,
    // also when the read failed) ends the flow, its reason first: the read's own "Operation OK"
    // is not how the fiscalisation ended. Nothing is sent after it.
    const QString refused = m_form.confirmationRefusal(m_starter.Record);
    if (!refused.isEmpty()) {
        m_starter.StatusText = refused + u"\r\n"_s + m_starter.StatusText;
        m_starter.LastOperationOk = false;
        m_front.showResult();
        return true;
    }
    // Any other failed read is shown with the confirmation ("N/A" for what it did not obtain): the person decides.
    if (!m_starter.LastOperationOk)
        m_readFailure = m_starter.StatusText;
    return false;
}

void FiscaliseFlow::endWith(Outcome outcome)
{
    // The read still runs: the flow ends with it, so that nothing else starts meanwhile.
    if (m_starter.isBusy()) {
        m_endOutcome = outcome;
        m_stage = Stage::EndAfterRead;
        return;
    }
    finish(outcome);
}

void FiscaliseFlow::confirmAndSend()
{
    if (m_front.closing()) {
        m_stage = Stage::None;
        return;
    }
    m_stage = Stage::Confirming;
    // Checked again as they will be sent: the read may have replaced a value.
    const CountryForm::Check check = m_form.checkValues();
    if (!check.ok) {
        // Shown once the inputs are back, so that what it names can take the focus.
        m_refusal = check;
        endWith(Outcome::Refused);
        return;
    }
    Confirmation shown = m_form.confirmation(m_starter.Record);
    shown.readFailure = m_readFailure;
    // What is sent is what the confirmation showed, whatever a read ending meanwhile brings.
    m_params = m_form.parameters();
    m_target = m_form.targetSerialNo();
    m_expected = m_form.deviceCheck();
    const bool confirmed = m_front.confirm(shown);
    if (m_front.closing()) {
        m_stage = Stage::None;
        return;
    }
    if (!confirmed) {
        endWith(Outcome::Declined);
        return;
    }
    if (m_starter.isBusy()) {
        m_stage = Stage::SendAfterRead;
        return;
    }
    // A read that ended while the confirmation was open and failed: its result stands, nothing is sent.
    if (readRefused()) {
        finish(Outcome::ReadFailed);
        return;
    }
    send();
}

void FiscaliseFlow::send()
{
    if (m_front.closing()) {
        m_stage = Stage::None;
        return;
    }
    CEcrPassport &record = m_starter.Record;
    // Moved, so that the record holds the only copy of a secret parameter.
    record.Fiscalization.Params = std::move(m_params);
    m_params.clear();
    record.TargetSerialNo = m_target;
    record.Fiscalization.Expected = m_expected;
    m_starter.StatusText.clear();
    m_front.showResult();
    // A start that finds the link busy starts nothing: say so instead of waiting for a result.
    if (m_starter.isBusy()) {
        m_starter.StatusText = busyAfterConfirmationText();
        m_front.showResult();
        finish(Outcome::NotStarted);
        return;
    }
    m_starter.OperationName = operationName(m_form);
    m_starter.setRegisters(m_form.registers());
    // The fiscalisation's own end is the page's, not the flow's.
    m_stage = Stage::None;
    if (!m_starter.StartOperation(true)) {
        m_front.showResult();
        finish(Outcome::NotStarted);
        return;
    }
    finish(Outcome::Sent);
}

void FiscaliseFlow::finish(Outcome outcome)
{
    m_stage = Stage::None;
    m_readWait.stop();
    wipeConfirmed();
    if (outcome != Outcome::Sent)
        m_front.lockInputs(false);
    if (m_refusal) {
        const CountryForm::Check refusal = *m_refusal;
        m_refusal.reset();
        m_front.showCheck(refusal);
    }
    m_front.finished(outcome);
}

void FiscaliseFlow::wipeConfirmed()
{
    // No copy of a secret parameter outlives the flow.
    for (structTrmPars &node : m_params) {
        if (node.Secret)
            platform::wipe(node.Value);
    }
    m_params.clear();
}

QString FiscaliseFlow::busyAfterConfirmationText()
{
    return UiTexts(texts::ui::BusyNotStarted);
}

QString FiscaliseFlow::operationName(const CountryForm &form)
{
    const int operation = form.table().operationChoice;
    if (operation < 0)
        return u"fiscalise"_s;
    const QStringList &items = form.choices()[size_t(operation)].items;
    return u"fiscalise (%1)"_s.arg(items.value(form.choiceIndex(operation)));
}
