#pragma once

#include "history/HistoryRow.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

/** The operations table as both the local file and the team's server keep it. */
namespace history::schema {

/** "CREATE TABLE ... operations (...)" with extra columns appended (local: shared; server: pushed_at). */
QString createTable(const QString &extraColumns, bool ifNotExists);
/** "INSERT INTO operations (...) VALUES (?, ...), ..." of every row column but shared, for rows rows. */
QString insertColumns(int rows = 1);
/**
 * insertColumns(rows) that replaces a row of the same id whose outcome is
 * still unknown (and leaves a settled one as it is); alsoSet is appended to
 * the columns it sets ("shared = 0").
 */
QString upsertColumns(int rows, const QString &alsoSet);
/** The names of the columns a row binds, in order. */
QStringList columnNames();
/** The number of values a row binds. */
int columnCount();
/** Binds a row's values to a query prepared from insertColumns(), as its tuple-th row. */
void bind(QSqlQuery &query, const HistoryRow &row, int tuple = 0);
/** The row in a result record (of "SELECT *" or any order of the columns). */
HistoryRow fromRecord(const QSqlRecord &record);

} // namespace history::schema
