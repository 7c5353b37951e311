#include "platform/PortEnumerator.h"

#include "platform/PortSimulation.h"

#include <QRegularExpression>
#include <QSet>

#include <utility>
#include <vector>
#include <windows.h>
#include <setupapi.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The device setup class "Ports" and the device interface classes of USB devices and COM ports.
constexpr GUID PortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr GUID UsbDeviceInterface = {0xa5dcbf10, 0x6530, 0x11d2, {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};
constexpr GUID ComPortInterface = {0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

/** A text property of a device; for a list of texts (hardware ids) the first. */
QString deviceProperty(HDEVINFO set, SP_DEVINFO_DATA &device, DWORD property)
{
    DWORD type = 0;
    DWORD size = 0;
    ::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE *>(buffer.data()),
                                             DWORD(buffer.size() * sizeof(wchar_t)), nullptr))
        return {};
    return QString::fromWCharArray(buffer.data());
}

/** The "PortName" value of the device's hardware key ("COM3"). */
QString portNameOf(HDEVINFO set, SP_DEVINFO_DATA &device)
{
    HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    wchar_t name[256] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    QString result;
    if (::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE *>(name), &size) == ERROR_SUCCESS
        && type == REG_SZ)
        result = QString::fromWCharArray(name);
    ::RegCloseKey(key);
    return result;
}

/** The friendly name of a device, or its description when it has none. */
QString friendlyNameOf(HDEVINFO set, SP_DEVINFO_DATA &device)
{
    const QString name = deviceProperty(set, device, SPDRP_FRIENDLYNAME);
    return name.isEmpty() ? deviceProperty(set, device, SPDRP_DEVICEDESC) : name;
}

QList<PortDevice> portsClassDevices()
{
    QList<PortDevice> ports;
    HDEVINFO set = ::SetupDiGetClassDevsW(&PortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return ports;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        PortDevice port;
        port.PortName = portNameOf(set, device);
        port.FriendlyName = deviceProperty(set, device, SPDRP_FRIENDLYNAME);
        port.HardwareId = deviceProperty(set, device, SPDRP_HARDWAREID);
        if (port.PortName.startsWith(u"COM"_s, Qt::CaseInsensitive))
            port.Path = u"\\\\.\\"_s + port.PortName;
        ports.append(port);
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return ports;
}

QList<DeviceInterface> interfacesOf(const GUID &interfaceClass)
{
    QList<DeviceInterface> list;
    HDEVINFO set = ::SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return list;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; ::SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, i, &data); ++i) {
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            continue;
        std::vector<BYTE> buffer(size);
        auto *detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W *>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, &device))
            continue;
        list.append({QString::fromWCharArray(detail->DevicePath), friendlyNameOf(set, device),
                     deviceProperty(set, device, SPDRP_HARDWAREID)});
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return list;
}

/**
 * The COM ports the serial drivers announce (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM):
 * also those of drivers that install no "Ports" class device, such as virtual
 * null-modem drivers and Wine's ports.
 */
QStringList announcedComPorts()
{
    QStringList names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256];
        DWORD nameSize = 256;
        wchar_t data[64] = {};
        DWORD dataSize = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LSTATUS r =
            ::RegEnumValueW(key, i, valueName, &nameSize, nullptr, &type, reinterpret_cast<BYTE *>(data), &dataSize);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r == ERROR_SUCCESS && type == REG_SZ)
            names.append(QString::fromWCharArray(data));
    }
    ::RegCloseKey(key);
    return names;
}

/** "COM7" for "\\.\COM7", "COM7" or "com7"; empty for anything else. */
QString comNameOf(const QString &path)
{
    static const QRegularExpression comPath(u"^(?:\\\\\\\\\\.\\\\)?COM(\\d+)$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = comPath.match(path);
    return m.hasMatch() ? u"COM"_s + QString::number(m.captured(1).toInt()) : QString();
}

bool dosDeviceExists(const QString &comName)
{
    wchar_t target[1024];
    return !comName.isEmpty() && ::QueryDosDeviceW(wide(comName), target, 1024) != 0;
}

} // namespace

PortInventory enumerateSerialPorts()
{
    PortInventory inv;
    inv.Ok = true;
    inv.BluetoothInPairs = true;
    inv.Ports = portsClassDevices();
    inv.UsbInterfaces = interfacesOf(UsbDeviceInterface);
    inv.ComInterfaces = interfacesOf(ComPortInterface);

    QSet<QString> listed;
    for (const PortDevice &p : std::as_const(inv.Ports))
        listed.insert(p.PortName.toUpper());
    // A simulated device on a COM port of this PC (KASSONIC_SIM_PORTS) shows as the USB device it plays.
    for (const SimulatedPort &sim : simulatedPorts()) {
        const QString comName = comNameOf(sim.Path);
        if (comName.isEmpty() || listed.contains(comName) || !portExists(comName))
            continue;
        const QString name = (sim.Description.isEmpty() ? u"STMicroelectronics Virtual COM Port"_s : sim.Description)
                             + u" ("_s + comName + u')';
        const QString id = usbHardwareId(sim.VendorId, sim.ProductId);
        const QString path = u"\\\\.\\"_s + comName;
        inv.Ports.append({comName, name, id, path});
        inv.UsbInterfaces.append({path, name, id});
        inv.ComInterfaces.append({path, name, id});
        listed.insert(comName);
    }
    for (const QString &comName : announcedComPorts()) {
        if (listed.contains(comName.toUpper()))
            continue;
        const QString name = u"Communications Port ("_s + comName + u')';
        const QString path = u"\\\\.\\"_s + comName;
        inv.Ports.append({comName, name, QString(), path});
        inv.ComInterfaces.append({path, name, QString()});
        listed.insert(comName.toUpper());
    }
    return inv;
}

QString resolvePortPath(const QString &path)
{
    const QString comName = comNameOf(path);
    return comName.isEmpty() ? path : u"\\\\.\\"_s + comName;
}

bool portExists(const QString &path)
{
    const QString resolved = resolvePortPath(path);
    if (dosDeviceExists(comNameOf(resolved)))
        return true;
    // A device interface path, or a COM port the DOS device list does not name
    // (Wine learns its ports when it starts): present when it can be looked at.
    HANDLE h = ::CreateFileW(wide(resolved), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_ACCESS_DENIED || ::GetLastError() == ERROR_SHARING_VIOLATION;
    ::CloseHandle(h);
    return true;
}

bool portUsable(const QString &path)
{
    const QString node = resolvePortPath(path);
    if (node.isEmpty())
        return false;
    // A port is opened exclusively: another program holding it makes it unusable for us.
    HANDLE h = ::CreateFileW(wide(node), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    const bool serial = ::GetCommState(h, &dcb);
    ::CloseHandle(h);
    return serial;
}

// A COM port name that the system resolved is a port.
QString notASerialLine(const QString &)
{
    return QString();
}

} // namespace platform
