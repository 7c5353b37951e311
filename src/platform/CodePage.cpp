/*
 * Converts between UTF-16 text and the single-byte code pages 1250 to 1254. It uses five 256-entry
 * tables, built once on first use from the platform's converter. table() builds all five under
 * std::call_once and replaces any unsupported page with Fallback. toUnicode indexes the table by
 * byte, and fromUnicode searches it from character back to byte.
 */
#include "platform/CodePage.h"

#include <array>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace platform::codepage {

namespace {

// One 256-entry table per code page, built once from the system's converter
// (iconv, or the Windows code pages themselves), so conversion itself is a
// table look-up and needs no locking.
struct Table
{
    // Indexed by the byte value; bytes with no character hold U+FFFD.
    std::array<char16_t, 256> toUtf16{};
    bool valid = false;
};

#ifdef _WIN32
Table buildTable(int codePage)
{
    Table t;
    for (int b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        wchar_t out[2] = {};
        // MB_ERR_INVALID_CHARS makes an undefined byte fail, so n is 0 and the entry becomes
        // U+FFFD.
        const int n = ::MultiByteToWideChar(UINT(codePage), MB_ERR_INVALID_CHARS, &in, 1, out, 2);
        const char16_t u = n == 1 ? static_cast<char16_t>(out[0]) : u'\xFFFD';
        // Windows gives the bytes a page leaves undefined a private-use or C1 control
        // character; they are no character here, as iconv says.
        const bool none = (u >= 0x80 && u < 0xA0) || (u >= 0xE000 && u <= 0xF8FF);
        t.toUtf16[b] = b >= 0x80 && none ? u'\xFFFD' : u;
    }
    t.valid = true;
    return t;
}
#else
const char *iconvName(int codePage)
{
    switch (codePage) {
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    default: return nullptr;
    }
}

Table buildTable(int codePage)
{
    Table t;
    // UTF-16LE output puts the low byte first, which is how the two output bytes are combined
    // below; table() asks only for pages that iconvName names.
    iconv_t cd = iconv_open("UTF-16LE", iconvName(codePage));
    if (cd == reinterpret_cast<iconv_t>(-1))
        return t;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[4] = {};
        char *pin = &in;
        char *pout = out;
        size_t inLeft = 1, outLeft = sizeof out;
        // Resets the converter's state before each byte so one conversion cannot affect the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // outLeft must be 2: exactly one UTF-16 unit, two of the four bytes, must come out, or the
        // byte has no character.
        if (iconv(cd, &pin, &inLeft, &pout, &outLeft) == static_cast<size_t>(-1) || outLeft != 2)
            t.toUtf16[b] = 0xFFFD;
        else
            t.toUtf16[b] =
                static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
    }
    iconv_close(cd);
    t.valid = true;
    return t;
}
#endif

const Table &table(int codePage)
{
    static std::once_flag once;
    static std::array<Table, 5> tables;
    std::call_once(once, [] {
        for (int i = 0; i < 5; ++i)
            tables[i] = buildTable(1250 + i);
    });
    if (!isSupported(codePage))
        codePage = Fallback;
    // After the isSupported check, codePage - 1250 lies between 0 and 4.
    return tables[codePage - 1250];
}

} // namespace

int forCountry(int countryNumber)
{
    switch (countryNumber) {
    case 0:
    case 2:
    case 6:
    case 7:
    case 11:
    case 12:
    case 34:
    case 38:
    case 39:
    case 40: return 1251;
    case 1: return 1253;
    case 4:
    case 5:
    case 9:
    case 10:
    case 14:
    case 16:
    case 17:
    case 18:
    case 20:
    case 21:
    case 24:
    case 25:
    case 27:
    case 31: return 1250;
    case 15: return 1254;
    // Every country number not listed above gets Fallback.
    default: return Fallback;
    }
}

bool isSupported(int codePage)
{
    return codePage >= 1250 && codePage <= 1254;
}

QByteArray fromUnicode(const QString &text, int codePage)
{
    const Table &t = table(codePage);
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Characters below 0x80 pass through unchanged; for the others the upper half of the table
        // is searched, and a character found nowhere, such as each half of a surrogate pair,
        // becomes '?'.
        if (u < 0x80) {
            out.append(static_cast<char>(u));
            continue;
        }
        char byte = '?';
        for (int b = 0x80; b < 256; ++b) {
            if (t.toUtf16[b] == u) {
                byte = static_cast<char>(b);
                break;
            }
        }
        out.append(byte);
    }
    return out;
}

QString toUnicode(const QByteArray &bytes, int codePage)
{
    const Table &t = table(codePage);
    QString out;
    out.reserve(bytes.size());
    // Each byte gives exactly one QChar, so the text is as long as the byte array.
    for (const char ch : bytes)
        out.append(QChar(t.toUtf16[static_cast<unsigned char>(ch)]));
    return out;
}

} // namespace platform::codepage
