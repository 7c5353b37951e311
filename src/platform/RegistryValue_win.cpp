/*
 * Reads and writes HKEY_CURRENT_USER through the Win32 registry API. A read first asks for the
 * value's type and size, then fetches a DWORD as int or a string into a buffer of that size; a
 * write creates the key if needed and stores an Int as REG_DWORD and anything else as REG_SZ,
 * reporting a failure as the key and the system's error text.
 */
#include "platform/RegistryValue.h"

#include "platform/SystemError.h"

#include <string>
#include <windows.h>

namespace platform::registryvalue {

namespace {

const wchar_t *wide(const QString &text)
{
    // utf16() ends in a null and wchar_t is 16 bits on Windows, so the pointer serves as a wide
    // string while text lives.
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

} // namespace

QVariant read(const QString &key, const QString &name)
{
    DWORD type = 0;
    DWORD size = 0;
    // RRF_NOEXPAND: a value is taken as it is stored; the program writes no expandable strings.
    const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_DWORD | RRF_NOEXPAND;
    // With no buffer the call only fills in the type and the size in bytes; a missing key or value
    // gives an invalid QVariant.
    if (::RegGetValueW(HKEY_CURRENT_USER, wide(key), wide(name), flags, &type, nullptr, &size) != ERROR_SUCCESS)
        return {};
    if (type == REG_DWORD) {
        DWORD value = 0;
        size = sizeof value;
        if (::RegGetValueW(HKEY_CURRENT_USER, wide(key), wide(name), RRF_RT_REG_DWORD, nullptr, &value, &size)
            != ERROR_SUCCESS)
            return {};
        // A DWORD above 0x7FFFFFFF becomes a negative int; write casts it back, so the bits
        // survive a round trip.
        return QVariant(int(value));
    }
    // A string may grow between the two calls: ask again with the size the last call gave.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // One extra wchar_t leaves room for a terminator: a reported size of 12 bytes gives a
        // buffer of 7 and offers 14 bytes.
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        size = DWORD(buffer.size() * sizeof(wchar_t));
        const LSTATUS r =
            ::RegGetValueW(HKEY_CURRENT_USER, wide(key), wide(name), RRF_RT_REG_SZ, nullptr, buffer.data(), &size);
        // On ERROR_MORE_DATA the call has set size to what is needed now, so the next attempt
        // allocates that much; after four tries the read gives up as invalid.
        if (r == ERROR_MORE_DATA)
            continue;
        if (r != ERROR_SUCCESS)
            return {};
        return QVariant(QString::fromWCharArray(buffer.c_str()));
    }
    return {};
}

QString write(const QString &key, const QString &name, const QVariant &value)
{
    HKEY handle = nullptr;
    LSTATUS r = ::RegCreateKeyExW(HKEY_CURRENT_USER, wide(key), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  nullptr, &handle, nullptr);
    if (r == ERROR_SUCCESS) {
        // Only an Int becomes a DWORD; any other QVariant is stored as its string form.
        if (value.typeId() == QMetaType::Int) {
            const DWORD number = DWORD(value.toInt());
            r = ::RegSetValueExW(handle, wide(name), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number),
                                 sizeof number);
        } else {
            const QString text = value.toString();
            // The size counts the terminating null: "abc" is stored as 8 bytes.
            r = ::RegSetValueExW(handle, wide(name), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.utf16()),
                                 DWORD((text.size() + 1) * sizeof(wchar_t)));
        }
        ::RegCloseKey(handle);
    }
    if (r == ERROR_SUCCESS)
        return {};
    return QStringLiteral("HKEY_CURRENT_USER\\") + key + QStringLiteral(": ") + systemErrorText(DWORD(r));
}

} // namespace platform::registryvalue
