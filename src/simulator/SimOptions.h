#pragma once

#include "simulator/SimDevice.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * What a simulated device starts with: a preset plus single settings, from
 * command-line options ("--key=value" or "key=value") or a scenario file of
 * key=value lines ("#" starts a comment). Later settings win over earlier ones.
 *
 * Presets: "fresh" (not fiscalised), "fiscalised", "clock-off" (clock 4 minutes ahead).
 * Keys: preset, scenario (a file), serial, fm, country, fiscalised, checksum, codepage,
 * clock-offset (seconds), tax-no, reg-no, unit-no, premises-id, address, model, firmware,
 * param.N, status-a, status-b (numbers, 0x.. allowed), pace, and the faults: fault-command,
 * silent, only-baud, busy (seconds), nak (none|once|always), corrupt-checksum, garbage,
 * overflow, close-mid, error-byte (COMMAND:BYTE), param-error (INDEX:NUMBER),
 * command-error (COMMAND:NUMBER).
 */
class SimOptions
{
public:
    /** Parses options; on failure returns nothing and sets error to a readable reason. */
    static std::optional<SimOptions> parse(const QStringList &args, QString *error);
    /** Names of the presets. */
    static QStringList presetNames();
    /** True when name is a preset. */
    static bool isPreset(const QString &name);

    /** Applies state and faults to a device. */
    void applyTo(SimDevice &device) const;

    SimState state;
    SimFaults faults;
    QMap<int, SimForcedStatus> forcedStatus;
    QMap<int, int> parameterErrors;
    QMap<int, int> commandErrors;
    bool pacing = false;

private:
    bool set(const QString &key, const QString &value, QString *error, int depth);
    bool loadScenario(const QString &path, QString *error, int depth);
    bool applyPreset(const QString &name, QString *error);
};
