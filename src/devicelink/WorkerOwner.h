#pragma once

#include "records/EcrPassport.h"

#include <QString>
#include <cstdint>
#include <memory>

/** Message numbers between a device worker and its owner (window-message numbering). */
inline constexpr unsigned WM_APP = 0x8000;
/** Progress and life-cycle events of an operation; wParam is a DeviceEvent. */
inline constexpr unsigned WM_DEVICE_NOTIFY = WM_APP + 270;
/** A yes/no question; wParam is the message-box style, the text the question. */
inline constexpr unsigned WM_DEVICE_QUESTION = WM_APP + 266;

/** wParam values of WM_DEVICE_NOTIFY. */
enum DeviceEvent : int {
    NotifyStarted = 0, ///< sent: the operation has started
    NotifyBusy = 12,   ///< posted: lParam = (last command << 16) | seconds busy
    NotifyStep = 14,   ///< posted: one unit of work done
    NotifyText = 15,   ///< posted: status text to show, or (no text) lParam = a StatusNote the owner words
    NotifyProgress =
        16, ///< posted: the port and speed in use (text, tab apart) and the seconds waited without an answer
    /** posted: lParam = the command that cannot be undone, now going out; from here on the operation cannot be stopped */
    NotifyUninterruptible = 17,
    /**
     * sent before the first command that cannot be undone: lParam = that command, the record the
     * device's identification (no values); any answer but 0 means the operation could not be put on
     * record, and nothing that cannot be undone goes out
     */
    NotifyIntent = 18,
    NotifyDone = 31, ///< sent: the final record
};

/** lParam of a NotifyText without text: a state the owner words in its own language. */
enum StatusNote : std::uint32_t {
    NoteBusyWithEarlierCommand = 1, ///< the device is still at an earlier command; the worker waits for it
};

/** Message-box style of a yes/no question, and the answer "yes". */
inline constexpr int QuestionYesNo = 4;
inline constexpr int AnswerYes = 6;

/** lParam of WM_DEVICE_QUESTION: what the question is about. */
enum QuestionTopic : int {
    QuestionGeneral = 0, ///< the device clock and the like
    QuestionDevice = 1,  ///< the device differs from the request; yes goes on, perhaps with what cannot be undone
};

/**
 * One message from the worker. The heap payload (a text or the final record)
 * travels with the message: a receiver that takes it moves it out; whatever
 * is left is freed with the message.
 */
struct DeviceMessage
{
    unsigned Message = WM_DEVICE_NOTIFY;
    int WParam = 0;
    std::uint32_t LParam = 0;
    std::unique_ptr<QString> Text;
    std::unique_ptr<CEcrPassport> Record;
};

/**
 * The only channel from a device worker back to the page that started it.
 * send() blocks until the owner's thread has handled the message and returns
 * its answer; post() queues the message and returns at once.
 */
class WorkerOwner
{
public:
    virtual ~WorkerOwner() = default;

    /** Delivers and waits; returns the receiver's answer (non-zero when it could not be handled). */
    virtual int send(DeviceMessage &message) = 0;
    /** Queues the message; false when it could not be queued (the payload is then freed). */
    virtual bool post(DeviceMessage message) = 0;
};

using WorkerOwnerPtr = std::shared_ptr<WorkerOwner>;
