#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

/** Takes a fuzz input apart: leading control bytes, then length-prefixed or remaining pieces. */
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t *data, std::size_t size)
        : m_data(reinterpret_cast<const char *>(data)), m_size(size) {}

    /** The next byte, 0 when the input is used up. */
    std::uint8_t byte()
    {
        return m_pos < m_size ? static_cast<std::uint8_t>(m_data[m_pos++]) : 0;
    }
    /** A piece of at most maxLen bytes whose length is given by the next byte. */
    QByteArray piece(int maxLen = 255)
    {
        const int len = std::min<int>(byte() % (maxLen + 1), int(m_size - m_pos));
        QByteArray out(m_data + m_pos, len);
        m_pos += std::size_t(len);
        return out;
    }
    /** True when every byte has been taken. */
    bool atEnd() const { return m_pos >= m_size; }
    /** Everything not taken yet. */
    QByteArray rest()
    {
        QByteArray out(m_data + m_pos, qsizetype(m_size - m_pos));
        m_pos = m_size;
        return out;
    }

private:
    const char *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};
