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

/**
 * How a secret is shown wherever a text stands in for it (result texts,
 * output, traces): eight asterisks, which tell nothing of it, its length
 * included.
 */
inline QString maskedSecret()
{
    return QStringLiteral("********");
}

/**
 * Replaces in text every occurrence of secret with shown. An occurrence glued
 * to a letter or digit on a side where the secret itself ends in one is part
 * of a longer value (a short numeric password inside a serial number) and
 * stays, so that a text keeps its other values and tells nothing about where
 * the secret might be found in them.
 */
inline void replaceSecret(QString &text, const QString &secret, const QString &shown)
{
    if (secret.isEmpty())
        return;
    const auto word = [](QChar c) { return c.isLetterOrNumber(); };
    const bool wordStart = word(secret.front());
    const bool wordEnd = word(secret.back());
    qsizetype from = 0;
    while ((from = text.indexOf(secret, from)) >= 0) {
        const qsizetype end = from + secret.size();
        const bool glued =
            (wordStart && from > 0 && word(text.at(from - 1))) || (wordEnd && end < text.size() && word(text.at(end)));
        if (glued) {
            ++from;
            continue;
        }
        text.replace(from, secret.size(), shown);
        from += shown.size();
    }
}

/** Overwrites a text this code alone holds, then empties it. */
inline void wipe(QString &text)
{
    if (text.isDetached())
        std::fill(text.begin(), text.end(), QChar());
    text.clear();
}

} // namespace platform
