#pragma once

#include <cstdint>

/** Premises data of the device record. */
class CEcrDataForXML
{
public:
    CEcrDataForXML() = default;
    CEcrDataForXML(const CEcrDataForXML &) = default;
    CEcrDataForXML &operator=(const CEcrDataForXML &) = default;
    virtual ~CEcrDataForXML() = default;

    /** Both members back to 0. */
    void Reset()
    {
        PremisesId = 0;
        SimplifiedMode = 0;
    }

    std::uint32_t PremisesId = 0;     ///< shown with "%u", at most 6 digits
    std::uint16_t SimplifiedMode = 0; ///< 0 or 1
};
