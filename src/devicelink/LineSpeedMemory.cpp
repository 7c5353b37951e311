#include "devicelink/LineSpeedMemory.h"

#include "platform/PortEnumerator.h"

#include <QFileInfo>

namespace {

/** Speeds a port may remember: those a device line is set to (nothing from a damaged file). */
bool plausibleSpeed(int speed)
{
    return speed >= 300 && speed <= 4000000;
}

} // namespace

LineSpeedMemory::LineSpeedMemory(const config::Place &place, const QString &path)
    : m_place(place)
    , m_key(portKey(path))
{
}

QString LineSpeedMemory::portKey(const QString &path)
{
    // "\\.\COM3", a link under /dev/serial and the node itself are one port.
    const QString resolved = platform::resolvePortPath(path);
    const QString canonical = QFileInfo(resolved).canonicalFilePath();
    return canonical.isEmpty() ? resolved : canonical;
}

std::uint32_t LineSpeedMemory::remembered() const
{
    if (m_key.isEmpty())
        return 0;
    const int speed = config::read(m_place, config::PortLineSpeed, m_key);
    return plausibleSpeed(speed) ? std::uint32_t(speed) : 0;
}

void LineSpeedMemory::answered(std::uint32_t speed) const
{
    if (m_key.isEmpty() || !plausibleSpeed(int(speed)) || remembered() == speed)
        return;
    config::write(m_place, config::PortLineSpeed, m_key, int(speed));
}

void LineSpeedMemory::forget() const
{
    if (m_key.isEmpty() || remembered() == 0)
        return;
    config::write(m_place, config::PortLineSpeed, m_key, config::PortLineSpeed.defaultValue);
}
