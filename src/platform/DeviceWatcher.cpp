/*
 * Hands out device watchers and feeds simulated plug events to them. create() uses the factory
 * installed by setFactory() when there is one, otherwise the platform's system watcher. Both share
 * the factory through a function-local static guarded by a mutex. create() copies the factory
 * under the lock and calls it after the lock is released. followSimulatedPorts turns each
 * simulated plug or unplug into a notice delivered on the watcher's thread.
 */
#include "platform/DeviceWatcher.h"

#include "platform/DeviceWatcherParts.h"
#include "platform/PortSimulation.h"

#include <QMutex>
#include <QPointer>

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

} // namespace

DeviceWatcher::DeviceWatcher(QObject *parent)
    : QObject(parent)
{
    // Queued signal delivery across threads needs the notice type registered with the meta-type
    // system.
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
    return createSystemWatcher();
}

int followSimulatedPorts(DeviceWatcher *watcher)
{
    // Simulated devices may be plugged from any thread; the notice is queued to the watcher's.
    QPointer<DeviceWatcher> self(watcher);
    return addSimulatedPortListener([self](bool plugged, const SimulatedPort &port) {
        // The watcher may already be destroyed when a listener fires, so the QPointer is checked
        // first.
        if (!self)
            return;
        const DeviceNotice notice{plugged ? DeviceNotice::Arrival : DeviceNotice::Removal, port.Path,
                                  usbHardwareId(port.VendorId, port.ProductId)};
        QMetaObject::invokeMethod(
            self.data(),
            [self, notice] {
                // Checked again because the queued call runs later, when the watcher may be gone.
                if (self)
                    emit self->deviceChanged(notice);
            },
            Qt::AutoConnection);
    });
}

void DeviceWatcher::setFactory(Factory factory)
{
    QMutexLocker lock(&factoryMutex());
    factoryRef() = std::move(factory);
}

} // namespace platform
