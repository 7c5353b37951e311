#pragma once

#include "devicelink/PortSettings.h"
#include "devicelink/ResultCodes.h"

#include <QByteArrayView>
#include <cstdint>
#include <memory>

class NetworkPort;

/**
 * Serial port I/O on a PortSettings record: open with the line settings,
 * close, write, send with retries and read what has arrived. A thin layer
 * over the system so that every wait also watches the stop event: on Linux
 * termios, a non-blocking descriptor and poll(); on Windows the Win32 comm
 * API with overlapped reads and writes waited on together with the event.
 * Works on UARTs, USB serial adapters and pseudo-terminals (which have no
 * modem lines), and on a serial server on the network when FullName is
 * tcp://HOST:PORT or rfc2217://HOST:PORT (NetworkPort): the link above sees
 * no difference.
 */
class SerialPort
{
public:
    static constexpr int ReadBufferSize = 1024; ///< receive scratch area
    static constexpr int ReadChunk = 1023;      ///< most bytes per read call
    static constexpr int WriteLimitMs = 5000;   ///< most time one write may wait
    static constexpr int SendAttempts = 5;
    static constexpr int DiscardLimit = 65536; ///< most bytes one Discard() throws away

    explicit SerialPort(PortSettings &settings);
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    /** WaitMs for a line speed. */
    static std::int32_t waitMsFor(std::uint32_t baudRate);

    /**
     * Closes if open, then opens FullName at BaudRate; false with PortError on
     * failure. A network port's measured round trip is added to WaitMs.
     */
    bool Open();
    /** Lowers DTR, purges and closes; nothing unless IsOpen. */
    void Close();
    /** One attempt to write all bytes: 0 or ResultWriteError. */
    ResultCode Write(QByteArrayView bytes);
    /** Up to five write attempts: 0, ResultStopped or ResultWriteFailed. */
    ResultCode Send(QByteArrayView bytes);
    /**
     * Collects what arrives within one pass: waits WaitMs (plus the first-byte
     * grace on the first wait) for a byte, then takes everything queued, up to
     * ReadBufferSize bytes; the rest stays queued for the next call. Returns the
     * count placed in buffer (which must hold ReadBufferSize bytes).
     */
    int Read(char *buffer);
    /**
     * Throws away what has arrived and is still queued, without waiting (at
     * most DiscardLimit bytes, so a line that never falls silent cannot hold
     * it); returns how many bytes went.
     */
    int Discard();

    /** The network port in use, or null on a serial line. */
    const NetworkPort *network() const;

    /** Extra wait granted to the first byte of each read call (500 ms). */
    void setFirstByteGraceMs(int ms) { m_graceMs = ms; }
    int firstByteGraceMs() const { return m_graceMs; }
    /** Pause before the second open attempt of a Bluetooth port (1000 ms). */
    void setBluetoothRetryMs(int ms) { m_bluetoothRetryMs = ms; }
    /** Pause between the close steps (100 ms each). */
    void setCloseDelayMs(int ms) { m_closeDelayMs = ms; }

private:
    /** True when the stop event exists and is set. */
    bool stopped() const;
    /** True when FullName names a port on the network. */
    bool onNetwork() const;

    // The system's serial line, one pair of files per system.
    /** Opens and configures FullName; the descriptor or handle, -1 with PortError on failure. */
    std::intptr_t openDevice();
    /** Lowers DTR, purges and closes Handle. */
    void closeDevice();
    ResultCode writeDevice(QByteArrayView bytes);
    int readDevice(char *buffer);
    int discardDevice();

    PortSettings &m_settings;
    std::unique_ptr<NetworkPort> m_network; ///< made on the first open of a network name
    int m_graceMs = 500;
    int m_bluetoothRetryMs = 1000;
    int m_closeDelayMs = 100;
};
