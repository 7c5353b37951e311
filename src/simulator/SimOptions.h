#pragma once

#include "simulator/SimDevice.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * What a simulated device starts with: a preset plus single settings, from
 * command-line options ("--key=value" or "key=value") or a scenario file of
 * key=value lines ("#" starts a comment).
 *
 * The device's data comes from the preset ("fresh", "fiscalised", "clock-off":
 * fresh with its clock 4 minutes ahead) and the country: "country=XX" (CZ, GR,
 * KZ, PA, SI, TZ) gives the device of that country with its number, code page,
 * error texts and, when fiscalised, its registration data. These two are
 * taken first, wherever they stand; every other setting then changes the
 * device, later ones winning over earlier ones. "country=N" sets only the
 * country number (and the code page of that number).
 *
 * Keys: preset, scenario (a file), country, serial, fm, fiscalised, checksum,
 * codepage, clock-offset (seconds), tax-no, reg-no, unit-no, premises-id,
 * address, model, firmware, param.N, param95.N, error-text, status-a, status-b
 * (numbers, 0x.. allowed), pace, and the faults: fault-command, silent,
 * only-baud, busy (seconds), registration-busy (seconds), nak
 * (none|once|always), corrupt-checksum, garbage, overflow, close-mid,
 * error-byte (COMMAND:BYTE), param-error (INDEX:NUMBER), command-error
 * (COMMAND:NUMBER[:NTH]). A refusal's NUMBER is answered as "F<TAB>NUMBER" (an
 * error class); written FNUMBER it is answered as "F<NUMBER>", without the TAB.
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
    /** The --help text of kassonic-sim, printed from the table of settings. */
    static QString help();

    /** Applies state and faults to a device. */
    void applyTo(SimDevice &device) const;

    SimState state;
    SimFaults faults;
    QMap<int, SimForcedStatus> forcedStatus;
    QMap<int, SimCommandError> parameterErrors;
    QMap<int, SimCommandError> commandErrors;
    bool pacing = false;
    /** The preset and the country code the device was made from. */
    QString preset() const { return m_preset; }
    QString country() const { return m_country; }

private:
    friend struct SimSettingTable;
    struct Setting
    {
        QString key;
        QString value;
        QString origin; ///< put before an error about it ("FILE line N: "), empty on the command line
    };
    bool setAll(QList<Setting> settings, QString *error, int depth);
    bool set(const QString &key, const QString &value, QString *error, int depth);
    bool loadScenario(const QString &path, QString *error, int depth);
    bool applyPreset(const QString &name, QString *error);
    void remake();

    QString m_preset = QStringLiteral("fresh");
    QString m_country = QStringLiteral("CZ");
};
