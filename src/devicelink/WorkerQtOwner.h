#pragma once

#include "devicelink/WorkerOwner.h"

#include <QObject>
#include <QPointer>
#include <functional>

/**
 * Owner that hands the worker's messages to a handler running on the thread
 * of a context object (normally the page's widget): send() as a blocking
 * queued call, post() as a queued call. A destroyed context refuses both.
 */
class WorkerQtOwner : public WorkerOwner
{
public:
    /** Receives a message on the context's thread; returns the answer (0: payload taken). */
    using Handler = std::function<int(DeviceMessage &message)>;

    WorkerQtOwner(QObject *context, Handler handler);

    int send(DeviceMessage &message) override;
    bool post(DeviceMessage message) override;

private:
    QPointer<QObject> m_context;
    std::shared_ptr<Handler> m_handler;
};
