/*
 * Keeps one template path and runs the open, save and save-as commands, with dialogs and messages
 * going through ITemplateUi and reading and writing through TemplateFile in the page's code page.
 * A failed read or write shows the outcome's message and reports failure. save and saveAs call
 * each other only while no path is set, so this ends once a path is chosen or the dialog is
 * cancelled.
 */
#include "templates/TemplateDocument.h"

#include "platform/Config.h"

QString TemplateDocument::fileFilter()
{
    return QStringLiteral("Fisc Files: (*.fsc)");
}

QString TemplateDocument::defaultSuffix()
{
    return QStringLiteral("fsc");
}

TemplateDocument::TemplateDocument(ITemplateUi &ui)
    : m_ui(ui)
{
}

void TemplateDocument::loadLastUsed()
{
    m_path = config::read(config::Place(), config::LastTemplateFile);
}

std::optional<QString> TemplateDocument::open(int codePage)
{
    const QString chosen = m_ui.chooseOpenPath(m_path);
    if (chosen.isEmpty())
        return std::nullopt;
    m_path = chosen;
    // Persisted before reading, so a file that then fails to read still becomes the last-used
    // template.
    config::write(config::Place(), config::LastTemplateFile, m_path);
    TemplateOutcome outcome = TemplateFile::read(m_path, codePage);
    if (!outcome.ok()) {
        m_ui.showMessage(outcome.message);
        return std::nullopt;
    }
    return std::move(outcome.text);
}

bool TemplateDocument::save(const QList<TemplateLine> &lines, int codePage)
{
    if (m_path.isEmpty())
        return saveAs(lines, codePage);
    const TemplateOutcome outcome = TemplateFile::write(m_path, lines, codePage);
    if (!outcome.ok()) {
        m_ui.showMessage(outcome.message);
        return false;
    }
    return true;
}

bool TemplateDocument::saveAs(const QList<TemplateLine> &lines, int codePage)
{
    const QString chosen = m_ui.chooseSavePath(m_path);
    if (chosen.isEmpty())
        return false;
    m_path = chosen;
    // chosen was non-empty, so save now writes directly instead of returning to saveAs.
    return save(lines, codePage);
}
