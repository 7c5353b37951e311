/*
 * Keeps the persistent COM number table: ';'-joined "<n>=<key>" entries in the settings store,
 * read into an ordered list whose order is the age of each assignment. assign gives present
 * identities their stored numbers and new ones the lowest free number; it first works on a plain
 * read and returns without writing when nothing changed, and otherwise repeats the whole
 * computation inside settingsstore::update on the map read there. A process-wide mutex guards the
 * store key and serialises assign calls within this process.
 */
#include "platform/PortNumbering.h"

#include "platform/Config.h"
#include "platform/Registry.h"
#include "platform/SettingsFile.h"
#include "platform/SettingsStore.h"

#include <QHash>
#include <QMutex>
#include <QSet>

using namespace Qt::StringLiterals;

namespace platform::portnumbering {

namespace {

constexpr int MaxComNumber = 256;

QMutex &storeMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &storeKeyRef()
{
    // Initialised once, on first use, from the configured place; setStoreKey replaces it
    // afterwards.
    static QString key = config::Place().key(config::ComNumberTable.scope);
    return key;
}

struct Assignment
{
    int Number;
    QString Key;
};

// Example: "3=usb:a;x=b;3=c;4=usb:a" keeps only 3=usb:a, because "x" is no number, 3 is taken and
// usb:a is taken. Surviving entries keep their order.
QList<Assignment> parse(const QString &text)
{
    QList<Assignment> list;
    QSet<int> numbers;
    QSet<QString> keys;
    for (const QString &entry : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(u'=');
        // Drops entries with no '=' or with nothing before it.
        if (eq <= 0)
            continue;
        bool ok = false;
        const int number = entry.left(eq).toInt(&ok);
        const QString key = entry.mid(eq + 1);
        // A damaged or doubled entry is dropped; the rest stays valid.
        if (!ok || number < 1 || number > MaxComNumber || key.isEmpty() || numbers.contains(number)
            || keys.contains(key))
            continue;
        numbers.insert(number);
        keys.insert(key);
        list.append({number, key});
    }
    return list;
}

QList<Assignment> stored(const settingsstore::Map &map, const QString &valueKey)
{
    const QVariant value = map.value(valueKey);
    // A value that is not a string reads as an empty table.
    return parse(value.typeId() == QMetaType::QString ? value.toString() : QString());
}

QString format(const QList<Assignment> &list)
{
    QStringList parts;
    parts.reserve(list.size());
    for (const Assignment &a : list)
        parts.append(QString::number(a.Number) + u'=' + a.Key);
    return parts.join(u';');
}

/** The numbers of the present ports; new assignments are added to list. */
QList<int> assignIn(QList<Assignment> &list, const QList<PortIdentity> &present, bool *changed)
{
    // The same identity twice (two simulated devices with one serial number) gets a suffix.
    QList<QString> keys;
    QSet<QString> seen;
    for (const PortIdentity &p : present) {
        // sanitize turns '=' and ';' into '_', so a key can never break the stored format.
        QString key = sanitize(p.Key);
        if (!key.isEmpty()) {
            const QString base = key;
            // Example: three present keys "sim:a" become "sim:a", "sim:a#2", "sim:a#3", in the
            // order of present; an empty key stays empty and keeps number 0.
            for (int n = 2; seen.contains(key); ++n)
                key = base + u'#' + QString::number(n);
            seen.insert(key);
        }
        keys.append(key);
    }

    QHash<QString, int> byKey;
    QSet<int> used;
    for (const Assignment &a : list) {
        byKey.insert(a.Key, a.Number);
        used.insert(a.Number);
    }

    QList<int> numbers(present.size(), 0);
    for (qsizetype i = 0; i < present.size(); ++i)
        numbers[i] = byKey.value(keys[i], 0);

    // A new number is appended at the end of list, so the front of list holds the oldest
    // assignments.
    auto takeNumber = [&](const QString &key) {
        for (int n = 1; n <= MaxComNumber; ++n) {
            if (!used.contains(n)) {
                used.insert(n);
                list.append({n, key});
                return n;
            }
        }
        // All numbers are taken: give up the oldest assignment of a device not present now.
        for (qsizetype j = 0; j < list.size(); ++j) {
            if (!seen.contains(list[j].Key)) {
                const int n = list[j].Number;
                list.removeAt(j);
                list.append({n, key});
                return n;
            }
        }
        return 0;
    };

    // Example: with 1 and 2 free and a USB port listed before a built-in one, the built-in port
    // gets 1 and the USB port 2.
    for (const bool builtInPass : {true, false}) {
        for (qsizetype i = 0; i < present.size(); ++i) {
            if (numbers[i] != 0 || keys[i].isEmpty() || present[i].BuiltIn != builtInPass)
                continue;
            numbers[i] = takeNumber(keys[i]);
            *changed = true;
        }
    }
    return numbers;
}

} // namespace

QString storeKey()
{
    QMutexLocker lock(&storeMutex());
    return storeKeyRef();
}

void setStoreKey(const QString &key)
{
    QMutexLocker lock(&storeMutex());
    storeKeyRef() = key;
}

// Keeps the length, one character out per character in: "sn=AB 1" becomes "sn_AB_1".
QString sanitize(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                          || c == u'.' || c == u':' || c == u'-' || c == u'+' || c == u'#';
        out.append(safe ? c : u'_');
    }
    return out;
}

QList<int> assign(const QList<PortIdentity> &present)
{
    // The mutex stays held through the read and the update, so two threads here never assign at
    // once.
    QMutexLocker lock(&storeMutex());
    const QString valueKey = settingsfile::settingsKey(storeKeyRef(), config::ComNumberTable.name);
    QList<int> numbers;
    {
        // Ports that have their numbers already need no lock.
        QList<Assignment> list = stored(settingsstore::read(), valueKey);
        bool changed = false;
        numbers = assignIn(list, present, &changed);
        if (!changed)
            return numbers;
    }
    // The table is read and extended under the settings file's lock, so a
    // number another process assigns meanwhile is neither lost nor given twice.
    const auto outcome = settingsstore::update([&](settingsstore::Map &map) {
        // The table is read again here, so numbers another process stored since the first read are
        // kept and not handed out twice.
        QList<Assignment> list = stored(map, valueKey);
        bool changed = false;
        numbers = assignIn(list, present, &changed);
        if (changed)
            map.insert(valueKey, format(list));
        return changed;
    });
    // On failure the computed numbers are still returned.
    if (!outcome.ok)
        ReportRegFailure(outcome.error); // the numbers found serve this run only
    return numbers;
}

} // namespace platform::portnumbering
