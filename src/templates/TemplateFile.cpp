#include "templates/TemplateFile.h"

#include "app/Journal.h"
#include "app/Texts.h"
#include "platform/CodePage.h"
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

TemplateOutcome refused()
{
    TemplateOutcome o;
    o.kind = TemplateOutcome::Kind::Refused;
    o.message = ConfirmTexts(7);
    return o;
}

TemplateOutcome failure(TemplateOutcome::Kind kind, const QString &message, int code)
{
    TemplateOutcome o;
    o.kind = kind;
    o.message = message;
    o.journalCode = code;
    // the journal keeps one line per entry
    QString entry = message;
    while (entry.endsWith(QLatin1Char('\n')))
        entry.chop(1);
    LogError(entry, code);
    return o;
}

TemplateOutcome exceptionFailure(const std::exception &e, int code)
{
    TemplateOutcome o;
    o.kind = TemplateOutcome::Kind::OtherError;
    o.message = QString::fromLocal8Bit(e.what());
    o.journalCode = code;
    LogException(e, code);
    return o;
}

} // namespace

TemplateOutcome TemplateFile::read(const QString &path, int codePage)
{
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return failure(TemplateOutcome::Kind::OpenFailed,
                           QStringLiteral("File Error while open %1 file in OnFileOpen\n").arg(path), CodeOpenFailed);
        }
        const qint64 size = file.size();
        if (size < TemplateFormat::DigestLength || size > MaxFileSize)
            return refused();
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return failure(TemplateOutcome::Kind::FileError, file.errorString(), CodeOpenFileError);
        const std::optional<QByteArray> text = TemplateFormat::verify(bytes);
        if (!text)
            return refused();
        TemplateOutcome o;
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
        const QByteArray bytes = TemplateFormat::compose(lines, codePage);
        // The old file is replaced only by a complete new one: a full disk keeps it as it was.
        const platform::filereplace::Outcome written = platform::filereplace::replace(path, bytes);
        if (written.createFailed) {
            return failure(TemplateOutcome::Kind::CreateFailed,
                           QStringLiteral("File Error while create %1 file in OnFileSave\n").arg(path),
                           CodeCreateFailed);
        }
        if (!written.ok())
            return failure(TemplateOutcome::Kind::FileError, written.describe(), CodeSaveFileError);
        return TemplateOutcome();
    } catch (const std::exception &e) {
        return exceptionFailure(e, CodeSaveOther);
    } catch (...) {
        return failure(TemplateOutcome::Kind::OtherError, QStringLiteral("Error in OnFileSave"), CodeCreateFailed);
    }
}
