#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

/**
 * A message box with a large picture and up to three buttons, used for
 * communication errors and the worker's "Continue"/"Check" question.
 * Results: 4 (left button in styles 1, 2 and 5), 2 (left button in other
 * styles, right button, closing the window), 5 (middle button).
 */
class CImageMesBox : public QDialog
{
    Q_OBJECT
public:
    enum Result { ResultCancel = 2, ResultLeft = 4, ResultMiddle = 5 };

    /** parent nullptr: the application's active window is used. */
    CImageMesBox(QWidget *parent, int boxStyle, const QString &text, const QString &leftCaption = QString(),
                 const QString &rightCaption = QString());

    /** A non-empty title replaces the caption "Communication error!". */
    void setTitle(const QString &title);
    /** Caption of the middle button (style 2). */
    void setMiddleCaption(const QString &caption);

    int boxStyle() const { return m_style; }
    QPushButton *leftButton() const { return m_left; }
    QPushButton *rightButton() const { return m_right; }
    QPushButton *middleButton() const { return m_middle; }
    QString messageText() const;

    /** Closing the window or Escape answers 2, as the right button does. */
    void reject() override { done(ResultCancel); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyStyle();

    int m_style;
    QString m_leftCaption;
    QString m_rightCaption;
    QString m_middleCaption;
    QLabel *m_icon = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_left = nullptr;
    QPushButton *m_right = nullptr;
    QPushButton *m_middle = nullptr;
};
