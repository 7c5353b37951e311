/*
 * Runs the built-in simulated device that the command line asks for. requested only checks for
 * "--simulate"; start gathers the preset and the "--sim-KEY=VALUE" settings, puts the preset,
 * country and checksum settings in front of them, parses the list into SimOptions, starts a
 * SimLine, and then registers the line's pseudo-terminal as a USB port carrying the maker's vendor
 * and product ids. stop undoes both steps in reverse order. start calls stop first, so a second
 * start replaces the running device, and the destructor calls stop as well.
 */
#include "window/SimulatedDevice.h"

#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "platform/PortSimulation.h"
#include "simulator/SimCountry.h"
#include "simulator/SimLine.h"
#include "simulator/SimOptions.h"

namespace {

const QString kSimulate = QStringLiteral("--simulate");
// "--simulate" itself does not match this prefix, because its fifth character is 'u' rather than
// '-'.
const QString kSimOption = QStringLiteral("--sim-");

} // namespace

bool SimulatedDevice::requested(const QStringList &arguments)
{
    for (const QString &a : arguments) {
        // A whole-argument match or an "=" suffix is required, so "--simulate=fiscalised" counts
        // and "--simulatex" does not.
        if (a == kSimulate || a.startsWith(kSimulate + QLatin1Char('=')))
            return true;
    }
    return false;
}

QString SimulatedDevice::helpText()
{
    QString text;
    text += QStringLiteral("  --simulate[=PRESET]      talk to a built-in simulated device instead of hardware;\n");
    text += QStringLiteral("                           it is a device of the page's country (--country=XX)\n");
    // The preset names and country codes are read from SimOptions and simcountry each time, so the
    // help text follows those lists.
    text += QStringLiteral("                           presets: ")
            + SimOptions::presetNames().join(QStringLiteral(", ")) + QStringLiteral(" (default ") + defaultPreset()
            + QStringLiteral(")\n");
    text += QStringLiteral("                             fresh       a new device, not fiscalised\n");
    text += QStringLiteral("                             fiscalised  a device already registered, with the\n");
    text += QStringLiteral("                                         country's registration data\n");
    text += QStringLiteral("                             clock-off   fresh, its clock runs 4 minutes ahead\n");
    text += QStringLiteral("  --sim-KEY=VALUE          one setting of the simulated device, e.g.\n");
    text += QStringLiteral("                           --sim-serial=VT100777 --sim-pace=1 --sim-busy=5\n");
    text += QStringLiteral("                           --sim-nak=once --sim-silent=1 --sim-scenario=FILE\n");
    text += QStringLiteral("                           --sim-country=N         report country number N\n");
    text += QStringLiteral("                           --sim-country=XX        a device of country XX (")
            + simcountry::codes().join(QStringLiteral(", ")) + QStringLiteral(")\n");
    text += QStringLiteral("                           --sim-registration-busy=S  busy S seconds on the\n");
    text += QStringLiteral("                                                   registration command\n");
    text += QStringLiteral("                           --sim-command-error=CMD:N[:NTH]  answer F<TAB>N to\n");
    text += QStringLiteral("                                                   command CMD (only its NTH);\n");
    text += QStringLiteral("                                                   FN for N answers F<N>\n");
    text += QStringLiteral("                           --sim-param-error=P:N   the same for parameter P\n");
    text += QStringLiteral("                           (kassonic-sim --help lists every setting)\n");
    return text;
}

SimulatedDevice::SimulatedDevice() = default;

SimulatedDevice::~SimulatedDevice()
{
    stop();
}

bool SimulatedDevice::start(const QStringList &arguments, QString *error)
{
    stop();
    QString preset = defaultPreset();
    QStringList options;
    for (const QString &a : arguments) {
        if (a.startsWith(kSimulate + QLatin1Char('='))) {
            // Each later "--simulate=" overrides an earlier one, so the last one given wins.
            preset = a.mid(kSimulate.size() + 1);
        } else if (a.startsWith(kSimOption)) {
            // For example, "--sim-serial=VT100777" gives "serial=VT100777". The first "--sim-"
            // argument that has no '=' ends start with an error.
            const QString setting = a.mid(kSimOption.size());
            if (!setting.contains(QLatin1Char('='))) {
                if (error)
                    *error = QStringLiteral("Option \"%1\" needs a value (--sim-KEY=VALUE)").arg(a);
                return false;
            }
            options.append(setting);
        }
    }
    if (!SimOptions::isPreset(preset)) {
        if (error)
            *error = QStringLiteral("Unknown preset \"%1\" (known: %2)")
                         .arg(preset, SimOptions::presetNames().join(QStringLiteral(", ")));
        return false;
    }
    // The preset and the device of the page's country first, then the checksum
    // mode of the model in use (a real device of that model speaks it), so
    // that single settings change all three.
    if (const CKassonicApp *app = CKassonicApp::instance()) {
        // Each prepend goes to the front, so the finished list reads "preset=…", then "country=…"
        // when the code is known, then "checksum=…", then the user's settings.
        options.prepend(QStringLiteral("checksum=%1").arg(app->CurrentModel.FirmPars.ChecksumMode));
        if (simcountry::isKnown(app->CountryCode))
            options.prepend(QStringLiteral("country=") + app->CountryCode);
    }
    options.prepend(QStringLiteral("preset=") + preset);

    QString reason;
    // On failure, the parser's reason is passed to the caller unchanged.
    const std::optional<SimOptions> parsed = SimOptions::parse(options, &reason);
    if (!parsed) {
        if (error)
            *error = reason;
        return false;
    }

    // The line stays local until it has started, so a failed start leaves m_line empty and
    // registers no port.
    auto line = std::make_unique<SimLine>();
    parsed->applyTo(line->device());
    line->setPacing(parsed->pacing);
    if (!line->start(&reason)) {
        if (error)
            *error = QStringLiteral("The simulated device could not start: ") + reason;
        return false;
    }
    m_line = std::move(line);
    m_preset = preset;
    // The country is taken from the parsed options, so a "--sim-country" setting wins over the
    // app's country code.
    m_country = parsed->country();
    m_path = m_line->slavePath();

    platform::SimulatedPort port;
    port.Path = m_path;
    port.VendorId = platform::MakerUsbPort.vendor;
    port.ProductId = platform::MakerUsbPort.product;
    port.SerialNumber = usbSerialNumber();
    // The port is registered only once the line runs, and m_registered lets stop unregister it
    // exactly once.
    platform::registerSimulatedPort(port);
    m_registered = true;
    return true;
}

void SimulatedDevice::stop()
{
    if (m_registered) {
        platform::unregisterSimulatedPort(m_path);
        m_registered = false;
    }
    // Resetting m_line makes a second stop, and isRunning, see no line.
    if (m_line) {
        m_line->stop();
        m_line.reset();
    }
}

bool SimulatedDevice::isRunning() const
{
    return m_line && m_line->isRunning();
}

QString SimulatedDevice::markerText() const
{
    // For example, preset "fiscalised" with country "CZ" gives "fiscalised, CZ", while an empty
    // country gives just the preset.
    const QString device = m_country.isEmpty() ? m_preset : m_preset + QStringLiteral(", ") + m_country;
    return UiTexts(texts::ui::SimulatedBar).arg(device);
}
