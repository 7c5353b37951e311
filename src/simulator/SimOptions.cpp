#include "simulator/SimOptions.h"

#include "platform/CodePage.h"
#include "simulator/SimCountry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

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

/**
 * "WHAT:NUMBER" or "WHAT:FNUMBER", and with nth allowed ":NTH" after it: NUMBER answers
 * "F<TAB>NUMBER", FNUMBER answers "F<NUMBER>".
 */
bool toRefusal(const QString &value, bool nthAllowed, qint64 *what, SimCommandError *refusal)
{
    const QStringList parts = value.split(u':');
    if (parts.size() < 2 || parts.size() > (nthAllowed ? 3 : 2))
        return false;
    bool ok = false;
    *what = toNumber(parts.at(0), &ok);
    if (!ok || *what < 0)
        return false;
    QString number = parts.at(1).trimmed();
    refusal->errorClass = !number.startsWith(u'F', Qt::CaseInsensitive);
    if (!refusal->errorClass)
        number = number.mid(1);
    const qint64 n = number.toLongLong(&ok);
    if (!ok || n < 1 || n > 0x7FFFFFFF)
        return false;
    refusal->number = static_cast<int>(n);
    refusal->nth = 0;
    if (parts.size() == 3) {
        const qint64 nth = toNumber(parts.at(2), &ok);
        if (!ok || nth < 1 || nth > 1000000)
            return false;
        refusal->nth = static_cast<int>(nth);
    }
    return true;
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
    m_preset = name;
    remake();
    return true;
}

void SimOptions::remake()
{
    state = simcountry::deviceState(m_country, m_preset == u"fiscalised"_s);
    if (m_preset == u"clock-off"_s)
        state.clockOffsetSecs = 4 * 60;
}

std::optional<SimOptions> SimOptions::parse(const QStringList &args, QString *error)
{
    SimOptions o;
    QString dummy;
    QString &err = error ? *error : dummy;
    QList<Setting> settings;
    for (const QString &arg : args) {
        QString a = arg;
        if (a.startsWith(u"--"_s))
            a = a.mid(2);
        const qsizetype eq = a.indexOf(u'=');
        const QString key = (eq < 0 ? a : a.left(eq)).trimmed();
        if (key.isEmpty()) {
            err = u"Empty option \"%1\""_s.arg(arg);
            return std::nullopt;
        }
        settings.append({key, eq < 0 ? QString() : a.mid(eq + 1), QString()});
    }
    if (!o.setAll(settings, &err, 0))
        return std::nullopt;
    return o;
}

bool SimOptions::setAll(QList<Setting> settings, QString *error, int depth)
{
    // the preset and the country make the device; the other settings change it
    const auto makesDevice = [](const Setting &s) {
        return s.key == u"preset"_s
               || (s.key == u"country"_s && s.value.trimmed().size() == 2 && s.value.trimmed().at(0).isLetter());
    };
    std::stable_partition(settings.begin(), settings.end(), makesDevice);
    for (const Setting &s : settings) {
        QString why;
        if (!set(s.key, s.value, &why, depth)) {
            *error = s.origin + why;
            return false;
        }
    }
    return true;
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
    QList<Setting> settings;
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
        settings.append({key, value, u"%1 line %2: "_s.arg(path, QString::number(lineNo))});
    }
    return setAll(settings, error, depth + 1);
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
        const QString code = value.trimmed().toUpper();
        if (code.size() == 2 && code.at(0).isLetter()) {
            if (!simcountry::isKnown(code))
                return bad(u"a country code (%1) or number 0-999"_s.arg(simcountry::codes().join(u", "_s)));
            m_country = code;
            remake();
            return true;
        }
        if (!number(0, 999, &n))
            return bad(u"a country code (%1) or number 0-999"_s.arg(simcountry::codes().join(u", "_s)));
        state.countryNo = static_cast<int>(n);
        state.codePage = platform::codepage::forCountry(state.countryNo);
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
    } else if (key.startsWith(u"param."_s) || key.startsWith(u"param95."_s)) {
        const bool of95 = key.startsWith(u"param95."_s);
        const int index = key.mid(of95 ? 8 : 6).toInt(&ok);
        if (!ok || index < 0)
            return bad(u"%1.N needs a parameter number"_s.arg(key.section(u'.', 0, 0)));
        (of95 ? state.parameters95 : state.parameters).insert(index, value);
    } else if (key == u"error-text"_s) {
        state.errorText = value;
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
    } else if (key == u"silent"_s || key == u"corrupt-checksum"_s || key == u"garbage"_s || key == u"overflow"_s
               || key == u"close-mid"_s) {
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
    } else if (key == u"busy"_s || key == u"registration-busy"_s) {
        const double secs = value.toDouble(&ok);
        if (!ok || secs < 0 || secs > 3600)
            return bad(u"seconds 0-3600"_s);
        (key == u"busy"_s ? faults.busySeconds : faults.registrationBusySeconds) = secs;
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
        SimCommandError refusal;
        if (!toRefusal(value, false, &n, &refusal) || n > 9999)
            return bad(u"INDEX:NUMBER or INDEX:FNUMBER"_s);
        parameterErrors.insert(static_cast<int>(n), refusal);
    } else if (key == u"command-error"_s) {
        SimCommandError refusal;
        if (!toRefusal(value, true, &n, &refusal) || n > 255)
            return bad(u"COMMAND:NUMBER[:NTH] or COMMAND:FNUMBER[:NTH]"_s);
        commandErrors.insert(static_cast<int>(n), refusal);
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
