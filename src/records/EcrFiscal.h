#pragma once

/** Part of the device record that carries no data. */
class CEcrFiscal
{
public:
    CEcrFiscal() = default;
    CEcrFiscal(const CEcrFiscal &) = default;
    CEcrFiscal &operator=(const CEcrFiscal &) = default;
    virtual ~CEcrFiscal() = default;
};
