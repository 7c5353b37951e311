#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

/**
 * The one way this program shows message boxes, yes/no questions and file dialogs.
 *
 * Widget code calls these static functions instead of QMessageBox / QFileDialog. Tests
 * answer the next box or dialog in advance with the one-shot hooks (setNextAnswer,
 * setNextFileName, setNextDirectory), or make every box answer itself with
 * setNonInteractive, so no test ever blocks on a modal window. Every box shown is
 * recorded (lastShown, shownCount) so a test can check what the user would have read.
 */
class MessageBox
{
public:
    using Button = QMessageBox::StandardButton;
    using Buttons = QMessageBox::StandardButtons;

    /** What the last message box showed. */
    struct Shown
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        Buttons buttons = QMessageBox::NoButton;
    };

    /** Shows a message box and returns the button pressed (the one-shot answer when set). */
    static Button show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                       Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton);

    /** An information box with OK. */
    static Button information(QWidget *parent, const QString &title, const QString &text,
                              Buttons buttons = QMessageBox::Ok);
    /** A warning box with OK. */
    static Button warning(QWidget *parent, const QString &title, const QString &text,
                          Buttons buttons = QMessageBox::Ok);
    /** An error box with OK. */
    static Button critical(QWidget *parent, const QString &title, const QString &text,
                           Buttons buttons = QMessageBox::Ok);
    /** A yes/no question; true when the answer is Yes. */
    static bool question(QWidget *parent, const QString &title, const QString &text,
                         Button defaultButton = QMessageBox::Yes);

    /**
     * Open-file dialog for an existing file; an empty string when cancelled. A name
     * typed without an extension gets defaultSuffix, when one is given.
     */
    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                   const QString &filter = QString(), const QString &defaultSuffix = QString());
    /** Save-file dialog (asks before overwriting), as above; an empty string when cancelled. */
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                   const QString &filter = QString(), const QString &defaultSuffix = QString());
    /** Folder dialog; an empty string when cancelled. */
    static QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir = QString());

    // ---- test hooks -------------------------------------------------------------------

    /** The next message box returns this button without showing itself. */
    static void setNextAnswer(Button answer);
    /** The next open/save file dialog returns this name (empty = cancelled) without showing. */
    static void setNextFileName(const QString &fileName);
    /** The next folder dialog returns this folder (empty = cancelled) without showing. */
    static void setNextDirectory(const QString &dir);
    /**
     * When on, every box without a one-shot answer returns its default button (or the
     * first of its buttons) and every dialog without a one-shot name returns "cancelled".
     */
    static void setNonInteractive(bool on);
    /** Whether boxes answer themselves. */
    static bool isNonInteractive();

    /** The last message box shown or answered. */
    static Shown lastShown();
    /** How many message boxes were shown or answered since the last reset. */
    static int shownCount();
    /** Which dialog caption and folder the last file dialog had. */
    static QString lastDialogCaption();
    static QString lastDialogDir();
    /** Forgets every hook and every record. */
    static void reset();

private:
    static Button pickDefault(Buttons buttons, Button defaultButton);
    static std::optional<QString> takeNextFile(const QString &caption, const QString &dir);
};
