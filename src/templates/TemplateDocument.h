#pragma once

#include "templates/TemplateFile.h"

#include <QString>

#include <optional>

/** What the template commands ask of the user interface; widgets implement it, tests answer it. */
class ITemplateUi
{
public:
    virtual ~ITemplateUi() = default;
    /** Open-file dialog for an existing "*.fsc" starting at current; empty when cancelled. */
    virtual QString chooseOpenPath(const QString &current) = 0;
    /** Save-file dialog for "*.fsc" (asks before overwriting) starting at current; empty when cancelled. */
    virtual QString chooseSavePath(const QString &current) = 0;
    /** A message box with OK. */
    virtual void showMessage(const QString &text) = 0;
};

/**
 * A page's current template and its open, save and save-as commands. The
 * page supplies the lines to write and fills its fields from the text read
 * (with FindFiscValueByText); dialogs and message boxes go through ITemplateUi.
 */
class TemplateDocument
{
public:
    /** File-dialog filter and default suffix of template files. */
    static QString fileFilter();
    static QString defaultSuffix();

    explicit TemplateDocument(ITemplateUi &ui);

    /** The current template path; empty at first. */
    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    /** Takes the current path from the persisted config::LastTemplateFile. */
    void loadLastUsed();

    /**
     * Asks for a file, remembers its path (also persisted, before reading, whatever
     * the outcome) and reads it. Returns the text part, or nothing when cancelled or
     * refused (the message has then been shown).
     */
    std::optional<QString> open(int codePage);
    /** Writes lines to the current path; with no current path runs saveAs. True when written. */
    bool save(const QList<TemplateLine> &lines, int codePage);
    /** Asks for a path, makes it current and writes lines there. True when written. */
    bool saveAs(const QList<TemplateLine> &lines, int codePage);

private:
    ITemplateUi &m_ui;
    QString m_path;
};
