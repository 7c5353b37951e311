/*
 * Builds the About box: the window icon on the left, a bold selectable first line and a second
 * line with the application title, and a single OK button that accepts the dialog. The first line
 * comes from firstLine, using the maker and build text of the running CKassonicApp. When both are
 * empty, or no app exists, it shows only the application name. firstLineText reads that label
 * back.
 */
#include "AboutDialog.h"

#include "app/KassonicApp.h"
#include "app/LocaleFormat.h"
#include "app/Texts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(localeformat::plainUiText(UiTexts(texts::ui::About)));

    // Without an app instance the maker and the build are empty, so the first line is just
    // "Kassonic".
    const CKassonicApp *app = CKassonicApp::instance();
    const QString appName = QStringLiteral("Kassonic");
    const QString maker = app ? app->settings.MakerName : QString();
    const QString build = app ? app->BuildText : QString();

    auto *icon = new QLabel(this);
    // With no application icon set, the style's computer icon is drawn instead.
    const QIcon windowIcon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                                                 : QApplication::windowIcon();
    icon->setPixmap(windowIcon.pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    QString line1 = firstLine(appName, maker, build);
    if (line1.isEmpty())
        line1 = appName;
    m_line1 = new QLabel(line1, this);
    m_line1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = m_line1->font();
    bold.setBold(true);
    m_line1->setFont(bold);

    // The second line shows the app's title, or the application name when the title is empty or
    // there is no app.
    auto *line2 = new QLabel(app && !app->AppTitle.isEmpty() ? app->AppTitle : appName, this);

    auto *texts = new QVBoxLayout;
    texts->addWidget(m_line1);
    texts->addWidget(line2);
    texts->addStretch();

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    top->addLayout(texts, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // The dialog takes the size its contents need and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString CAboutDlg::firstLine(const QString &appName, const QString &makerName, const QString &buildText)
{
    // Only both empty gives ""; one empty part still formats, so maker "M" with no build gives
    // "Kassonic for M " with a trailing space.
    if (makerName.isEmpty() && buildText.isEmpty())
        return QString();
    return QStringLiteral("%1 for %2 %3").arg(appName, makerName, buildText);
}

QString CAboutDlg::firstLineText() const
{
    return m_line1->text();
}
