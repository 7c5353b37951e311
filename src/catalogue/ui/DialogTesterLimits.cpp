#include "DialogTesterLimits.h"

#include "app/Texts.h"
#include "app/ui/MessageBox.h"
#include "platform/Registry.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

const std::array<CDialogTesterLimits::Limit, CDialogTesterLimits::LimitCount> &
CDialogTesterLimits::limits()
{
    static const std::array<Limit, LimitCount> table{{
        {"VBandgapMin", 1770},  {"VBandgapMax", 1892},  {"VAC220_1Min", 0},
        {"VAC220_1Max", 156},   {"VAC220_2Min", 2180},  {"VAC220_2Max", 2492},
        {"VBATT_1Min", 0},      {"VBATT_1Max", 69},     {"VBATT_2Min", 1041},
        {"VBATT_2Max", 1249},   {"MVBandgapMin", 1703}, {"MVBandgapMax", 1899},
        {"MVAC220_1Min", 0},    {"MVAC220_1Max", 156},  {"MVAC220_2Min", 2211},
        {"MVAC220_2Max", 2540}, {"MVBATT_1Min", 0},     {"MVBATT_1Max", 180},
        {"MVBATT_2Min", 2662},  {"MVBATT_2Max", 3221},
    }};
    return table;
}

QString CDialogTesterLimits::limitsKey(const QString &registryRoot)
{
    return registryRoot + QStringLiteral("\\voltage limits");
}

CDialogTesterLimits::CDialogTesterLimits(const QString &registryRoot, QWidget *parent)
    : QDialog(parent)
    , m_key(limitsKey(registryRoot))
{
    setWindowTitle(UiTexts(178));

    // Digits only, as a number edit; the range is checked on OK.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this);
    for (int i = 0; i < LimitCount; ++i) {
        const Limit &limit = limits()[i];
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(limit.name));
        e->setValidator(digits);
        e->setAlignment(Qt::AlignRight);
        e->setMaximumWidth(e->fontMetrics().averageCharWidth() * 10);
        e->setText(QString::number(ReadRegDword(limit.defaultValue, QLatin1String(limit.name), m_key)));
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
            grid->addWidget(m_edits[first + 2 * r], r + 1, 1);
            grid->addWidget(m_edits[first + 2 * r + 1], r + 1, 2);
        }
        return group;
    };
    auto *groups = new QHBoxLayout;
    groups->addWidget(makeGroup(QStringLiteral("Corvina S"), 0));
    groups->addWidget(makeGroup(QStringLiteral("Corvina M"), 10));

    auto *buttons = new QDialogButtonBox(this);
    m_default = buttons->addButton(UiTexts(181), QDialogButtonBox::ResetRole);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(UiTexts(32));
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
        m_edits[i]->setText(QString::number(limits()[i].defaultValue));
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
        WriteRegDword(m_key, QLatin1String(limits()[i].name), values[i]);
    accept();
}
