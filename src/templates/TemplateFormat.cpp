/*
 * Builds and checks the bytes of a template file and looks up values in its decoded text. Each
 * line is key, separator, value and LF; the lines are converted to the code page and hashed with
 * SHA-1 through OpenSSL EVP. compose stores them with CR LF and appends the upper-case hex digest.
 * verify undoes this: it cuts at the first 0x1A, turns CR LF back into LF, splits off the last
 * DigestLength bytes and compares them with a fresh digest of the rest. FindFiscValueByText then
 * searches the converted text line by line.
 */
#include "templates/TemplateFormat.h"

#include "platform/CodePage.h"

#include <openssl/evp.h>

#include <memory>

QString TemplateFormat::separator()
{
    return QStringLiteral(":\t\t");
}

QByteArray TemplateFormat::digestHex(const QByteArray &data)
{
    // EVP_MAX_MD_SIZE is the largest digest OpenSSL produces, so the buffer holds whatever
    // DigestFinal writes.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    // The context is freed on every return, the early empty one included.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Any OpenSSL failure, or a digest other than 20 bytes, gives an empty array, which verify
    // treats as a mismatch.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1
        || EVP_DigestUpdate(ctx.get(), data.constData(), static_cast<size_t>(data.size())) != 1
        || EVP_DigestFinal_ex(ctx.get(), md, &mdLength) != 1 || mdLength != 20)
        return QByteArray();
    // 20 bytes become 40 hex characters, matching DigestLength; the comparison is byte for byte,
    // so a stored digest in lower case is refused.
    return QByteArray(reinterpret_cast<const char *>(md), static_cast<qsizetype>(mdLength)).toHex().toUpper();
}

namespace {

// A character outside the code page must become one '?', so a pair of
// surrogates (one character) is folded to a single '?' before conversion.
QString foldSurrogatePairs(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A lone surrogate, or a high one at the very end, is copied unchanged and left to the
        // code-page conversion.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(QLatin1Char('?'));
            ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

// Every line, the last included, ends with LF; an empty list gives empty text, and compose then
// stores only the digest of nothing.
QByteArray TemplateFormat::textPart(const QList<TemplateLine> &lines, int codePage)
{
    QString text;
    for (const TemplateLine &line : lines) {
        text += line.key;
        text += separator();
        text += line.value;
        text += QLatin1Char('\n');
    }
    return platform::codepage::fromUnicode(foldSurrogatePairs(text), codePage);
}

QByteArray TemplateFormat::compose(const QList<TemplateLine> &lines, int codePage)
{
    const QByteArray text = textPart(lines, codePage);
    QByteArray disk = text;
    // The digest below is taken over text, the LF form, not over these CR LF bytes; no line end
    // follows the digest.
    disk.replace("\n", "\r\n");
    disk += digestHex(text);
    return disk;
}

int TemplateFormat::lineBreakIn(const TemplateLine &line)
{
    // The key is searched before the value, so a break in the key is the one reported.
    for (const QString *text : {&line.key, &line.value}) {
        for (const QChar c : *text) {
            const char16_t u = c.unicode();
            if (u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029)
                return u;
        }
    }
    return -1;
}

QByteArray TemplateFormat::normalizeLineEnds(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Only the CR of a CR LF pair is dropped: "\r\r\n" becomes "\r\n".
        if (bytes.at(i) == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
            continue;
        out.append(bytes.at(i));
    }
    return out;
}

std::optional<QByteArray> TemplateFormat::verify(const QByteArray &fileBytes)
{
    // Reading in text mode ends at the first 0x1A (an end-of-file mark).
    const qsizetype end = fileBytes.indexOf('\x1A');
    // Anything after the first 0x1A is ignored and takes no part in the check.
    const QByteArray bytes = normalizeLineEnds(end < 0 ? fileBytes : fileBytes.left(end));
    // At least one text byte must come before the digest, so exactly 40 bytes are refused.
    if (bytes.size() <= DigestLength)
        return std::nullopt;
    const QByteArray text = bytes.left(bytes.size() - DigestLength);
    const QByteArray stored = bytes.right(DigestLength);
    const QByteArray computed = digestHex(text);
    if (computed.isEmpty() || computed != stored)
        return std::nullopt;
    // The text is still in the code page, with LF line ends.
    return text;
}

namespace {

bool isSeparatorChar(QChar c)
{
    return c == QLatin1Char(':') || c == QLatin1Char('\t');
}

// The value of the first line that starts with key followed by the exact
// separator (exact) or by any ':' / TAB (not exact); nullopt when none.
std::optional<QString> valueOfLine(const QString &text, const QString &key, bool exact)
{
    const QString sep = TemplateFormat::separator();
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        // A final line without its LF is never searched, even when it starts with the key.
        if (lineEnd < 0)
            return std::nullopt; // a line without its LF holds no value
        const QStringView line = QStringView(text).mid(lineStart, lineEnd - lineStart);
        // A longer key sharing the prefix does not match: for key "Tax", the rest of
        // "TaxRate:\t\t1" is "Rate:\t\t1", which starts with no separator.
        if (line.startsWith(key)) {
            const QStringView rest = line.mid(key.size());
            const bool matches = exact ? rest.startsWith(sep) : (!rest.isEmpty() && isSeparatorChar(rest.front()));
            if (matches) {
                qsizetype skip = 0;
                // Every leading ':' and TAB is removed, not only the separator: "Tax:\t\t:5" gives
                // "5".
                while (skip < rest.size() && isSeparatorChar(rest.at(skip)))
                    ++skip;
                return rest.mid(skip).toString();
            }
        }
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

} // namespace

QString FindFiscValueByText(const QString &text, const QString &key)
{
    // An empty key would match the start of every line, so it returns "" at once.
    if (key.isEmpty())
        return QString();
    // The exact pass covers the whole text before the loose one, so for key "A" the text
    // "A:x\nA:\t\ty\n" gives "y".
    if (auto value = valueOfLine(text, key, true))
        return *value;
    return valueOfLine(text, key, false).value_or(QString());
}
