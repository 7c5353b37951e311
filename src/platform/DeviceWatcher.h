#pragma once

#include "platform/PortInventory.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

/** One arrival or removal of a device. */
struct DeviceNotice
{
    enum Kind { Arrival, Removal };
    Kind Event = Arrival;
    QString Name;       ///< the device path, the same text the port list gives as its path
    QString HardwareId; ///< "USB\VID_xxxx&PID_yyyy" for USB devices, else empty

    /** The device name as compared: path and identity, upper-cased. */
    QString upperName() const { return (Name + QLatin1Char(' ') + HardwareId).toUpper(); }
    /** True when upperName() contains both texts, e.g. "VID_0483" and "PID_5740". */
    bool matches(const QString &vendor, const QString &product) const
    {
        const QString n = upperName();
        return n.contains(vendor) && n.contains(product);
    }
    /** True when upperName() contains both ids of a USB device. */
    bool matches(const UsbId &id) const { return matches(id.vendorText(), id.productText()); }
};

/**
 * Tells its owner when serial devices arrive or go away. Signals are
 * delivered on the thread the watcher lives in. create() gives the system
 * watcher (a udev monitor plus the simulated devices); tests install a
 * factory that hands out DeviceWatcherFake objects instead.
 */
class DeviceWatcher : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<DeviceWatcher>()>;

    explicit DeviceWatcher(QObject *parent = nullptr);
    ~DeviceWatcher() override;

    /** A new watcher from the installed factory, or the system watcher. */
    static std::unique_ptr<DeviceWatcher> create();
    /** Installs a factory for create(); an empty one restores the system watcher. */
    static void setFactory(Factory factory);

signals:
    /** A device arrived or was removed. */
    void deviceChanged(const platform::DeviceNotice &notice);
};

/** A watcher for tests: reports exactly the notices it is told to report. */
class DeviceWatcherFake : public DeviceWatcher
{
    Q_OBJECT
public:
    explicit DeviceWatcherFake(QObject *parent = nullptr)
        : DeviceWatcher(parent)
    {
    }

    /** Reports a device arrival. */
    void arrive(const QString &name, const QString &hardwareId = QString())
    {
        emit deviceChanged({DeviceNotice::Arrival, name, hardwareId});
    }
    /** Reports a device removal. */
    void remove(const QString &name, const QString &hardwareId = QString())
    {
        emit deviceChanged({DeviceNotice::Removal, name, hardwareId});
    }
};

} // namespace platform

Q_DECLARE_METATYPE(platform::DeviceNotice)
