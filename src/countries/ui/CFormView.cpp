/*
 * Builds a country page from a CountryForm's tables: one group box and edit per field, and one
 * holder with radio buttons, a check box, a list or a date picker per choice, all on a grid with
 * the form's column count. Values travel between controls and form through pushControls,
 * takeChoices and takeControls, and between form and device record through updateView's cases.
 * Read empties the page and runs an operation; Send takes and checks the controls, then starts
 * m_flow, which asks the user through confirm. enableInputs locks and unlocks every input by its
 * InputLock around an operation, and m_keepFields marks a certificate transfer so that its read
 * leaves the typed fields alone. The controls get tooltips, tab order and mnemonics only on the
 * first show.
 */
#include "CFormView.h"

#include "app/Texts.h"
#include "app/ui/EditNoPaste.h"
#include "app/ui/HexEdit.h"
#include "app/ui/MessageBox.h"
#include "app/ui/Mnemonics.h"
#include "countries/CertificateTransfer.h"
#include "countries/Countries.h"
#include "countries/ui/CertificateGroup.h"
#include "fiscal/ui/DialogFiscalConfirm.h"
#include "platform/Config.h"
#include "templates/TemplateFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// One format serves the pickers' display, the parsing in pushControls and the text takeChoices
// stores, so a date value goes from form to picker and back unchanged.
constexpr auto DateFormat = "yyyy-MM-dd";

/** The tooltip as the page shows it. */
QString toolText(QString text)
{
    // Each CR LF pair in the text becomes one line feed.
    return text.replace(u"\r\n"_s, u"\n"_s);
}

// ReadOnly keeps a line edit focusable but read-only, and alwaysReadOnly keeps a field that is
// read-only by its spec read-only even when enabling; other ReadOnly controls and Disable ones are
// enabled or disabled; None and Caption are left alone here, since enableInputs greys Caption
// boxes separately.
void lockControl(QWidget *control, InputLock lock, bool enable, bool alwaysReadOnly = false)
{
    switch (lock) {
    case InputLock::ReadOnly:
        if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            edit->setReadOnly(!enable || alwaysReadOnly);
            return;
        }
        control->setEnabled(enable);
        return;
    case InputLock::Disable: control->setEnabled(enable); return;
    case InputLock::None:
    case InputLock::Caption: return;
    }
}

/** Greys (or ungreys) a group box's caption alone; the edit inside keeps its own colours. */
void greyCaption(QGroupBox *box, bool grey)
{
    // The parent's palette is the reference: greying copies its Disabled colours into Active and
    // Inactive, and ungreying copies its own colours back, so repeated calls do not drift.
    QPalette palette = box->palette();
    const QPalette normal = box->parentWidget() ? box->parentWidget()->palette() : QPalette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, role, grey ? normal.color(QPalette::Disabled, role) : normal.color(group, role));
        }
    }
    box->setPalette(palette);
}

/**
 * A radio button's caption as shown: a caption in two languages ("native / English") stands on two
 * lines, so that its column needs the width of the longer half, not of both together.
 */
QString radioCaption(QString caption)
{
    // Every " / " is replaced, so a caption with two of them stands on three lines.
    return caption.replace(u" / "_s, u" /\n"_s);
}

/** Fixes the colours an edit shows, so that its group box's caption colour does not reach it. */
void keepOwnColours(QLineEdit *edit)
{
    // Setting each colour to the value it already has marks it as set on the edit itself, so a
    // later palette change on the group box (greyCaption) is no longer inherited by the edit.
    QPalette palette = edit->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, role, palette.color(group, role));
    }
    edit->setPalette(palette);
}

} // namespace

// The index of a field or choice in the form is its index in m_edits, m_boxes and
// m_choiceControls: the tables are sized from the form before each control is built in order.
CFormView::CFormView(std::unique_ptr<CountryForm> form, int templateId, QWidget *parent, PortSource source)
    : CFiscView(templateId, parent, source)
    , m_form(std::move(form))
    , m_flow(*m_form, starter(), *this)
{
    starter().Country = m_form->code();
    setButtonTexts(m_form->table().readCaption, m_form->table().sendCaption);
    m_grid = new QGridLayout(formArea());
    m_grid->setContentsMargins(0, 0, 0, 0);
    // Equal stretch for each column, so the form's columns share the width evenly.
    for (int c = 0; c < m_form->table().columns; ++c)
        m_grid->setColumnStretch(c, 1);
    m_edits.resize(m_form->fields().size());
    m_boxes.resize(m_form->fields().size());
    m_choiceControls.resize(m_form->choices().size());
    for (size_t f = 0; f < m_form->fields().size(); ++f)
        buildField(int(f));
    for (size_t c = 0; c < m_form->choices().size(); ++c)
        buildChoice(int(c));
}

// Example: base 345 with layout index 2 gives template 347.
int CFormView::layoutTemplateId(int baseTemplateId)
{
    return baseTemplateId + runningProgram().layoutIndex;
}

// Returns -1 for a code the country table does not hold.
int CFormView::baseTemplateId(const QString &code)
{
    const countries::Country *row = countries::find(code);
    return row ? row->baseViewId : -1;
}

CFormView::~CFormView()
{
    // The worker may still be delivering its end; let the base drain it while the controls exist.
    shutdown();
}

// NoPaste fields get a CEditNoPaste; every other kind gets a CHexEdit, filtered by the field's own
// character set, unfiltered, or to digits.
void CFormView::buildField(int field)
{
    const FieldSpec &row = m_form->fields()[size_t(field)];
    auto *box = new QGroupBox(row.caption, formArea());
    setControlId(box, row.captionControl);
    QLineEdit *edit = nullptr;
    if (row.kind == EditKind::NoPaste) {
        auto *noPaste = new CEditNoPaste(box);
        noPaste->setMode(4);
        noPaste->setUpperCase(row.upperCase);
        edit = noPaste;
    } else {
        auto *hex = new CHexEdit(box);
        switch (row.kind) {
        case EditKind::OwnSet: hex->SetAllowedChars(row.allowed); break;
        case EditKind::Unfiltered: hex->setMode(CHexEdit::ModeNoFilter); break;
        case EditKind::Digits:
        case EditKind::NoPaste: hex->setMode(CHexEdit::ModeDigits); break;
        }
        hex->setUpperCase(row.upperCase);
        edit = hex;
    }
    setControlId(edit, row.editControl);
    edit->setMaxLength(row.maxLength);
    edit->setReadOnly(row.readOnly);
    if (row.password)
        edit->setEchoMode(QLineEdit::Password);
    // Done before any greying, so greyCaption on the box later changes only the caption.
    if (row.lock == InputLock::Caption)
        keepOwnColours(edit);
    auto *inner = new QVBoxLayout(box);
    inner->addWidget(edit);
    const GridPlace &at = row.place;
    m_grid->addWidget(box, at.row, at.column, at.rowSpan, at.columnSpan);
    if (row.hidden)
        box->hide();
    // enableInputs, focusField and pushControls find the box and edit by the field's index.
    m_boxes[size_t(field)] = box;
    m_edits[size_t(field)] = edit;
}

void CFormView::buildChoice(int choice)
{
    const ChoiceSpec &row = m_form->choices()[size_t(choice)];
    std::vector<QWidget *> &controls = m_choiceControls[size_t(choice)];
    QWidget *holder = nullptr;
    QBoxLayout *layout = nullptr;
    // A choice without a caption sits in a bare widget with no margins; one with a caption gets a
    // group box carrying groupControl.
    if (row.caption.isEmpty()) {
        holder = new QWidget(formArea());
        layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
    } else {
        auto *box = new QGroupBox(row.caption, formArea());
        setControlId(box, row.groupControl);
        holder = box;
        layout = new QHBoxLayout(box);
    }
    switch (row.kind) {
    case ChoiceKind::Radio:
        for (const QString &item : row.items)
            controls.push_back(new QRadioButton(radioCaption(item), holder));
        break;
    case ChoiceKind::CheckBox:
        // The check box shows the key only when no group caption names it.
        controls.push_back(new QCheckBox(row.caption.isEmpty() ? row.key : QString(), holder));
        break;
    case ChoiceKind::DropDown: {
        auto *list = new QComboBox(holder);
        list->addItems(row.items);
        controls.push_back(list);
        break;
    }
    case ChoiceKind::Date: {
        auto *date = new QDateEdit(holder);
        date->setCalendarPopup(true);
        date->setDisplayFormat(QLatin1StringView(DateFormat));
        controls.push_back(date);
        break;
    }
    }
    // Control numbers are given in order as far as the spec lists them; further controls get none.
    for (size_t i = 0; i < controls.size(); ++i) {
        if (i < row.controls.size())
            setControlId(controls[i], row.controls[i]);
        layout->addWidget(controls[i]);
    }
    // A captionless row that is not right-aligned gets a trailing stretch, which keeps its
    // controls at the left.
    if (row.caption.isEmpty() && !(row.align & Qt::AlignRight))
        layout->addStretch(1);
    const GridPlace &at = row.place;
    m_grid->addWidget(holder, at.row, at.column, at.rowSpan, at.columnSpan, row.align);
}

// Runs once, guarded by m_setUp, on the first show: every control, the country's own groups
// included, exists by then.
void CFormView::OnInitialUpdate()
{
    if (m_setUp)
        return;
    m_setUp = true;
    CFiscView::OnInitialUpdate();
    progressBar()->setRange(0, 100);
    progressBar()->setValue(0);
    if (m_certificates)
        m_certificates->loadPaths();
    // The form's values reach the controls before tooltips, registration and tab order are set up.
    pushControls();

    for (size_t f = 0; f < m_form->fields().size(); ++f) {
        const FieldSpec &field = m_form->fields()[f];
        if (!field.tooltip.isEmpty())
            addTool(m_edits[f], toolText(field.tooltip));
    }
    for (size_t c = 0; c < m_form->choices().size(); ++c) {
        const ChoiceSpec &choice = m_form->choices()[c];
        // Tooltips pair with controls by position; a surplus on either side is ignored.
        for (qsizetype i = 0; i < choice.tooltips.size() && size_t(i) < m_choiceControls[c].size(); ++i)
            addTool(m_choiceControls[c][size_t(i)], toolText(choice.tooltips[i]));
    }
    if (!m_form->table().readTooltip.isEmpty())
        addTool(readButton(), m_form->table().readTooltip);
    registerControls();
    orderTabStops();
    // Every control of the page is there now, the country's own groups too.
    mnemonics::give(this);
}

void CFormView::lockInputs(bool locked)
{
    // A send starts here: its end brings the keyboard back to the button that started it.
    if (locked)
        rememberFocus(sendButton(), false);
    enableInputs(!locked);
}

void CFormView::orderTabStops()
{
    // The form's cells row by row, left to right; a cell over several rows (a group beside the
    // fields) comes with its last row. Then the result box and the buttons below it.
    struct Cell
    {
        int row;
        int column;
        QWidget *widget;
    };
    std::vector<Cell> cells;
    for (int i = 0; i < m_grid->count(); ++i) {
        // Example: a group at row 0 spanning three rows sorts as row 2, after row 2's cells in
        // lower columns.
        int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
        m_grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        // Only widget items count; a layout placed straight in the grid is skipped.
        if (QWidget *w = m_grid->itemAt(i)->widget())
            cells.push_back({row + rowSpan - 1, column, w});
    }
    // A stable sort keeps the grid's insertion order for two cells at the same row and column.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cell &a, const Cell &b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
    QList<QWidget *> chain;
    std::function<void(QWidget *)> visit = [&chain, &visit](QWidget *w) {
        // A widget that takes Tab focus ends the descent; otherwise its direct children are
        // visited in order, so a group box yields its edit.
        if (w->focusPolicy() & Qt::TabFocus) {
            chain.append(w); // a list or date field takes the keys for its own parts
            return;
        }
        for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            visit(child);
    };
    for (const Cell &cell : cells)
        visit(cell.widget);
    // After the form's controls come the status box and the buttons in fixed order.
    chain << statusBox() << readButton() << sendButton() << stopButton() << protocolButton();
    // Each neighbouring pair is linked, giving one chain from the first cell to the protocol
    // button.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);
}

void CFormView::showEvent(QShowEvent *event)
{
    CFiscView::showEvent(event);
    // Every show calls it; only the first does any work.
    OnInitialUpdate();
}

// ---- values between controls and form ------------------------------------------------

void CFormView::pushControls()
{
    for (size_t f = 0; f < m_edits.size(); ++f) {
        const QString value = m_form->value(int(f));
        // A longer value (from a template) is shown whole; taking it back reports it.
        m_edits[f]->setMaxLength(std::max<int>(m_form->fields()[f].maxLength, int(value.size())));
        // A value as a read reported it is shown whole as well; typing in the edit filters again.
        auto *hex = qobject_cast<CHexEdit *>(m_edits[f]);
        // A value the edit's filter would partly refuse goes in through setTextAsIs, so the user
        // sees it unchanged.
        if (hex && !m_form->fields()[f].refusedCharacters(value).isEmpty())
            hex->setTextAsIs(value);
        else
            m_edits[f]->setText(value);
    }
    for (size_t c = 0; c < m_choiceControls.size(); ++c) {
        const ChoiceSpec &choice = m_form->choices()[c];
        const QString value = m_form->choice(int(c));
        const std::vector<QWidget *> &controls = m_choiceControls[c];
        switch (choice.kind) {
        case ChoiceKind::Radio:
            for (size_t i = 0; i < controls.size(); ++i)
                static_cast<QRadioButton *>(controls[i])->setChecked(value.toInt() == int(i));
            break;
        case ChoiceKind::CheckBox: static_cast<QCheckBox *>(controls[0])->setChecked(value == u"1"_s); break;
        case ChoiceKind::DropDown:
            // indexOf gives -1 for a value not among the items, which leaves the list with no
            // current item.
            static_cast<QComboBox *>(controls[0])->setCurrentIndex(choice.items.indexOf(value));
            break;
        case ChoiceKind::Date: {
            // An empty or malformed value gives an invalid date, and the picker keeps the date it
            // shows.
            const QDate date = QDate::fromString(value, QLatin1StringView(DateFormat));
            if (date.isValid())
                static_cast<QDateEdit *>(controls[0])->setDate(date);
            break;
        }
        }
    }
    if (m_certificates)
        m_certificates->pushControls();
}

// The reverse of pushControls for choices: radio gives the index of the last checked button, "0"
// when none is; check box "1" or "0"; list its current text; date the formatted text.
void CFormView::takeChoices()
{
    for (size_t c = 0; c < m_choiceControls.size(); ++c) {
        const ChoiceSpec &choice = m_form->choices()[c];
        const std::vector<QWidget *> &controls = m_choiceControls[c];
        QString value;
        switch (choice.kind) {
        case ChoiceKind::Radio:
            value = u"0"_s;
            for (size_t i = 0; i < controls.size(); ++i) {
                if (static_cast<QRadioButton *>(controls[i])->isChecked())
                    value = QString::number(i);
            }
            break;
        case ChoiceKind::CheckBox: value = static_cast<QCheckBox *>(controls[0])->isChecked() ? u"1"_s : u"0"_s; break;
        case ChoiceKind::DropDown: value = static_cast<QComboBox *>(controls[0])->currentText(); break;
        case ChoiceKind::Date:
            value = static_cast<QDateEdit *>(controls[0])->date().toString(QLatin1StringView(DateFormat));
            break;
        }
        m_form->setChoice(int(c), value);
    }
}

// The form holds the controls' values even when this returns false: the over-long check comes
// first, then the refused-character check, each stopping at its first field with a warning and the
// focus there.
bool CFormView::takeControls()
{
    for (size_t f = 0; f < m_edits.size(); ++f)
        m_form->setValue(int(f), m_edits[f]->text());
    takeChoices();
    const int overlong = m_form->overlongField();
    if (overlong >= 0) {
        MessageBox::warning(this, QString(), m_form->overlongMessage(overlong));
        focusField(overlong);
        return false;
    }
    // What an edit holds it took as typed; a character it would drop (a pasted line end) is refused by name.
    QString reason;
    const int refused = m_form->refusedField(&reason);
    if (refused >= 0) {
        MessageBox::warning(this, QString(), reason);
        focusField(refused);
        return false;
    }
    return true;
}

// ---- enabling, focus, messages -------------------------------------------------------

void CFormView::addInput(QWidget *control, InputLock lock)
{
    // A country's extra control, locked and unlocked by enableInputs with the form's own.
    m_extraInputs.emplace_back(control, lock);
}

void CFormView::enableInputs(bool enable)
{
    for (size_t c = 0; c < m_choiceControls.size(); ++c) {
        for (QWidget *control : m_choiceControls[c])
            lockControl(control, m_form->choices()[c].lock, enable);
    }
    for (size_t f = 0; f < m_edits.size(); ++f) {
        const FieldSpec &field = m_form->fields()[f];
        // The spec's readOnly goes in as alwaysReadOnly, so unlocking leaves such an edit
        // read-only.
        lockControl(m_edits[f], field.lock, enable, field.readOnly);
        if (field.lock == InputLock::Caption)
            greyCaption(m_boxes[f], !enable);
    }
    for (const auto &[control, lock] : m_extraInputs)
        lockControl(control, lock, enable);
    readButton()->setEnabled(enable);
    sendButton()->setEnabled(enable);
    // Idle again: no copy of a secret parameter outlives the operation (or the confirmation refused).
    if (enable)
        Record().Fiscalization.WipeSecrets();
    // The device is marked idle exactly when the inputs are usable.
    setDeviceIdle(enable);
}

void CFormView::focusField(int field)
{
    // Negative or out-of-range indexes, such as -1 for no field, are ignored.
    if (field < 0 || size_t(field) >= m_edits.size())
        return;
    QLineEdit *edit = m_edits[size_t(field)];
    edit->selectAll();
    edit->setFocus(Qt::OtherFocusReason);
}

void CFormView::focusChoice(int choice)
{
    // Ignores -1, out-of-range indexes and a choice without controls.
    if (choice < 0 || size_t(choice) >= m_choiceControls.size() || m_choiceControls[size_t(choice)].empty())
        return;
    QWidget *control = m_choiceControls[size_t(choice)].front();
    control->setFocus(Qt::OtherFocusReason);
    // A list opens its popup, so the missing selection is in view at once.
    if (auto *list = qobject_cast<QComboBox *>(control))
        list->showPopup();
}

// information picks the icon; a check without a message only moves the focus, to its field when it
// names one, otherwise to its choice.
void CFormView::showCheck(const CountryForm::Check &check)
{
    if (!check.message.isEmpty()) {
        if (check.information)
            MessageBox::information(this, QString(), check.message);
        else
            MessageBox::warning(this, QString(), check.message);
    }
    if (check.field >= 0)
        focusField(check.field);
    else
        focusChoice(check.choice);
}

// ---- commands ------------------------------------------------------------------------

void CFormView::updateView(ViewUpdate update)
{
    switch (update) {
    case ViewUpdate::DisableInputs: enableInputs(false); break;
    case ViewUpdate::EnableInputs:
        m_keepFields = false;
        // m_keepFields lasts only until the operation it was set for ends; the inputs unlock here
        // only while m_flow does not report operationEnded.
        if (!m_flow.operationEnded())
            enableInputs(true);
        break;
    case ViewUpdate::RecordToControls:
        // A certificate transfer rides on a read; it leaves the fields as the user typed them.
        if (m_keepFields)
            break;
        // When m_flow takes the record, the controls stay as they are; otherwise the choices on
        // screen reach the form before loadRecord, and the loaded values are pushed back.
        if (m_flow.takeRecord(Record()))
            break;
        takeChoices();
        m_form->loadRecord(Record());
        pushControls();
        break;
    case ViewUpdate::ControlsToRecord:
        // The result of takeControls is not used here: storeRecord writes whatever the controls
        // held.
        takeControls();
        m_form->storeRecord(Record());
        break;
    }
}

QString CFormView::readNote() const
{
    // A certificate transfer offers no note about refused values.
    return m_keepFields ? QString() : m_form->refusedValuesNote();
}

void CFormView::clearPage()
{
    // The form is cleared starting from the selections on screen, then the record's fiscalisation
    // part and the status text go as well.
    takeChoices();
    m_form->clear();
    Record().Fiscalization.Reset();
    StatusText().clear();
}

void CFormView::onRead()
{
    clearPage();
    showStatusText();
    // The emptied form reaches the controls before prepareRead fills the record for the read.
    pushControls();
    m_form->prepareRead(Record());
    runOperation(false);
}

void CFormView::onSend()
{
    StatusText().clear();
    showStatusText();
    // Lets the cleared status paint; user input stays queued, so no click reaches the page
    // meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // The record is reset before the controls are taken; a refused value ends the send before
    // m_flow starts.
    Record().Reset();
    if (!takeControls())
        return;
    m_flow.start();
}

bool CFormView::confirm(const Confirmation &shown)
{
    CDialogFiscalConfirm dialog(this);
    dialog.setSerialLabel(shown.serialLabel);
    dialog.setSerialNumber(shown.serialNo);
    dialog.setDeviceSerialNumber(Confirmation::deviceSerialLabel(), shown.deviceSerialNo);
    dialog.setFiscalizationTime(shown.time);
    dialog.setExpectedTin(shown.expectedTin);
    dialog.setExpectedVrn(shown.expectedVrn);
    dialog.setReadFailure(shown.readFailure);
    dialog.setTanzanian(shown.retypeTinVrn);
    // Only the confirm result counts; closing or cancelling the dialog is a refusal.
    return runConfirmation(dialog) == CDialogFiscalConfirm::ResultConfirm;
}

int CFormView::runConfirmation(CDialogFiscalConfirm &dialog)
{
    // Runs the dialog modally and returns its result code.
    return dialog.exec();
}

// The order is: controls taken and checked, the network question, record and status cleared, the
// file extracted into the record, the form's certificate parameters added, and the operation run
// with m_keepFields set.
void CFormView::transferCertificates(CertificateGroup &group)
{
    if (!takeControls())
        return;
    // The key would leave this machine in the clear: asked before the file is even opened (default No).
    const QString remote =
        CertificateTransfer::keyCrossesNetwork(config::read(program().settings, config::ComFullName));
    // An empty answer means the key does not cross the network, and no question is asked;
    // declining (default No) stops before the file is opened.
    if (!remote.isEmpty()
        && !MessageBox::question(this, QString(),
                                 texts::get(texts::Table::Network, texts::network::KeyUnencrypted).arg(remote),
                                 QMessageBox::No))
        return;
    Record().Fiscalization.Reset();
    StatusText().clear();
    showStatusText();
    const int holder = m_form->table().certificateHolderField;
    // With no holder field (-1) the holder text is empty; on failure the status text shows the
    // reason and nothing runs.
    if (!group.extractInto(Record(), StatusText(), holder >= 0 ? m_form->value(holder) : QString())) {
        showStatusText();
        return;
    }
    m_form->prepareCertificates(Record());
    m_keepFields = true;
    // If the operation does not start, m_keepFields is cleared at once; otherwise the EnableInputs
    // update clears it at the end.
    if (!runOperation(false))
        m_keepFields = false;
}

QString CFormView::holderName() const
{
    // Empty on a page without a certificate group.
    return m_certificates ? m_certificates->holderName() : QString();
}

// ---- templates -----------------------------------------------------------------------

QList<TemplateLine> CFormView::templateLines()
{
    return m_form->templateLines();
}

void CFormView::applyTemplate(const QString &text)
{
    // The snapshot below starts from the selections on screen, so a refused template restores
    // exactly what the page showed.
    takeChoices();
    std::vector<QString> values;
    for (size_t f = 0; f < m_form->fields().size(); ++f)
        values.push_back(m_form->value(int(f)));
    std::vector<QString> choices;
    for (size_t c = 0; c < m_form->choices().size(); ++c)
        choices.push_back(m_form->choice(int(c)));
    // The template replaces the form's values first; the check below decides whether they stay.
    m_form->loadTemplate(text);
    // A field's edit would change a value: the template is refused, the page keeps its values.
    QString reason;
    const int refused = m_form->refusedField(&reason);
    if (refused >= 0) {
        for (size_t f = 0; f < values.size(); ++f)
            m_form->setValue(int(f), values[f]);
        for (size_t c = 0; c < choices.size(); ++c)
            m_form->setChoice(int(c), choices[c]);
        MessageBox::warning(this, QString(), reason);
        return;
    }
    pushControls();
    // A file with nothing for this page (another country's template) empties it as any open does;
    // the user learns why.
    const QList<TemplateLine> own = m_form->templateLines();
    // The page counts as filled when any of its own template keys has a non-empty value in the
    // text; a file with only another country's keys finds none.
    const bool filled = std::any_of(own.begin(), own.end(), [&text](const TemplateLine &line) {
        return !FindFiscValueByText(text, line.key).isEmpty();
    });
    if (!filled)
        MessageBox::information(this, QString(), UiTexts(texts::ui::TemplateHoldsNothing));
}
