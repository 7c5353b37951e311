/*
 * Parses the tool's command line and writes its help from the same two tables. Options has one row
 * per option with its apply function; Commands has one row per command or command-and-sub-command
 * form. parse reads global options before the command, then the command and any sub-command. It
 * then either hands everything that follows to the command unparsed, or parses that command's
 * options and plain arguments, checking required options and the argument count last. Each apply
 * returns an empty string on success and the refusal text otherwise, and parse passes that text on
 * as the error.
 */
#include "CliOptions.h"

#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "countries/Countries.h"
#include "platform/HelpText.h"
#include "platform/OptionTable.h"

#include <algorithm>
#include <climits>

using namespace Qt::Literals::StringLiterals;

namespace {

/** One option: a new option is one row here, and --help prints it from the row. */
struct OptionRow
{
    optiontable::Option<CliOptions> option;
    bool global = false; ///< taken before the command
    /** Commands taking it after their name, space-separated; "*": every command. */
    QLatin1StringView commands;
    bool repeats = false;  ///< may be given more than once
    bool required = false; ///< its commands do not run without it
};

/** One command, or one form of a command with a sub-command. */
struct CommandRow
{
    QLatin1StringView name;
    QLatin1StringView sub;       ///< the sub-command; empty: none
    QLatin1StringView arguments; ///< the plain arguments as the help shows them
    int minArguments = 0;
    int maxArguments = 0; ///< -1: any number
    // The text parse appends to the form's name when the count of plain arguments is out of range.
    const char *wrongArguments = "takes no arguments";
    /** Where everything after the name goes unparsed (simulate, find); null: parsed here. */
    QStringList CliOptions::*rest = nullptr;
    const char *help = "";
};

// Only the exact lower-case words are accepted; anything else gives no value, which the
// --sync-clock row turns into its refusal.
std::optional<ClockAnswer> clockAnswer(const QString &value)
{
    if (value == u"ask"_s)
        return ClockAnswer::Ask;
    if (value == u"yes"_s)
        return ClockAnswer::Yes;
    if (value == u"no"_s)
        return ClockAnswer::No;
    return std::nullopt;
}

/** An int option within lo..hi. */
template<int CliOptions::*Member, int Lo, int Hi>
QString number(CliOptions &o, const QString &value, const QString &refusal)
{
    // toInt fails on text that is not a number or does not fit an int, and Lo and Hi are
    // inclusive. Example: --layout=3 gives n 3 > 2, so the member is left alone and the refusal is
    // returned.
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < Lo || n > Hi)
        return refusal;
    o.*Member = n;
    return {};
}

/** KEY=VALUE appended to a list of pairs. */
QString assignment(QList<QPair<QString, QString>> &list, const QString &value, const QString &refusal)
{
    // splitAssignment refuses text without '=' or with an empty key; pairs keep the order given,
    // and a repeated key is appended again, not replaced.
    QString key, text;
    if (!CliOptions::splitAssignment(value, &key, &text))
        return refusal;
    list.append({key, text});
    return {};
}

const OptionRow Options[] = {
    {.option = {.spelling = {.name = "country"_L1, .value = "XX"_L1},
                .help = "the country page (this build: %COUNTRIES%)",
                .apply =
                    [](CliOptions &o, const QString &v) {
                        // what the window refuses too: never the build's own page in place of an unlisted one
                        const QString refusal = startup::countryRefusal(v);
                        // The code is stored upper-cased only when countryRefusal gives an empty
                        // text; otherwise that text becomes the parse error.
                        if (refusal.isEmpty())
                            o.country = v.toUpper();
                        return refusal;
                    }},
     .global = true},
    {.option = {.spelling = {.name = "layout"_L1, .value = "N"_L1},
                .help = "the page layout 0, 1 or 2 for this run instead of the stored one (KZ has three layouts)",
                .apply =
                    [](CliOptions &o, const QString &v) {
                        return number<&CliOptions::layout, 0, 2>(o, v, u"--layout takes 0, 1 or 2"_s);
                    }},
     .global = true},
    {.option = {.spelling = {.name = "instance"_L1, .value = "N"_L1},
                .help = "the instance 1..10 whose settings are used",
                .apply =
                    [](CliOptions &o, const QString &v) {
                        return number<&CliOptions::instance, 1, 10>(o, v, u"--instance takes a number from 1 to 10"_s);
                    }},
     .global = true},
    {.option = {.spelling = {.name = "language"_L1, .value = "NUMBER"_L1},
                .help = "the texts of this Windows language number instead of the locale's (%LANGUAGES%)",
                .apply =
                    [](CliOptions &o, const QString &v) {
                        const std::optional<int> n = startup::parseLanguageNumber(v);
                        if (!n)
                            return u"--language takes a Windows language number from 0 to 65535"_s;
                        o.language = *n;
                        return QString();
                    }},
     .global = true},
    {.option = {.spelling = {.name = "port"_L1, .value = "PATH"_L1},
                .help =
                    "use that serial port for this run; otherwise the stored choice and the automatic USB port rule "
                    "apply",
                .apply =
                    [](CliOptions &o, const QString &v) {
                        // The value is stored before the check, but an empty path makes parse
                        // fail, so the stored empty value is discarded with the result.
                        o.port = v;
                        return v.isEmpty() ? u"--port takes the path of a serial port"_s : QString();
                    }},
     .global = true},
    {.option = {.spelling = {.name = "json"_L1},
                .help =
                    "print one JSON object (ok, result_code, device_error, status_a, status_b, status_text, record, "
                    "fields)",
                .apply =
                    [](CliOptions &o, const QString &) {
                        o.json = true;
                        return QString();
                    }},
     .global = true},
    {.option = {.spelling = {.name = "trace"_L1},
                .help =
                    "print the decoded exchange with the device to stderr as it happens (secrets shown only as length "
                    "and checksum)",
                .apply =
                    [](CliOptions &o, const QString &) {
                        o.trace = true;
                        return QString();
                    }},
     .global = true},
    {.option = {.spelling = {.name = "sync-clock"_L1, .value = "ask|yes|no"_L1},
                .help = "answer to the device clock question (default: ask on a terminal, no otherwise)",
                .apply =
                    [](CliOptions &o, const QString &v) {
                        // This row is global and taken by every command, so --sync-clock is
                        // accepted before the command and after any command whose options are
                        // parsed here.
                        o.syncClock = clockAnswer(v);
                        return o.syncClock ? QString() : u"--sync-clock takes ask, yes or no"_s;
                    }},
     .global = true,
     .commands = "*"_L1},
    {.option = {.spelling = {.name = "help"_L1},
                .help = "print this text",
                .apply =
                    [](CliOptions &o, const QString &) {
                        // parse returns as soon as the command becomes help, so anything after
                        // --help is ignored.
                        o.command = u"help"_s;
                        return QString();
                    }},
     .global = true},
    {.option =
         {.spelling = {.name = "set"_L1, .value = "KEY=VALUE"_L1, .separate = true},
          .help = "KEY is the field's template key; a value the page's edit would change is refused, small letters "
                  "of an upper-case field become capitals. A secret field (KZ: the tax inspector's password) is never "
                  "taken from --set: it comes from the template, its environment variable (KZ: KASSONIC_KZ_PASSWORD) "
                  "or a prompt without echo",
          .apply = [](CliOptions &o, const QString &v) { return assignment(o.sets, v, u"--set takes KEY=VALUE"_s); }},
     .commands = "fiscalise"_L1,
     .repeats = true},
    {.option = {.spelling = {.name = "operation"_L1, .value = "N"_L1},
                .help = "the page's operation (CZ: 0 registration, 1 deregistration; SI: 0 data about the business "
                        "premises, 1 closure)",
                .apply =
                    [](CliOptions &o, const QString &v) {
                        // The range is 0 to INT_MAX, so a negative operation is refused.
                        return number<&CliOptions::operation, 0, INT_MAX>(o, v, u"--operation takes a number"_s);
                    }},
     .commands = "fiscalise"_L1},
    {.option = {.spelling = {.name = "choice"_L1, .value = "KEY=VALUE"_L1, .separate = true},
                .help = "sets a check box (0/1), list item, date (YYYY-MM-DD) or other radio group (index)",
                .apply = [](CliOptions &o,
                            const QString &v) { return assignment(o.choices, v, u"--choice takes KEY=VALUE"_s); }},
     .commands = "fiscalise"_L1,
     .repeats = true},
    {.option = {.spelling = {.name = "p12"_L1, .value = "FILE"_L1},
                .help = "the PKCS#12 file; its password comes from the environment variable KASSONIC_P12_PASSWORD or a "
                        "prompt without echo",
                .apply =
                    [](CliOptions &o, const QString &v) {
                        o.p12 = v;
                        return QString();
                    }},
     .commands = "send-certificates"_L1,
     .required = true},
    {.option = {.spelling = {.name = "server-cert"_L1, .value = "FILE"_L1},
                .help = "the server certificate, only where the page has one (CZ)",
                .apply =
                    [](CliOptions &o, const QString &v) {
                        o.serverCert = v;
                        return QString();
                    }},
     .commands = "send-certificates"_L1},
    {.option = {.spelling = {.name = "yes"_L1},
                .help =
                    "confirms where the page asks for a confirmation, and answers yes when the device differs from the "
                    "form (without a terminal; without --yes such a run ends with status 2 before anything is sent)",
                .apply =
                    [](CliOptions &o, const QString &) {
                        o.yes = true;
                        return QString();
                    }},
     .commands = "fiscalise send-certificates"_L1},
};

// Rows with the same name are the forms of one command, and parse collects them in this order; the
// first form decides whether a sub-command is read at all. A row with rest takes everything after
// its name unparsed, its own --options included, and skips the option, required and count checks.
const CommandRow Commands[] = {
    {.name = "ports"_L1,
     .help = "list the PC's serial ports: COM number, friendly name, path, whether this user may open it, USB "
             "ids"},
    {.name = "find"_L1,
     .arguments = "[--json] [--port=PATH]... [--select]"_L1,
     .rest = &CliOptions::findArgs,
     .help = "probe the given ports (every listed port when none is given) at once for a device; print each "
             "port as its probe ends, a device as soon as it answers (COM number, path, speed, model, serial, "
             "country); ports this user may not open are listed as such; --select stores the port of the one "
             "device found as the port choice; Ctrl-C stops every probe"},
    {.name = "read"_L1, .help = "the page's Read"},
    {.name = "fiscalise"_L1,
     .arguments = "FILE.fsc"_L1,
     .minArguments = 1,
     .maxArguments = 1,
     .wrongArguments = "takes one template file",
     .help = "load the template (digest checked), apply --set, run the page's checks, then the page's "
             "Fiscalise/Send"},
    {.name = "send-certificates"_L1,
     .wrongArguments = "takes no plain arguments",
     .help = "the page's certificate transfer"},
    {.name = "template"_L1,
     .sub = "show"_L1,
     .arguments = "FILE.fsc"_L1,
     .minArguments = 1,
     .maxArguments = 1,
     .wrongArguments = "takes one template file",
     .help = "verify the digest and print the key/value lines (secret fields as ********)"},
    {.name = "template"_L1,
     .sub = "save"_L1,
     .arguments = "FILE.fsc KEY=VALUE..."_L1,
     .minArguments = 1,
     .maxArguments = -1,
     .wrongArguments = "needs a template file",
     .help = "write a template as the page would"},
    {.name = "history"_L1,
     .arguments = "[--serial=S] [--since=DATE] [--until=DATE] [--operation=KIND] [--json|--csv]"_L1,
     .rest = &CliOptions::commandArgs,
     .help = "the service history of this PC user, newest first: one row per operation, filtered also by "
             "--country=XX (KIND: read, "
             "registration, deregistration, closure, premises data, certificate transfer, clock set; DATE: "
             "YYYY-MM-DD, a local day, or a date and time); --pending: rows not yet on the team's server; "
             "--push: push the rows not yet shared to the team's server (the setting HistoryServer) now and "
             "print their count"},
    {.name = "protocol"_L1,
     .arguments = "ID -o FILE.pdf"_L1,
     .rest = &CliOptions::commandArgs,
     .help = "the one-page protocol of operation ID, in the page's language"},
    {.name = "simulate"_L1,
     .arguments = "[options]"_L1,
     .rest = &CliOptions::simulatorArgs,
     .help = "run the simulated device on a pseudo-terminal; print its path on the first line; serve until "
             "stopped; a device of the --country page unless --country=XX|N is given after simulate (options "
             "as kassonic-sim: --preset=..., --key=value; kassonic-sim --help lists them)"},
};

bool takenBy(const OptionRow &row, const QString &command)
{
    // The list is split on single spaces and compared word by word, so 'fiscalise
    // send-certificates' is taken by both commands; '*' matches every command.
    return row.commands == "*"_L1 || QString(row.commands).split(u' ').contains(command);
}

QString display(const OptionRow &row)
{
    return optiontable::shown(row.option.spelling);
}

/** The row that args[*i] is written as, among the global options or those command takes; its value in value. */
const OptionRow *match(bool global, const QString &command, const QStringList &args, qsizetype *i, QString *value)
{
    // The predicate limits the search to the global rows before the command and to the command's
    // own rows after it; i is passed on by pointer, so optiontable::find may move it while reading
    // the option.
    return optiontable::find(
        Options, [&](const OptionRow &row) { return global ? row.global : takenBy(row, command); }, args, i, value);
}

QString helpOf(const OptionRow &row)
{
    // The placeholders are filled each time help is built, so the country list and language
    // numbers are those known at run time.
    return QString::fromUtf8(row.option.help)
        .replace(u"%COUNTRIES%"_s, countries::available().join(u", "_s))
        .replace(u"%LANGUAGES%"_s, texts::languageNumbersText());
}

} // namespace

bool CliOptions::splitAssignment(const QString &text, QString *key, QString *value)
{
    const qsizetype eq = text.indexOf(u'=');
    // indexOf gives -1 without '=' and 0 for a leading '=', and both are refused; 'a=b=c' splits
    // at the first '=' into a and b=c, and 'K=' gives an empty value.
    if (eq <= 0)
        return false;
    *key = text.left(eq);
    *value = text.mid(eq + 1);
    return true;
}

std::optional<CliOptions> CliOptions::parse(const QStringList &args, QString *error)
{
    CliOptions o;
    // error may be null; the lambda returns std::nullopt, which converts to the empty result of
    // parse.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };

    qsizetype i = 0;
    // Global options come before the command.
    for (; i < args.size() && args[i].startsWith(u"--"_s); ++i) {
        QString value;
        const OptionRow *row = match(true, QString(), args, &i, &value);
        if (!row)
            return fail(u"unknown option %1"_s.arg(args[i]));
        if (const QString why = row->option.apply(o, value); !why.isEmpty())
            return fail(why);
        if (o.command == u"help"_s)
            return o;
    }
    // Global options alone, or no arguments at all, are an error.
    if (i >= args.size())
        return fail(u"no command given"_s);
    o.command = args[i++];
    if (o.command == u"help"_s)
        return o;

    QList<const CommandRow *> forms;
    for (const CommandRow &row : Commands) {
        if (row.name == o.command)
            forms << &row;
    }
    if (forms.isEmpty())
        return fail(u"unknown command %1"_s.arg(o.command));
    // Example: 'template' alone fails with 'template needs show or save', and 'template list' adds
    // ', not list'.
    const CommandRow *command = forms.first();
    if (!command->sub.isEmpty()) {
        QStringList subs;
        for (const CommandRow *form : forms)
            subs << QString(form->sub);
        const QString needs = u"%1 needs %2"_s.arg(o.command, subs.join(u" or "_s));
        if (i >= args.size())
            return fail(needs);
        o.subcommand = args[i++];
        const auto found =
            std::find_if(forms.begin(), forms.end(), [&](const CommandRow *form) { return form->sub == o.subcommand; });
        if (found == forms.end())
            return fail(u"%1, not %2"_s.arg(needs, o.subcommand));
        command = *found;
    }
    if (command->rest) {
        // Everything after the name, or after the sub-command, is copied to the row's member; no
        // required or count check follows for such commands.
        o.*(command->rest) = args.mid(i);
        return o;
    }

    QList<const OptionRow *> given;
    for (; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Plain arguments and options may be mixed in any order after the command.
        if (!arg.startsWith(u"--"_s)) {
            o.positional.append(arg);
            continue;
        }
        QString value;
        // Only options listed for this command, or for every command, match here: 'read --json'
        // fails as unknown for read, since --json is taken only before the command.
        const OptionRow *row = match(false, o.command, args, &i, &value);
        if (!row)
            return fail(u"unknown option %1 for %2"_s.arg(arg, o.command));
        if (const QString why = row->option.apply(o, value); !why.isEmpty())
            return fail(why);
        // given records row addresses for the required check; repeats is not checked here, so a
        // second non-repeating option is applied again over the first.
        given << row;
    }

    // Messages name the form, e.g. 'template save', so an error says which form was given.
    const QString name = command->sub.isEmpty() ? o.command : o.command + u' ' + command->sub;
    for (const OptionRow &row : Options) {
        // Example: send-certificates without --p12 fails with 'send-certificates needs' followed
        // by the option as display shows it.
        if (row.required && takenBy(row, o.command) && !given.contains(&row))
            return fail(u"%1 needs %2"_s.arg(name, display(row)));
    }
    const qsizetype count = o.positional.size();
    // maxArguments -1 lifts the upper bound; e.g. fiscalise without a file gives count 0 < 1 and
    // 'fiscalise takes one template file'.
    if (count < command->minArguments || (command->maxArguments >= 0 && count > command->maxArguments))
        return fail(name + u' ' + QString::fromUtf8(command->wrongArguments));
    return o;
}

QString CliOptions::usage()
{
    constexpr qsizetype CommandColumn = 37;
    constexpr qsizetype OptionColumn = 20;
    QString globals;
    QString options;
    // Each global option appears once in the usage line, bracketed, and gets a help entry at
    // column 20 under Options.
    for (const OptionRow &row : Options) {
        if (!row.global)
            continue;
        globals += u" ["_s + display(row) + u']';
        options += helptext::entry(u"  "_s + display(row), helpOf(row), OptionColumn);
    }
    QString commands;
    for (const CommandRow &command : Commands) {
        QString synopsis = u"  "_s + command.name;
        for (QLatin1StringView part : {command.sub, command.arguments}) {
            if (!part.isEmpty())
                synopsis += u' ' + QString(part);
        }
        QString details;
        for (const OptionRow &row : Options) {
            // Rows taken by every command are skipped here, as they already appear among the
            // global options.
            if (row.commands == "*"_L1 || !takenBy(row, command.name))
                continue;
            const QString shown = display(row);
            // Required options are shown bare, others bracketed, and repeating ones followed by
            // '...'; their help entries are indented four spaces and aligned two columns past the
            // command help.
            synopsis += (row.required ? u" "_s + shown : u" ["_s + shown + u']') + (row.repeats ? u"..."_s : QString());
            details += helptext::entry(u"    "_s + shown, helpOf(row), CommandColumn + 2);
        }
        // Each command form gets its own entry, so template is listed once with show and once with
        // save.
        commands += helptext::entry(synopsis, QString::fromUtf8(command.help), CommandColumn) + details;
    }
    return u"Usage: kassonic-cli "_s + helptext::wrap(globals + u" COMMAND ..."_s, 20, 20) + u"\n\nCommands:\n"_s
           + commands + u"\nOptions:\n"_s + options + uR"(
Output: the result text as the page shows it, then the page's fields.
Exit status: 0 the operation succeeded; 1 it ran and failed; 2 it could not run (bad usage,
a refused template, a failed check, a port this user may not open: the page's message goes
to stderr).
)"_s;
}
