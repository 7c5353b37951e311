#pragma once

#include "cli/TerminalHost.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

/** The command line of kassonic-cli, parsed; see usage(). */
struct CliOptions
{
    QString country;   ///< --country=XX; empty: the build's country
    int instance = 0;  ///< --instance=N (1..10); 0: none
    int language = -1; ///< --language=NUMBER (Windows language number); -1: the locale's
    int layout = -1;   ///< --layout=N (0..2) for this run; -1: the stored LayoutIndex
    QString port;      ///< --port=PATH; empty: the stored choice and the USB rule
    bool json = false;
    bool trace = false;                     ///< --trace: the decoded exchange trace goes to stderr
    std::optional<ClockAnswer> syncClock;   ///< --sync-clock; unset: ask on a terminal, no otherwise
    QString command;                        ///< ports, read, fiscalise, send-certificates, template, simulate, help
    QString subcommand;                     ///< template: show or save
    QStringList positional;                 ///< the command's plain arguments (files, KEY=VALUE of template save)
    QList<QPair<QString, QString>> sets;    ///< fiscalise --set KEY=VALUE, in order
    int operation = -1;                     ///< fiscalise --operation=N; -1: the page's default
    QList<QPair<QString, QString>> choices; ///< fiscalise --choice KEY=VALUE, in order
    bool yes = false;                       ///< --yes
    QString p12;                            ///< send-certificates --p12=FILE
    QString serverCert;                     ///< send-certificates --server-cert=FILE
    QStringList simulatorArgs;              ///< simulate: everything after the command
    QStringList findArgs;                   ///< find: everything after the command (cli/FindCommand.h)
    QStringList commandArgs;                ///< history, protocol: everything after the command (HistoryCommand.h)

    /** Parses the arguments after the program name; nothing with a reason in error on bad usage. */
    static std::optional<CliOptions> parse(const QStringList &args, QString *error);
    /** The --help text. */
    static QString usage();
    /** Splits "KEY=VALUE" at its first '='; false when there is none or KEY is empty. */
    static bool splitAssignment(const QString &text, QString *key, QString *value);
};
