/*
 * Turns a constant table of catalogue rows into CEcr entries once, on first use, and picks a model
 * from them. filter keeps the active rows of one country and one maker, in table order. modelInUse
 * picks from such a list by model number, falling back to the list's first entry and then to a
 * default-built entry. defaultModel chains the three with the configured default EcrId.
 */
#include "catalogue/Catalogue.h"

#include "platform/Config.h"

namespace catalogue {

namespace {

struct Row
{
    int modelNo;
    bool active;
    const char *modelName;
    const char *variant;
    int countryNumber;
    const char *countryCode;
    const char *countryName;
    const char *cpuName;
    const char *firmwareVersion;
    const char *manufacturer;
    int checksumMode;
};

constexpr const char *Maker = "Velmora Technology";

// Only rows whose manufacturer equals catalogue::MakerName pass filter; a row with another maker
// stays in builtInRows but never reaches a model list built by filter.
constexpr Row Rows[] = {
    {1, true, "Corvina S", "CZ-S1", 14, "CZ", "Czech Republic", "STM32F103", "4.12", Maker, 1},
    {2, true, "Corvina M", "CZ-M1", 14, "CZ", "Czech Republic", "STM32F103", "4.12", Maker, 1},
    {3, true, "Alba 200", "CZ-A2", 14, "CZ", "Czech Republic", "LPC2210", "2.31", Maker, 0},
    {4, false, "Alba 300", "CZ-A3", 14, "CZ", "Czech Republic", "LPC2210", "2.05", Maker, 0},
    {5, true, "Tessaro T1", "CZ-T1", 14, "CZ", "Czech Republic", "LPC2210", "1.40", "Kestrel Devices", 0},
    {1, true, "Corvina S", "GR-S1", 1, "GR", "Greece", "STM32F103", "4.10", Maker, 1},
    {6, true, "Lumen FP-10", "GR-L1", 1, "GR", "Greece", "LPC2210", "3.02", Maker, 0},
    {1, true, "Corvina S", "KZ-S1", 11, "KZ", "Kazakhstan", "STM32F103", "4.08", Maker, 1},
    {7, true, "Orsa Mini", "KZ-O1", 11, "KZ", "Kazakhstan", "STM32F103", "1.15", Maker, 1},
    {2, true, "Corvina M", "PA-M1", 32, "PA", "Panama", "STM32F103", "4.11", Maker, 1},
    {8, true, "Lumen FP-20", "PA-L2", 32, "PA", "Panama", "LPC2210", "3.07", Maker, 0},
    {1, true, "Corvina S", "SI-S1", 31, "SI", "Slovenia", "STM32F103", "4.12", Maker, 1},
    {3, true, "Alba 200", "SI-A2", 31, "SI", "Slovenia", "LPC2210", "2.30", Maker, 0},
    {9, false, "Tessaro T2", "SI-T2", 31, "SI", "Slovenia", "LPC2210", "1.02", Maker, 0},
    {2, true, "Corvina M", "TZ-M1", 24, "TZ", "Tanzania", "STM32F103", "4.09", Maker, 1},
    {10, true, "Orsa Plus", "TZ-O2", 24, "TZ", "Tanzania", "STM32F103", "1.20", Maker, 1},
    {11, true, "Alba 200 BG", "BG-A2", 2, "BG", "Bulgaria", "LPC2210", "2.28", Maker, 0},
};
// The header promises seventeen rows; the assertion makes adding or removing a row fail the build
// until the count is changed here too.
static_assert(std::size(Rows) == 17);

std::vector<CEcr> buildRows()
{
    std::vector<CEcr> rows;
    rows.reserve(std::size(Rows));
    for (const Row &row : Rows) {
        CEcr entry;
        CEcrFirmPars &pars = entry.FirmPars;
        pars.ModelNo = row.modelNo;
        pars.Active = row.active;
        pars.ModelName = QString::fromLatin1(row.modelName);
        pars.VariantText = QString::fromLatin1(row.variant);
        pars.Country.Number = row.countryNumber;
        pars.Country.Code = QString::fromLatin1(row.countryCode);
        pars.Country.Text = QString::fromLatin1(row.countryName);
        pars.CpuName = QString::fromLatin1(row.cpuName);
        pars.FirmwareVersion = QString::fromLatin1(row.firmwareVersion);
        pars.Manufacturer = QString::fromLatin1(row.manufacturer);
        pars.ChecksumMode = row.checksumMode;
        // Numbers[6] follows the row's checksum mode: 115200 for mode 1 and 28800 for any other,
        // which is also the value a default CEcrFirmPars already holds.
        pars.Numbers[6] = row.checksumMode == 1 ? 115200 : 28800;
        rows.push_back(entry);
    }
    return rows;
}

} // namespace

const std::vector<CEcr> &builtInRows()
{
    // A function-local static, built on the first call and shared by every later one, so callers
    // get a reference that stays valid for the rest of the program.
    static const std::vector<CEcr> rows = buildRows();
    return rows;
}

std::vector<CEcr> filter(const std::vector<CEcr> &rows, const QString &countryCode, const QString &maker)
{
    std::vector<CEcr> kept;
    for (const CEcr &entry : rows) {
        const CEcrFirmPars &pars = entry.FirmPars;
        if (pars.Active && pars.Country.Code == countryCode && pars.Manufacturer == maker)
            kept.push_back(entry);
    }
    return kept;
}

CEcr modelInUse(const std::vector<CEcr> &models, int ecrId, const QString &countryCode)
{
    for (const CEcr &entry : models)
        if (entry.FirmPars.ModelNo == ecrId && entry.FirmPars.Country.Code == countryCode)
            return entry;
    // Example: for the Slovenian list of this maker (models 1 and 3, the inactive model 9 filtered
    // out), ecrId 9 matches nothing and the first entry, model 1, is returned.
    if (!models.empty())
        return models.front();
    return CEcr();
}

CEcr defaultModel(const QString &countryCode)
{
    return modelInUse(filter(builtInRows(), countryCode, MakerName), config::EcrId.defaultValue, countryCode);
}

} // namespace catalogue
