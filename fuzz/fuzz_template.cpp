// Template reader: the file check and the key look-up behind it.
//
// Control byte: bit 0 appends the right digest to the bytes (so the look-up
// code is reached, bypassing the digest step), bits 1-3 choose the code page,
// bit 4 switches to the round trip: lines of the code page's own characters
// (accented letters, Greek, Cyrillic; now and then a character no single-byte
// page holds) are written by the template writer, read back, and every key
// must give back its value, with '?' for what the page lacks.
#include "FuzzInput.h"
#include "templates/TemplateFile.h"
#include "templates/TemplateFormat.h"
#include "platform/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

const int Pages[] = {1250, 1251, 1252, 1253, 1254};

QString scratchPath()
{
    static const QString path =
        QDir::tempPath() + QStringLiteral("/kassonic-fuzz-template-%1.fsc").arg(::getpid());
    return path;
}

/** Reads bytes through the file layer as a user's template would be read. */
TemplateOutcome readBytes(const QByteArray &bytes, int codePage)
{
    QFile f(scratchPath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
    f.close();
    return TemplateFile::read(scratchPath(), codePage);
}

/**
 * Text of the page's own characters from raw bytes taken as that page's
 * characters; bytes that stand for no character, and controls, are left out.
 * In values, byte 0x01 stands for a CJK character, which the file holds as '?'.
 * expected receives the text as it must come back.
 */
QString pageText(const QByteArray &raw, int codePage, bool key, QString *expected)
{
    QString out;
    for (char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0x01 && !key) {
            out += QChar(0x4E2D);
            *expected += u'?';
            continue;
        }
        if (u < 0x20)
            continue;
        const QString ch = platform::codepage::toUnicode(QByteArray(1, c), codePage);
        if (ch.size() != 1 || ch.front() == QChar(0xFFFD))
            continue;
        if (key && (ch.front() == u':' || ch.front() == u'\t'))
            continue;  // a key ends at its separator
        out += ch;
        *expected += ch;
    }
    return out;
}

void roundTrip(FuzzInput &in, int codePage)
{
    QList<TemplateLine> lines;
    QStringList expectedValues;
    QSet<QString> keys;
    qint64 textBytes = 0;
    const int count = in.byte() % 12;
    for (int i = 0; i < count; ++i) {
        QString keyBack;
        QString valueBack;
        const QString key = pageText(in.piece(24), codePage, true, &keyBack);
        const QString value = pageText(in.piece(64), codePage, false, &valueBack);
        if (key.isEmpty() || keys.contains(key))
            continue;
        keys.insert(key);
        lines.append({key, value});
        while (!valueBack.isEmpty() && (valueBack.front() == u':' || valueBack.front() == u'\t'))
            valueBack.remove(0, 1);
        expectedValues.append(valueBack);
        textBytes += key.size() + 3 + value.size() + 2;  // one byte per character, ":\t\t", CR LF
    }
    if (lines.isEmpty())
        return;
    if (!TemplateFile::write(scratchPath(), lines, codePage).ok())
        std::abort();
    if (QFileInfo(scratchPath()).size() != textBytes + TemplateFormat::DigestLength)
        std::abort();  // a single-byte page: one byte per character
    const TemplateOutcome o = TemplateFile::read(scratchPath(), codePage);
    if (!o.ok())
        std::abort();  // a template just written must be accepted
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString got = FindFiscValueByText(o.text, lines[i].key);
        if (got != expectedValues[i]) {
            std::fprintf(stderr, "page %d key '%s': got '%s', expected '%s'\n", codePage,
                         lines[i].key.toUtf8().constData(), got.toUtf8().constData(),
                         expectedValues[i].toUtf8().constData());
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::uint8_t control = in.byte();
    const int codePage = Pages[(control >> 1) % 5];
    if (control & 0x10) {
        roundTrip(in, codePage);
        return 0;
    }
    const QString key = QString::fromLatin1(in.piece(32));
    QByteArray bytes = in.rest();
    if (control & 1)
        bytes += TemplateFormat::digestHex(TemplateFormat::normalizeLineEnds(bytes));

    const TemplateOutcome o = readBytes(bytes, codePage);
    if (o.ok()) {
        if (!o.message.isEmpty())
            std::abort();
        const QString value = FindFiscValueByText(o.text, key);
        if (value.contains(u'\n') || value.startsWith(u':') || value.startsWith(u'\t'))
            std::abort();
    } else if (o.kind != TemplateOutcome::Kind::Refused || o.message.isEmpty()) {
        std::abort();  // bad bytes are refused with a message, never anything else
    }
    // the look-up on text that never passed the check must hold too
    (void)FindFiscValueByText(QString::fromLatin1(bytes), key);
    return 0;
}
