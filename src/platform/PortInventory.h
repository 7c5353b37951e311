#pragma once

#include <QList>
#include <QString>

namespace platform {

/**
 * What the operating system knows about the serial ports of this PC, in the
 * shape the port discovery walks: the devices of the "Ports" class and the
 * device interfaces of the USB-device and COM-port classes. Nothing in here is
 * Linux-specific; another OS fills the same lists from its own device manager.
 */

/** One device of the "Ports" class. */
struct PortDevice
{
    QString PortName;     ///< "COM3"; the device is a COM port when this is "COM" + digits
    QString FriendlyName; ///< "USB Serial Device (COM3)"; empty when the device has none
    QString HardwareId;   ///< "USB\VID_0483&PID_5740&REV_0200", "ACPI\PNP0501", ...
    QString Path;         ///< what to open to talk through it, e.g. /dev/ttyACM0
};

/** One device interface: a path and the friendly name of the device behind it. */
struct DeviceInterface
{
    QString Path;         ///< the interface's device path (openable for serial ports)
    QString FriendlyName; ///< friendly name of the interface's device
    QString HardwareId;   ///< identity text the path itself does not carry (may be empty)

    /** The text vendor and product ids are looked for in: path and identity, upper-cased. */
    QString idText() const { return (Path + QLatin1Char(' ') + HardwareId).toUpper(); }
};

/** A snapshot of the serial ports and the interfaces behind them. */
struct PortInventory
{
    bool Ok = false;                      ///< false when the devices could not be listed
    QList<PortDevice> Ports;              ///< "Ports" class devices in enumeration order
    QList<DeviceInterface> UsbInterfaces; ///< USB-device class interfaces
    QList<DeviceInterface> ComInterfaces; ///< COM-port class interfaces
    /** Whether each Bluetooth serial device shows two ports (incoming, then outgoing). */
    bool BluetoothInPairs = true;
};

/** Four upper-case hex digits, as vendor and product ids are written ("0483"). */
inline QString usbIdText(quint16 id)
{
    return QString::number(id, 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

/** The hardware id of a USB device: "USB\VID_0483&PID_5740". */
inline QString usbHardwareId(quint16 vendorId, quint16 productId)
{
    return QStringLiteral("USB\\VID_") + usbIdText(vendorId) + QStringLiteral("&PID_") + usbIdText(productId);
}

/** A USB device's vendor and product ids. */
struct UsbId
{
    quint16 vendor;
    quint16 product;

    /** "VID_0483", as hardware ids and device names carry it. */
    QString vendorText() const { return QStringLiteral("VID_") + usbIdText(vendor); }
    /** "PID_5740". */
    QString productText() const { return QStringLiteral("PID_") + usbIdText(product); }
};

/** The maker's USB virtual COM port: when it is the only one, an operation uses it without asking. */
inline constexpr UsbId MakerUsbPort{0x0483, 0x5740};
/** A second USB port whose arrival refills an operation's USB port list and whose removal stops it. */
inline constexpr UsbId SecondUsbPort{0x058F, 0x9720};
/** A USB serial adapter whose removal stops an operation through it. */
inline constexpr UsbId UsbSerialAdapter{0x10C4, 0xEA60};
/** A USB port whose arrival or removal refills the COM port dialog's list. */
inline constexpr UsbId DialogUsbPort{0x103E, 0x0442};

} // namespace platform
