#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

/**
 * Conversion between the program's UTF-16 text and the single-byte Windows
 * code pages of the devices (1250-1254, and 1252 as the fallback).
 * Characters the code page cannot hold become '?'; bytes without a
 * character become U+FFFD.
 */
namespace codepage {

/** True for the code pages this conversion supports. */
bool isSupported(int codePage);
/** Text to bytes of the code page. An unsupported page is treated as 1252. */
QByteArray fromUnicode(const QString &text, int codePage);
/** Bytes of the code page to text. An unsupported page is treated as 1252. */
QString toUnicode(const QByteArray &bytes, int codePage);

} // namespace codepage
} // namespace platform
