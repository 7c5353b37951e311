#pragma once

#include <QString>
#include <QStringList>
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
    /**
     * Value is a secret (a password the device needs): texts, outputs and
     * traces show it only as the mask, and its copies are wiped after use.
     */
    bool Secret = false;
    /**
     * What the page calls the value, in the page's language: one caption, or
     * one for each TAB-separated field of a record; empty where the page has
     * no field for it.
     */
    QStringList Captions;

    /**
     * The data text the node's command carries when value stands in its
     * Value: "P<Index>,<value>" ("P<Index>" for an empty value), or value as
     * it stands for a node without an index.
     */
    QString data(const QString &value) const
    {
        if (Index < 0)
            return value;
        return value.isEmpty() ? QStringLiteral("P%1").arg(Index)
                               : QStringLiteral("P%1,%2").arg(QString::number(Index), value);
    }

    /** True when the parameter pass sends this node; the others wait for the serial pass. */
    bool inParameterPass() const { return Index >= 0 && Command != 0; }

    bool operator==(const structTrmPars &) const = default;
};
