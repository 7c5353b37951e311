#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <cstddef>

/**
 * The programs' command-line options as rows of a table: each row says how its
 * option is written, its help and what it does with its value; the programs
 * find the row of an argument and print their --help from the same rows.
 */
namespace optiontable {

/** How an option is written: "--name" for a flag, "--name=VALUE", and for a separate one "--name VALUE" too. */
struct Spelling
{
    QLatin1StringView name;  ///< without the dashes
    QLatin1StringView value; ///< what the help shows for the value ("XX", "KEY=VALUE"); empty: a flag
    bool separate = false;   ///< the value may also be the next argument
};

/**
 * True when args[*i] is written as spelling: then value holds its value (empty
 * for a flag), and for "--name VALUE" *i has moved on to the value (an empty
 * value when none follows). A value is taken as it stands, whatever it holds.
 */
bool take(const Spelling &spelling, const QStringList &args, qsizetype *i, QString *value);

/** The option as the help shows it: "--name", "--name=VALUE" or "--name VALUE". */
QString shown(const Spelling &spelling);

/** One row: how the option is written, its help, and what it does with its value. */
template<typename Target>
struct Option
{
    Spelling spelling;
    const char *help = "";
    /** Applies the value; returns why it is refused, empty when taken. */
    QString (*apply)(Target &target, const QString &value) = nullptr;
};

/**
 * The first row that admits (a predicate on the row) and that spells args[*i];
 * null when none does. Rows are anything with an `option` member of Option<Target>.
 */
template<typename Row, std::size_t N, typename Admits>
const Row *find(const Row (&rows)[N], Admits admits, const QStringList &args, qsizetype *i, QString *value)
{
    for (const Row &row : rows) {
        if (admits(row) && take(row.option.spelling, args, i, value))
            return &row;
    }
    return nullptr;
}

/** The values of the arguments that spell spelling, in their order. */
QStringList values(const Spelling &spelling, const QStringList &args);
/** The value of the first argument that spells spelling ("--name=VALUE"); empty when none does. */
QString firstValue(const Spelling &spelling, const QStringList &args);

} // namespace optiontable
