/*
 * Maps the program's settings to registry keys and passes reads and writes on to the registry
 * helpers. A Place holds a program key and an instance key, and key() derives each Scope's key
 * from them. Every read and write overload hands that key, the value name and the default to
 * ReadRegDword, ReadRegString, WriteRegDword or WriteRegString.
 */
#include "platform/Config.h"

#include "platform/Registry.h"

namespace config {

Place::Place(const QString &programKey, const QString &instanceKey)
    : m_programKey(programKey)
    , m_instanceKey(instanceKey)
{
}

Place Place::ofProgram(const QString &makerName, const QString &programName, const QString &instanceSuffix)
{
    // Maker "M", program "P" and suffix "2" give "Software\M\P" and "Software\M\P\instance2".
    const QString program = QStringLiteral("Software\\%1\\%2").arg(makerName, programName);
    return Place(program, program + QStringLiteral("\\instance") + instanceSuffix);
}

QString Place::key(Scope scope) const
{
    switch (scope) {
    case Scope::Program: return m_programKey;
    case Scope::Instance: return m_instanceKey;
    case Scope::PortChoice:
        // Scopes derived from the instance or program key are empty when that key is empty, so a
        // default Place reads defaults.
        return m_instanceKey.isEmpty() ? QString() : m_instanceKey + QStringLiteral("\\ComPortSettings");
    case Scope::PortSpeeds:
        return m_instanceKey.isEmpty() ? QString() : m_instanceKey + QStringLiteral("\\ComPortSettings\\LineSpeeds");
    case Scope::VoltageLimits:
        return m_programKey.isEmpty() ? QString() : m_programKey + QStringLiteral("\\voltage limits");
    // Shared and PortNumbers are fixed keys that do not depend on the place.
    case Scope::Shared: return QStringLiteral("Settings");
    case Scope::PortNumbers: return QStringLiteral("Software\\Kassonic\\COM Name Arbiter");
    }
    // Reached only for a Scope value outside the listed ones.
    return {};
}

int read(const Place &place, const Number &setting)
{
    return read(place, setting, setting.defaultValue);
}

int read(const Place &place, const Number &setting, int defaultValue)
{
    return ReadRegDword(place.key(setting.scope), setting.name, defaultValue);
}

QString read(const Place &place, const Text &setting)
{
    return ReadRegString(place.key(setting.scope), setting.name, setting.defaultValue);
}

bool write(const Place &place, const Number &setting, int value)
{
    return WriteRegDword(place.key(setting.scope), setting.name, value);
}

bool write(const Place &place, const Text &setting, const QString &value)
{
    return WriteRegString(place.key(setting.scope), setting.name, value);
}

int read(const Place &place, const PortNumber &setting, const QString &port)
{
    // For per-port settings the port string itself is the value's name under the key.
    return ReadRegDword(place.key(setting.scope), port, setting.defaultValue);
}

bool write(const Place &place, const PortNumber &setting, const QString &port, int value)
{
    return WriteRegDword(place.key(setting.scope), port, value);
}

} // namespace config
