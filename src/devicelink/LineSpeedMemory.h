#pragma once

#include "platform/Config.h"

#include <QString>
#include <cstdint>

/**
 * The line speed a port remembers: the speed its device answered at the last
 * time it was identified there. The next operation on the port probes that
 * speed first; a remembered speed that gets no answer is forgotten at once.
 * Safe to use from a worker thread (every change is one locked settings write).
 * Default-constructed it remembers nothing and stores nothing.
 */
class LineSpeedMemory
{
public:
    LineSpeedMemory() = default;
    /** The memory of the port opened through path, kept under place. */
    LineSpeedMemory(const config::Place &place, const QString &path);

    /** The remembered speed; 0 when there is none (or what is stored is no line speed). */
    std::uint32_t remembered() const;
    /** The device was identified at speed: the port remembers it. */
    void answered(std::uint32_t speed) const;
    /** The remembered speed got no answer: the port forgets it. */
    void forget() const;

    /** The name a port is remembered under: the device node its path leads to. */
    static QString portKey(const QString &path);

private:
    config::Place m_place;
    QString m_key;
};
