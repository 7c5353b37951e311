/*
 * Shows the values an irreversible fiscalisation is about to write and asks for confirmation
 * before it starts. The constructor only builds the controls. Their texts and visibility are
 * filled in by initDialog, and showEvent calls it on the first showing only, so every setter must
 * be called before exec(). On Confirm, onConfirm checks any retyped TIN and VRN against the
 * expected ones and closes with ResultConfirm. Every other way out passes through reject and ends
 * with ResultCancel.
 */
#include "DialogFiscalConfirm.h"

#include "app/LocaleFormat.h"
#include "app/Texts.h"
#include "app/ui/MessageBox.h"
#include "fiscal/ResultTexts.h"
#include "fiscal/Retyping.h"
#include "fiscal/ui/CFiscView.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes an edit limited to MaxTextLength whose typed letters are turned into capitals as the user
// types.
QLineEdit *upperCaseEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(CDialogFiscalConfirm::MaxTextLength);
    // Typed letters become capitals, as in an upper-case edit control.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int pos = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(pos);
        }
    });
    return edit;
}

QGroupBox *groupWith(QWidget *parent, QWidget *child)
{
    auto *group = new QGroupBox(parent);
    auto *l = new QVBoxLayout(group);
    l->addWidget(child);
    return group;
}

// Turns CRLF line ends from the text tables into the "\n" that labels break lines on.
QString cr(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

CDialogFiscalConfirm::CDialogFiscalConfirm(QWidget *parent)
    : QDialog(parent)
{
    // Whether TIN and VRN are typed again is the confirmation's (setTanzanian), not the program's.
    m_tanzanian = false;

    m_intro = new QLabel(this);
    m_warning = new QLabel(this);
    QFont bold = m_warning->font();
    bold.setBold(true);
    m_warning->setFont(bold);
    m_warning->setStyleSheet(QStringLiteral("color: #a01818;"));
    m_readFailureLabel = new QLabel(this);
    m_readFailureLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_readFailureLabel->setStyleSheet(QStringLiteral("color: #a01818;"));
    m_traQuestion = new QLabel(this);

    m_serialEdit = new QLineEdit(this);
    m_serialEdit->setReadOnly(true);
    m_serialEdit->setMaxLength(MaxTextLength);
    m_deviceSerialEdit = new QLineEdit(this);
    m_deviceSerialEdit->setReadOnly(true);
    m_deviceSerialEdit->setMaxLength(MaxTextLength);
    m_dateEdit = new QLineEdit(this);
    m_dateEdit->setReadOnly(true);
    m_dateEdit->setAlignment(Qt::AlignCenter);
    m_timeEdit = new QLineEdit(this);
    m_timeEdit->setReadOnly(true);
    m_timeEdit->setAlignment(Qt::AlignCenter);
    m_tinEdit = upperCaseEdit(this);
    m_vrnEdit = upperCaseEdit(this);

    m_serialGroup = groupWith(this, m_serialEdit);
    m_deviceSerialGroup = groupWith(this, m_deviceSerialEdit);
    m_dateGroup = groupWith(this, m_dateEdit);
    m_timeGroup = groupWith(this, m_timeEdit);
    m_tinGroup = groupWith(this, m_tinEdit);
    m_vrnGroup = groupWith(this, m_vrnEdit);
    m_tinGroup->setTitle(QStringLiteral("TIN"));
    m_vrnGroup->setTitle(QStringLiteral("VRN"));

    m_dateTimeGroup = new QGroupBox(UiTexts(texts::ui::DateTimeGroup), this);
    auto *dt = new QVBoxLayout(m_dateTimeGroup);
    auto *dtRow = new QHBoxLayout;
    dtRow->addWidget(m_dateGroup);
    dtRow->addWidget(m_timeGroup);
    dt->addLayout(dtRow);
    dt->addWidget(m_traQuestion);

    m_confirmGroup = new QGroupBox(this);
    auto *cg = new QHBoxLayout(m_confirmGroup);
    cg->addWidget(m_tinGroup);
    cg->addWidget(m_vrnGroup);

    m_confirm = new QPushButton(this);
    m_cancel = new QPushButton(this);
    // Enter presses Cancel, not Confirm, so a stray Enter does not start the fiscalisation.
    m_confirm->setDefault(false);
    m_cancel->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, &CDialogFiscalConfirm::onConfirm);
    // Cancel goes through the reject override, so it ends with ResultCancel (3), as Escape and
    // closing the window do.
    connect(m_cancel, &QPushButton::clicked, this, &CDialogFiscalConfirm::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_intro);
    layout->addWidget(m_readFailureLabel);
    layout->addWidget(m_serialGroup);
    layout->addWidget(m_deviceSerialGroup);
    layout->addWidget(m_dateTimeGroup);
    layout->addWidget(m_confirmGroup);
    layout->addWidget(m_warning);
    layout->addLayout(buttons);
    // The dialog's size follows its layout, so it grows and shrinks as initDialog shows or hides
    // the optional groups.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDialogFiscalConfirm::initDialog()
{
    // The flag is set first, so showEvent never runs this again on a later showing. The retyped
    // values start empty each time this runs.
    m_initialised = true;
    m_enteredTin.clear();
    m_enteredVrn.clear();

    const int localeId = CFiscView::runningProgram().localeId;
    // A time that is not valid shows "N/A" in both boxes. A valid time is formatted for the
    // running program's locale.
    if (!m_time.isValid()) {
        m_dateEdit->setText(QStringLiteral("N/A"));
        m_timeEdit->setText(QStringLiteral("N/A"));
    } else {
        const QDateTime t = m_time.dateTime();
        m_dateEdit->setText(localeformat::dateText(t.date(), localeId));
        m_timeEdit->setText(localeformat::timeText(t.time(), localeId));
    }

    setWindowTitle(ConfirmTexts(texts::confirm::Title));
    m_serialGroup->setTitle(m_serialLabel);
    m_intro->setText(ConfirmTexts(texts::confirm::AboutToFiscalise));
    m_warning->setText(cr(ConfirmTexts(texts::confirm::AreYouSure)));
    m_dateGroup->setTitle(ConfirmTexts(texts::confirm::Date));
    m_timeGroup->setTitle(ConfirmTexts(texts::confirm::Time));
    m_confirm->setText(ConfirmTexts(texts::confirm::Confirm));
    m_cancel->setText(UiTexts(texts::ui::Cancel));

    // The date/time frame and the retyping boxes belong to the Tanzanian page only.
    m_dateTimeGroup->setFlat(!m_tanzanian);
    m_dateTimeGroup->setTitle(m_tanzanian ? UiTexts(texts::ui::DateTimeGroup) : QString());
    m_traQuestion->setText(cr(UiTexts(texts::ui::EfdSameAsTra)));
    m_traQuestion->setVisible(m_tanzanian);
    m_confirmGroup->setTitle(ConfirmTexts(texts::confirm::ConfirmFollowing));
    m_confirmGroup->setVisible(m_tanzanian);

    // The lead, a CRLF and the reason become two lines after cr. The label is still filled when
    // there is no reason, but it stays hidden.
    m_readFailureLabel->setText(cr(ResultTexts::readFailedLead() + QStringLiteral("\r\n") + m_readFailure));
    m_readFailureLabel->setVisible(!m_readFailure.isEmpty());
    m_serialEdit->setText(m_serialNumber.left(MaxTextLength));
    m_deviceSerialGroup->setTitle(m_deviceSerialLabel);
    m_deviceSerialGroup->setVisible(m_deviceSerial.has_value());
    // nullopt hides the whole group. An empty serial shows "N/A", and a longer one is cut to 50
    // characters.
    if (m_deviceSerial)
        m_deviceSerialEdit->setText(m_deviceSerial->isEmpty() ? QStringLiteral("N/A")
                                                              : m_deviceSerial->left(MaxTextLength));
    m_tinEdit->setText(m_enteredTin);
    m_vrnEdit->setText(m_enteredVrn);
}

void CDialogFiscalConfirm::showEvent(QShowEvent *event)
{
    if (!m_initialised)
        initDialog();
    QDialog::showEvent(event);
}

void CDialogFiscalConfirm::onConfirm()
{
    // The edits' length limit normally keeps this from happening. If it does, Confirm does nothing
    // and the dialog stays open.
    if (m_tinEdit->text().size() > MaxTextLength || m_vrnEdit->text().size() > MaxTextLength)
        return;
    m_enteredTin = m_tinEdit->text();
    m_enteredVrn = m_vrnEdit->text();
    if (m_tanzanian) {
        // The edits already turned letters into capitals.
        QString refused = retyping::refusal(retyping::Value::Tin, m_expectedTin, m_enteredTin);
        if (refused.isEmpty())
            refused = retyping::refusal(retyping::Value::Vrn, m_expectedVrn, m_enteredVrn);
        if (!refused.isEmpty()) {
            MessageBox::show(this, QMessageBox::Warning, windowTitle(), refused, QMessageBox::Ok);
            return;
        }
    }
    // ResultConfirm (11) is the only result that tells the caller to go ahead.
    done(ResultConfirm);
}

void CDialogFiscalConfirm::reject()
{
    done(ResultCancel);
}
