/*
 * Implements the operation starter's host for the terminal. waitForEnd runs a local event loop,
 * and viewUpdate quits it on the done event unless m_onEnded takes that end. Progress goes to
 * stderr as one line that eraseLine rewrites in place. Questions get fixed answers from
 * ClockAnswer or DeviceAnswer, or a y/n prompt, and answerFor turns each answer into a button
 * number. showStatus copies the starter's record once the starter is idle.
 */
#include "TerminalHost.h"
#include "TerminalLine.h"

#include <QEventLoop>

using namespace Qt::Literals::StringLiterals;

TerminalHost::TerminalHost(const ProgramContext &program, ClockAnswer answer, bool progress)
    : m_program(program)
    , m_answer(answer)
    , m_progress(progress)
{
}

void TerminalHost::waitForEnd(QEventLoop &loop)
{
    // If the done event came before the wait, nothing would quit the loop, so it is not entered.
    if (m_ended)
        return;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    // Ends the rewritten progress line so later output starts on a line of its own.
    if (m_progress && m_steps > 0)
        terminal::write(terminal::Stream::Err, u"\n"_s);
}

void TerminalHost::progressLine(const QString &text)
{
    if (!m_progress)
        return;
    terminal::write(terminal::Stream::Err, terminal::eraseLine(terminal::Stream::Err) + text);
}

void TerminalHost::stepProgress()
{
    ++m_steps;
    progressLine(u"step %1"_s.arg(m_steps));
}

void TerminalHost::showStatus(const QString &text)
{
    // At the done event the page's record still holds the final record here;
    // a failed operation resets it right after the result text is shown.
    if (m_starter && !m_starter->isBusy()) {
        m_final.CopyFrom(m_starter->Record);
        return;
    }
    // The same text is not redrawn, which keeps repeated status events from rewriting the line.
    if (text == m_lastShown)
        return;
    m_lastShown = text;
    QString shown = text;
    shown.replace(u"\r\n"_s, u" "_s);
    progressLine(u"step %1: %2"_s.arg(m_steps).arg(shown.trimmed()));
}

void TerminalHost::viewUpdate(int wParam, int lParam)
{
    // The event (1,0) carries a read's record, which is handed to m_onRecord.
    if (wParam == 1 && lParam == 0) {
        if (m_starter && m_onRecord)
            m_onRecord(m_starter->Record);
        return;
    }
    if (wParam == 0 && lParam != 0) {
        // True from m_onEnded means the caller continues with another operation, so the wait goes
        // on.
        if (m_onEnded && m_onEnded())
            return;
        m_ended = true;
        if (m_loop)
            m_loop->quit();
    }
}

int TerminalHost::answerFor(int kind, bool yes)
{
    // For example, kind 2 answered yes gives 4 and answered no gives 3; kinds not listed give
    // AnswerYes or 7.
    switch (kind) {
    case 0: return 1;           // OK only
    case 1: return yes ? 1 : 2; // OK / Cancel
    case 2: return yes ? 4 : 3; // Abort / Retry / Ignore
    case 5: return yes ? 4 : 2; // Retry / Cancel
    default: return yes ? AnswerYes : 7;
    }
}

int TerminalHost::askQuestion(int kind, const QString &text)
{
    switch (m_answer) {
    case ClockAnswer::Yes: return answerFor(kind, true);
    case ClockAnswer::No: return answerFor(kind, false);
    case ClockAnswer::Ask: break;
    }
    return askOnTerminal(kind, text);
}

int TerminalHost::askDevice(const QString &text)
{
    switch (m_deviceAnswer) {
    case DeviceAnswer::Yes: {
        QString shown = text;
        shown.replace(u"\r\n"_s, u"\n"_s);
        const QString lineEnd = m_progress && m_steps > 0 ? u"\n"_s : QString();
        terminal::write(terminal::Stream::Err, lineEnd + shown + u"\n(answered yes by --yes)\n"_s);
        return AnswerYes;
    }
    // The refused question is kept for refusedDeviceQuestion, and the answer is no.
    case DeviceAnswer::Refuse: m_refusedDevice = text; return answerFor(QuestionYesNo, false);
    case DeviceAnswer::Ask: break;
    }
    return askOnTerminal(QuestionYesNo, text);
}

void TerminalHost::showProgress(const QString &text)
{
    if (!text.isEmpty())
        progressLine(u"step %1: %2"_s.arg(m_steps).arg(text));
}

int TerminalHost::askOnTerminal(int kind, const QString &text)
{
    if (m_progress && m_steps > 0)
        terminal::write(terminal::Stream::Err, u"\n"_s);
    QString shown = text;
    shown.replace(u"\r\n"_s, u"\n"_s);
    const QString prompt = shown + u" [y/n] "_s;
    // Any reply other than y, yes, n or no asks again. End of input or no terminal counts as no.
    for (;;) {
        QString line;
        if (terminal::readLine(prompt, true, &line) != terminal::Read::Line)
            return answerFor(kind, false);
        const QString reply = line.trimmed().toLower();
        if (reply == u"y"_s || reply == u"yes"_s)
            return answerFor(kind, true);
        if (reply == u"n"_s || reply == u"no"_s)
            return answerFor(kind, false);
    }
}

bool TerminalHost::chooseComPort()
{
    // There is no port dialog here: --port names the port instead.
    m_portDialogWanted = true;
    // False means no port was chosen; portDialogWanted reports the attempt.
    return false;
}
