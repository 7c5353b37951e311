#include "MessageBox.h"

#include "app/Texts.h"

#include <QAbstractButton>
#include <QFileDialog>

#include <utility>

namespace {

struct Hooks
{
    std::optional<MessageBox::Button> nextAnswer;
    std::optional<QString> nextFileName;
    std::optional<QString> nextDirectory;
    bool nonInteractive = false;
    MessageBox::Shown last;
    int count = 0;
    QString dialogCaption;
    QString dialogDir;
};

Hooks &hooks()
{
    static Hooks h;
    return h;
}

} // namespace

MessageBox::Button MessageBox::pickDefault(Buttons buttons, Button defaultButton)
{
    if (defaultButton != QMessageBox::NoButton)
        return defaultButton;
    for (const Button b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel, QMessageBox::Retry,
                           QMessageBox::Abort, QMessageBox::Ignore}) {
        if (buttons.testFlag(b))
            return b;
    }
    return QMessageBox::Ok;
}

MessageBox::Button MessageBox::show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                                    Buttons buttons, Button defaultButton)
{
    Hooks &h = hooks();
    h.last = Shown{icon, title, text, buttons};
    ++h.count;
    if (h.nextAnswer) {
        const Button answer = *h.nextAnswer;
        h.nextAnswer.reset();
        return answer;
    }
    if (h.nonInteractive)
        return pickDefault(buttons, defaultButton);

    QMessageBox box(icon, title, text, buttons, parent);
    // The buttons speak the program's language, not the toolkit's.
    const std::pair<Button, int> captions[] = {
        {QMessageBox::Ok, texts::ui::OkButton},   {QMessageBox::Cancel, texts::ui::Cancel},
        {QMessageBox::Yes, texts::ui::Yes},       {QMessageBox::No, texts::ui::No},
        {QMessageBox::Retry, texts::ui::Retry},   {QMessageBox::Abort, texts::ui::Abort},
        {QMessageBox::Ignore, texts::ui::Ignore}, {QMessageBox::Close, texts::ui::Close},
    };
    for (const auto &[button, entry] : captions) {
        if (QAbstractButton *shown = box.button(button))
            shown->setText(UiTexts(entry));
    }
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<Button>(box.exec());
}

MessageBox::Button MessageBox::information(QWidget *parent, const QString &title, const QString &text, Buttons buttons)
{
    return show(parent, QMessageBox::Information, title, text, buttons);
}

MessageBox::Button MessageBox::warning(QWidget *parent, const QString &title, const QString &text, Buttons buttons)
{
    return show(parent, QMessageBox::Warning, title, text, buttons);
}

MessageBox::Button MessageBox::critical(QWidget *parent, const QString &title, const QString &text, Buttons buttons)
{
    return show(parent, QMessageBox::Critical, title, text, buttons);
}

bool MessageBox::question(QWidget *parent, const QString &title, const QString &text, Button defaultButton)
{
    return show(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, defaultButton)
           == QMessageBox::Yes;
}

namespace {

/** Records the dialog's caption and folder, then gives the one-shot test answer, if any. */
std::optional<QString> takeOneShot(std::optional<QString> &next, const QString &caption, const QString &dir)
{
    Hooks &h = hooks();
    h.dialogCaption = caption;
    h.dialogDir = dir;
    if (next) {
        const QString answer = *next;
        next.reset();
        return answer;
    }
    if (h.nonInteractive)
        return QString();
    return std::nullopt;
}

} // namespace

std::optional<QString> MessageBox::takeNextFile(const QString &caption, const QString &dir)
{
    return takeOneShot(hooks().nextFileName, caption, dir);
}

namespace {

/** One file dialog, modal; the chosen file or an empty string. */
QString runFileDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                      const QString &defaultSuffix, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace

QString MessageBox::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                    const QString &defaultSuffix)
{
    if (auto name = takeNextFile(caption, dir))
        return *name;
    return runFileDialog(parent, caption, dir, filter, defaultSuffix, QFileDialog::AcceptOpen);
}

QString MessageBox::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                    const QString &defaultSuffix)
{
    if (auto name = takeNextFile(caption, dir))
        return *name;
    return runFileDialog(parent, caption, dir, filter, defaultSuffix, QFileDialog::AcceptSave);
}

QString MessageBox::getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    if (auto d = takeOneShot(hooks().nextDirectory, caption, dir))
        return *d;
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

void MessageBox::setNextAnswer(Button answer)
{
    hooks().nextAnswer = answer;
}
void MessageBox::setNextFileName(const QString &fileName)
{
    hooks().nextFileName = fileName;
}
void MessageBox::setNextDirectory(const QString &dir)
{
    hooks().nextDirectory = dir;
}
void MessageBox::setNonInteractive(bool on)
{
    hooks().nonInteractive = on;
}
bool MessageBox::isNonInteractive()
{
    return hooks().nonInteractive;
}
MessageBox::Shown MessageBox::lastShown()
{
    return hooks().last;
}
int MessageBox::shownCount()
{
    return hooks().count;
}
QString MessageBox::lastDialogCaption()
{
    return hooks().dialogCaption;
}
QString MessageBox::lastDialogDir()
{
    return hooks().dialogDir;
}
void MessageBox::reset()
{
    hooks() = Hooks{};
}
