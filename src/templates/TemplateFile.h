#pragma once

#include "templates/TemplateFormat.h"

#include <QString>

/** How reading or writing a template file ended. */
struct TemplateOutcome
{
    enum class Kind {
        Ok,
        Refused,      ///< too short, digest mismatch, too large to hold
        OpenFailed,   ///< the file cannot be opened for reading
        CreateFailed, ///< the file cannot be created for writing
        FileError,    ///< a read or write error of the file system
        OtherError    ///< any other failure
    };

    Kind kind = Kind::Ok;
    QString message;     ///< the text for the user's message box; empty on success
    int journalCode = 0; ///< the error-journal code written, 0 when none
    QString text;        ///< after a successful read: the text part in UTF-16, LF line ends

    bool ok() const { return kind == Kind::Ok; }
};

/**
 * Reading and writing fiscal template files with the user-visible messages
 * and error-journal entries of each failure. Writing goes through a temporary
 * file that replaces the old one only when complete.
 */
class TemplateFile
{
public:
    /** Largest file accepted for reading; templates are a few hundred bytes. */
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

    /** Reads and verifies the file; on success the text part converted from codePage. */
    static TemplateOutcome read(const QString &path, int codePage);
    /** Writes the lines in codePage with their digest to path. */
    static TemplateOutcome write(const QString &path, const QList<TemplateLine> &lines, int codePage);
};
