#include "app/ui/Mnemonics.h"

#include "app/Texts.h"

#include <QLabel>
#include <QPushButton>

namespace mnemonics {

namespace {

/** The letter a caption marks with '&' (lower case), or a null character; "&&" is a plain '&'. */
QChar marked(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (text.at(i + 1) != u'&')
            return text.at(i + 1).toLower();
        ++i;
    }
    return {};
}

} // namespace

void give(QWidget *page)
{
    QString taken;
    namespace ui = texts::ui;
    for (const int entry : {ui::FiscFiles, ui::ComPort, ui::LogFilesFolder, ui::History, ui::AboutCommand})
        taken += marked(UiTexts(entry));
    for (const QLabel *label : page->findChildren<QLabel *>())
        taken += marked(label->text());
    const QList<QPushButton *> buttons = page->findChildren<QPushButton *>();
    for (const QPushButton *button : buttons)
        taken += marked(button->text());
    for (QPushButton *button : buttons) {
        const QString text = button->text();
        if (!marked(text).isNull())
            continue;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isLetterOrNumber() && !taken.contains(c.toLower())) {
                button->setText(QString(text).insert(i, u'&'));
                taken += c.toLower();
                break;
            }
        }
    }
}

} // namespace mnemonics
