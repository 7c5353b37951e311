/*
 * Shows one digit-only edit per config::VoltageLimits entry, laid out as two groups of five
 * min/max rows and loaded from the place's stored values. Only typing or Default sets the change
 * flag. OK then checks every value against 0..MaxValue before any is written, so a single bad
 * value leaves all stored limits as they were.
 */
#include "DialogTesterLimits.h"

#include "app/Texts.h"
#include "app/ui/MessageBox.h"
#include "platform/Config.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

CDialogTesterLimits::CDialogTesterLimits(const config::Place &place, QWidget *parent)
    : QDialog(parent)
    , m_place(place)
{
    setWindowTitle(UiTexts(texts::ui::TesterLimits));

    // Digits only, as a number edit; the range is checked on OK.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this);
    for (int i = 0; i < LimitCount; ++i) {
        const config::Number &limit = config::VoltageLimits[i];
        auto *e = new QLineEdit(this);
        e->setObjectName(limit.name);
        e->setValidator(digits);
        e->setAlignment(Qt::AlignRight);
        e->setMaximumWidth(e->fontMetrics().averageCharWidth() * 10);
        e->setText(QString::number(config::read(m_place, limit)));
        // textEdited fires for typing only, not for the setText just above, so loading the stored
        // values does not count as a change.
        connect(e, &QLineEdit::textEdited, this, [this] { m_changed = true; });
        m_edits[i] = e;
    }

    static const char *rows[] = {"VBandgap", "VAC220 (1)", "VAC220 (2)", "VBATT (1)", "VBATT (2)"};
    auto makeGroup = [this](const QString &title, int first) {
        auto *group = new QGroupBox(title, this);
        auto *grid = new QGridLayout(group);
        grid->addWidget(new QLabel(QStringLiteral("min"), group), 0, 1, Qt::AlignCenter);
        grid->addWidget(new QLabel(QStringLiteral("max"), group), 0, 2, Qt::AlignCenter);
        for (int r = 0; r < 5; ++r) {
            grid->addWidget(new QLabel(QLatin1String(rows[r]), group), r + 1, 0);
            // Edits are paired by index: row r of the group starting at first takes first + 2r as
            // min and the next index as max; e.g. VBATT (1) of the second group uses edits 16 and
            // 17.
            grid->addWidget(m_edits[first + 2 * r], r + 1, 1);
            grid->addWidget(m_edits[first + 2 * r + 1], r + 1, 2);
        }
        return group;
    };
    auto *groups = new QHBoxLayout;
    groups->addWidget(makeGroup(QStringLiteral("Corvina S"), 0));
    groups->addWidget(makeGroup(QStringLiteral("Corvina M"), 10));

    auto *buttons = new QDialogButtonBox(this);
    m_default = buttons->addButton(UiTexts(texts::ui::DefaultSettings), QDialogButtonBox::ResetRole);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(UiTexts(texts::ui::Cancel));
    connect(m_default, &QPushButton::clicked, this, &CDialogTesterLimits::onDefault);
    connect(m_ok, &QPushButton::clicked, this, &CDialogTesterLimits::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDialogTesterLimits::onDefault()
{
    for (int i = 0; i < LimitCount; ++i)
        m_edits[i]->setText(QString::number(config::VoltageLimits[i].defaultValue));
    m_changed = true;
}

void CDialogTesterLimits::onOk()
{
    if (!m_changed) {
        accept();
        return;
    }
    std::array<int, LimitCount> values{};
    for (int i = 0; i < LimitCount; ++i) {
        bool ok = false;
        const int v = m_edits[i]->text().toInt(&ok);
        // Empty text fails toInt; the first bad edit gets the focus with its text selected, and
        // the dialog stays open with nothing written.
        if (!ok || v < 0 || v > MaxValue) {
            MessageBox::warning(this, windowTitle(),
                                QStringLiteral("Enter an integer between 0 and %1.").arg(MaxValue));
            m_edits[i]->setFocus();
            m_edits[i]->selectAll();
            return;
        }
        values[i] = v;
    }
    for (int i = 0; i < LimitCount; ++i)
        config::write(m_place, config::VoltageLimits[i], values[i]);
    accept();
}
