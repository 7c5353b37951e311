#pragma once

#include <QString>

/** The layout of the programs' --help texts: option names in a column, their help wrapped beside them. */
namespace helptext {

/**
 * text's words on lines of at most width characters: the first line goes on
 * from firstColumn, every further one starts indent spaces in.
 */
QString wrap(const QString &text, qsizetype indent, qsizetype firstColumn, qsizetype width = 100);
/**
 * One entry: name padded to column (or on a line of its own when it reaches
 * within two characters of it), then help wrapped at column, and a line end.
 */
QString entry(const QString &name, const QString &help, qsizetype column);

} // namespace helptext
