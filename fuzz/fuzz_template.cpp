// Template reader: the file check and the key look-up behind it.
//
// Control byte: bit 0 appends the right digest to the bytes (so the look-up
// code is reached, bypassing the digest step), bits 1-3 choose the code page,
// bit 4 switches to the round trip: lines built from the input are written
// as a template, read back, and every key must give back its value.
#include "FuzzInput.h"
#include "templates/TemplateFile.h"
#include "templates/TemplateFormat.h"

#include <QDir>
#include <QFile>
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

/** Keys of letters, digits and blanks; values of printable ASCII. */
QString restricted(const QByteArray &raw, bool key)
{
    QString out;
    for (char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (key) {
            static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
            out += QLatin1Char(alphabet[u % (sizeof alphabet - 1)]);
        } else {
            out += QLatin1Char(char(0x20 + u % 0x5F));
        }
    }
    return out;
}

void roundTrip(FuzzInput &in, int codePage)
{
    QList<TemplateLine> lines;
    QSet<QString> keys;
    const int count = in.byte() % 12;
    for (int i = 0; i < count; ++i) {
        const QString key = restricted(in.piece(24), true);
        const QString value = restricted(in.piece(64), false);
        if (key.isEmpty() || keys.contains(key))
            continue;
        keys.insert(key);
        lines.append({key, value});
    }
    const QByteArray file = TemplateFormat::compose(lines, codePage);
    if (lines.isEmpty())
        return;
    const TemplateOutcome o = readBytes(file, codePage);
    if (!o.ok())
        std::abort();  // a template just composed must be accepted
    for (const TemplateLine &line : lines) {
        QString expected = line.value;
        while (!expected.isEmpty() && (expected.front() == u':' || expected.front() == u'\t'))
            expected.remove(0, 1);
        const QString got = FindFiscValueByText(o.text, line.key);
        if (got != expected) {
            std::fprintf(stderr, "key '%s': got '%s', wrote '%s'\n", qPrintable(line.key),
                         qPrintable(got), qPrintable(line.value));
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
