#pragma once

#include <QString>
#include <cstdint>

/** One command of a fiscalisation's parameter list. */
struct structTrmPars
{
    /** Command code to send; 0: the parameter pass skips this node. */
    std::uint8_t Command = 0;
    /** Parameter number; -1: Value is sent unchanged as the command's data. */
    std::int32_t Index = -1;
    /** Data text. */
    QString Value;
    /** The device may stay busy up to 600 s while this command is outstanding. */
    bool LongBusyWait = false;
    /** Value is a secret (a password): logs and traces show only its length and checksum. */
    bool Secret = false;

    bool operator==(const structTrmPars &) const = default;
};
