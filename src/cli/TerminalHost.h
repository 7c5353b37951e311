#pragma once

#include "fiscal/OperationStarter.h"
#include "records/EcrPassport.h"

#include <QString>

class QEventLoop;

/** How the command line answers the device's clock question. */
enum class ClockAnswer { Ask, Yes, No };
/** How it answers when the device differs from the form: ask on the terminal, yes (--yes), or refuse. */
enum class DeviceAnswer { Ask, Yes, Refuse };

/**
 * The page side of a device operation on a terminal: answers the worker's
 * questions per --sync-clock (asking on the terminal when told to), writes
 * progress (steps, busy seconds) to stderr when enabled, keeps the final
 * record as it was before a failure resets the page's copy, and ends the
 * wait when the operation is over.
 */
class TerminalHost : public OperationStarter::Host
{
public:
    TerminalHost(const ProgramContext &program, ClockAnswer answer, bool progress);

    /** The answer when the device differs from the form (default: refuse). */
    void setDeviceAnswer(DeviceAnswer answer) { m_deviceAnswer = answer; }
    /** The question that was refused for want of a terminal or --yes; empty when none. */
    QString refusedDeviceQuestion() const { return m_refusedDevice; }
    /** The starter whose record is kept at the end; set before starting. */
    void setStarter(OperationStarter *starter) { m_starter = starter; }
    /** Called with the record of a read, before the result text (WM_VIEW_UPDATE 1,0). */
    void setOnRecord(std::function<void(const CEcrPassport &)> onRecord) { m_onRecord = std::move(onRecord); }
    /** Gives the note on a read's values that the page's fields do not take (the form's). */
    void setReadNote(std::function<QString()> readNote) { m_readNote = std::move(readNote); }
    /**
     * Called at each operation's end before it counts as the end waited for;
     * true when the caller took it (the read of a send flow goes on).
     */
    void setOnEnded(std::function<bool()> onEnded) { m_onEnded = std::move(onEnded); }
    /** Ready for the next operation of the same run. */
    void rearm()
    {
        m_ended = false;
        m_steps = 0;
    }
    /** Runs loop until the operation has ended. */
    void waitForEnd(QEventLoop &loop);

    /** True once the done event has been handled. */
    bool ended() const { return m_ended; }
    /** The final record as the worker delivered it. */
    const CEcrPassport &finalRecord() const { return m_final; }
    /** True when the COM port dialog would have been shown. */
    bool portDialogWanted() const { return m_portDialogWanted; }

    void stepProgress() override;
    bool hasStatusBox() const override { return true; }
    void showStatus(const QString &text) override;
    void viewUpdate(int wParam, int lParam) override;
    int askQuestion(int kind, const QString &text) override;
    int askDevice(const QString &text) override;
    void showProgress(const QString &text) override;
    bool chooseComPort() override;
    QString readNote() const override { return m_readNote ? m_readNote() : QString(); }
    ProgramContext program() const override { return m_program; }

    /** The button number for a yes or no answer to a question of kind (0..6). */
    static int answerFor(int kind, bool yes);

private:
    void progressLine(const QString &text);
    /** Asks on the controlling terminal; no when there is none. */
    int askOnTerminal(int kind, const QString &text);

    ProgramContext m_program;
    ClockAnswer m_answer;
    DeviceAnswer m_deviceAnswer = DeviceAnswer::Refuse;
    QString m_refusedDevice;
    bool m_progress;
    OperationStarter *m_starter = nullptr;
    std::function<void(const CEcrPassport &)> m_onRecord;
    std::function<bool()> m_onEnded;
    std::function<QString()> m_readNote;
    QEventLoop *m_loop = nullptr;
    CEcrPassport m_final;
    bool m_ended = false;
    bool m_portDialogWanted = false;
    int m_steps = 0;
    QString m_lastShown;
};
