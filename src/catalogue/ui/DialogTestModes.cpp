/*
 * Builds the settings dialog around a model entry held by reference. The dialog holds a list of
 * the names testmodes::testNames offers at settings level 0, a path edit for the programming
 * utility loaded from config, and Default, OK and Cancel buttons. Only a change of the list
 * selection, or a selection the constructor had to make, lets OK write the chosen TestType and the
 * path. Editing the path alone does not mark the dialog changed.
 */
#include "DialogTestModes.h"

#include "app/Texts.h"
#include "app/ui/EditNoPaste.h"
#include "app/ui/MessageBox.h"
#include "catalogue/Ecr.h"
#include "catalogue/TestMode.h"
#include "platform/Config.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

QString CDialogTestModes::defaultToolPath()
{
    return config::ProgrammerPath.defaultValue;
}

CDialogTestModes::CDialogTestModes(CEcr &model, const config::Place &place, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_place(place)
{
    setWindowTitle(UiTexts(texts::ui::TestModes));

    m_list = new QListWidget(this);
    m_list->addItems(testmodes::testNames(m_model));
    const auto found = m_list->findItems(m_model.TestMode.TestName, Qt::MatchExactly);
    // When the model's test name is empty or not offered, the first row is chosen and the dialog
    // counts as changed, so OK stores that choice; an empty list leaves nothing selected and the
    // dialog unchanged.
    if (!found.isEmpty() && !m_model.TestMode.TestName.isEmpty()) {
        m_list->setCurrentItem(found.first());
    } else if (m_list->count() > 0) {
        m_list->setCurrentRow(0);
        m_changed = true;
    }
    // Connected after the initial selection, so the constructor's own setCurrentItem or
    // setCurrentRow does not set the flag through this lambda.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { m_changed = true; });

    auto *modeGroup = new QGroupBox(UiTexts(texts::ui::Mode), this);
    auto *modeLayout = new QVBoxLayout(modeGroup);
    modeLayout->addWidget(m_list);

    m_path = new CEditNoPaste(this);
    m_path->setMode(1); // no pasting, no context menu
    m_path->setText(config::read(m_place, config::ProgrammerPath));
    m_path->setMinimumWidth(m_path->fontMetrics().averageCharWidth() * 60);
    m_browse = new QPushButton(UiTexts(texts::ui::Browse), this);
    // Browse works only for models of the one processor name compared here; for other models the
    // path comes from config or from Default settings.
    m_browse->setEnabled(m_model.FirmPars.CpuName == QLatin1String("STM32F103"));
    connect(m_browse, &QPushButton::clicked, this, &CDialogTestModes::onBrowse);

    auto *pathGroup = new QGroupBox(QStringLiteral("St-Link: Path to ST-LINK_CLI"), this);
    auto *pathLayout = new QHBoxLayout(pathGroup);
    pathLayout->addWidget(m_path, 1);
    pathLayout->addWidget(m_browse);

    auto *buttons = new QDialogButtonBox(this);
    m_default = buttons->addButton(UiTexts(texts::ui::DefaultSettings), QDialogButtonBox::ResetRole);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(UiTexts(texts::ui::Cancel));
    connect(m_default, &QPushButton::clicked, this, &CDialogTestModes::onDefault);
    connect(m_ok, &QPushButton::clicked, this, &CDialogTestModes::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(modeGroup, 1);
    layout->addWidget(pathGroup);
    layout->addWidget(buttons);
}

void CDialogTestModes::onBrowse()
{
    const QString file = MessageBox::getOpenFileName(this, UiTexts(texts::ui::Browse), m_path->text(),
                                                     QStringLiteral("Program Files (*.exe);;All Files (*)"));
    if (!file.isEmpty())
        m_path->setText(file);
}

void CDialogTestModes::onDefault()
{
    m_path->setText(defaultToolPath());
}

void CDialogTestModes::onOk()
{
    if (!m_changed) {
        accept();
        return;
    }
    const QListWidgetItem *item = m_list->currentItem();
    if (!item) {
        reject();
        return;
    }
    // The item texts come from the test-mode table, so lookup finds them; the model's TestType is
    // set before both values are written to the place.
    const int testType = testmodes::lookup(item->text());
    m_model.TestMode.TestType = testType;
    config::write(m_place, config::EcrTestType, testType);
    config::write(m_place, config::ProgrammerPath, m_path->text());
    accept();
}
