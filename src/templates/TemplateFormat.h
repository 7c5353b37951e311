#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

/** One line of a fiscal template: a key (label caption or fixed key text) and its value. */
struct TemplateLine
{
    QString key;
    QString value;
};

/**
 * The bytes of a fiscal template file (*.fsc): one "key:\t\tvalue" line per
 * field in the country's code page, followed by the 40 upper-case hex digits
 * of the SHA-1 digest of those lines (hashed with LF line ends, stored with
 * CR LF). Plain logic: no files, no messages.
 */
class TemplateFormat
{
public:
    /** Length of the stored digest in bytes. */
    static constexpr int DigestLength = 40;

    /** The separator written between key and value. */
    static QString separator();
    /** SHA-1 of data as 40 upper-case hexadecimal characters. */
    static QByteArray digestHex(const QByteArray &data);
    /** The text part in hashed form: the lines in the code page, each ended by LF. */
    static QByteArray textPart(const QList<TemplateLine> &lines, int codePage);
    /** The whole file as stored on disk: the text part with CR LF line ends, then its digest. */
    static QByteArray compose(const QList<TemplateLine> &lines, int codePage);
    /**
     * The first line-breaking character in line's key or value (CR, LF, VT, FF,
     * NEL, the line and paragraph separators), -1 when none: such a line would be
     * read back as more than one.
     */
    static int lineBreakIn(const TemplateLine &line);
    /** CR LF pairs turned into LF; a lone CR stays. */
    static QByteArray normalizeLineEnds(const QByteArray &bytes);
    /**
     * Checks file bytes as read from disk. Returns the text part (LF line ends,
     * still in the code page) when the digest matches, nothing when the file
     * must be refused (40 bytes or fewer, or any difference in the digest).
     * Reading stops at the first 0x1A byte.
     */
    static std::optional<QByteArray> verify(const QByteArray &fileBytes);
};

/**
 * The value the template text holds for key, or "" when there is none.
 * A key counts only where a line starts with it and a separator (':' or TAB)
 * follows; a line with the exact separator ":\t\t" is preferred, the first
 * one wins. Leading ':' and TAB characters of the value are removed.
 */
QString FindFiscValueByText(const QString &text, const QString &key);
