/*
 * Delivers a worker's messages to a handler on the thread of a guarded context object: send() runs
 * it through a blocking queued call and hands back its answer, post() moves the message into a
 * queued call and returns at once.
 */
#include "WorkerQtOwner.h"

#include <QMetaObject>
#include <QThread>

WorkerQtOwner::WorkerQtOwner(QObject *context, Handler handler)
    : m_context(context)
    , m_handler(std::make_shared<Handler>(std::move(handler)))
{
}

int WorkerQtOwner::send(DeviceMessage &message)
{
    QObject *context = m_context.data();
    if (!context || !*m_handler)
        return -1;
    // On the context's own thread a blocking queued call would deadlock, so the handler runs
    // directly.
    if (context->thread() == QThread::currentThread())
        return (*m_handler)(message);
    int answer = -1;
    DeviceMessage *target = &message;
    auto handler = m_handler;
    // A blocking call whose event is discarded (context destroyed meanwhile)
    // still releases the waiting worker; the answer then stays -1.
    const bool delivered = QMetaObject::invokeMethod(
        context, [handler, target, &answer] { answer = (*handler)(*target); }, Qt::BlockingQueuedConnection);
    return delivered ? answer : -1;
}

bool WorkerQtOwner::post(DeviceMessage message)
{
    QObject *context = m_context.data();
    if (!context || !*m_handler)
        return false;
    auto handler = m_handler;
    auto shared = std::make_shared<DeviceMessage>(std::move(message));
    return QMetaObject::invokeMethod(
        context, [handler, shared] { (*handler)(*shared); }, Qt::QueuedConnection);
}
