#pragma once

#include <QWidget>

#include <functional>

/** Registered message numbers the main frame sends to the live page. */
namespace fiscalpage {
/** lParam of the template-file request: open a template file. */
inline constexpr int FiscFilesOpen = 0;
/** lParam of the template-file request: save the template under a new name. */
inline constexpr int FiscFilesSaveAs = 1;
/** wParam and lParam of the settings request that shows the COM port dialog. */
inline constexpr int SettingsComPort = 2002;

/** The clipboard commands the frame passes to the page. */
inline constexpr int EditCopy = 57634;
inline constexpr int EditCut = 57635;
inline constexpr int EditPaste = 57637;
inline constexpr int EditUndo = 57643;
} // namespace fiscalpage

/**
 * What the main frame asks of the live country page: template files and the
 * settings request as typed calls, and the clipboard commands with their
 * enabled state.
 */
class IFiscalPage
{
public:
    virtual ~IFiscalPage() = default;

    /** The page's widget, placed in the "Fiscal" tab. */
    virtual QWidget *pageWidget() = 0;
    /** Template files: lParam 0 opens a template, 1 saves it under a new name. */
    virtual void fiscFiles(int lParam) = 0;
    /** Settings request; (2002, 2002) shows the COM port dialog. */
    virtual void settingsChanged(int wParam, int lParam) = 0;
    /**
     * Whether the window may close now: a page whose device is working on what
     * cannot be undone asks the user first. True when it may.
     */
    virtual bool confirmClose() { return true; }
    /** A clipboard command (fiscalpage::EditCopy ... EditUndo); a page without edits ignores it. */
    virtual void onCommand(int id) { Q_UNUSED(id); }
    /** Whether the clipboard command id can act now; a page without edits never enables one. */
    virtual bool isCommandEnabled(int id) const
    {
        Q_UNUSED(id);
        return false;
    }
};

/** Creates the live country page as a child of parent; nullptr when no country is live. */
using FiscalPageFactory = std::function<IFiscalPage *(QWidget *parent)>;
