#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

/**
 * Conversion between the program's UTF-16 text and the single-byte Windows
 * code pages of the devices (1250-1254, and Fallback).
 * Characters the code page cannot hold become '?'; bytes without a
 * character become U+FFFD.
 */
namespace codepage {

/** The code page of a device of any country not named in forCountry, and of one not known yet. */
inline constexpr int Fallback = 1252;

/** The Windows code page of a device country number. */
int forCountry(int countryNumber);
/** True for the code pages this conversion supports. */
bool isSupported(int codePage);
/** Text to bytes of the code page. An unsupported page is treated as Fallback. */
QByteArray fromUnicode(const QString &text, int codePage);
/** Bytes of the code page to text. An unsupported page is treated as Fallback. */
QString toUnicode(const QByteArray &bytes, int codePage);

} // namespace codepage
} // namespace platform
