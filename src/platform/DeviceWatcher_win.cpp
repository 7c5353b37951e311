/*
 * On Windows the system watcher creates a hidden message-only window and registers it for arrival
 * and removal notices of two device interface classes. windowProc turns WM_DEVICECHANGE messages
 * into DeviceNotice values. Because the window procedure is static, the watcher pointer is stored
 * in the window's user data and read back there. The destructor clears that pointer before
 * destroying the window, so messages arriving late find no watcher. Simulated devices are followed
 * from construction, as on Linux. hardwareIdOf derives the USB identity from the interface name,
 * so names without vendor and product ids carry an empty one.
 */
#include "platform/DeviceWatcher.h"
#include "platform/DeviceWatcherParts.h"

#include "platform/PortSimulation.h"

#include <QRegularExpression>

#include <vector>

#include <windows.h>
#include <dbt.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The device interface classes whose arrival and removal are reported: USB devices and COM ports.
constexpr GUID UsbDeviceInterface = {0xa5dcbf10, 0x6530, 0x11d2, {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};
constexpr GUID ComPortInterface = {0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

// All watchers of the process share this window class, so it only needs to be registered once.
constexpr wchar_t WindowClass[] = L"KassonicDeviceWatcher";

/** "USB\VID_0483&PID_5740" from an interface name such as "\\?\USB#VID_0483&PID_5740#..."; empty for others. */
QString hardwareIdOf(const QString &name)
{
    static const QRegularExpression ids(u"VID_([0-9A-F]{4})&PID_([0-9A-F]{4})"_s,
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = ids.match(name);
    // A name without a vendor and product pair, such as a port without USB identity, gives an
    // empty id.
    if (!m.hasMatch())
        return {};
    return u"USB\\VID_"_s + m.captured(1).toUpper() + u"&PID_"_s + m.captured(2).toUpper();
}

/**
 * WM_DEVICECHANGE through a message-only window: the notices of the two
 * interface classes, plus the simulated devices of this process. The
 * toolkit's event loop dispatches the window's messages on this thread.
 */
class SystemDeviceWatcher : public DeviceWatcher
{
public:
    SystemDeviceWatcher()
    {
        m_listener = followSimulatedPorts(this);
        HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &SystemDeviceWatcher::windowProc;
        wc.hInstance = instance;
        wc.lpszClassName = WindowClass;
        ::RegisterClassExW(&wc); // fails harmlessly when a second watcher registers it again
        // HWND_MESSAGE makes the window message-only: it is never shown, but the notifications
        // registered for it still arrive.
        m_window = ::CreateWindowExW(0, WindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
        // Without a window the watcher reports only simulated devices, and the destructor has no
        // window to destroy.
        if (!m_window)
            return;
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Only the registrations that succeed are kept, one handle per interface class, for the
        // destructor to unregister.
        for (const GUID &guid : {UsbDeviceInterface, ComPortInterface}) {
            DEV_BROADCAST_DEVICEINTERFACE_W filter{};
            filter.dbcc_size = sizeof filter;
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            filter.dbcc_classguid = guid;
            if (HDEVNOTIFY n = ::RegisterDeviceNotificationW(m_window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE))
                m_notifications.push_back(n);
        }
    }

    ~SystemDeviceWatcher() override
    {
        removeSimulatedPortListener(m_listener);
        for (HDEVNOTIFY n : m_notifications)
            ::UnregisterDeviceNotification(n);
        if (m_window) {
            ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
            ::DestroyWindow(m_window);
        }
    }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The pointer is null before SetWindowLongPtrW runs and after the destructor clears it;
        // those messages go to DefWindowProcW.
        auto *self = reinterpret_cast<SystemDeviceWatcher *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        // Other WM_DEVICECHANGE events, such as configuration changes or removal queries, fall
        // through to the default handling.
        if (self && message == WM_DEVICECHANGE && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
            const auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(lParam);
            // The header's device type is checked before the cast, because other broadcast types
            // have different layouts.
            if (header && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
                const auto *di = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(header);
                DeviceNotice notice;
                notice.Event = wParam == DBT_DEVICEARRIVAL ? DeviceNotice::Arrival : DeviceNotice::Removal;
                notice.Name = QString::fromWCharArray(di->dbcc_name);
                notice.HardwareId = hardwareIdOf(notice.Name);
                emit self->deviceChanged(notice);
            }
            // TRUE is returned for both events, also when the header was of another type and
            // nothing was reported.
            return TRUE;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    HWND m_window = nullptr;
    std::vector<HDEVNOTIFY> m_notifications;
    int m_listener = 0;
};

} // namespace

std::unique_ptr<DeviceWatcher> createSystemWatcher()
{
    return std::make_unique<SystemDeviceWatcher>();
}

} // namespace platform
