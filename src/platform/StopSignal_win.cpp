#include "platform/StopSignal.h"

#include <QMutex>
#include <QObject>

#include <windows.h>

namespace platform {

namespace {

QMutex g_mutex;
QObject *g_receiver = nullptr;
std::function<void()> g_stop;

/** Runs on a thread of its own that the system starts for the console event. */
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    QMutexLocker lock(&g_mutex);
    if (!g_receiver)
        return FALSE;
    QMetaObject::invokeMethod(g_receiver, g_stop, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

struct StopOnSignal::Hook
{
    QObject receiver; ///< lives on the creating thread, so the stop runs there
};

StopOnSignal::StopOnSignal(std::function<void()> stop)
    : m_hook(std::make_unique<Hook>())
{
    {
        QMutexLocker lock(&g_mutex);
        g_receiver = &m_hook->receiver;
        g_stop = std::move(stop);
    }
    ::SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

StopOnSignal::~StopOnSignal()
{
    ::SetConsoleCtrlHandler(&onConsoleEvent, FALSE);
    QMutexLocker lock(&g_mutex);
    g_receiver = nullptr;
    g_stop = nullptr;
}

} // namespace platform
