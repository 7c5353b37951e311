/*
 * Lays out --help entries: entry pads an option name to a column, and wrap fills the help text
 * beside it word by word.
 */
#include "platform/HelpText.h"

#include <QStringList>

namespace helptext {

QString wrap(const QString &text, qsizetype indent, qsizetype firstColumn, qsizetype width)
{
    QString out;
    qsizetype column = firstColumn;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // A break happens only after a word already on the line. With indent 4, width 10 and
        // column 7, "defgh" needs 7 + 1 + 5 = 13 > 10, so it breaks.
        if (column > indent && column + 1 + word.size() > width) {
            out += u'\n' + QString(indent, u' ');
            column = indent;
        } else if (column > indent) {
            out += u' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out;
}

QString entry(const QString &name, const QString &help, qsizetype column)
{
    QString line = name;
    if (line.size() + 2 > column)
        line += u'\n' + QString(column, u' ');
    else
        line += QString(column - line.size(), u' ');
    return line + wrap(help, column, column) + u'\n';
}

} // namespace helptext
