#include "app/ui/HexEdit.h"

#include "app/ui/EditNoPaste.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

CHexEdit::CHexEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setAcceptDrops(false);
    connect(this, &QLineEdit::textChanged, this, &CHexEdit::filterText);
}

QString CHexEdit::effectiveSet() const
{
    if (!m_allowed.isEmpty())
        return m_allowed;
    if (m_mode & 4)
        return QStringLiteral("0123456789ABCDEF");
    if (m_mode & 2)
        return QStringLiteral("0123456789AaBbCcDdEeFf");
    if (m_mode & 8)
        return QStringLiteral("0123456789.");
    if (m_mode & 16)
        return QStringLiteral("0123456789");
    if (m_mode & 32)
        return QStringLiteral("0123456789QWERTYUIOPASDFGHJKLZXCVBNM");
    if (m_mode & 64)
        return QStringLiteral("0123456789qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM");
    return QString();
}

void CHexEdit::setTextAsIs(const QString &text)
{
    m_busy = true;
    setText(text);
    m_busy = false;
}

void CHexEdit::filterText()
{
    if (m_busy)
        return;
    const qsizetype caret = hasSelectedText() ? selectionStart() : cursorPosition();
    m_busy = true;
    const QString old = text();
    // Text put in from a template or a read meets the upper-case style as typed text does.
    QString kept = m_upperCase ? old.toUpper() : old;
    if (!(m_mode & ModeNoFilter)) {
        const QString set = effectiveSet();
        kept.removeIf([&set](QChar c) { return !set.contains(c); });
    }
    if (kept != old) {
        setText(kept);
        // the caret moves left by the number of characters removed
        const qsizetype moved = caret + kept.size() - old.size();
        setCursorPosition(static_cast<int>(qBound<qsizetype>(0, moved, kept.size())));
    }
    m_busy = false;
}

void CHexEdit::keyPressEvent(QKeyEvent *event)
{
    editinput::keyPress(event, true, m_upperCase, [this](QKeyEvent *e) { QLineEdit::keyPressEvent(e); });
}

void CHexEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CHexEdit::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}
