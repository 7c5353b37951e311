/*
 * Reads and writes template files on disk, turning each failure into a TemplateOutcome that holds
 * a message box text and, for most kinds, an error-journal entry. read loads the bytes through
 * platform::fileread with a size cap and maps each read outcome to a kind. It then has
 * TemplateFormat::verify check the digest before converting the text from the code page. write
 * refuses any line that holds a line break, builds the bytes with TemplateFormat::compose and
 * hands them to platform::filereplace. In both, thrown exceptions are caught and become outcomes,
 * so neither call lets an exception escape.
 */
#include "templates/TemplateFile.h"

#include "app/Journal.h"
#include "app/Texts.h"
#include "platform/CodePage.h"
#include "platform/FileRead.h"
#include "platform/FileReplace.h"

#include <QFile>

#include <exception>
#include <new>

namespace {

// Journal codes of the template commands.
constexpr int CodeOpenFileError = 227;
constexpr int CodeOpenOther = 228;
constexpr int CodeOpenFailed = 229;
constexpr int CodeSaveFileError = 230;
constexpr int CodeSaveOther = 231;
constexpr int CodeCreateFailed = 232;

// A refusal shows the file-authentication text and writes no journal entry, so journalCode stays
// 0.
TemplateOutcome refused()
{
    TemplateOutcome o;
    o.kind = TemplateOutcome::Kind::Refused;
    o.message = ConfirmTexts(texts::confirm::FileAuthFailed);
    return o;
}

// The outcome keeps the message exactly as given, trailing line feeds included, for the message
// box; only the journal's copy is trimmed.
TemplateOutcome failure(TemplateOutcome::Kind kind, const QString &message, int code)
{
    TemplateOutcome o;
    o.kind = kind;
    o.message = message;
    o.journalCode = code;
    // the journal keeps one line per entry
    QString entry = message;
    // Only trailing LFs go: "...in OnFileOpen\nreason\n" keeps its inner LF and loses the last
    // one.
    while (entry.endsWith(QLatin1Char('\n')))
        entry.chop(1);
    LogError(entry, code);
    return o;
}

TemplateOutcome exceptionFailure(const std::exception &e, int code)
{
    TemplateOutcome o;
    o.kind = TemplateOutcome::Kind::OtherError;
    // The exception text is decoded with the local 8-bit encoding before it is shown.
    o.message = QString::fromLocal8Bit(e.what());
    o.journalCode = code;
    LogException(e, code);
    return o;
}

} // namespace

TemplateOutcome TemplateFile::read(const QString &path, int codePage)
{
    try {
        // The message is a fixed line naming the path, then the reader's reason, each ended by LF.
        const auto openFailed = [&path](const QString &reason) {
            return failure(TemplateOutcome::Kind::OpenFailed,
                           QStringLiteral("File Error while open %1 file in OnFileOpen\n").arg(path) + reason + u'\n',
                           CodeOpenFailed);
        };
        // Links are followed, and a file above MaxFileSize comes back as TooLarge without being
        // loaded, which is then refused.
        const platform::fileread::Outcome file =
            platform::fileread::read(path, platform::fileread::Links::Follow, MaxFileSize);
        using Kind = platform::fileread::Outcome::Kind;
        switch (file.kind) {
        case Kind::Ok:
            break;
        case Kind::OpenFailed:
            return openFailed(file.reason);
        case Kind::NotRegular:
            return openFailed(file.reason + QStringLiteral(", not a regular file"));
        case Kind::TooLarge:
            return refused();
        case Kind::ReadFailed:
            // A failure after opening keeps the reader's own reason as the whole message.
            return failure(TemplateOutcome::Kind::FileError, file.reason, CodeOpenFileError);
        }
        const QByteArray &bytes = file.bytes;
        // A file shorter than a digest is refused before verify; one of exactly DigestLength bytes
        // passes here and verify refuses it.
        if (bytes.size() < TemplateFormat::DigestLength)
            return refused();
        const std::optional<QByteArray> text = TemplateFormat::verify(bytes);
        if (!text)
            return refused();
        TemplateOutcome o;
        // verify has already turned CR LF into LF, so the converted text has LF line ends; kind
        // stays Ok by default.
        o.text = platform::codepage::toUnicode(*text, codePage);
        return o;
    } catch (const std::bad_alloc &) {
        return refused();
    } catch (const std::exception &e) {
        return exceptionFailure(e, CodeOpenOther);
    } catch (...) {
        return failure(TemplateOutcome::Kind::OtherError, QStringLiteral("Error in OnFileOpen"), CodeOpenFailed);
    }
}

TemplateOutcome TemplateFile::write(const QString &path, const QList<TemplateLine> &lines, int codePage)
{
    try {
        // One line per field: a value with a line break would write lines of its own.
        for (const TemplateLine &line : lines) {
            // lineBreakIn gives the UTF-16 code unit of the first break in the key or the value,
            // or -1.
            const int bad = TemplateFormat::lineBreakIn(line);
            if (bad >= 0) {
                TemplateOutcome o;
                o.kind = TemplateOutcome::Kind::Refused;
                // A value holding a CR under key "Name" gives "'Name' holds a line break
                // (U+000d)..."; QString::arg writes base-16 digits in lower case. This refusal
                // writes no journal entry and no file.
                o.message = QStringLiteral("'%1' holds a line break (U+%2): the template was not written\n")
                                .arg(line.key)
                                .arg(bad, 4, 16, QLatin1Char('0'));
                return o;
            }
        }
        const QByteArray bytes = TemplateFormat::compose(lines, codePage);
        // The old file is replaced only by a complete new one: a full disk keeps it as it was.
        const platform::filereplace::Outcome written = platform::filereplace::replace(path, bytes);
        // A file that cannot be created is reported with its path and the system text; every other
        // failed write goes out as FileError with describe().
        if (written.createFailed) {
            return failure(TemplateOutcome::Kind::CreateFailed,
                           QStringLiteral("File Error while create %1 file in OnFileSave\n").arg(path)
                               + written.systemText() + u'\n',
                           CodeCreateFailed);
        }
        if (!written.ok())
            return failure(TemplateOutcome::Kind::FileError, written.describe(), CodeSaveFileError);
        // A default outcome is Ok, with an empty message and journal code 0.
        return TemplateOutcome();
    } catch (const std::exception &e) {
        return exceptionFailure(e, CodeSaveOther);
    } catch (...) {
        return failure(TemplateOutcome::Kind::OtherError, QStringLiteral("Error in OnFileSave"), CodeCreateFailed);
    }
}
