/*
 * Shows the service history rows kept in the data folder in a sortable, filterable table, and acts
 * on the rows chosen there. The constructor builds the widgets and calls reload. reload flushes
 * the recorder's spool, reads the rows into m_rows, gathers problems into the problem label and
 * rebuilds the QStandardItemModel, which a QSortFilterProxyModel feeds to the view. Each
 * first-column item keeps its index in m_rows, so rowAt can lead a view row back to its
 * HistoryRow; shownRows, chosenRows, copy, export, protocol and details all depend on that.
 * updateCount has to run after every change of filter, selection or rows so the count line and the
 * buttons' enabled states stay current.
 */
#include "history/ui/HistoryWindow.h"

#include "app/LocaleFormat.h"
#include "app/Texts.h"
#include "app/ui/MessageBox.h"
#include "history/HistoryRecorder.h"
#include "history/HistorySettings.h"
#include "history/HistoryStore.h"
#include "history/print/ProtocolPdf.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using history::HistoryRow;
using namespace texts::ui;

namespace {

/** The row's index in m_rows, kept on the first column's item. */
constexpr int RowIndexRole = Qt::UserRole + 1;
/** What a column sorts by: the moment itself for the start, the shown text elsewhere. */
constexpr int SortRole = Qt::UserRole + 2;
/** The column that says whether a row is on the team's server. */
constexpr int SharedColumnIndex = 8;

/** An operation's kind as the window names it; a kind it does not know as it stands. */
QString operationText(const QString &kind)
{
    // The text is read at FirstOperationKind plus the kind's position in history::kind::all(), so
    // the third kind gives FirstOperationKind + 2; a kind missing from that list is shown as
    // stored.
    const qsizetype at = history::kind::all().indexOf(kind);
    return at < 0 ? kind : UiTexts(FirstOperationKind + int(at));
}

/** A moment in the chosen locale's short date and its time with seconds, as the rest of the window writes them. */
QString localTime(const QDateTime &time)
{
    // The moment is converted to local time first so the shown date and time follow the PC's
    // clock; the time part uses the locale's long time format passed through
    // localeformat::withoutTimeZone.
    const QDateTime local = time.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + u' '
           + locale.toString(local.time(), localeformat::withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

} // namespace

// Every child widget is parented to the dialog, so Qt deletes them with it; the constructor ends
// by calling reload, so the table is filled before the window is first shown.
HistoryWindow::HistoryWindow(const QString &dataFolder, const config::Place &settings, QWidget *parent)
    : QDialog(parent)
    , m_dataFolder(dataFolder)
    , m_settings(settings)
    , m_filter(new QLineEdit(this))
    , m_count(new QLabel(this))
    , m_table(new QTableView(this))
    , m_model(new QStandardItemModel(this))
    , m_proxy(new QSortFilterProxyModel(this))
    , m_protocol(new QPushButton(UiTexts(ProtocolButton), this))
    , m_export(new QPushButton(UiTexts(ExportCsv), this))
    , m_copy(new QPushButton(UiTexts(CopyButton), this))
    , m_problem(new QLabel(this))
{
    setWindowTitle(UiTexts(ServiceHistory));
    m_filter->setPlaceholderText(UiTexts(HistoryFilter));
    m_filter->setClearButtonEnabled(true);
    m_proxy->setSourceModel(m_model);
    // Key column -1 makes the proxy test the filter text against every column, so a serial, a user
    // or an id typed into the field all find their row.
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Sorting uses SortRole, not the shown text, so the Started column orders by the QDateTime
    // stored there rather than by a locale date string that would sort "10.1." before "9.1.".
    m_proxy->setSortRole(SortRole);
    m_table->setModel(m_proxy);
    m_table->setSortingEnabled(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto *top = new QHBoxLayout;
    top->addWidget(m_filter, 1);
    top->addWidget(m_count);
    auto *buttons = new QHBoxLayout;
    QPushButton *copy = m_copy;
    QPushButton *exportButton = m_export;
    auto *refresh = new QPushButton(UiTexts(Refresh), this);
    auto *close = new QPushButton(UiTexts(Close), this);
    // Enter in the filter field opens nothing.
    for (QPushButton *b : {copy, exportButton, m_protocol, refresh, close})
        b->setAutoDefault(false);
    buttons->addWidget(copy);
    buttons->addWidget(exportButton);
    buttons->addWidget(m_protocol);
    buttons->addStretch(1);
    buttons->addWidget(refresh);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // What keeps rows from the list or from the team: in words, never overwritten by the count.
    m_problem->setObjectName(u"historyProblem"_s);
    m_problem->setWordWrap(true);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problem->setStyleSheet(u"color: #a00000;"_s);
    // Hidden until reload finds a problem; reload sets both its text and its visibility each time
    // it runs.
    m_problem->hide();
    layout->addWidget(m_problem);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);

    // The first number in the count is the proxy's row count, which changes with the filter, so
    // the count is redrawn after each edit.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_proxy->setFilterFixedString(text);
        updateCount();
    });
    // index.row() is a view (proxy) row; rowAt maps it through the proxy to the entry in m_rows.
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (const HistoryRow *row = rowAt(index.row()))
            showDetails(*row);
    });
    // A change of selection re-runs updateCount, which turns Copy, Export and Protocol on or off.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &HistoryWindow::updateCount);
    // Ctrl+C copies the chosen rows whole, not the one cell the view would; Enter opens the current row.
    m_table->installEventFilter(this);
    connect(copy, &QPushButton::clicked, this, &HistoryWindow::copyChosen);
    connect(exportButton, &QPushButton::clicked, this, &HistoryWindow::exportCsv);
    connect(m_protocol, &QPushButton::clicked, this, &HistoryWindow::writeProtocol);
    connect(refresh, &QPushButton::clicked, this, &HistoryWindow::reload);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    reload();
}

bool HistoryWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Reached by the keyboard, the table shows which row the keys act on.
    if (watched == m_table && event->type() == QEvent::FocusIn && m_proxy->rowCount() > 0
        && !m_table->selectionModel()->hasSelection()) {
        // Selects the current row, or the first row when none is current; nothing happens when the
        // filter leaves no rows or a selection already exists.
        const QModelIndex current = m_table->currentIndex();
        m_table->selectRow(current.isValid() ? current.row() : 0);
    }
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (keyEvent->matches(QKeySequence::Copy)) {
            copyChosen();
            // Returning true consumes the key so the view does not also copy its current cell.
            return true;
        }
        const int key = keyEvent->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (const HistoryRow *row = rowAt(m_table->currentIndex().row()))
                showDetails(*row);
            // Enter is consumed even when no row is current, so it never reaches the dialog's own
            // key handling.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void HistoryWindow::reload()
{
    // The spool is flushed into the store before the store is read, so rows recorded but not yet
    // stored appear in this reload; m_rows takes whatever find returns for an empty query.
    history::HistoryRecorder recorder(m_dataFolder);
    const history::SpoolFlush spool = recorder.flushSpool();
    history::HistoryStore store(history::HistoryStore::fileIn(m_dataFolder));
    m_rows = store.find({});
    // Every problem that keeps rows out of the list, or from the team, is said.
    QStringList problems;
    if (!store.error().isEmpty())
        problems.append(UiTexts(HistoryUnreadable).arg(store.error()));
    if (spool.waiting > 0)
        problems.append(UiTexts(SpoolWaiting).arg(spool.waiting).arg(spool.error));
    for (const QString &file : spool.setAside)
        problems.append(UiTexts(SpoolFileSetAside).arg(file));
    // m_setAside and m_spooled are kept because updateCount adds them to the count line later.
    m_setAside = recorder.setAsideCount();
    if (m_setAside > 0)
        problems.append(UiTexts(RowsSetAside).arg(m_setAside).arg(recorder.setAsideFolder()));
    m_spooled = spool.waiting;
    // Only a last push carrying an error text is reported; a push without an error, or no push at
    // all, adds nothing.
    if (const std::optional<history::HistoryStore::PushNote> push = store.lastPush(); push && !push->error.isEmpty())
        problems.append(UiTexts(PushFailed).arg(localTime(push->at), push->error));
    m_problem->setText(problems.join(u'\n'));
    m_problem->setVisible(!problems.isEmpty());
    // clear() also removes the header labels, which is why they are set again straight after.
    m_model->clear();
    m_model->setHorizontalHeaderLabels({UiTexts(Started), UiTexts(Operation), UiTexts(Country), UiTexts(SerialNumber),
                                        UiTexts(FiscalMemory), UiTexts(Model), UiTexts(Result), UiTexts(ResultCode),
                                        UiTexts(SharedColumn), UiTexts(User), UiTexts(Pc), UiTexts(Id)});
    // Without a team server nothing is shared, and nothing is waiting to be.
    const bool sharing = hasServer();
    // i, the row's position in m_rows, goes onto the first item, because sorting and filtering
    // reorder the view and only this role leads back to the HistoryRow.
    for (int i = 0; i < m_rows.size(); ++i) {
        const HistoryRow &r = m_rows[i];
        QList<QStandardItem *> items;
        // The order here must match the header labels and SharedColumnIndex: the shared text is
        // ninth, index 8. Unsettled rows read OutcomeUnknown before ok is looked at, and a result
        // code of 255 is shown as 0x000000ff.
        for (const QString &text :
             {localTime(r.started), operationText(r.operation), r.country, r.serial, r.fiscalMemory, r.model,
              UiTexts(!r.settled ? OutcomeUnknown
                      : r.ok     ? Ok
                                 : Failed),
              u"0x%1"_s.arg(r.resultCode, 8, 16, QLatin1Char('0')),
              sharing ? UiTexts(r.shared ? Shared : NotSharedYet) : QString(), r.pcUser, r.host, r.id}) {
            items.append(new QStandardItem(text));
            // Each item sorts by its own text; the first column's sort value is replaced by the
            // moment itself just below.
            items.last()->setData(text, SortRole);
        }
        items.first()->setData(i, RowIndexRole);
        items.first()->setData(r.started, SortRole);
        // With a server set, rows not yet shared are italic in every column.
        if (sharing && !r.shared) {
            QFont italic = items.first()->font();
            italic.setItalic(true);
            for (QStandardItem *item : items)
                item->setFont(italic);
        }
        m_model->appendRow(items);
    }
    // Without a server the shared column is hidden; its cells are empty strings then in any case.
    m_table->setColumnHidden(SharedColumnIndex, !sharing);
    m_table->resizeColumnsToContents();
    // Newest first: descending on the start column, which sorts through SortRole by moment.
    m_table->sortByColumn(0, Qt::DescendingOrder);
    updateCount();
}

// pending counts every row of m_rows not marked shared, whether or not the filter shows it; 40
// rows with 12 shown and 3 unshared read shown 12, total 40, pending 3.
void HistoryWindow::updateCount()
{
    qsizetype pending = 0;
    for (const HistoryRow &r : m_rows)
        pending += r.shared ? 0 : 1;
    QString count = hasServer()
                        ? UiTexts(HistoryCountPending).arg(m_proxy->rowCount()).arg(m_rows.size()).arg(pending)
                        : UiTexts(HistoryCount).arg(m_proxy->rowCount()).arg(m_rows.size());
    // The spool and set-aside parts are appended only when their numbers are above zero.
    if (m_spooled > 0)
        count += UiTexts(CountInSpool).arg(m_spooled);
    if (m_setAside > 0)
        count += UiTexts(CountSetAside).arg(m_setAside);
    m_count->setText(count);
    // They act on the rows the person chose, and on nothing else.
    const qsizetype chosen = m_table->selectionModel()->selectedRows().size();
    // Protocol writes one operation's PDF, so it needs exactly one chosen row; Copy and Export
    // accept any number above zero.
    m_protocol->setEnabled(chosen == 1);
    m_export->setEnabled(chosen > 0);
    m_copy->setEnabled(chosen > 0);
}

bool HistoryWindow::hasServer() const
{
    // A server value of only spaces counts as none.
    return !config::read(m_settings, config::HistoryServer).trimmed().isEmpty();
}

const HistoryRow *HistoryWindow::rowAt(int proxyRow) const
{
    // The view row is mapped through the proxy to a source row, and RowIndexRole is read from that
    // row's first column. An invalid view row gives an invalid index and so returns null, as does
    // an index outside m_rows.
    const QModelIndex index = m_proxy->mapToSource(m_proxy->index(proxyRow, 0));
    const int i = m_model->data(m_model->index(index.row(), 0), RowIndexRole).toInt();
    return index.isValid() && i >= 0 && i < m_rows.size() ? &m_rows[i] : nullptr;
}

QList<HistoryRow> HistoryWindow::shownRows() const
{
    QList<HistoryRow> rows;
    // Goes through the proxy's rows in order, so the result follows the current sort and filter.
    for (int r = 0; r < m_proxy->rowCount(); ++r) {
        if (const HistoryRow *row = rowAt(r))
            rows.append(*row);
    }
    return rows;
}

QList<HistoryRow> HistoryWindow::chosenRows() const
{
    QList<int> chosen;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        chosen.append(index.row());
    // selectedRows comes in the order rows were selected; sorting the view row numbers returns
    // them as shown, so choosing row 5 and then row 2 yields 2, 5.
    std::sort(chosen.begin(), chosen.end());
    QList<HistoryRow> rows;
    for (int r : chosen) {
        if (const HistoryRow *row = rowAt(r))
            rows.append(*row);
    }
    return rows;
}

void HistoryWindow::copyChosen()
{
    if (chosenRows().isEmpty())
        return;
    // The first line holds the column names, then each chosen row follows as one tab-separated
    // line.
    QStringList lines{QStringList(history::columnNames()).join(u'\t')};
    for (const HistoryRow &row : chosenRows()) {
        QStringList fields = history::columnTexts(row);
        for (QString &f : fields)
            f.replace(u'\t', u' ').replace(u"\r\n"_s, u" | "_s).replace(u'\n', u" | "_s);
        lines.append(fields.join(u'\t'));
    }
    // The closing newline also ends the last row.
    QApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
}

void HistoryWindow::exportCsv()
{
    if (chosenRows().isEmpty())
        return;
    const QString file =
        MessageBox::getSaveFileName(this, UiTexts(ExportCaption), QString(), UiTexts(CsvFiles), u"csv"_s);
    // An empty name ends the export without writing anything.
    if (file.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file unchanged.
    QSaveFile out(file);
    // A failure in open, write or commit each ends in the same single warning naming the file and
    // the error text.
    if (!out.open(QIODevice::WriteOnly) || out.write(history::csv(chosenRows()).toUtf8()) < 0 || !out.commit())
        MessageBox::warning(this, windowTitle(), UiTexts(CouldNotWrite).arg(file, out.errorString()));
}

void HistoryWindow::writeProtocol()
{
    const QList<HistoryRow> rows = chosenRows();
    // Checked again here because the method is public and can be called without the button.
    if (rows.size() != 1)
        return;
    const HistoryRow &row = rows.first();
    const QString file =
        MessageBox::getSaveFileName(this, UiTexts(ProtocolSaveCaption), history::ProtocolPdf::suggestedFileName(row),
                                    UiTexts(PdfFiles), u"pdf"_s);
    if (file.isEmpty())
        return;
    QString error;
    // The header is built from the settings on each call; write fills error when it fails.
    if (!history::ProtocolPdf::write(row, history::ProtocolHeader::ofProgram(m_settings), file, &error))
        MessageBox::warning(this, windowTitle(), error);
}

QString HistoryWindow::details(const HistoryRow &row)
{
    QString text;
    const QList<QString> names = history::columnNames();
    const QList<QString> values = history::columnTexts(row);
    // values[i] is read for each names[i], so columnTexts must return at least as many entries as
    // columnNames.
    for (int i = 0; i < names.size(); ++i) {
        // sent and trace are skipped here and follow as their own sections, since they hold
        // several values or lines.
        if (names[i] == u"sent"_s || names[i] == u"trace"_s)
            continue;
        text += u"%1: %2\n"_s.arg(names[i], values[i]);
    }
    text += u"\nsent:\n"_s;
    for (const history::SentValue &v : row.sent) {
        text += u"  %1 = %2 (%3"_s.arg(v.name, v.value, history::SentValue::fateName(v.fate));
        // Only refused values carry a device error number and text.
        if (v.fate == history::Fate::Refused)
            text += u": device error %1 %2"_s.arg(v.deviceError).arg(v.error);
        text += u")\n"_s;
    }
    text += u"\ntrace:\n"_s + row.trace + u'\n';
    return text;
}

void HistoryWindow::showDetails(const HistoryRow &row)
{
    // A modal dialog on the stack; its children are parented to it and are destroyed when this
    // method returns.
    QDialog dialog(this);
    dialog.setWindowTitle(UiTexts(OperationTitle).arg(row.id));
    auto *text = new QPlainTextEdit(details(row), &dialog);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(box);
    // Sized to nine tenths of the history window, so 1000×600 gives 900×540.
    dialog.resize(size() * 9 / 10);
    dialog.exec();
}
