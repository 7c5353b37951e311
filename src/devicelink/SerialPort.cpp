#include "devicelink/SerialPort.h"

#include "devicelink/NetworkPort.h"

#include <chrono>
#include <thread>

SerialPort::SerialPort(PortSettings &settings)
    : m_settings(settings)
{
}

SerialPort::~SerialPort()
{
    if (m_settings.IsOpen || m_settings.Handle >= 0) {
        // Forcing IsOpen lets Close run even when only a Handle was left, and a zero delay skips
        // the pauses between close steps.
        m_closeDelayMs = 0;
        m_settings.IsOpen = true;
        Close();
    }
}

std::int32_t SerialPort::waitMsFor(std::uint32_t baudRate)
{
    // Faster lines get shorter waits: 115200 baud gives 16 ms, while 9600 falls through to 80 ms.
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

bool SerialPort::onNetwork() const
{
    return NetworkPort::isNetworkName(m_settings.FullName);
}

const NetworkPort *SerialPort::network() const
{
    return onNetwork() ? m_network.get() : nullptr;
}

bool SerialPort::Open()
{
    Close();
    m_settings.IsOpen = false;
    m_settings.WaitMs = waitMsFor(m_settings.BaudRate);
    std::intptr_t handle = -1;
    if (onNetwork()) {
        if (!m_network)
            m_network = std::make_unique<NetworkPort>();
        if (!m_network->open(m_settings))
            return false;
        // A slow connection must not pass for a silent device.
        m_settings.WaitMs += m_network->roundTripMs();
    } else {
        handle = openDevice();
        if (handle == -1)
            return false;
    }
    m_settings.Handle = handle;
    m_settings.IsOpen = true;
    m_settings.PortError.clear();
    return true;
}

void SerialPort::Close()
{
    if (!m_settings.IsOpen)
        return;
    m_settings.IsOpen = false;
    // The network connection is closed whenever one was ever made, even if FullName now names a
    // device.
    if (m_network)
        m_network->close();
    if (m_settings.Handle != -1)
        closeDevice();
    m_settings.Handle = -1;
}

ResultCode SerialPort::Write(QByteArrayView bytes)
{
    if (m_network && onNetwork())
        return m_settings.IsOpen && m_network->write(bytes, m_settings) ? 0 : ResultWriteError;
    return writeDevice(bytes);
}

int SerialPort::Read(char *buffer)
{
    if (m_network && onNetwork()) {
        if (!m_settings.IsOpen || stopped())
            return 0;
        // The network read gets WaitMs plus the first-byte grace as its wait; a closed or stopped
        // port yields 0 bytes without reading.
        return m_network->read(buffer, ReadBufferSize, m_settings.WaitMs + m_graceMs, m_settings);
    }
    return readDevice(buffer);
}

int SerialPort::Discard()
{
    if (m_network && onNetwork())
        return m_settings.IsOpen ? m_network->discard(m_settings) : 0;
    return discardDevice();
}

ResultCode SerialPort::Send(QByteArrayView bytes)
{
    // Each failed attempt is followed by a 50 ms pause, so five failures cost about 250 ms beyond
    // the writes themselves.
    for (int attempt = 0; attempt < SendAttempts; ++attempt) {
        if (Write(bytes) == 0)
            return 0;
        // A connection that is gone stays gone: four more attempts would only hide it.
        if (m_network && onNetwork() && m_network->lost())
            return ResultWriteFailed;
        if (m_settings.StopEvent) {
            // The pause doubles as a stop check: a stop signalled during it ends the send at once.
            if (m_settings.StopEvent->wait(50))
                return ResultStopped;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return ResultWriteFailed;
}
