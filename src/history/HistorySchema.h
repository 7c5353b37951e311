#pragma once

#include "history/HistoryRow.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

/** The operations table as both the local file and the team's server keep it. */
namespace history::schema {

/** "CREATE TABLE ... operations (...)" with extra columns appended (local: shared; server: pushed_at). */
QString createTable(const QString &extraColumns, bool ifNotExists);
/** "INSERT INTO operations (...) VALUES (?, ...)" of every row column but shared. */
QString insertColumns();
/** Binds a row's values to a query prepared from insertColumns(). */
void bind(QSqlQuery &query, const HistoryRow &row);
/** The row in a result record (of "SELECT *" or any order of the columns). */
HistoryRow fromRecord(const QSqlRecord &record);

} // namespace history::schema
