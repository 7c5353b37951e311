#include "app/ui/EditNoPaste.h"

#include "app/ui/HexEdit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace editinput {

bool isPasteKey(QKeyEvent *event)
{
    return event->matches(QKeySequence::Paste);
}

bool refusesPaste(const QWidget *widget)
{
    if (qobject_cast<const CHexEdit *>(widget))
        return true;
    const auto *noPaste = qobject_cast<const CEditNoPaste *>(widget);
    return noPaste && noPaste->pasteRefused();
}

std::unique_ptr<QKeyEvent> upperCased(const QKeyEvent *event)
{
    const QString text = event->text();
    const QString upper = text.toUpper();
    if (text.isEmpty() || upper == text || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return nullptr;
    return std::make_unique<QKeyEvent>(event->type(), event->key(), event->modifiers(), upper, event->isAutoRepeat(),
                                       static_cast<quint16>(event->count()));
}

void keyPress(QKeyEvent *event, bool refusePaste, bool upperCase, const std::function<void(QKeyEvent *)> &base)
{
    if (refusePaste && isPasteKey(event)) {
        event->accept();
        return;
    }
    if (upperCase) {
        if (const std::unique_ptr<QKeyEvent> upper = upperCased(event)) {
            base(upper.get());
            event->setAccepted(upper->isAccepted());
            return;
        }
    }
    base(event);
}

} // namespace editinput

CEditNoPaste::CEditNoPaste(QWidget *parent)
    : QLineEdit(parent)
{
    // Pasted text, a template's or a read's, meets the upper-case style as typed text does.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        if (!m_upperCase || upper == text)
            return;
        const int caret = cursorPosition();
        setText(upper);
        setCursorPosition(caret);
    });
}

void CEditNoPaste::setMode(int mode)
{
    m_mode = mode;
    setAcceptDrops(!pasteRefused());
}

void CEditNoPaste::keyPressEvent(QKeyEvent *event)
{
    editinput::keyPress(event, pasteRefused(), m_upperCase, [this](QKeyEvent *e) { QLineEdit::keyPressEvent(e); });
}

void CEditNoPaste::mouseReleaseEvent(QMouseEvent *event)
{
    // a middle click pastes the selection on some systems
    if (pasteRefused() && event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CEditNoPaste::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    if (!(m_mode & 2))
        return;
    QMenu *menu = createStandardContextMenu();
    menu->setObjectName(QStringLiteral("editContextMenu"));
    // the standard menu's Paste entry, found by the text the line edit gives it
    const QString pasteText = QLineEdit::tr("&Paste");
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->objectName() == QLatin1String("edit-paste") || action->text().startsWith(pasteText)) {
            action->setObjectName(QStringLiteral("edit-paste"));
            action->setEnabled(false);
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
