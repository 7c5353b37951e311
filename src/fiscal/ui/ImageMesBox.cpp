/*
 * Builds the communication-error box: a large warning picture, the message in a read-only text
 * area, and up to three buttons whose layout and results depend on a numeric style. Styles 1, 2
 * and 5 show a left and a right button, and style 2 also shows a middle one. Any other style shows
 * only the left button, moved to the centre. applyStyle sets the captions and the layout, and it
 * runs again whenever the middle caption changes.
 */
#include "ImageMesBox.h"

#include "app/Texts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr int kIconSize = 128;

// The left button answers ResultLeft (4) only in styles 1, 2 and 5. In every other style it
// answers ResultCancel (2).
bool leftReturnsFour(int boxStyle)
{
    return boxStyle == 1 || boxStyle == 2 || boxStyle == 5;
}
} // namespace

CImageMesBox::CImageMesBox(QWidget *parent, int boxStyle, const QString &text, const QString &leftCaption,
                           const QString &rightCaption)
    : QDialog(parent ? parent : QApplication::activeWindow())
    , m_style(boxStyle)
    , m_leftCaption(leftCaption)
    , m_rightCaption(rightCaption)
{
    setWindowTitle(UiTexts(texts::ui::CommunicationError));

    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(kIconSize, kIconSize));

    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setPlainText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    m_text->setMinimumWidth(360);
    // The text area is one line taller than the text but held between 3 and 8 lines. A 1-line
    // message gets 1+1=2, raised to 3. A 10-line message gets 11, capped at 8.
    const int lines = qBound(3, int(m_text->document()->lineCount()) + 1, 8);
    m_text->setFixedHeight(m_text->fontMetrics().lineSpacing() * lines + 2 * m_text->frameWidth() + 8);

    m_left = new QPushButton(this);
    m_right = new QPushButton(this);
    m_middle = new QPushButton(this);
    m_left->setObjectName(QStringLiteral("left"));
    m_right->setObjectName(QStringLiteral("right"));
    m_middle->setObjectName(QStringLiteral("middle"));

    connect(m_left, &QPushButton::clicked, this,
            [this] { done(leftReturnsFour(m_style) ? ResultLeft : ResultCancel); });
    connect(m_right, &QPushButton::clicked, this, [this] { done(ResultCancel); });
    connect(m_middle, &QPushButton::clicked, this, [this] { done(ResultMiddle); });

    // Row order: left(0), stretch(1), middle(2), stretch(3), right(4). applyStyle relies on this
    // order and on the row being item 2 of the main layout.
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_left);
    buttons->addStretch();
    buttons->addWidget(m_middle);
    buttons->addStretch();
    buttons->addWidget(m_right);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_icon);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    applyStyle();
}

void CImageMesBox::setTitle(const QString &title)
{
    if (!title.isEmpty())
        setWindowTitle(title);
}

void CImageMesBox::setMiddleCaption(const QString &caption)
{
    m_middleCaption = caption;
    applyStyle();
}

QString CImageMesBox::messageText() const
{
    return m_text->toPlainText();
}

void CImageMesBox::applyStyle()
{
    auto orElse = [](const QString &given, const QString &fallback) { return given.isEmpty() ? fallback : given; };
    const QString ok = UiTexts(texts::ui::OkButton);
    const QString cancel = UiTexts(texts::ui::Cancel);
    switch (m_style) {
    case 1:
        m_left->setText(orElse(m_leftCaption, ok));
        m_right->setText(orElse(m_rightCaption, cancel));
        m_middle->hide();
        break;
    case 5:
        m_left->setText(orElse(m_leftCaption, UiTexts(texts::ui::Retry)));
        m_right->setText(orElse(m_rightCaption, cancel));
        m_middle->hide();
        break;
    case 2:
        m_left->setText(orElse(m_leftCaption, ok));
        m_right->setText(orElse(m_rightCaption, cancel));
        m_middle->setText(orElse(m_middleCaption, UiTexts(texts::ui::DefaultButton)));
        m_middle->show();
        break;
    default:
        // One centred button: the middle slot shows the left button's caption.
        m_left->hide();
        m_right->hide();
        m_middle->hide();
        m_left->setText(orElse(m_leftCaption, ok));
        break;
    }
    // Taking the left button out leaves stretch, middle, stretch, right. Inserting it at 2 places
    // it between the two stretches, beside the hidden middle button. Running this again gives the
    // same order.
    if (m_style != 1 && m_style != 2 && m_style != 5) {
        // Move the left button to the centre of the row.
        auto *row = qobject_cast<QHBoxLayout *>(layout()->itemAt(2)->layout());
        row->removeWidget(m_left);
        row->insertWidget(2, m_left);
        m_left->show();
    } else {
        m_left->show();
        m_right->show();
    }
    // Enter presses the left button in every style.
    m_left->setDefault(true);
}

void CImageMesBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QWidget *p = parentWidget()) {
        QRect r = geometry();
        // The box is centred on the parent's frame, then moved up by one title-bar height.
        r.moveCenter(p->frameGeometry().center());
        const int captionHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        r.translate(0, -captionHeight);
        move(r.topLeft());
    }
    raise();
    activateWindow();
}
