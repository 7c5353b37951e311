/*
 * On Linux the system watcher listens to udev's netlink monitor, filtered to the tty subsystem. It
 * turns each add or remove event that has a device node into a DeviceNotice. A QSocketNotifier on
 * the monitor's descriptor calls readMonitor from the event loop of the watcher's thread.
 * Simulated devices are followed before udev is set up, so they are still reported when udev
 * cannot be reached. The destructor removes that listener first, then releases the notifier, the
 * monitor and the udev context in reverse order of creation.
 */
#include "platform/DeviceWatcher.h"
#include "platform/DeviceWatcherParts.h"

#include "platform/PortInventory.h"
#include "platform/PortSimulation.h"

#include <QSocketNotifier>

#include <libudev.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

/** udev monitor on the tty subsystem plus the simulated devices of this process. */
class SystemDeviceWatcher : public DeviceWatcher
{
public:
    SystemDeviceWatcher()
    {
        m_listener = followSimulatedPorts(this);

        m_udev = udev_new();
        // Without a udev context or monitor the watcher still exists but reports only simulated
        // devices.
        if (!m_udev)
            return;
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (!m_monitor)
            return;
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr);
        // The monitor is released here and the pointer cleared, so no notifier is connected and
        // the destructor does not release it a second time.
        if (udev_monitor_enable_receiving(m_monitor) < 0) {
            udev_monitor_unref(m_monitor);
            m_monitor = nullptr;
            return;
        }
        m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readMonitor(); });
    }

    ~SystemDeviceWatcher() override
    {
        removeSimulatedPortListener(m_listener);
        // The notifier is deleted before the monitor whose descriptor it watches is released.
        delete m_notifier;
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        if (m_udev)
            udev_unref(m_udev);
    }

private:
    void readMonitor()
    {
        // Each activation receives one device; null means nothing could be received, and nothing
        // is reported.
        udev_device *dev = udev_monitor_receive_device(m_monitor);
        if (!dev)
            return;
        const QString action = QString::fromLatin1(udev_device_get_action(dev));
        const char *node = udev_device_get_devnode(dev);
        const char *vid = udev_device_get_property_value(dev, "ID_VENDOR_ID");
        const char *pid = udev_device_get_property_value(dev, "ID_MODEL_ID");
        // Other actions such as change, and devices without a node, are dropped.
        if (node && (action == u"add"_s || action == u"remove"_s)) {
            DeviceNotice notice;
            notice.Event = action == u"add"_s ? DeviceNotice::Arrival : DeviceNotice::Removal;
            notice.Name = QString::fromLocal8Bit(node);
            // For example, properties 0483 and 5740 give USB\VID_0483&PID_5740. Both ids are
            // needed, otherwise HardwareId stays empty.
            if (vid && pid)
                notice.HardwareId = u"USB\\VID_"_s + QString::fromLatin1(vid).toUpper() + u"&PID_"_s
                                    + QString::fromLatin1(pid).toUpper();
            emit deviceChanged(notice);
        }
        // Every received device is released, also when no notice was sent.
        udev_device_unref(dev);
    }

    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    int m_listener = 0;
};

} // namespace

std::unique_ptr<DeviceWatcher> createSystemWatcher()
{
    return std::make_unique<SystemDeviceWatcher>();
}

} // namespace platform
