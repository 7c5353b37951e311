/*
 * Implements the stop event as a manual-reset event object, created unsignalled, so it stays
 * signalled from SetEvent until ResetEvent.
 */
#include "platform/StopEvent.h"

#include <stdexcept>
#include <windows.h>

namespace platform {

StopEvent::StopEvent()
    : m_handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    if (!m_handle)
        throw std::runtime_error("cannot create the stop event");
}

StopEvent::~StopEvent()
{
    if (m_handle)
        ::CloseHandle(m_handle);
}

void StopEvent::set()
{
    ::SetEvent(m_handle);
}

void StopEvent::reset()
{
    ::ResetEvent(m_handle);
}

bool StopEvent::isSet() const
{
    return wait(0);
}

bool StopEvent::wait(int timeoutMs) const
{
    // A negative timeout becomes INFINITE; WAIT_TIMEOUT or a failed wait counts as not set.
    return ::WaitForSingleObject(m_handle, timeoutMs < 0 ? INFINITE : DWORD(timeoutMs)) == WAIT_OBJECT_0;
}

} // namespace platform
