#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class SimLine;

/**
 * The built-in simulated device of "--simulate[=PRESET] [--sim-KEY=VALUE ...]":
 * a SimLine on a pseudo-terminal, running on its own thread, plugged in as the
 * maker's USB virtual COM port so the page's automatic port choice finds it.
 */
class SimulatedDevice
{
public:
    /** The preset used by a bare "--simulate". */
    static QString defaultPreset() { return QStringLiteral("fresh"); }
    /** USB serial number the simulated port carries, so it keeps its COM number across runs. */
    static QString usbSerialNumber() { return QStringLiteral("KASSONIC-SIM"); }

    /** True when the arguments ask for the simulated device. */
    static bool requested(const QStringList &arguments);
    /** The lines "kassonic --help" prints about the simulated device. */
    static QString helpText();

    SimulatedDevice();
    ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice &) = delete;
    SimulatedDevice &operator=(const SimulatedDevice &) = delete;

    /**
     * Reads the preset and the "--sim-" options from the arguments, starts the
     * line and plugs it in; false with a readable reason in error on failure.
     */
    bool start(const QStringList &arguments, QString *error);
    /** Pulls the port out and stops the line; safe to call twice. */
    void stop();

    bool isRunning() const;
    /** The preset in use ("fresh", "fiscalised", "clock-off"). */
    QString preset() const { return m_preset; }
    /** The country code of the device ("CZ", ...); empty for the default device. */
    QString country() const { return m_country; }
    /** The pseudo-terminal the program talks to. */
    QString portPath() const { return m_path; }
    /** The text of the marker the window shows all the time. */
    QString markerText() const;
    /** The line (for checks of what the device received). */
    SimLine *line() const { return m_line.get(); }

private:
    std::unique_ptr<SimLine> m_line;
    QString m_preset;
    QString m_country;
    QString m_path;
    bool m_registered = false;
};
