// kassonic-cli: the country page's commands without a window, over the same
// forms, operation starter and result texts as the desktop program.

#include "app/Journal.h"
#include "app/KassonicApp.h"
#include "cli/CliOptions.h"
#include "cli/DeviceCommand.h"
#include "cli/FindCommand.h"
#include "cli/HistoryCommand.h"
#include "countries/Countries.h"
#include "devicelink/PortDiscovery.h"
#include "history/ServerPush.h"
#include "platform/PortAccess.h"
#include "platform/PortEnumerator.h"
#include "platform/Registry.h"
#include "platform/Secret.h"
#include "platform/ThreadExit.h"
#include "simulator/SimCountry.h"
#include "simulator/SimOptions.h"
#include "simulator/SimServe.h"
#include "templates/TemplateFile.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

QString jsonLine(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n';
}

/** "VID_0483" -> "0483" out of a hardware id; empty when absent. */
QString idPart(const QString &hardwareId, const QString &prefix)
{
    const QRegularExpression re(prefix + u"_([0-9A-Fa-f]{4})"_s);
    const QRegularExpressionMatch m = re.match(hardwareId.toUpper());
    return m.hasMatch() ? m.captured(1) : QString();
}

int listPorts(const CliOptions &options)
{
    const platform::PortInventory inv = platform::enumerateSerialPorts();
    if (!inv.Ok) {
        printError(u"the serial ports cannot be listed"_s);
        return ExitFailed;
    }
    QJsonArray rows;
    QString text;
    for (const platform::PortDevice &dev : inv.Ports) {
        const int number = PortDiscovery::comNumberOfPortName(dev.PortName);
        if (number == 0)
            continue;
        const QString vid = idPart(dev.HardwareId, u"VID"_s);
        const QString pid = idPart(dev.HardwareId, u"PID"_s);
        const platform::PortAccess access = platform::portAccess(dev.Path);
        const bool mayOpen = access.state == platform::PortAccess::State::Allowed;
        QJsonObject row{{u"com"_s, number},    {u"friendly_name"_s, dev.FriendlyName},
                        {u"path"_s, dev.Path}, {u"vid"_s, vid},
                        {u"pid"_s, pid},       {u"may_open"_s, mayOpen}};
        QString accessText = mayOpen ? u"may open"_s : u"no device node"_s;
        if (access.state == platform::PortAccess::State::Denied) {
            accessText = access.groupMayOpen
                             ? u"no access (group %1)"_s.arg(access.group)
                             : u"no access (owner %1, group %2, mode %3)"_s.arg(access.owner, access.group)
                                   .arg(access.mode, 4, 8, QLatin1Char('0'));
            row.insert(u"group"_s, access.group);
            row.insert(u"access_problem"_s, platform::portAccessMessage(access));
        }
        rows.append(row);
        text += u"COM%1\t%2\t%3\t%4"_s.arg(number).arg(dev.FriendlyName, dev.Path, accessText);
        if (!vid.isEmpty())
            text += u"\t%1:%2"_s.arg(vid, pid);
        text += u'\n';
    }
    printOut(options.json ? jsonLine(QJsonObject{{u"ok"_s, true}, {u"ports"_s, rows}}) : text);
    return ExitOk;
}

int templateShow(const CliOptions &options, const CountryForm &form, int codePage)
{
    const TemplateOutcome outcome = TemplateFile::read(options.positional.first(), codePage);
    if (!outcome.ok()) {
        printError(outcome.message);
        return ExitCannotRun;
    }
    QString text;
    QJsonArray lines;
    for (const QString &row : outcome.text.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = row.indexOf(u':');
        const QString key = colon < 0 ? row : row.left(colon);
        qsizetype start = colon < 0 ? row.size() : colon + 1;
        while (start < row.size() && (row.at(start) == u'\t' || row.at(start) == u':'))
            ++start;
        // A field declared secret is shown as the mask, whatever the file holds.
        const bool secret = form.isSecretKey(key);
        const QString value = secret ? platform::maskedSecret() : row.mid(start);
        text += row.left(start) + value + u'\n';
        lines.append(QJsonObject{{u"key"_s, key}, {u"value"_s, value}});
    }
    printOut(options.json ? jsonLine(QJsonObject{{u"ok"_s, true}, {u"lines"_s, lines}}) : text);
    return ExitOk;
}

int templateSave(const CliOptions &options, CountryForm &form, int codePage)
{
    for (const QString &assignment : options.positional.mid(1)) {
        QString key, value;
        if (!CliOptions::splitAssignment(assignment, &key, &value)) {
            printError(u"template save takes KEY=VALUE, not '%1'"_s.arg(assignment));
            return ExitCannotRun;
        }
        const QString refused = DeviceCommand::applyAssignment(form, key, value);
        if (!refused.isEmpty()) {
            printError(refused);
            return ExitCannotRun;
        }
    }
    const int overlong = form.overlongField();
    if (overlong >= 0) {
        printError(form.overlongMessage(overlong));
        return ExitCannotRun;
    }
    const TemplateOutcome outcome = TemplateFile::write(options.positional.first(), form.templateLines(), codePage);
    if (!outcome.ok()) {
        printError(outcome.message);
        // a value the file cannot hold is refused input; a file that cannot be written is a failure
        return outcome.kind == TemplateOutcome::Kind::Refused ? ExitCannotRun : ExitFailed;
    }
    if (options.json)
        printOut(jsonLine(QJsonObject{{u"ok"_s, true}, {u"path"_s, options.positional.first()}}));
    return ExitOk;
}

int simulate(const CliOptions &options, const CKassonicApp &app)
{
    QString error;
    // a device of the country page in use, unless the options name another
    QStringList simulatorArgs = options.simulatorArgs;
    if (simcountry::isKnown(app.CountryCode))
        simulatorArgs.prepend(u"--country="_s + app.CountryCode);
    std::optional<SimOptions> sim = SimOptions::parse(simulatorArgs, &error);
    if (!sim) {
        printError(error);
        return ExitCannotRun;
    }
    // The device speaks the frames of the model in use unless told otherwise.
    const bool checksumGiven =
        std::any_of(options.simulatorArgs.begin(), options.simulatorArgs.end(),
                    [](const QString &a) { return a.startsWith(u"--checksum="_s) || a.startsWith(u"checksum="_s); });
    if (!checksumGiven)
        sim->state.checksumMode = app.CurrentModel.FirmPars.ChecksumMode;
    if (!simulator::serveUntilSignalled(
            *sim, [](const QString &path) { printOut(path + u'\n'); }, &error)) {
        printError(error);
        return ExitFailed;
    }
    return ExitOk;
}

/** The exit status once everything is printed: what could not be printed is a failure too. */
int withOutput(int status)
{
    const QString failure = outputFailure();
    if (failure.isEmpty())
        return status;
    printError(u"the output could not be written: "_s + failure);
    return status == ExitOk ? ExitFailed : status;
}

int runCommand(const CliOptions &options, const CKassonicApp &app)
{
    if (options.command == u"ports"_s)
        return listPorts(options);
    if (options.command == u"simulate"_s)
        return simulate(options, app);
    if (options.command == u"find"_s) {
        QString error;
        const std::optional<FindCommand> find =
            FindCommand::parse(options.findArgs, options.json, options.port, &error);
        if (!find) {
            printError(error);
            return ExitCannotRun;
        }
        return find->run(app.context());
    }
    if (historycli::handles(options.command))
        return historycli::run(options, app);

    std::unique_ptr<CountryForm> form = countries::makeForm(app.CountryCode, app.settings.LayoutIndex);
    if (!form) {
        printError(u"the country page '%1' is not available in this build (available: %2)"_s.arg(
            app.CountryCode, countries::available().join(u", "_s)));
        return ExitCannotRun;
    }
    const int codePage = app.settings.CodePage;

    if (options.command == u"template"_s) {
        return options.subcommand == u"show"_s ? templateShow(options, *form, codePage)
                                               : templateSave(options, *form, codePage);
    }
    DeviceCommand command(options, *form);
    if (options.command == u"read"_s)
        return command.read();
    if (options.command == u"fiscalise"_s)
        return command.fiscalise();
    return command.sendCertificates();
}

} // namespace

int main(int argc, char *argv[])
{
    platform::prepareThreadExit();
    // A reader that went away (a closed pipe) makes writes fail, which the run then reports,
    // instead of ending the process in the middle of an operation.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const std::unique_ptr<QCoreApplication> application = historycli::makeApplication(argc, argv);
    QCoreApplication &qapp = *application;

    QString error;
    const std::optional<CliOptions> parsed = CliOptions::parse(qapp.arguments().mid(1), &error);
    if (!parsed) {
        printError(error + u"\n(kassonic-cli --help shows the usage)"_s);
        return ExitCannotRun;
    }
    const CliOptions &options = *parsed;
    if (options.command == u"help"_s) {
        printOut(CliOptions::usage());
        return withOutput(ExitOk);
    }
    // Only the settings this run asks for reach the start-up: never the raw
    // arguments, where a file path may contain "instance<n>".
    QStringList startArgs{qapp.arguments().value(0)};
    if (!options.country.isEmpty())
        startArgs << u"--country="_s + options.country;
    if (options.instance > 0)
        startArgs << u"instance%1"_s.arg(options.instance);
    if (options.language >= 0)
        startArgs << u"--language=%1"_s.arg(options.language);
    if (options.layout >= 0)
        startArgs << u"--layout=%1"_s.arg(options.layout);
    CKassonicApp app(startArgs);
    if (!app.InitInstance()) {
        printError(u"start-up failed"_s);
        return ExitFailed;
    }
    // A value that could not be saved is said at once, journalled, and fails the run.
    SetRegFailureListener([](const QString &error) {
        LogError(error, CKassonicApp::JournalSettingsNotSaved);
        printError(u"settings not saved: "_s + error);
    });
    const int status = runCommand(options, app);
    const int exitStatus = withOutput(status == ExitOk && !LastRegError().isEmpty() ? ExitFailed : status);
    // A push to the team's server after an operation holds the run up to its connection time-out, no
    // longer: a slow or stalled server gets the rest of its backlog with the next run. Every row is on
    // disk already, and a batch the server had not committed is sent again then.
    if (!history::ServerPush::waitIdle(history::ServerPush::ConnectTimeoutSeconds * 1000)) {
        history::ServerPush::abandonBackground();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(exitStatus);
    }
    return exitStatus;
}
