#pragma once

#include "simulator/SimDevice.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

/**
 * Serves a SimDevice on a pseudo-terminal. The host opens slavePath() like any
 * serial port; the line thread reads its frames on the master side, asks the
 * device what to do and writes the answer, paced at the line speed when asked.
 * The speed the host set on the slave side is read back on the master side.
 */
class SimLine
{
public:
    /** Serves device (a fresh one when null). */
    explicit SimLine(std::shared_ptr<SimDevice> device = {});
    ~SimLine();
    SimLine(const SimLine &) = delete;
    SimLine &operator=(const SimLine &) = delete;

    /** Opens the pseudo-terminal and starts serving; false with a reason on failure. */
    bool start(QString *error = nullptr);
    /** Stops serving and closes the line; safe to call twice. */
    void stop();
    /** True between start() and stop() while the line is open. */
    bool isRunning() const;
    /** Path of the slave side ("/dev/pts/N"); empty before start(). */
    QString slavePath() const;

    SimDevice &device() { return *m_device; }
    std::shared_ptr<SimDevice> sharedDevice() const { return m_device; }

    /** Paces written bytes at the line speed (10 bits per byte) when on. */
    void setPacing(bool on) { m_pacing = on; }
    bool pacing() const { return m_pacing; }
    /** The line speed the host has set (0 when unknown). */
    int currentBaud() const;
    /** Bytes written to the host so far. */
    qint64 bytesWritten() const { return m_bytesWritten; }
    /** Waits (without polling sleep) until the device has received count frames or timeoutMs passed. */
    bool waitForReceived(int count, int timeoutMs) const;

private:
    void run();
    bool perform(const SimPlan &plan, QByteArray &pending);
    bool writePaced(const QByteArray &bytes);
    bool waitWake(int ms);
    void readInto(QByteArray &pending, int timeoutMs);
    void closeMaster();

    std::shared_ptr<SimDevice> m_device;
    std::thread m_thread;
    int m_master = -1;
    int m_slaveKeep = -1; ///< kept open so the line survives the host closing and reopening
    int m_wake[2] = {-1, -1};
    QString m_slavePath;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_pacing{false};
    std::atomic<qint64> m_bytesWritten{0};
};
