#pragma once

#include "platform/StopEvent.h"
#include "records/NetworkFault.h"

#include <QString>
#include <cstdint>
#include <functional>

/**
 * Receiver of the link's busy notices: called once per SYN byte with
 * (last command << 16) | (seconds since the exchange started, low 16 bits),
 * the lParam of WM_DEVICE_NOTIFY event 12. It must post, never block.
 */
using BusyNotice = std::function<void(std::uint32_t lParam)>;

/** One serial port's choice, line settings and open state. */
struct PortSettings
{
    QString FullName;                  ///< path handed to open, e.g. /dev/ttyUSB0
    QString DevicePath;                ///< device path of the port's USB device
    QString FriendlyName;              ///< display name, upper-cased before use
    std::int32_t ComNumber = 0;        ///< COM port number, 1..256 valid
    std::int32_t AppliedComNumber = 0; ///< number last confirmed in the port dialog
    std::uint32_t BaudRate = 115200;   ///< line speed for the next open
    bool IsBluetooth = false;          ///< the friendly name contains "BLUETOOTH"
    bool IsUsbVcp = false;             ///< the single virtual COM port of the maker's USB device
    std::int32_t WaitMs = 300;         ///< wait for the first received byte; recomputed at open
    bool IsOpen = false;               ///< the port is open
    std::intptr_t Handle = -1;         ///< open port descriptor (a HANDLE on Windows), -1 when closed
    platform::StopEventPtr StopEvent;  ///< signalled when the running operation must stop
    BusyNotice OwnerWindow;            ///< receives busy notices; empty for none
    QString PortError;                 ///< text of the last failure to open or configure
    NetworkFault Fault = NetworkFault::None; ///< a network port's last fault
    std::int32_t ChecksumMode = 0;     ///< 0 byte sum, 1 CRC-16
};
