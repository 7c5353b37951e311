#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

/**
 * Running CRC-32 (IEEE 802.3, as zlib's crc32) over the bytes of a text, with
 * a character count. The device checks every stored certificate file against
 * this value, written as eight upper-case hexadecimal digits.
 */
class PemChecksum
{
public:
    /** Adds the low byte of each character of text. */
    void add(const QString &text);
    /** Adds raw bytes. */
    void add(const QByteArray &bytes);
    /** Back to the initial state: no bytes seen. */
    void reset();
    /** The CRC-32 of everything added since the last reset. */
    quint32 value() const { return m_crc; }
    /** Number of bytes added since the last reset. */
    qint64 count() const { return m_count; }
    /** The value as "%.8X". */
    QString text() const;

    /** The "%.8X" checksum text of one text. */
    static QString of(const QString &text);

private:
    quint32 m_crc = 0;
    qint64 m_count = 0;
};
