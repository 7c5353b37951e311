#pragma once

#include "history/HistoryRow.h"
#include "platform/Config.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

/**
 * The service history of this PC user: a table of every operation, newest
 * first, sortable by any column and filtered by what is typed (in any
 * column); a double-click or Enter shows the whole row. Copy (Ctrl+C) puts
 * the chosen rows on the clipboard, Export writes them as CSV, Protocol
 * writes the chosen operation's PDF; each is disabled while nothing is
 * chosen. Rows not yet on the team's server are marked, and counted beside
 * the filter with the rows waiting in the spool or set aside; a file that
 * cannot be read and a failed push are said above the table.
 */
class HistoryWindow : public QDialog
{
    Q_OBJECT

public:
    HistoryWindow(const QString &dataFolder, const config::Place &settings, QWidget *parent = nullptr);

    /** Reads the rows again (after an operation, a push). */
    void reload();
    /** The rows shown, in the order shown. */
    QList<history::HistoryRow> shownRows() const;
    /** The rows chosen, in the order shown (none when none is). */
    QList<history::HistoryRow> chosenRows() const;
    QLineEdit *filterEdit() const { return m_filter; }
    QTableView *table() const { return m_table; }
    /** The whole row as the double-click shows it. */
    static QString details(const history::HistoryRow &row);

    void copyChosen();
    void exportCsv();
    void writeProtocol();
    void showDetails(const history::HistoryRow &row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const history::HistoryRow *rowAt(int proxyRow) const;
    void updateCount();
    /** Whether a team server is set, so that rows can be shared at all. */
    bool hasServer() const;

    QString m_dataFolder;
    config::Place m_settings;
    QList<history::HistoryRow> m_rows;
    QLineEdit *m_filter;
    QLabel *m_count;
    QTableView *m_table;
    QStandardItemModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QPushButton *m_protocol;
    QPushButton *m_export;
    QPushButton *m_copy;
    QLabel *m_problem; ///< what keeps rows out of the list or from the team
    int m_spooled = 0;
    int m_setAside = 0;
};
