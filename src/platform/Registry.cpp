/*
 * Typed read and write wrappers over registryvalue: a read gives the default when the stored value
 * is missing or of the other type, and a write that fails records its text as the process's last
 * failure and passes it to an optional listener. The last failure and the listener share one
 * mutex; ReportRegFailure feeds failures from other writers into the same path.
 */
#include "platform/Registry.h"

#include "platform/RegistryValue.h"

#include <QMutex>

namespace {

QMutex g_failureMutex;
QString g_lastFailure;
std::function<void(const QString &)> g_failureListener;

bool hasArguments(const QString &key, const QString &name)
{
    return !key.isEmpty() && !name.isEmpty();
}

QVariant readValue(const QString &key, const QString &name)
{
    return platform::registryvalue::read(key, name);
}

void reportFailure(const QString &error)
{
    // The listener is copied under the lock and called outside it, so it may call LastRegError or
    // SetRegFailureListener without blocking on the mutex.
    std::function<void(const QString &)> listener;
    {
        QMutexLocker locker(&g_failureMutex);
        g_lastFailure = error;
        listener = g_failureListener;
    }
    if (listener)
        listener(error);
}

bool writeValue(const QString &key, const QString &name, const QVariant &value)
{
    // An empty key or name fails without recording a failure.
    if (!hasArguments(key, name))
        return false;
    const QString error = platform::registryvalue::write(key, name, value);
    if (!error.isEmpty())
        reportFailure(error);
    // Success means registryvalue::write returned no error text.
    return error.isEmpty();
}

} // namespace

QString ReadRegString(const QString &key, const QString &name, const QString &def)
{
    if (!hasArguments(key, name))
        return QString();
    const QVariant value = readValue(key, name);
    // A missing value gives an invalid QVariant and a DWORD gives Int, so both fall back to def.
    if (value.typeId() != QMetaType::QString)
        return def;
    return value.toString();
}

int ReadRegDword(const QString &key, const QString &name, int def)
{
    if (!hasArguments(key, name))
        return def;
    const QVariant value = readValue(key, name);
    // A string stored under the name, e.g. "5", gives def and is not converted.
    if (value.typeId() != QMetaType::Int)
        return def;
    return value.toInt();
}

bool WriteRegString(const QString &key, const QString &name, const QString &text)
{
    return writeValue(key, name, QVariant(text));
}

bool WriteRegDword(const QString &key, const QString &name, int value)
{
    return writeValue(key, name, QVariant(value));
}

QString LastRegError()
{
    QMutexLocker locker(&g_failureMutex);
    return g_lastFailure;
}

void ClearRegError()
{
    QMutexLocker locker(&g_failureMutex);
    g_lastFailure.clear();
}

void SetRegFailureListener(std::function<void(const QString &)> listener)
{
    QMutexLocker locker(&g_failureMutex);
    g_failureListener = std::move(listener);
}

void ReportRegFailure(const QString &error)
{
    reportFailure(error);
}
