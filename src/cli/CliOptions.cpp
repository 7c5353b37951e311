#include "CliOptions.h"

#include "app/KassonicApp.h"
#include "cli/HistoryCommand.h"

using namespace Qt::Literals::StringLiterals;

namespace {

/** The value of "--name=value" when arg is that option. */
std::optional<QString> optionValue(const QString &arg, QLatin1StringView name)
{
    const QString prefix = u"--"_s + name + u'=';
    if (arg.startsWith(prefix))
        return arg.mid(prefix.size());
    return std::nullopt;
}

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

} // namespace

bool CliOptions::splitAssignment(const QString &text, QString *key, QString *value)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0)
        return false;
    *key = text.left(eq);
    *value = text.mid(eq + 1);
    return true;
}

std::optional<CliOptions> CliOptions::parse(const QStringList &args, QString *error)
{
    CliOptions o;
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };

    qsizetype i = 0;
    // Global options come before the command.
    for (; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (!arg.startsWith(u"--"_s))
            break;
        if (arg == u"--help"_s) {
            o.command = u"help"_s;
            return o;
        }
        if (arg == u"--json"_s) {
            o.json = true;
        } else if (arg == u"--trace"_s) {
            o.trace = true;
        } else if (auto v = optionValue(arg, "country"_L1)) {
            o.country = v->toUpper();
            if (o.country.size() != 2)
                return fail(u"--country takes a two-letter country code"_s);
        } else if (auto v = optionValue(arg, "instance"_L1)) {
            bool ok = false;
            o.instance = v->toInt(&ok);
            if (!ok || o.instance < 1 || o.instance > 10)
                return fail(u"--instance takes a number from 1 to 10"_s);
        } else if (auto v = optionValue(arg, "language"_L1)) {
            const std::optional<int> number = startup::parseLanguageNumber(*v);
            if (!number)
                return fail(u"--language takes a Windows language number from 0 to 65535"_s);
            o.language = *number;
        } else if (auto v = optionValue(arg, "layout"_L1)) {
            bool ok = false;
            o.layout = v->toInt(&ok);
            if (!ok || o.layout < 0 || o.layout > 2)
                return fail(u"--layout takes 0, 1 or 2"_s);
        } else if (auto v = optionValue(arg, "port"_L1)) {
            if (v->isEmpty())
                return fail(u"--port takes the path of a serial port"_s);
            o.port = *v;
        } else if (auto v = optionValue(arg, "sync-clock"_L1)) {
            o.syncClock = clockAnswer(*v);
            if (!o.syncClock)
                return fail(u"--sync-clock takes ask, yes or no"_s);
        } else {
            return fail(u"unknown option %1"_s.arg(arg));
        }
    }
    if (i >= args.size())
        return fail(u"no command given"_s);
    o.command = args[i++];

    if (o.command == u"simulate"_s) {
        o.simulatorArgs = args.mid(i);
        return o;
    }
    if (o.command == u"find"_s) {
        o.findArgs = args.mid(i);
        return o;
    }
    if (historycli::handles(o.command)) {
        o.commandArgs = args.mid(i);
        return o;
    }
    if (o.command == u"template"_s) {
        if (i >= args.size())
            return fail(u"template needs show or save"_s);
        o.subcommand = args[i++];
        if (o.subcommand != u"show"_s && o.subcommand != u"save"_s)
            return fail(u"template needs show or save, not %1"_s.arg(o.subcommand));
    }

    for (; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (o.command == u"fiscalise"_s && arg == u"--set"_s) {
            QString key, value;
            if (++i >= args.size() || !splitAssignment(args[i], &key, &value))
                return fail(u"--set takes KEY=VALUE"_s);
            o.sets.append({key, value});
        } else if (o.command == u"fiscalise"_s && arg.startsWith(u"--set="_s)) {
            QString key, value;
            if (!splitAssignment(arg.mid(6), &key, &value))
                return fail(u"--set takes KEY=VALUE"_s);
            o.sets.append({key, value});
        } else if (o.command == u"fiscalise"_s && (arg == u"--choice"_s || arg.startsWith(u"--choice="_s))) {
            QString key, value;
            const QString assignment = arg == u"--choice"_s ? args.value(++i) : arg.mid(9);
            if (!splitAssignment(assignment, &key, &value))
                return fail(u"--choice takes KEY=VALUE"_s);
            o.choices.append({key, value});
        } else if (auto v = o.command == u"fiscalise"_s ? optionValue(arg, "operation"_L1) : std::nullopt) {
            bool ok = false;
            o.operation = v->toInt(&ok);
            if (!ok || o.operation < 0)
                return fail(u"--operation takes a number"_s);
        } else if (o.command == u"fiscalise"_s && arg == u"--yes"_s) {
            o.yes = true;
        } else if (auto v = o.command == u"send-certificates"_s ? optionValue(arg, "p12"_L1) : std::nullopt) {
            o.p12 = *v;
        } else if (auto v = o.command == u"send-certificates"_s ? optionValue(arg, "server-cert"_L1) : std::nullopt) {
            o.serverCert = *v;
        } else if (auto v = optionValue(arg, "sync-clock"_L1)) {
            o.syncClock = clockAnswer(*v);
            if (!o.syncClock)
                return fail(u"--sync-clock takes ask, yes or no"_s);
        } else if (arg.startsWith(u"--"_s)) {
            return fail(u"unknown option %1 for %2"_s.arg(arg, o.command));
        } else {
            o.positional.append(arg);
        }
    }

    if (o.command == u"ports"_s || o.command == u"read"_s) {
        if (!o.positional.isEmpty())
            return fail(u"%1 takes no arguments"_s.arg(o.command));
    } else if (o.command == u"fiscalise"_s) {
        if (o.positional.size() != 1)
            return fail(u"fiscalise takes one template file"_s);
    } else if (o.command == u"send-certificates"_s) {
        if (o.p12.isEmpty())
            return fail(u"send-certificates needs --p12=FILE"_s);
        if (!o.positional.isEmpty())
            return fail(u"send-certificates takes no plain arguments"_s);
    } else if (o.command == u"template"_s) {
        if (o.positional.isEmpty())
            return fail(u"template %1 needs a template file"_s.arg(o.subcommand));
        if (o.subcommand == u"show"_s && o.positional.size() != 1)
            return fail(u"template show takes one template file"_s);
    } else if (o.command != u"help"_s) {
        return fail(u"unknown command %1"_s.arg(o.command));
    }
    return o;
}

QString CliOptions::usage()
{
    return uR"(Usage: kassonic-cli [--country=XX] [--instance=N] [--language=NUMBER] [--layout=N]
                   [--port=PATH] [--json] [--trace] [--sync-clock=ask|yes|no] COMMAND ...

Commands:
  ports                              list the PC's serial ports: COM number, friendly name,
                                     path, whether this user may open it, USB ids
  find [--json] [--port=PATH]... [--select]
                                     probe the given ports (every listed port when none is
                                     given) at once for a device; print each port as its
                                     probe ends, a device as soon as it answers (COM number,
                                     path, speed, model, serial, country); ports this user
                                     may not open are listed as such; --select stores the
                                     port of the one device found as the port choice;
                                     Ctrl-C stops every probe
  read                               the page's Read
  fiscalise FILE.fsc [--set KEY=VALUE]... [--operation=N] [--choice KEY=VALUE]... [--yes]
                                     load the template (digest checked), apply --set (KEY is
                                     the field's template key; a value the page's edit would
                                     change is refused, small letters of an upper-case field
                                     become capitals), run the page's checks, then the page's
                                     Fiscalise/Send; --operation picks the page's operation
                                     (CZ: 0 registration, 1 deregistration; SI: 0 data about
                                     the business premises, 1 closure); --choice sets a
                                     check box (0/1), list item, date (YYYY-MM-DD) or other
                                     radio group (index); --yes confirms where the page asks
                                     for a confirmation, and answers yes when the device
                                     differs from the form (without a terminal; without --yes
                                     such a run ends with status 2 before anything is sent).
                                     A secret field (KZ: the tax inspector's password) is
                                     never taken from --set: it comes from the template, its
                                     environment variable (KZ: KASSONIC_KZ_PASSWORD) or a
                                     prompt without echo
  send-certificates --p12=FILE [--server-cert=FILE]
                                     the page's certificate transfer; the password comes from
                                     the environment variable KASSONIC_P12_PASSWORD or a
                                     prompt without echo; --server-cert only where the page
                                     has one (CZ)
  template show FILE.fsc             verify the digest and print the key/value lines
  template save FILE.fsc KEY=VALUE...  write a template as the page would
)"_s + historycli::usage() + uR"(  simulate [options]                 run the simulated device on a pseudo-terminal; print its
                                     path on the first line; serve until stopped; a device
                                     of the --country page unless --country=XX|N is given
                                     after simulate (options as kassonic-sim: --preset=...,
                                     --key=value; kassonic-sim --help lists them)

Options:
  --country=XX      the country page (this build: CZ, GR, KZ, PA, SI, TZ)
  --layout=N        the page layout 0, 1 or 2 for this run instead of the stored one
                    (KZ has three layouts)
  --instance=N      the instance 1..10 whose settings are used
  --language=NUMBER the texts of this Windows language number instead of the locale's
                    (1029 Czech, 1026 Bulgarian, 1045 Polish, 1049 Russian, 3082 Spanish,
                    2052 Chinese, 1033 English)
  --port=PATH       use that serial port for this run; otherwise the stored choice and
                    the automatic USB port rule apply
  --sync-clock=ask|yes|no
                    answer to the device clock question (default: ask on a terminal,
                    no otherwise)
  --json            print one JSON object (ok, result_code, device_error, status_a,
                    status_b, status_text, record, fields)
  --trace           print the decoded exchange with the device to stderr as it happens
                    (secrets shown only as length and checksum)

Output: the result text as the page shows it, then the page's fields.
Exit status: 0 the operation succeeded; 1 it ran and failed; 2 it could not run (bad usage,
a refused template, a failed check, a port this user may not open: the page's message goes
to stderr).
)"_s;
}
