#pragma once

#include <QString>

#include <algorithm>

/** Handling of texts that hold a secret (passwords, private keys). */
namespace platform {

/** A copy of text that shares no storage, so that it can be wiped. */
inline QString privateCopy(const QString &text)
{
    return QString(text.constData(), text.size());
}

/** Overwrites a text this code alone holds, then empties it. */
inline void wipe(QString &text)
{
    if (text.isDetached())
        std::fill(text.begin(), text.end(), QChar());
    text.clear();
}

} // namespace platform
