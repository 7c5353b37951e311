#pragma once

#include "devicelink/DeviceTask.h"
#include "devicelink/ResultCodes.h"

#include <QString>
#include <memory>

/**
 * One device operation on its own thread: opens the port, probes the line
 * speed, identifies the device, checks its clock and runs the steps the
 * request's flags ask for, reporting only through the task's owner.
 *
 * The handle lets outsiders see which port and USB device the operation
 * uses and stop it; dropping the handle does not stop or wait for it.
 */
class Worker
{
public:
    ~Worker();
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    /** Starts the operation on a new thread; null when task is null. */
    static std::shared_ptr<Worker> start(std::unique_ptr<DeviceTask> task);
    /** The whole operation on the calling thread; returns its result (0 for a null task). */
    static ResultCode run(std::unique_ptr<DeviceTask> task);
    /** "COM3 (/dev/ttyUSB0)", or the path alone for a port without a COM number. */
    static QString portLabel(const PortSettings &port);
    /** Signals the stop event of every running operation on this USB device path; returns how many. */
    static int stopByDevicePath(const QString &devicePath);

    /** Device path of the port's USB device (empty for other ports). */
    QString DevicePath() const;
    /** Path of the port the operation opens. */
    QString portName() const;
    /** Signals the operation's stop event; it ends with ResultStopped at its next wait or test. */
    void stop();
    /** True until the operation has delivered its end and returned. */
    bool isRunning() const;
    /** Waits up to timeoutMs (negative: forever) for the end; true when it has ended. */
    bool wait(int timeoutMs) const;
    /** The operation's result once it has ended. */
    ResultCode result() const;

private:
    struct State;
    explicit Worker(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};
