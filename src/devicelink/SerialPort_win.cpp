#include "devicelink/SerialPort.h"

#include "platform/PortAccess.h"
#include "platform/PortEnumerator.h"
#include "platform/SystemError.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <thread>
#include <windows.h>

namespace {

HANDLE handleOf(const PortSettings &settings)
{
    return reinterpret_cast<HANDLE>(settings.Handle);
}

/** Errors after which a Bluetooth port is worth a second open: the link was not up yet. */
bool bluetoothTransient(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_SEM_TIMEOUT:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_READY: return true;
    default: return false;
    }
}

HANDLE openPath(const PortSettings &settings)
{
    const QString path = platform::resolvePortPath(settings.FullName);
    return ::CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

/** Modem-line calls fail on lines without modem lines (and under Wine on pseudo-terminals); that is normal. */
void setDtr(HANDLE h, bool on)
{
    (void)::EscapeCommFunction(h, on ? SETDTR : CLRDTR);
}

/** One overlapped transfer, its event created and closed with it. */
struct Overlapped
{
    OVERLAPPED ov{};
    Overlapped() { ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped()
    {
        if (ov.hEvent)
            ::CloseHandle(ov.hEvent);
    }
    Overlapped(const Overlapped &) = delete;
    Overlapped &operator=(const Overlapped &) = delete;
};

enum class Wait { Done, TimedOut, Stopped, Failed };

/**
 * Waits for a started transfer together with the stop event, up to ms. A
 * transfer that does not finish is cancelled; transferred gets what it moved.
 */
Wait finish(const PortSettings &settings, Overlapped &o, DWORD ms, DWORD *transferred)
{
    HANDLE h = handleOf(settings);
    HANDLE events[2] = {o.ov.hEvent, settings.StopEvent ? settings.StopEvent->handle() : nullptr};
    const DWORD r = ::WaitForMultipleObjects(events[1] ? 2 : 1, events, FALSE, ms);
    Wait outcome = Wait::Done;
    if (r == WAIT_OBJECT_0 + 1)
        outcome = Wait::Stopped;
    else if (r == WAIT_TIMEOUT)
        outcome = Wait::TimedOut;
    else if (r != WAIT_OBJECT_0)
        outcome = Wait::Failed;
    if (outcome != Wait::Done)
        ::CancelIo(h);
    // After a cancel the transfer is over once this returns; it tells what was moved before.
    *transferred = 0;
    if (!::GetOverlappedResult(h, &o.ov, transferred, TRUE) && outcome == Wait::Done)
        outcome = ::GetLastError() == ERROR_OPERATION_ABORTED ? Wait::TimedOut : Wait::Failed;
    return outcome;
}

} // namespace

std::intptr_t SerialPort::openDevice()
{
    HANDLE h = openPath(m_settings);
    if (h == INVALID_HANDLE_VALUE && m_settings.IsBluetooth && bluetoothTransient(::GetLastError())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_bluetoothRetryMs));
        h = openPath(m_settings);
    }
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        const QString text = platform::systemErrorText(error);
        // Another program's open handle is what "access denied" means for a COM port.
        m_settings.PortError = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
                                   ? platform::portInUseMessage(platform::resolvePortPath(m_settings.FullName), text)
                                   : text;
        return -1;
    }
    auto fail = [&] {
        m_settings.PortError = platform::systemErrorText(::GetLastError());
        ::CloseHandle(h);
        return std::intptr_t(-1);
    };

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb))
        return fail();
    // 8 data bits, no parity, one stop bit, binary, no flow control of any kind.
    dcb.BaudRate = m_settings.BaudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!::SetCommState(h, &dcb)) {
        // A line without modem lines may refuse the DTR setting: take the line settings without it.
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        if (!::SetCommState(h, &dcb))
            return fail();
    }
    (void)::SetupComm(h, 4096, 4096);
    ::PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    setDtr(h, true);
    return reinterpret_cast<std::intptr_t>(h);
}

void SerialPort::closeDevice()
{
    HANDLE h = handleOf(m_settings);
    if (!h)
        return;
    if (m_closeDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * m_closeDelayMs));
    setDtr(h, false);
    ::PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    ::CloseHandle(h);
}

ResultCode SerialPort::writeDevice(QByteArrayView bytes)
{
    HANDLE h = handleOf(m_settings);
    if (!m_settings.IsOpen || m_settings.Handle == -1)
        return ResultWriteError;
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (stopped())
            return ResultWriteError;
        Overlapped o;
        if (!o.ov.hEvent)
            return ResultWriteError;
        const DWORD want = DWORD(std::min<qsizetype>(bytes.size() - done, 65536));
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data() + done, want, nullptr, &o.ov) && ::GetLastError() != ERROR_IO_PENDING)
            return ResultWriteError;
        // The output queue takes the bytes, or the stop event or the limit ends the wait.
        if (finish(m_settings, o, WriteLimitMs, &written) != Wait::Done || written == 0)
            return ResultWriteError;
        done += written;
    }
    // Let the bytes leave the port before anything else happens.
    ::FlushFileBuffers(h);
    return 0;
}

int SerialPort::readDevice(char *buffer)
{
    HANDLE h = handleOf(m_settings);
    if (!m_settings.IsOpen || m_settings.Handle == -1 || stopped())
        return 0;
    // The first byte may take the whole wait; once bytes come, a short pause
    // between two of them ends the read with what has arrived.
    const DWORD waitMs = DWORD(std::max(m_settings.WaitMs + m_graceMs, 1));
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 5;
    timeouts.ReadTotalTimeoutConstant = waitMs;
    if (!::SetCommTimeouts(h, &timeouts))
        return 0;

    int count = 0;
    Overlapped o;
    if (!o.ov.hEvent)
        return 0;
    DWORD got = 0;
    if (!::ReadFile(h, buffer, ReadChunk, nullptr, &o.ov) && ::GetLastError() != ERROR_IO_PENDING) {
        // A line that vanished or failed: count it as a silent wait, without spinning.
        if (m_settings.StopEvent)
            m_settings.StopEvent->wait(int(waitMs));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        return 0;
    }
    // The port's own time-out ends the read; the extra second only guards a driver that ignores it.
    const Wait w = finish(m_settings, o, waitMs + 1000, &got);
    count = int(got);
    if (w == Wait::Stopped || count < ReadChunk)
        return count;
    // The scratch area has room for what is still queued beyond one chunk.
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(h, &errors, &status) || status.cbInQue == 0)
        return count;
    Overlapped rest;
    const DWORD want = std::min<DWORD>(status.cbInQue, DWORD(ReadBufferSize - count));
    if (!rest.ov.hEvent
        || (!::ReadFile(h, buffer + count, want, nullptr, &rest.ov) && ::GetLastError() != ERROR_IO_PENDING))
        return count;
    finish(m_settings, rest, waitMs + 1000, &got);
    return count + int(got);
}

int SerialPort::discardDevice()
{
    HANDLE h = handleOf(m_settings);
    if (!m_settings.IsOpen || m_settings.Handle == -1)
        return 0;
    DWORD errors = 0;
    COMSTAT status{};
    const int queued = ::ClearCommError(h, &errors, &status) ? int(status.cbInQue) : 0;
    ::PurgeComm(h, PURGE_RXCLEAR);
    return queued;
}
