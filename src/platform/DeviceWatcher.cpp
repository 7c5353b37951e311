#include "platform/DeviceWatcher.h"

#include "platform/PortInventory.h"
#include "platform/PortSimulation.h"

#include <QMutex>
#include <QPointer>
#include <QSocketNotifier>

#include <libudev.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

QMutex &factoryMutex()
{
    static QMutex m;
    return m;
}

DeviceWatcher::Factory &factoryRef()
{
    static DeviceWatcher::Factory f;
    return f;
}

/** udev monitor on the tty subsystem plus the simulated devices of this process. */
class SystemDeviceWatcher : public DeviceWatcher
{
public:
    SystemDeviceWatcher()
    {
        // Simulated devices may be plugged from any thread; the notice is queued to ours.
        QPointer<SystemDeviceWatcher> self(this);
        m_listener = addSimulatedPortListener([self](bool plugged, const SimulatedPort &port) {
            if (!self)
                return;
            const DeviceNotice notice{plugged ? DeviceNotice::Arrival : DeviceNotice::Removal, port.Path,
                                      usbHardwareId(port.VendorId, port.ProductId)};
            QMetaObject::invokeMethod(
                self.data(),
                [self, notice] {
                    if (self)
                        emit self->deviceChanged(notice);
                },
                Qt::AutoConnection);
        });

        m_udev = udev_new();
        if (!m_udev)
            return;
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (!m_monitor)
            return;
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr);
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
        delete m_notifier;
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        if (m_udev)
            udev_unref(m_udev);
    }

private:
    void readMonitor()
    {
        udev_device *dev = udev_monitor_receive_device(m_monitor);
        if (!dev)
            return;
        const QString action = QString::fromLatin1(udev_device_get_action(dev));
        const char *node = udev_device_get_devnode(dev);
        const char *vid = udev_device_get_property_value(dev, "ID_VENDOR_ID");
        const char *pid = udev_device_get_property_value(dev, "ID_MODEL_ID");
        if (node && (action == u"add"_s || action == u"remove"_s)) {
            DeviceNotice notice;
            notice.Event = action == u"add"_s ? DeviceNotice::Arrival : DeviceNotice::Removal;
            notice.Name = QString::fromLocal8Bit(node);
            if (vid && pid)
                notice.HardwareId = u"USB\\VID_"_s + QString::fromLatin1(vid).toUpper() + u"&PID_"_s
                                    + QString::fromLatin1(pid).toUpper();
            emit deviceChanged(notice);
        }
        udev_device_unref(dev);
    }

    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    int m_listener = 0;
};

} // namespace

DeviceWatcher::DeviceWatcher(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<platform::DeviceNotice>();
}

DeviceWatcher::~DeviceWatcher() = default;

std::unique_ptr<DeviceWatcher> DeviceWatcher::create()
{
    Factory factory;
    {
        QMutexLocker lock(&factoryMutex());
        factory = factoryRef();
    }
    if (factory)
        return factory();
    return std::make_unique<SystemDeviceWatcher>();
}

void DeviceWatcher::setFactory(Factory factory)
{
    QMutexLocker lock(&factoryMutex());
    factoryRef() = std::move(factory);
}

} // namespace platform
