/*
 * Records every worker message under one mutex, answers questions and the done event with preset
 * values, and lets tests wait for the done event on a condition variable; each record() keeps a
 * copy of the message's text and, for the done event, the final record.
 */
#include "WorkerRecordingOwner.h"

#include <chrono>

namespace {
qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

WorkerRecordingOwner::WorkerRecordingOwner() = default;

int WorkerRecordingOwner::send(DeviceMessage &message)
{
    return record(message, true);
}

bool WorkerRecordingOwner::post(DeviceMessage message)
{
    // Posting always succeeds, and the answer to a posted message is dropped.
    record(message, false);
    return true;
}

int WorkerRecordingOwner::record(DeviceMessage &message, bool sent)
{
    Entry entry;
    entry.Message = message.Message;
    entry.WParam = message.WParam;
    entry.LParam = message.LParam;
    entry.Sent = sent;
    entry.AtMs = monotonicMs();
    if (message.Text)
        entry.Text = *message.Text;
    int answer = 0;
    std::function<void(const Entry &)> observer;
    {
        std::lock_guard lock(m_mutex);
        if (message.Message == WM_DEVICE_QUESTION)
            answer = m_questionAnswer;
        // With a non-zero done answer the record is copied and stays with the message for the
        // sender to free; the final record is replaced even when the message carries none, leaving
        // it null.
        if (message.Message == WM_DEVICE_NOTIFY && message.WParam == NotifyDone) {
            answer = m_doneAnswer;
            if (message.Record) {
                // Taking the record means moving it out of the message.
                entry.Record = answer == 0 ? std::shared_ptr<CEcrPassport>(std::move(message.Record))
                                           : std::make_shared<CEcrPassport>(*message.Record);
            }
            m_final = entry.Record;
            m_done = true;
        }
        m_entries.append(entry);
        observer = m_observer;
    }
    // The waiters and the observer are reached after the mutex is released, so an observer may
    // call entries() or count() without blocking on the non-recursive mutex.
    if (message.Message == WM_DEVICE_NOTIFY && message.WParam == NotifyDone)
        m_doneSignal.notify_all();
    if (observer)
        observer(entry);
    return answer;
}

void WorkerRecordingOwner::setQuestionAnswer(int answer)
{
    std::lock_guard lock(m_mutex);
    m_questionAnswer = answer;
}

void WorkerRecordingOwner::setDoneAnswer(int answer)
{
    std::lock_guard lock(m_mutex);
    m_doneAnswer = answer;
}

void WorkerRecordingOwner::setObserver(std::function<void(const Entry &)> observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

QList<WorkerRecordingOwner::Entry> WorkerRecordingOwner::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

QList<int> WorkerRecordingOwner::events() const
{
    std::lock_guard lock(m_mutex);
    QList<int> result;
    for (const Entry &e : m_entries) {
        if (e.Message == WM_DEVICE_NOTIFY)
            result.append(e.WParam);
    }
    return result;
}

int WorkerRecordingOwner::count(unsigned message, int wParam) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const Entry &e : m_entries)
        n += (e.Message == message && e.WParam == wParam) ? 1 : 0;
    return n;
}

std::shared_ptr<CEcrPassport> WorkerRecordingOwner::finalRecord() const
{
    std::lock_guard lock(m_mutex);
    return m_final;
}

bool WorkerRecordingOwner::waitForDone(int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // The predicate covers a done event that came before the wait began, and spurious wakeups.
    return m_doneSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done; });
}
