#include "devicelink/SerialPort.h"

#include <chrono>
#include <thread>

SerialPort::SerialPort(PortSettings &settings)
    : m_settings(settings)
{
}

SerialPort::~SerialPort()
{
    if (m_settings.IsOpen || m_settings.Handle >= 0) {
        m_closeDelayMs = 0;
        m_settings.IsOpen = true;
        Close();
    }
}

std::int32_t SerialPort::waitMsFor(std::uint32_t baudRate)
{
    if (baudRate >= 230400)
        return 8;
    if (baudRate >= 115200)
        return 16;
    if (baudRate >= 57600)
        return 24;
    if (baudRate >= 38400)
        return 36;
    if (baudRate >= 28800)
        return 48;
    if (baudRate >= 19200)
        return 54;
    return 80;
}

bool SerialPort::stopped() const
{
    return m_settings.StopEvent && m_settings.StopEvent->isSet();
}

ResultCode SerialPort::Send(QByteArrayView bytes)
{
    for (int attempt = 0; attempt < SendAttempts; ++attempt) {
        if (Write(bytes) == 0)
            return 0;
        if (m_settings.StopEvent) {
            if (m_settings.StopEvent->wait(50))
                return ResultStopped;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return ResultWriteFailed;
}
