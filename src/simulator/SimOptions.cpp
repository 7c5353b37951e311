/*
 * Builds a simulated device's starting state, faults and refusals from command-line options and
 * scenario files. parse and loadScenario split each argument or line into key, value and origin;
 * setAll moves preset and country-code settings to the front, and set finds each key's row in
 * SimSettingTable, whose apply function checks the value and writes it into state, faults or the
 * error maps. A scenario setting reads another file through the same path, one level deeper.
 * applyTo copies the result onto a SimDevice, and help prints its lists from the same rows.
 */
#include "simulator/SimOptions.h"

#include "catalogue/Catalogue.h"
#include "platform/CodePage.h"
#include "platform/FileRead.h"
#include "platform/HelpText.h"
#include "platform/OptionTable.h"
#include "simulator/SimCountry.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A scenario on the command line is loaded at depth 0 and every file it names one level deeper;
// depth 4 is refused, so at most four files nest and a file that names itself stops there with an
// error.
constexpr int MaxScenarioDepth = 4;
/** The largest scenario file read: far more lines than there are settings. */
constexpr qint64 MaxScenarioBytes = 1024 * 1024;

// Words are matched after trimming and lower-casing; an empty value counts as yes, so a bare
// --silent (no '=') turns that fault on. Any other word sets ok to false.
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
    // The prefix is matched in either case: "0x1F" and "0X1f" both give 31; anything else is read
    // as signed decimal, such as "-240".
    if (v.startsWith(u"0x"_s, Qt::CaseInsensitive))
        return v.mid(2).toLongLong(ok, 16);
    return v.toLongLong(ok, 10);
}

/** "A:B" as two numbers. */
bool toPair(const QString &value, qint64 *a, qint64 *b)
{
    const QStringList parts = value.split(u':');
    // Exactly one colon: "12:0x10" gives 12 and 16, while "1:2:3" or "12" is refused.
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
    // Two parts, or three when nthAllowed: "0x30:F12:2" gives what 48, errorClass false, number 12
    // and nth 2, and "48:12" gives errorClass true, number 12 and nth 0.
    if (parts.size() < 2 || parts.size() > (nthAllowed ? 3 : 2))
        return false;
    bool ok = false;
    *what = toNumber(parts.at(0), &ok);
    if (!ok || *what < 0)
        return false;
    QString number = parts.at(1).trimmed();
    // errorClass true means the answer is F<TAB>NUMBER; a leading F or f clears it and is cut off
    // before the number is read.
    refusal->errorClass = !number.startsWith(u'F', Qt::CaseInsensitive);
    if (!refusal->errorClass)
        number = number.mid(1);
    // NUMBER is decimal only, unlike WHAT and NTH, and must lie between 1 and the largest int so
    // the cast below keeps it.
    const qint64 n = number.toLongLong(&ok);
    if (!ok || n < 1 || n > 0x7FFFFFFF)
        return false;
    refusal->number = static_cast<int>(n);
    refusal->nth = 0;
    if (parts.size() == 3) {
        const qint64 nth = toNumber(parts.at(2), &ok);
        // NTH 0 is refused, so an nth of 0 only ever means that no NTH was written.
        if (!ok || nth < 1 || nth > 1000000)
            return false;
        refusal->nth = static_cast<int>(nth);
    }
    return true;
}

} // namespace

QStringList SimOptions::presetNames()
{
    // The names applyPreset accepts; the unknown-preset error lists them too.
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
    // Storing the name and rebuilding the whole state drops any key settings made before, which is
    // why setAll applies presets first.
    m_preset = name;
    remake();
    return true;
}

void SimOptions::remake()
{
    // State is rebuilt from scratch from the country and whether the preset is "fiscalised";
    // faults, forced statuses, the error maps and pacing live outside state and survive.
    state = simcountry::deviceState(m_country, m_preset == u"fiscalised"_s);
    // The frames of the model a program of the country uses until another is chosen, so that
    // a simulator started alone and kassonic-cli with its defaults understand each other.
    state.checksumMode = catalogue::defaultModel(m_country).FirmPars.ChecksumMode;
    // "clock-off" is the not-fiscalised device with its clock 240 seconds ahead.
    if (m_preset == u"clock-off"_s)
        state.clockOffsetSecs = 4 * 60;
}

std::optional<SimOptions> SimOptions::parse(const QStringList &args, QString *error)
{
    SimOptions o;
    QString dummy;
    // dummy lets callers pass a null error; the message then goes nowhere.
    QString &err = error ? *error : dummy;
    QList<Setting> settings;
    for (const QString &arg : args) {
        QString a = arg;
        // Only one leading "--" is removed, so "serial=X" and "--serial=X" are the same setting.
        if (a.startsWith(u"--"_s))
            a = a.mid(2);
        // The first '=' splits, so "--model=A=B" gives key "model" and value "A=B"; with no '='
        // the value is empty. The key is trimmed, the value is not.
        const qsizetype eq = a.indexOf(u'=');
        const QString key = (eq < 0 ? a : a.left(eq)).trimmed();
        if (key.isEmpty()) {
            err = u"Empty option \"%1\""_s.arg(arg);
            return std::nullopt;
        }
        // An empty origin: command-line errors carry no file and line prefix.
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
        // Only a country that looks like a code (two characters, first a letter) remakes the
        // device; "country=7" sets only the number and so keeps its place among the other
        // settings.
        return s.key == u"preset"_s
               || (s.key == u"country"_s && s.value.trimmed().size() == 2 && s.value.trimmed().at(0).isLetter());
    };
    // stable_partition moves device-making settings to the front while keeping order inside both
    // groups, so with "serial=X preset=fiscalised" the preset is applied before serial, and a
    // second preset still wins over the first. A preset inside a scenario file moves only within
    // that file's list, so it rebuilds the state when its scenario line is reached.
    std::stable_partition(settings.begin(), settings.end(), makesDevice);
    for (const Setting &s : settings) {
        QString why;
        // The first refused setting ends the run; settings before it have already been applied to
        // this object.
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
    // A file a person names: a FIFO, device or folder is refused rather than waited on.
    const platform::fileread::Outcome read =
        platform::fileread::read(path, platform::fileread::Links::Follow, MaxScenarioBytes);
    // A file over MaxScenarioBytes gets a size message; any other failure passes on the reader's
    // own reason.
    if (!read.ok()) {
        const QString why = read.kind == platform::fileread::Outcome::Kind::TooLarge
                                ? u"larger than %1 bytes"_s.arg(MaxScenarioBytes)
                                : read.reason;
        *error = u"Cannot read scenario file \"%1\": %2"_s.arg(path, why);
        return false;
    }
    QTextStream in(read.bytes);
    QList<Setting> settings;
    int lineNo = 0;
    while (!in.atEnd()) {
        // Blank and comment lines are counted too, so the line numbers in errors match the file.
        ++lineNo;
        const QString line = in.readLine().trimmed();
        // Only a line that starts with '#' is a comment; a '#' later on stays part of the value.
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        // A relative nested scenario path is taken against the folder of the file that names it,
        // not the working folder: "more.txt" named in /a/base.txt becomes /a/more.txt.
        if (key == u"scenario"_s && QFileInfo(value).isRelative())
            value = QFileInfo(path).dir().filePath(value);
        settings.append({key, value, u"%1 line %2: "_s.arg(path, QString::number(lineNo))});
    }
    // depth + 1 reaches the scenario row, which hands it to any loadScenario this file triggers.
    return setAll(settings, error, depth + 1);
}

namespace {

/** "Bad value ..." for a refused value: what says what the setting takes. */
QString bad(const QString &key, const QString &value, const QString &what)
{
    return u"Bad value \"%1\" for %2: %3"_s.arg(value, key, what);
}

/** A number within lo..hi into out; false when value is none. */
bool inRange(const QString &value, qint64 lo, qint64 hi, qint64 *out)
{
    bool ok = false;
    const qint64 v = toNumber(value, &ok);
    // Both bounds are inclusive, and hex is allowed through toNumber: "0x7F7F" gives 32639 for
    // status-b.
    if (!ok || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

/** A yes/no setting into member. */
template<typename Struct, bool Struct::*Member>
QString flag(Struct &target, const QString &key, const QString &value)
{
    // Struct and Member pick the bool field at compile time, so one template serves both SimState
    // and SimFaults.
    bool ok = false;
    target.*Member = toBool(value, &ok);
    return ok ? QString() : bad(key, value, u"yes or no"_s);
}

/** A text setting into a member of the device state; commas refused where the device lists values with them. */
template<QString SimState::*Member, bool NoCommas = false>
QString text(SimState &state, const QString &key, const QString &value)
{
    if (NoCommas && value.contains(u','))
        return bad(key, value, u"no commas allowed"_s);
    state.*Member = value;
    return {};
}

QString countryRefusal(const QString &key, const QString &value)
{
    return bad(key, value, u"a country code (%1) or number 0-999"_s.arg(simcountry::codes().join(u", "_s)));
}

} // namespace

/** The settings: a new setting is one row here, and --help prints it from the row. */
struct SimSettingTable
{
    // Start rows appear in the usage line, Key and Fault rows in the two lists help prints.
    enum class Group { Start, Key, Fault };
    struct Row
    {
        optiontable::Spelling spelling; ///< a name ending in '.': a prefix followed by a number
        Group group;
        const char *help;
        /** Applies the value; returns why it is refused, empty when taken. */
        QString (*apply)(SimOptions &o, const QString &key, const QString &value, int depth);
    };
    static const Row rows[];
};

// set takes the first row whose name matches, and help lists rows in this order; "param." does not
// match "param95.N" because the sixth character differs.
const SimSettingTable::Row SimSettingTable::rows[] = {
    {{"preset"_L1, "fresh|fiscalised|clock-off"_L1}, Group::Start, "the device's data",
     [](SimOptions &o, const QString &, const QString &v, int) {
         QString error;
         return o.applyPreset(v, &error) ? QString() : error;
     }},
    {{"country"_L1, "XX|N"_L1}, Group::Start, "that country's device, or only its number",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         // Trimmed and upper-cased, so " si" is the code SI; the same shape test decides in setAll
         // whether this setting is moved first.
         const QString code = v.trimmed().toUpper();
         qint64 n = 0;
         if (code.size() == 2 && code.at(0).isLetter()) {
             if (!simcountry::isKnown(code))
                 return countryRefusal(k, v);
             o.m_country = code;
             o.remake();
         } else if (inRange(v, 0, 999, &n)) {
             o.state.countryNo = static_cast<int>(n);
             o.state.codePage = platform::codepage::forCountry(o.state.countryNo);
         } else {
             return countryRefusal(k, v);
         }
         return QString();
     }},
    {{"scenario"_L1, "FILE"_L1}, Group::Start, "key=value lines",
     [](SimOptions &o, const QString &, const QString &v, int depth) {
         QString error;
         // depth is passed through so nesting is counted across files.
         return o.loadScenario(v, &error, depth) ? QString() : error;
     }},
    {{"serial"_L1, "TEXT"_L1}, Group::Key, "the device's serial number",
     [](SimOptions &o, const QString &k, const QString &v, int) { return text<&SimState::serialNo>(o.state, k, v); }},
    {{"fm"_L1, "TEXT"_L1}, Group::Key, "the fiscal memory number",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         return text<&SimState::fiscalMemoryNo>(o.state, k, v);
     }},
    {{"fiscalised"_L1, "yes|no"_L1}, Group::Key, "whether the device is fiscalised",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         return flag<SimState, &SimState::fiscalised>(o.state, k, v);
     }},
    {{"checksum"_L1, "0|1"_L1}, Group::Key, "the frame check: 0 byte sum, 1 CRC",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         qint64 n = 0;
         if (!inRange(v, 0, 1, &n))
             return bad(k, v, u"0 (byte sum) or 1 (CRC)"_s);
         o.state.checksumMode = static_cast<int>(n);
         return QString();
     }},
    {{"codepage"_L1, "N"_L1}, Group::Key, "the code page of the device's texts, 1250-1254",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         qint64 n = 0;
         if (!inRange(v, 1250, 1254, &n))
             return bad(k, v, u"1250-1254"_s);
         o.state.codePage = static_cast<int>(n);
         return QString();
     }},
    {{"clock-offset"_L1, "SECONDS"_L1}, Group::Key, "how far the device clock runs ahead (negative: behind)",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         qint64 n = 0;
         // A hundred years either way: up to 3,153,600,000 seconds ahead or behind.
         if (!inRange(v, -100LL * 365 * 86400, 100LL * 365 * 86400, &n))
             return bad(k, v, u"seconds"_s);
         o.state.clockOffsetSecs = n;
         return QString();
     }},
    {{"tax-no"_L1, "TEXT"_L1}, Group::Key, "the tax number the device reports",
     [](SimOptions &o, const QString &k, const QString &v, int) { return text<&SimState::taxNo>(o.state, k, v); }},
    {{"reg-no"_L1, "TEXT"_L1}, Group::Key, "the registration number it reports",
     [](SimOptions &o, const QString &k, const QString &v, int) { return text<&SimState::regNo>(o.state, k, v); }},
    {{"unit-no"_L1, "TEXT"_L1}, Group::Key, "the unit number it reports",
     [](SimOptions &o, const QString &k, const QString &v, int) { return text<&SimState::unitNo>(o.state, k, v); }},
    {{"premises-id"_L1, "N"_L1}, Group::Key, "the premises number",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         qint64 n = 0;
         // 0..0xFFFFFFFF is every quint32 value, so the cast keeps the number.
         if (!inRange(v, 0, 0xFFFFFFFFLL, &n))
             return bad(k, v, u"an unsigned number"_s);
         o.state.premisesId = static_cast<quint32>(n);
         return QString();
     }},
    {{"address"_L1, "TEXT"_L1}, Group::Key, "the address text it reports",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         return text<&SimState::addressText>(o.state, k, v);
     }},
    {{"model"_L1, "TEXT"_L1}, Group::Key, "the model name it reports (no commas)",
     [](SimOptions &o, const QString &k, const QString &v, int) { return text<&SimState::model, true>(o.state, k, v); }},
    {{"firmware"_L1, "TEXT"_L1}, Group::Key, "the firmware name it reports (no commas)",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         return text<&SimState::firmware, true>(o.state, k, v);
     }},
    {{"param."_L1, "VALUE"_L1}, Group::Key, "the value of parameter N",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         bool ok = false;
         // "param." is six characters, so "param.12" gives index 12; "param." alone or "param.x"
         // fails toInt, and "param.-1" is refused.
         const int index = k.mid(6).toInt(&ok);
         if (!ok || index < 0)
             return bad(k, v, u"param.N needs a parameter number"_s);
         // insert replaces an earlier value for the same index, so the later setting wins.
         o.state.parameters.insert(index, v);
         return QString();
     }},
    {{"param95."_L1, "VALUE"_L1}, Group::Key, "the value command 0x95 reads back for parameter N",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         bool ok = false;
         // "param95." is eight characters: "param95.3" gives index 3.
         const int index = k.mid(8).toInt(&ok);
         if (!ok || index < 0)
             return bad(k, v, u"param95.N needs a parameter number"_s);
         o.state.parameters95.insert(index, v);
         return QString();
     }},
    {{"error-text"_L1, "TEXT"_L1}, Group::Key, "the text 0xAE gives for an error without a text of its own",
     [](SimOptions &o, const QString &k, const QString &v, int) { return text<&SimState::errorText>(o.state, k, v); }},
    {{"status-a"_L1, "BITS"_L1}, Group::Key, "status bits set on every answer (7 per byte)",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         qint64 n = 0;
         // 0x7F7F7F is the largest value with bit 7 clear in each of three bytes.
         if (!inRange(v, 0, 0x7F7F7F, &n))
             return bad(k, v, u"status bits (7 per byte)"_s);
         o.state.statusA = static_cast<quint32>(n);
         return QString();
     }},
    {{"status-b"_L1, "BITS"_L1}, Group::Key, "the same for the second status group",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         qint64 n = 0;
         if (!inRange(v, 0, 0x7F7F, &n))
             return bad(k, v, u"status bits (7 per byte)"_s);
         o.state.statusB = static_cast<quint32>(n);
         return QString();
     }},
    {{"pace"_L1, "yes|no"_L1}, Group::Key, "send the answers at the real line speed",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         bool ok = false;
         // A bare --pace means yes, as toBool takes an empty value for true.
         o.pacing = toBool(v, &ok);
         return ok ? QString() : bad(k, v, u"yes or no"_s);
     }},
    {{"fault-command"_L1, "CODE"_L1}, Group::Fault, "apply the faults only to this command (default: every one)",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         qint64 n = 0;
         if (!inRange(v, 0, 255, &n))
             return bad(k, v, u"a command code 0-255"_s);
         o.faults.command = static_cast<int>(n);
         return QString();
     }},
    {{"silent"_L1, "yes"_L1}, Group::Fault, "never answer",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         return flag<SimFaults, &SimFaults::silent>(o.faults, k, v);
     }},
    {{"only-baud"_L1, "SPEED"_L1}, Group::Fault, "answer only at this line speed",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         qint64 n = 0;
         // Up to 4000000; the value is not checked against a list of line speeds.
         if (!inRange(v, 0, 4000000, &n))
             return bad(k, v, u"a line speed"_s);
         o.faults.onlyBaud = static_cast<int>(n);
         return QString();
     }},
    {{"busy"_L1, "SECONDS"_L1}, Group::Fault, "signal busy this long (up to 3600 s) before answering",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         bool ok = false;
         const double secs = v.toDouble(&ok);
         if (!ok || secs < 0 || secs > 3600)
             return bad(k, v, u"seconds 0-3600"_s);
         o.faults.busySeconds = secs;
         return QString();
     }},
    {{"registration-busy"_L1, "SECONDS"_L1}, Group::Fault, "busy this long on 0xC2 P200, 0x5B and 0x62",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         bool ok = false;
         const double secs = v.toDouble(&ok);
         if (!ok || secs < 0 || secs > 3600)
             return bad(k, v, u"seconds 0-3600"_s);
         o.faults.registrationBusySeconds = secs;
         return QString();
     }},
    {{"nak"_L1, "none|once|always"_L1}, Group::Fault, "refuse frames with NAK",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         // Matched exactly and case-sensitively; a command-line value is not trimmed first.
         if (v == u"none"_s)
             o.faults.nak = SimFaults::NakMode::None;
         else if (v == u"once"_s)
             o.faults.nak = SimFaults::NakMode::Once;
         else if (v == u"always"_s)
             o.faults.nak = SimFaults::NakMode::Always;
         else
             return bad(k, v, u"none, once or always"_s);
         return QString();
     }},
    {{"corrupt-checksum"_L1, "yes"_L1}, Group::Fault, "answer with wrong check characters",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         return flag<SimFaults, &SimFaults::corruptChecksum>(o.faults, k, v);
     }},
    {{"garbage"_L1, "yes"_L1}, Group::Fault, "answer with bytes that are no frame",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         return flag<SimFaults, &SimFaults::garbage>(o.faults, k, v);
     }},
    {{"overflow"_L1, "yes"_L1}, Group::Fault, "send more than 1024 bytes without an end",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         return flag<SimFaults, &SimFaults::overflow>(o.faults, k, v);
     }},
    {{"close-mid"_L1, "yes"_L1}, Group::Fault, "close the line half-way through an answer",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         return flag<SimFaults, &SimFaults::closeMidAnswer>(o.faults, k, v);
     }},
    {{"error-byte"_L1, "CMD:BYTE"_L1}, Group::Fault, "set the error byte on the answers to command CMD",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         qint64 n = 0;
         qint64 m = 0;
         // Command 0..255 and byte 0..127: "0x30:5" sets error byte 5 on command 48's answers.
         if (!toPair(v, &n, &m) || n < 0 || n > 255 || m < 0 || m > 127)
             return bad(k, v, u"COMMAND:BYTE"_s);
         // operator[] makes a default SimForcedStatus for a new command, and only errorByte is
         // written into it.
         o.forcedStatus[static_cast<int>(n)].errorByte = static_cast<quint8>(m);
         return QString();
     }},
    {{"command-error"_L1, "CMD:NUM[:NTH]"_L1}, Group::Fault,
     "answer F<TAB>NUM (device error NUM, error class of 0x5B and 0x62) to CMD, or only to its NTH from now; "
     "FNUM for NUM answers F<NUM>, without the TAB",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         SimCommandError refusal;
         qint64 n = 0;
         // toRefusal already refuses a negative command; this adds the 255 limit.
         if (!toRefusal(v, true, &n, &refusal) || n > 255)
             return bad(k, v, u"COMMAND:NUMBER[:NTH] or COMMAND:FNUMBER[:NTH]"_s);
         // One refusal per command: a later command-error for the same CMD replaces the earlier.
         o.commandErrors.insert(static_cast<int>(n), refusal);
         return QString();
     }},
    {{"param-error"_L1, "INDEX:NUM"_L1}, Group::Fault, "the same for parameter INDEX of 0xC2 and 0x95",
     [](SimOptions &o, const QString &k, const QString &v, int) {
         SimCommandError refusal;
         qint64 n = 0;
         // No NTH here, and INDEX goes up to 9999.
         if (!toRefusal(v, false, &n, &refusal) || n > 9999)
             return bad(k, v, u"INDEX:NUMBER or INDEX:FNUMBER"_s);
         o.parameterErrors.insert(static_cast<int>(n), refusal);
         return QString();
     }},
};

bool SimOptions::set(const QString &key, const QString &value, QString *error, int depth)
{
    for (const SimSettingTable::Row &row : SimSettingTable::rows) {
        const QLatin1StringView name = row.spelling.name;
        // A name ending in '.' matches any key with that prefix, other names only the exact key.
        if (name.endsWith(u'.') ? !key.startsWith(name) : key != name)
            continue;
        *error = row.apply(*this, key, value, depth);
        // apply returns an empty text when it takes the value, so success is an empty error.
        return error->isEmpty();
    }
    *error = u"Unknown setting \"%1\""_s.arg(key);
    return false;
}

QString SimOptions::help()
{
    using Group = SimSettingTable::Group;
    // a setting in the lists as in a scenario file: "key=VALUE", "param.N=VALUE"
    const auto shown = [](const SimSettingTable::Row &row) {
        const optiontable::Spelling &s = row.spelling;
        return QString(s.name) + (s.name.endsWith(u'.') ? u"N"_s : QString()) + u'=' + s.value;
    };
    QString usage = u"Usage: kassonic-sim"_s;
    QString lists;
    const struct
    {
        Group group;
        QString title;
    } sections[] = {{Group::Key, u"Keys: "_s}, {Group::Fault, u"Faults: "_s}};
    for (const auto &section : sections) {
        // Continuation rows are indented by the title's width so every key lines up under the
        // first.
        const qsizetype indent = section.title.size();
        constexpr qsizetype HelpColumn = 34;
        bool first = true;
        for (const SimSettingTable::Row &row : SimSettingTable::rows) {
            if (row.group != section.group)
                continue;
            // the help runs on at the help column, deeper than the list
            lists += helptext::entry((first ? section.title : QString(indent, u' ')) + shown(row),
                                     QString::fromUtf8(row.help), HelpColumn);
            first = false;
        }
    }
    for (const SimSettingTable::Row &row : SimSettingTable::rows) {
        // Only Start rows go into the usage line; the rest are named in the lists.
        if (row.group == Group::Start)
            usage += u" ["_s + optiontable::shown(row.spelling) + u']';
    }
    return usage + u" [--key=value ...]\n"_s
           + u"Presets: fresh (not fiscalised), fiscalised (registered, with the country's data),\n"
             "         clock-off (fresh, clock 4 minutes ahead)\n"
             "Country: XX is one of "_s
           + simcountry::codes().join(u", "_s)
           + u": that country's device\n"
             "         (number, code page, texts, registration data); N sets only the country number\n"
             "         (and the code page of that number). Preset and country are taken first;\n"
             "         the other settings change the device, later ones winning.\n"
             "Scenario: a file of key=value lines (\"#\" starts a comment).\n"_s
           + lists;
}

void SimOptions::applyTo(SimDevice &device) const
{
    // State and faults go over first; forced statuses are cleared and then set per command, and
    // parameter and command errors are set one key at a time.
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
