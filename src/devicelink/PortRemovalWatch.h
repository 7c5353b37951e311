#pragma once

#include "devicelink/PortDiscovery.h"
#include "devicelink/ResultCodes.h"
#include "platform/DeviceWatcher.h"

#include <QObject>

#include <functional>
#include <memory>

/**
 * The device-change handling of a page, apart from its widget. It keeps the
 * page's list of USB ports current when the maker's devices arrive or go,
 * and when the USB device of the running operation (the port record's
 * DevicePath) is removed it signals the operation's stop event, keeps events
 * flowing for up to 3 seconds until the operation has ended, and reports the
 * lost port with ResultPortOpenFailed.
 */
class PortRemovalWatch : public QObject
{
    Q_OBJECT
public:
    /** How long a stopped operation is given to deliver its end. */
    static constexpr int StopWaitMs = 3000;

    /** port and usbPorts are the page's and must outlive the watch. watcher null: DeviceWatcher::create(). */
    PortRemovalWatch(PortSettings &port, PortList &usbPorts, PortDiscovery discovery = PortDiscovery(),
                     std::unique_ptr<platform::DeviceWatcher> watcher = nullptr, QObject *parent = nullptr);
    ~PortRemovalWatch() override;

    /** Tells whether the page's operation still runs (for the wait after a stop). */
    void setOperationRunning(std::function<bool()> running) { m_running = std::move(running); }

    /** Handles one notice as the device watcher delivers it. */
    void handle(const platform::DeviceNotice &notice);

signals:
    /** The USB device of the operation is gone; the page ends the operation with result. */
    void portLost(ResultCode result);
    /** The list of USB ports was refilled or shrank. */
    void usbPortsChanged();

private:
    void waitForOperationEnd();

    PortSettings &m_port;
    PortList &m_usbPorts;
    PortDiscovery m_discovery;
    std::unique_ptr<platform::DeviceWatcher> m_watcher;
    std::function<bool()> m_running;
};
