#pragma once

#include "catalogue/TestMode.h"

#include <QString>

#include <array>

/** Country of a catalogue entry. */
struct structCountry
{
    int Number = 0;
    QString Code; ///< two-letter code, compared with the build's CountryCode
    QString Text;
    int Value1 = 0;
    int Value2 = 0;

    bool operator==(const structCountry &) const = default;
};

/** The data of one model and firmware edition. */
class CEcrFirmPars
{
public:
    CEcrFirmPars() = default;
    CEcrFirmPars(const CEcrFirmPars &) = default;
    CEcrFirmPars &operator=(const CEcrFirmPars &) = default;
    virtual ~CEcrFirmPars() = default;

    bool operator==(const CEcrFirmPars &) const = default;

    int ModelNo = 0;     ///< config::EcrId names the model in use by it
    bool Active = false; ///< inactive entries never enter the model list
    QString VariantText;
    QString ModelName; ///< display name; keys the test-name list
    structCountry Country;
    QString FirmwareChecksum;
    QString HardwareVariant;
    QString FirmwareVersion;
    QString BootVersion;
    QString FirmwareDate;
    QString CpuName; ///< processor of the model, e.g. "STM32F103"
    QString FlashType;
    std::array<int, 7> Numbers{0, 0, 0, 0, 8, 0, 28800};
    QString Manufacturer; ///< only the maker's entries enter the model list
    int ChecksumMode = 0; ///< 0: byte-sum frames; 1: CRC-16 frames
    int LastNumber = 0;
};

/** One catalogue entry: a model with its firmware data and its test mode. */
class CEcr
{
public:
    CEcr() = default;
    CEcr(const CEcr &) = default;
    CEcr &operator=(const CEcr &) = default;
    virtual ~CEcr() = default;

    bool operator==(const CEcr &) const = default;

    CEcrFirmPars FirmPars;
    CTestMode TestMode;
    std::array<int, 5> Numbers{1024, 0, 0, -1, -1};
    QString Note;
};
