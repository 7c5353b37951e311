/*
 * Runs the find command: parse gathers the flags and the named ports, and run builds the list of
 * ports to probe, hands it to a DeviceFinder and spins a local event loop until the finder reports
 * finished. Each port is printed as it ends, as a tab-separated line or one compact JSON object,
 * and ports already ended before the search are printed first. A summary follows; with --select
 * and exactly one device on a port with a COM number, that port is stored as the port choice. The
 * status is ExitOk only when a device was found, the search was not stopped and any selection was
 * stored.
 */
#include "cli/FindCommand.h"

#include "cli/DeviceCommand.h"
#include "cli/TerminalLine.h"
#include "devicelink/DeviceFinder.h"
#include "devicelink/NetworkPort.h"
#include "devicelink/PortDiscovery.h"
#include "platform/PortEnumerator.h"
#include "platform/StopSignal.h"
#include "protocol/CountryList.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

/** Longest a stopped search may take to end: every probe ends within a second. */
constexpr int StopLimitMs = 3000;

// One compact JSON document per line, so --json output can be read line by line; the summary
// object is the last line.
QString jsonLine(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n';
}

// Every port gets path, state and com, which is null when ComNumber is below 1; the device fields
// appear only for a Found port, and country is null when countryCodeOfDevice has no code for the
// device's number.
QJsonObject portJson(const FinderPort &port)
{
    QJsonObject o{{u"path"_s, port.Path}, {u"state"_s, FinderPort::stateName(port.state)}};
    o.insert(u"com"_s, port.ComNumber >= 1 ? QJsonValue(port.ComNumber) : QJsonValue());
    if (port.state == FinderPort::State::Found) {
        o.insert(u"speed"_s, qint64(port.Speed));
        o.insert(u"model"_s, port.Model);
        o.insert(u"serial"_s, port.SerialNo);
        o.insert(u"fiscal_memory"_s, port.FiscalMemoryNo);
        o.insert(u"country_no"_s, port.CountryNo);
        const QString code = countryCodeOfDevice(port.CountryNo);
        o.insert(u"country"_s, code.isEmpty() ? QJsonValue() : QJsonValue(code));
    }
    if (!port.Message.isEmpty())
        o.insert(u"message"_s, port.Message);
    return o;
}

} // namespace

// The global --json and --port given before the command seed the result. --port= counts only with
// a non-empty path (size above 7, the prefix's length), so a bare "--port=" or "--port" takes the
// error branch with the port message. Any other argument ends parsing with nullopt; error may be
// null.
std::optional<FindCommand> FindCommand::parse(const QStringList &args, bool json, const QString &port, QString *error)
{
    FindCommand command;
    command.m_json = json;
    if (!port.isEmpty())
        command.m_ports.append(port);
    for (const QString &arg : args) {
        if (arg == u"--json"_s) {
            command.m_json = true;
        } else if (arg == u"--select"_s) {
            command.m_select = true;
        } else if (arg.startsWith(u"--port="_s) && arg.size() > 7) {
            command.m_ports.append(arg.mid(7));
        } else {
            if (error)
                *error = arg.startsWith(u"--port"_s)
                             ? u"--port takes the path of a serial port"_s
                             : u"find takes --json, --port=PATH and --select, not %1"_s.arg(arg);
            return std::nullopt;
        }
    }
    return command;
}

// Columns are tab separated: "COMn" or "-" without a COM number, the path, then the state. For
// example, a Found port on COM3 at 115200 baud with no model reported gives
// "COM3\t<path>\tdevice\t115200 baud\tmodel ?\t…"; the country shows as "CODE (number)", or just
// the number when no code is known.
QString FindCommand::line(const FinderPort &port) const
{
    using State = FinderPort::State;
    QString text =
        port.ComNumber >= 1 ? u"COM%1\t%2\t"_s.arg(port.ComNumber).arg(port.Path) : u"-\t%1\t"_s.arg(port.Path);
    switch (port.state) {
    case State::Found: {
        const QString code = countryCodeOfDevice(port.CountryNo);
        text += u"device\t%1 baud\tmodel %2\tserial %3\tcountry %4"_s.arg(port.Speed)
                    .arg(port.Model.isEmpty() ? u"?"_s : port.Model, port.SerialNo.isEmpty() ? u"?"_s : port.SerialNo,
                         code.isEmpty() ? QString::number(port.CountryNo) : u"%1 (%2)"_s.arg(code).arg(port.CountryNo));
        break;
    }
    // A NoAccess message may span lines; its newlines become spaces so each port stays on one
    // line.
    case State::NoAccess: text += u"no access\t"_s + QString(port.Message).replace(u'\n', u' '); break;
    default: text += port.stateText(); break;
    }
    return text + u'\n';
}

int FindCommand::run(const ProgramContext &program) const
{
    const PortSource system = PortSource::system();
    const QList<FinderPort> listed = DeviceFinder::listedPorts(system);
    QList<FinderPort> ports;
    // Each name is resolved against the listed ports so a listed one keeps its COM number. A name
    // that is neither a parseable network name nor an existing path ends the whole run with
    // ExitCannotRun before anything is probed.
    for (const QString &path : m_ports) {
        const FinderPort port = DeviceFinder::namedPort(path, listed, system);
        if (NetworkPort::isNetworkName(path) ? !NetworkPort::parse(path) : !platform::portExists(port.Path)) {
            printError(path + u": no such port"_s);
            return ExitCannotRun;
        }
        // One port named twice (or by two of its names) is one port, probed once.
        const QString node = QFileInfo(port.Path).canonicalFilePath();
        const bool named = std::any_of(ports.cbegin(), ports.cend(), [&](const FinderPort &other) {
            return other.Path == port.Path || (!node.isEmpty() && QFileInfo(other.Path).canonicalFilePath() == node);
        });
        if (!named)
            ports.append(port);
    }
    // Unnamed, the search takes every listed port and every network device kept beside the port choice.
    if (m_ports.isEmpty())
        ports = listed + DeviceFinder::networkPorts(program.settings);
    // Reachable only without named ports, since a named port either stays in the list or has
    // already ended the run.
    if (ports.isEmpty()) {
        printError(u"no serial port is listed on this PC; name one with --port=PATH"_s);
        return ExitCannotRun;
    }

    DeviceFinder::LinkSettings settings;
    settings.codePage = program.codePage;
    settings.checksumMode = program.checksumMode;
    settings.settings = program.settings;
    DeviceFinder finder(settings);
    // The progress line goes to stderr only for text output to a terminal; each update first
    // erases the previous one so finished lines on stdout are not mixed with a partial status.
    const bool progress = !m_json && terminal::isTerminal(terminal::Stream::Err);
    const QString erase = progress ? terminal::eraseLine(terminal::Stream::Err) : QString();
    auto print = [this](const FinderPort &port) { printOut(m_json ? jsonLine(portJson(port)) : line(port)); };
    // Ports this user may not open are not probed: they are listed at once.
    for (const FinderPort &port : std::as_const(ports)) {
        if (port.ended())
            print(port);
    }
    QEventLoop loop;
    QObject::connect(&finder, &DeviceFinder::portChanged, &loop, [&](int index) {
        const FinderPort &port = finder.ports()[index];
        if (port.ended()) {
            if (progress)
                terminal::write(terminal::Stream::Err, erase);
            print(port);
        } else if (progress) {
            terminal::write(terminal::Stream::Err, erase + port.label() + u": "_s + port.stateText());
        }
    });
    QObject::connect(&finder, &DeviceFinder::finished, &loop, &QEventLoop::quit);
    // exec runs only if the finder is still running after start, so a search that has already
    // ended does not leave the loop waiting for a finished signal that was already sent.
    finder.start(ports);
    {
        // The handler is installed only for the wait: SIGINT or SIGTERM call finder.stop(), and
        // the search then ends through finished; leaving the scope removes the handler before the
        // summary.
        platform::StopOnSignal stopOnSignal([&finder] { finder.stop(); });
        if (finder.isRunning())
            loop.exec();
    }
    if (progress)
        terminal::write(terminal::Stream::Err, erase);

    const QList<int> &found = finder.found();
    QString selected;
    // A stopped search fails even when devices were found, so a partial result is not reported as
    // success.
    int status = found.isEmpty() || finder.stopped() ? ExitFailed : ExitOk;
    QString problem;
    // With two or more devices --select refuses rather than picking one (ExitCannotRun); a device
    // on a port without a COM number cannot be stored; a failed store is ExitFailed.
    if (m_select && status == ExitOk) {
        const FinderPort &port = finder.ports()[found.first()];
        if (found.size() > 1) {
            problem = u"%1 devices found; name the one to store with --port=PATH --select"_s.arg(found.size());
            status = ExitCannotRun;
        } else if (port.ComNumber < 1) {
            problem = port.Path + u" is not a port the system lists; it cannot be stored as the port choice"_s;
            status = ExitCannotRun;
        } else if (!PortDiscovery::storeChoice(program.settings, port.ComNumber, port.Path, port.FriendlyName)) {
            problem = u"the port choice could not be stored"_s;
            status = ExitFailed;
        } else {
            selected = u"COM%1"_s.arg(port.ComNumber);
        }
    } else if (m_select) {
        problem = finder.stopped() ? u"the search was stopped: nothing stored"_s : u"no device found: nothing stored"_s;
    }

    if (m_json) {
        // selected is null when nothing was stored; message appears only with a problem.
        QJsonObject summary{
            {u"ok"_s, status == ExitOk}, {u"devices"_s, found.size()}, {u"stopped"_s, finder.stopped()}};
        summary.insert(u"selected"_s, selected.isEmpty() ? QJsonValue() : QJsonValue(selected));
        if (!problem.isEmpty())
            summary.insert(u"message"_s, problem);
        printOut(jsonLine(summary));
    } else {
        printOut(finder.stopped() ? u"search stopped: %1 device(s) found\n"_s.arg(found.size())
                                  : u"%1 device(s) found\n"_s.arg(found.size()));
        if (!selected.isEmpty())
            printOut(selected + u" stored as the port choice\n"_s);
    }
    // The problem goes to stderr in both formats, after the summary on stdout.
    if (!problem.isEmpty())
        printError(problem);
    return status;
}
