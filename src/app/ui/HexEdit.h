#pragma once

#include <QLineEdit>

/**
 * A single-line edit that keeps only the characters of its allowed set:
 * after every change of the text the other characters are removed and the
 * caret keeps its place; with the upper-case style small letters become
 * capitals first, whatever put them there. It never pastes and has no
 * context menu.
 */
class CHexEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(int mode READ mode WRITE setMode)
    Q_PROPERTY(bool upperCase READ upperCase WRITE setUpperCase)

public:
    /** Mode bit 0: no filtering at all. */
    static constexpr int ModeNoFilter = 1;
    /** The start mode: digits only. */
    static constexpr int ModeDigits = 16;

    explicit CHexEdit(QWidget *parent = nullptr);

    /** Replaces the allowed set; an empty text returns control to the mode. */
    void SetAllowedChars(const QString &chars) { m_allowed = chars; }
    QString allowedChars() const { return m_allowed; }
    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    /** Shows text whole, unfiltered (what a device reported); later typing filters again. */
    void setTextAsIs(const QString &text);
    /** The set in force: the allowed set, or the built-in set the mode selects. */
    QString effectiveSet() const;
    /** The upper-case style: typed small letters arrive as capitals. */
    bool upperCase() const { return m_upperCase; }
    void setUpperCase(bool on) { m_upperCase = on; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void filterText();

    QString m_allowed;
    int m_mode = ModeDigits;
    bool m_busy = false;
    bool m_upperCase = false;
};
