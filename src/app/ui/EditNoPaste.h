#pragma once

#include <QKeyEvent>
#include <QLineEdit>

#include <functional>
#include <memory>

/** Helpers shared by the restricted edit controls. */
namespace editinput {

/** True when the key event asks to paste (Ctrl+V, Shift+Insert, ...). */
bool isPasteKey(QKeyEvent *event);
/**
 * True when widget is a restricted edit that refuses pasting: every CHexEdit, and
 * a CEditNoPaste whose mode refuses it. A paste request from outside the edit
 * (a menu or window shortcut) must ask this first.
 */
bool refusesPaste(const QWidget *widget);
/** For the upper-case style: the same key typing capitals, or null when it types no small letters. */
std::unique_ptr<QKeyEvent> upperCased(const QKeyEvent *event);
/**
 * The key handling both restricted edits share: a paste key is swallowed when
 * refusePaste is set, small letters arrive as capitals when upperCase is set,
 * and everything else goes to base (the line edit's own key handling).
 */
void keyPress(QKeyEvent *event, bool refusePaste, bool upperCase, const std::function<void(QKeyEvent *)> &base);

} // namespace editinput

/**
 * A single-line edit that can refuse pasting and its context menu.
 * Mode bit 0 or bit 1: pasting is refused; bit 1: the standard context menu
 * (without a working Paste) is shown on right-click, otherwise no menu.
 */
class CEditNoPaste : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(int mode READ mode WRITE setMode)
    Q_PROPERTY(bool upperCase READ upperCase WRITE setUpperCase)

public:
    explicit CEditNoPaste(QWidget *parent = nullptr);

    int mode() const { return m_mode; }
    void setMode(int mode);
    /** True when pasting is refused. */
    bool pasteRefused() const { return (m_mode & 3) != 0; }
    /** The upper-case style: typed small letters arrive as capitals. */
    bool upperCase() const { return m_upperCase; }
    void setUpperCase(bool on) { m_upperCase = on; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    int m_mode = 0;
    bool m_upperCase = false;
};
