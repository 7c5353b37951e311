/*
 * Makes read-only line edits take the palette's Window colour as their Base colour, and gives them
 * back their usual Base once they are editable again. install puts one application-wide event
 * filter in place. That filter calls apply on each line edit when it is polished and at every
 * read-only change, and apply can also be called for one edit directly.
 */
#include "app/ui/ReadOnlyLook.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>

namespace {

class Watcher : public QObject
{
public:
    using QObject::QObject;

protected:
    // Sees every event of every object in the application; returning false lets each event go on
    // to its receiver unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ReadOnlyChange || event->type() == QEvent::Polish) {
            if (auto *edit = qobject_cast<QLineEdit *>(watched))
                readonlylook::apply(edit);
        }
        return false;
    }
};

} // namespace

namespace readonlylook {

void install()
{
    // The static pointer makes repeated calls install one filter only; without an application
    // object nothing happens and a later call can still install it, and the filter is owned by the
    // application object.
    static Watcher *watcher = nullptr;
    if (watcher || !qApp)
        return;
    watcher = new Watcher(qApp);
    qApp->installEventFilter(watcher);
}

void apply(QLineEdit *edit)
{
    // The edit inside a list or a date field belongs to that control's own look.
    const QWidget *holder = edit->parentWidget();
    if (qobject_cast<const QComboBox *>(holder) || qobject_cast<const QAbstractSpinBox *>(holder))
        return;
    const QPalette standard = QApplication::palette(edit);
    QPalette palette = edit->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base,
                         edit->isReadOnly() ? standard.color(group, QPalette::Window)
                                            : standard.color(group, QPalette::Base));
    }
    // Setting the palette only when a colour differs keeps repeated Polish events from replacing
    // an unchanged palette.
    if (palette != edit->palette())
        edit->setPalette(palette);
}

void showFocus(QWidget *textBox)
{
    textBox->setStyleSheet(QStringLiteral("QPlainTextEdit:focus { border: 2px solid palette(highlight); }"));
}

} // namespace readonlylook
