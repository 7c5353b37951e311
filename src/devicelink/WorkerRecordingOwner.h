#pragma once

#include "devicelink/WorkerOwner.h"

#include <QList>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

/**
 * An owner that records every message it gets, answers questions with a
 * preset answer and takes the final record. Thread-safe; used by tests and by
 * front ends without windows.
 */
class WorkerRecordingOwner : public WorkerOwner
{
public:
    /** One received message with copies of its payload. */
    struct Entry
    {
        unsigned Message = 0;
        int WParam = 0;
        std::uint32_t LParam = 0;
        QString Text;
        std::shared_ptr<CEcrPassport> Record;
        bool Sent = false; ///< came by send() rather than post()
        qint64 AtMs = 0;   ///< monotonic time of arrival
    };

    WorkerRecordingOwner();

    int send(DeviceMessage &message) override;
    bool post(DeviceMessage message) override;

    /** Answer to WM_DEVICE_QUESTION (default AnswerYes). */
    void setQuestionAnswer(int answer);
    /** Answer to the done event; 0 (default) takes the record. */
    void setDoneAnswer(int answer);
    /** Called (on the worker's thread) after each message is recorded. */
    void setObserver(std::function<void(const Entry &)> observer);

    QList<Entry> entries() const;
    /** wParams of the WM_DEVICE_NOTIFY messages, in order. */
    QList<int> events() const;
    /** Number of recorded messages with this message number and wParam. */
    int count(unsigned message, int wParam) const;
    /** The final record once the done event arrived, else null. */
    std::shared_ptr<CEcrPassport> finalRecord() const;
    /** Waits up to timeoutMs for the done event; true when it arrived. */
    bool waitForDone(int timeoutMs) const;

private:
    int record(DeviceMessage &message, bool sent);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_doneSignal;
    QList<Entry> m_entries;
    std::shared_ptr<CEcrPassport> m_final;
    bool m_done = false;
    std::function<void(const Entry &)> m_observer;
    int m_questionAnswer = AnswerYes;
    int m_doneAnswer = 0;
};
