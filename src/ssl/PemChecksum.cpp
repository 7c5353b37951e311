/*
 * Feeds text or bytes into zlib's crc32 in slices, keeping a running CRC and byte count until
 * reset; of() runs one add and text() for a single string.
 */
#include "PemChecksum.h"

#include <zlib.h>

void PemChecksum::add(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Only the low byte is kept, so a character above U+00FF adds a different byte: U+0141 adds
    // 0x41.
    for (QChar c : text)
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
    add(bytes);
}

void PemChecksum::add(const QByteArray &bytes)
{
    // zlib takes the length as uInt: feed very large inputs in slices.
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // Slices hold at most 2^30 bytes so the length fits uInt; a 3 GiB input takes three calls.
        const uInt chunk = static_cast<uInt>(qMin<qsizetype>(left, 1 << 30));
        m_crc = static_cast<quint32>(crc32(m_crc, reinterpret_cast<const Bytef *>(data), chunk));
        data += chunk;
        left -= chunk;
    }
    m_count += bytes.size();
}

void PemChecksum::reset()
{
    m_crc = 0;
    m_count = 0;
}

QString PemChecksum::text() const
{
    return QStringLiteral("%1").arg(m_crc, 8, 16, QLatin1Char('0')).toUpper();
}

QString PemChecksum::of(const QString &text)
{
    PemChecksum sum;
    sum.add(text);
    return sum.text();
}
