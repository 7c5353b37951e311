#include "simulator/SimOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

constexpr int MaxScenarioDepth = 4;

bool toBool(const QString &value, bool *ok)
{
    const QString v = value.trimmed().toLower();
    *ok = true;
    if (v.isEmpty() || v == u"1"_s || v == u"true"_s || v == u"yes"_s || v == u"on"_s)
        return true;
    if (v == u"0"_s || v == u"false"_s || v == u"no"_s || v == u"off"_s)
        return false;
    *ok = false;
    return false;
}

/** Decimal, or hexadecimal with 0x. */
qint64 toNumber(const QString &value, bool *ok)
{
    const QString v = value.trimmed();
    if (v.startsWith(u"0x"_s, Qt::CaseInsensitive))
        return v.mid(2).toLongLong(ok, 16);
    return v.toLongLong(ok, 10);
}

/** "A:B" as two numbers. */
bool toPair(const QString &value, qint64 *a, qint64 *b)
{
    const QStringList parts = value.split(u':');
    if (parts.size() != 2)
        return false;
    bool ok1 = false;
    bool ok2 = false;
    *a = toNumber(parts.at(0), &ok1);
    *b = toNumber(parts.at(1), &ok2);
    return ok1 && ok2;
}

} // namespace

QStringList SimOptions::presetNames()
{
    return {u"fresh"_s, u"fiscalised"_s, u"clock-off"_s};
}

bool SimOptions::isPreset(const QString &name)
{
    return presetNames().contains(name);
}

bool SimOptions::applyPreset(const QString &name, QString *error)
{
    if (!isPreset(name)) {
        *error = u"Unknown preset \"%1\" (known: %2)"_s.arg(name, presetNames().join(u", "_s));
        return false;
    }
    state = SimState();
    faults = SimFaults();
    if (name == u"fiscalised"_s) {
        state.fiscalised = true;
        state.parameters = {{0, u"1"_s}, {1, state.serialNo}, {2, state.fiscalMemoryNo},
                            {3, u"CZ12345678"_s}, {5, u"1"_s}, {6, u"11"_s}, {7, u"0"_s}};
        state.taxNo = u"CZ12345678"_s;
        state.unitNo = u"1"_s;
        state.premisesId = 11;
    } else if (name == u"clock-off"_s) {
        state.clockOffsetSecs = 4 * 60;
    }
    return true;
}

std::optional<SimOptions> SimOptions::parse(const QStringList &args, QString *error)
{
    SimOptions o;
    QString dummy;
    QString &err = error ? *error : dummy;
    for (const QString &arg : args) {
        QString a = arg;
        if (a.startsWith(u"--"_s))
            a = a.mid(2);
        const qsizetype eq = a.indexOf(u'=');
        const QString key = (eq < 0 ? a : a.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : a.mid(eq + 1);
        if (key.isEmpty()) {
            err = u"Empty option \"%1\""_s.arg(arg);
            return std::nullopt;
        }
        if (!o.set(key, value, &err, 0))
            return std::nullopt;
    }
    return o;
}

bool SimOptions::loadScenario(const QString &path, QString *error, int depth)
{
    if (depth >= MaxScenarioDepth) {
        *error = u"Scenario files nest too deeply at \"%1\""_s.arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = u"Cannot read scenario file \"%1\": %2"_s.arg(path, file.errorString());
        return false;
    }
    QTextStream in(&file);
    int lineNo = 0;
    while (!in.atEnd()) {
        ++lineNo;
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        if (key == u"scenario"_s && QFileInfo(value).isRelative())
            value = QFileInfo(path).dir().filePath(value);
        QString why;
        if (!set(key, value, &why, depth + 1)) {
            *error = u"%1 line %2: %3"_s.arg(path).arg(lineNo).arg(why);
            return false;
        }
    }
    return true;
}

bool SimOptions::set(const QString &key, const QString &value, QString *error, int depth)
{
    bool ok = true;
    auto bad = [&](const QString &what) {
        *error = u"Bad value \"%1\" for %2: %3"_s.arg(value, key, what);
        return false;
    };
    auto number = [&](qint64 lo, qint64 hi, qint64 *out) {
        const qint64 v = toNumber(value, &ok);
        if (!ok || v < lo || v > hi)
            return false;
        *out = v;
        return true;
    };
    qint64 n = 0;
    qint64 m = 0;

    if (key == u"preset"_s)
        return applyPreset(value, error);
    if (key == u"scenario"_s)
        return loadScenario(value, error, depth);
    if (key == u"serial"_s) {
        state.serialNo = value;
    } else if (key == u"fm"_s) {
        state.fiscalMemoryNo = value;
    } else if (key == u"model"_s) {
        if (value.contains(u','))
            return bad(u"no commas allowed"_s);
        state.model = value;
    } else if (key == u"firmware"_s) {
        if (value.contains(u','))
            return bad(u"no commas allowed"_s);
        state.firmware = value;
    } else if (key == u"country"_s) {
        if (!number(0, 999, &n))
            return bad(u"a country number 0-999"_s);
        state.countryNo = static_cast<int>(n);
    } else if (key == u"fiscalised"_s) {
        state.fiscalised = toBool(value, &ok);
        if (!ok)
            return bad(u"yes or no"_s);
    } else if (key == u"checksum"_s) {
        if (!number(0, 1, &n))
            return bad(u"0 (byte sum) or 1 (CRC)"_s);
        state.checksumMode = static_cast<int>(n);
    } else if (key == u"codepage"_s) {
        if (!number(1250, 1254, &n))
            return bad(u"1250-1254"_s);
        state.codePage = static_cast<int>(n);
    } else if (key == u"clock-offset"_s) {
        if (!number(-100LL * 365 * 86400, 100LL * 365 * 86400, &n))
            return bad(u"seconds"_s);
        state.clockOffsetSecs = n;
    } else if (key == u"tax-no"_s) {
        state.taxNo = value;
    } else if (key == u"reg-no"_s) {
        state.regNo = value;
    } else if (key == u"unit-no"_s) {
        state.unitNo = value;
    } else if (key == u"address"_s) {
        state.addressText = value;
    } else if (key == u"premises-id"_s) {
        if (!number(0, 0xFFFFFFFFLL, &n))
            return bad(u"an unsigned number"_s);
        state.premisesId = static_cast<quint32>(n);
    } else if (key.startsWith(u"param."_s)) {
        const int index = key.mid(6).toInt(&ok);
        if (!ok || index < 0)
            return bad(u"param.N needs a parameter number"_s);
        state.parameters.insert(index, value);
    } else if (key == u"status-a"_s || key == u"status-b"_s) {
        if (!number(0, key == u"status-a"_s ? 0x7F7F7F : 0x7F7F, &n))
            return bad(u"status bits (7 per byte)"_s);
        (key == u"status-a"_s ? state.statusA : state.statusB) = static_cast<quint32>(n);
    } else if (key == u"pace"_s) {
        pacing = toBool(value, &ok);
        if (!ok)
            return bad(u"yes or no"_s);
    } else if (key == u"fault-command"_s) {
        if (!number(0, 255, &n))
            return bad(u"a command code 0-255"_s);
        faults.command = static_cast<int>(n);
    } else if (key == u"silent"_s || key == u"corrupt-checksum"_s || key == u"garbage"_s
               || key == u"overflow"_s || key == u"close-mid"_s) {
        const bool on = toBool(value, &ok);
        if (!ok)
            return bad(u"yes or no"_s);
        if (key == u"silent"_s)
            faults.silent = on;
        else if (key == u"corrupt-checksum"_s)
            faults.corruptChecksum = on;
        else if (key == u"garbage"_s)
            faults.garbage = on;
        else if (key == u"overflow"_s)
            faults.overflow = on;
        else
            faults.closeMidAnswer = on;
    } else if (key == u"only-baud"_s) {
        if (!number(0, 4000000, &n))
            return bad(u"a line speed"_s);
        faults.onlyBaud = static_cast<int>(n);
    } else if (key == u"busy"_s) {
        const double secs = value.toDouble(&ok);
        if (!ok || secs < 0 || secs > 3600)
            return bad(u"seconds 0-3600"_s);
        faults.busySeconds = secs;
    } else if (key == u"nak"_s) {
        if (value == u"none"_s)
            faults.nak = SimFaults::NakMode::None;
        else if (value == u"once"_s)
            faults.nak = SimFaults::NakMode::Once;
        else if (value == u"always"_s)
            faults.nak = SimFaults::NakMode::Always;
        else
            return bad(u"none, once or always"_s);
    } else if (key == u"error-byte"_s) {
        if (!toPair(value, &n, &m) || n < 0 || n > 255 || m < 0 || m > 127)
            return bad(u"COMMAND:BYTE"_s);
        forcedStatus[static_cast<int>(n)].errorByte = static_cast<quint8>(m);
    } else if (key == u"param-error"_s) {
        if (!toPair(value, &n, &m) || n < 0 || n > 9999)
            return bad(u"INDEX:NUMBER"_s);
        parameterErrors.insert(static_cast<int>(n), static_cast<int>(m));
    } else if (key == u"command-error"_s) {
        if (!toPair(value, &n, &m) || n < 0 || n > 255)
            return bad(u"COMMAND:NUMBER"_s);
        commandErrors.insert(static_cast<int>(n), static_cast<int>(m));
    } else {
        *error = u"Unknown setting \"%1\""_s.arg(key);
        return false;
    }
    return true;
}

void SimOptions::applyTo(SimDevice &device) const
{
    device.setState(state);
    device.setFaults(faults);
    device.clearForcedStatus();
    for (auto it = forcedStatus.cbegin(); it != forcedStatus.cend(); ++it)
        device.setForcedStatus(it.key(), it.value());
    for (auto it = parameterErrors.cbegin(); it != parameterErrors.cend(); ++it)
        device.setParameterError(it.key(), it.value());
    for (auto it = commandErrors.cbegin(); it != commandErrors.cend(); ++it)
        device.setCommandError(it.key(), it.value());
}
