#pragma once

#include "platform/Config.h"

#include <QDialog>

class CEcr;
class CEditNoPaste;
class QListWidget;
class QPushButton;

/**
 * The settings dialog: chooses the test mode of the model in use and the path of
 * the processor-programming utility. After OK with a changed list it has stored
 * config::EcrTestType and config::ProgrammerPath and set the
 * model's TestType; OK without a change stores nothing.
 */
class CDialogTestModes : public QDialog
{
    Q_OBJECT
public:
    /** The path shown when none is stored: the utility's standard install place on Windows, else empty. */
    static QString defaultToolPath();

    CDialogTestModes(CEcr &model, const config::Place &place, QWidget *parent = nullptr);

    /** Whether the list selection changed (or had to be made). */
    bool isChanged() const { return m_changed; }

    QListWidget *modeList() const { return m_list; }
    /** The utility path; it refuses pasting. */
    CEditNoPaste *pathEdit() const { return m_path; }
    QPushButton *browseButton() const { return m_browse; }
    QPushButton *defaultButton() const { return m_default; }
    QPushButton *okButton() const { return m_ok; }

    /** Browse: an open-file dialog starting at the current path. */
    void onBrowse();
    /** Default settings: the path returns to its default. */
    void onDefault();
    /** OK: stores the choice when changed. */
    void onOk();

private:
    CEcr &m_model;
    config::Place m_place;
    bool m_changed = false;
    QListWidget *m_list = nullptr;
    CEditNoPaste *m_path = nullptr;
    QPushButton *m_browse = nullptr;
    QPushButton *m_default = nullptr;
    QPushButton *m_ok = nullptr;
};
