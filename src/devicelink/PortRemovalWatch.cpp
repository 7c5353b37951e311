/*
 * Turns device-watcher notices into changes of a page's port state. Arrivals of listed maker
 * devices refill the shared USB port list through PortDiscovery. Removals of watched devices drop
 * their path from that list; when the path is the running operation's DevicePath, the watch also
 * stops the operation, waits for it to end and reports the port lost. The PortSettings and
 * PortList are held by reference, so the page sees every change directly.
 */
#include "devicelink/PortRemovalWatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

struct VendorProduct
{
    QString vendor;
    QString product;
};

/** USB devices whose arrival refills the list, with the pair to look for. */
const QList<VendorProduct> &arrivalPairs()
{
    static const QList<VendorProduct> pairs {{u"VID_0483"_s, u"PID_5740"_s}, {u"VID_058F"_s, u"PID_9720"_s}};
    return pairs;
}

/** USB devices whose removal is examined. */
const QList<VendorProduct> &removalPairs()
{
    static const QList<VendorProduct> pairs {
        {u"VID_0483"_s, u"PID_5740"_s}, {u"VID_058F"_s, u"PID_9720"_s}, {u"VID_10C4"_s, u"PID_EA60"_s}};
    return pairs;
}

} // namespace

PortRemovalWatch::PortRemovalWatch(PortSettings &port, PortList &usbPorts, PortDiscovery discovery,
                                   std::unique_ptr<platform::DeviceWatcher> watcher, QObject *parent)
    : QObject(parent), m_port(port), m_usbPorts(usbPorts), m_discovery(std::move(discovery)),
      m_watcher(std::move(watcher))
{
    // A null watcher is replaced by the system's, so handle always has a live source connected.
    if (!m_watcher)
        m_watcher = platform::DeviceWatcher::create();
    connect(m_watcher.get(), &platform::DeviceWatcher::deviceChanged, this, &PortRemovalWatch::handle);
}

PortRemovalWatch::~PortRemovalWatch() = default;

void PortRemovalWatch::handle(const platform::DeviceNotice &notice)
{
    if (notice.Event == platform::DeviceNotice::Arrival) {
        for (const VendorProduct &vp : arrivalPairs()) {
            if (notice.matches(vp.vendor, vp.product)) {
                m_discovery.FindUsbPorts(vp.vendor, vp.product, m_usbPorts);
                emit usbPortsChanged();
                return;
            }
        }
        return;
    }

    const bool watched = std::any_of(removalPairs().cbegin(), removalPairs().cend(), [&](const VendorProduct &vp) {
        return notice.matches(vp.vendor, vp.product);
    });
    if (!watched)
        return;
    // An empty DevicePath matches nothing, so a port not taken from a USB device is never reported
    // lost.
    if (!m_port.DevicePath.isEmpty() && notice.Name == m_port.DevicePath) {
        if (m_port.StopEvent) {
            m_port.StopEvent->set();
            waitForOperationEnd();
            // During application shutdown the port record and list are left as they are and
            // nothing is emitted.
            if (QCoreApplication::closingDown())
                return;
        }
        m_port.DevicePath.clear();
        emit portLost(ResultPortOpenFailed);
    }
    if (m_usbPorts.removePath(notice.Name) > 0)
        emit usbPortsChanged();
}

void PortRemovalWatch::waitForOperationEnd()
{
    // With no running callback, or an operation already ended, no wait happens at all.
    if (!m_running || !m_running())
        return;
    // Events keep flowing so the operation can deliver its end to the page meanwhile.
    QEventLoop loop;
    QTimer poll;
    const QDeadlineTimer deadline(StopWaitMs);
    // Checks every 10 ms and ends the loop when the operation has ended or StopWaitMs (3000 ms)
    // has passed, whichever comes first.
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!m_running() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(10);
    loop.exec();
}
