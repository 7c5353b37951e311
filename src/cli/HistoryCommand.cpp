/*
 * Runs the history and protocol commands. run parses the arguments, then flushes the recorder's
 * spool so rows an earlier operation could not write are stored before anything is read, and keeps
 * the spool and set-aside counts in a HistoryState. protocol writes one row as a PDF, --push sends
 * the history to the stored server, and otherwise list prints the filtered rows as text, CSV or
 * one JSON object, with the state as warnings on stderr or as JSON fields. makeApplication picks
 * the Qt application class from argv alone: a GUI one only for protocol.
 */
#include "cli/HistoryCommand.h"

#include "app/KassonicApp.h"
#include "cli/CliOptions.h"
#include "cli/DeviceCommand.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "history/ServerPush.h"
#include "history/print/ProtocolPdf.h"
#include "platform/HeadlessGui.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace historycli {

namespace {

enum class Format { Text, Json, Csv };

// %1 is the option's name, %2 the value given.
const QString TimeUsage = u"%1: '%2' is neither a date (YYYY-MM-DD) nor a date and time (YYYY-MM-DDTHH:MM or "
                          "YYYY-MM-DDTHH:MM:SS, local time)"_s;

// The parsed arguments of either command: id and output serve only protocol, the filter and push
// only history.
struct HistoryArgs
{
    history::HistoryFilter filter;
    Format format = Format::Text;
    bool push = false;
    QString id;     ///< protocol
    QString output; ///< protocol -o FILE
};

// The text after "--name=", possibly empty, or nothing for any other argument;
// value("--serial=AB12", u"serial") gives "AB12".
std::optional<QString> value(const QString &arg, const char16_t *name)
{
    const QString prefix = u"--"_s + QString::fromUtf16(name) + u'=';
    return arg.startsWith(prefix) ? std::optional<QString>(arg.mid(prefix.size())) : std::nullopt;
}

/**
 * DATE (a local day) or a date and time to the minute or second, local time;
 * nothing for anything else. until gives the first moment after: its day, or
 * its named second, is included.
 */
std::optional<QDateTime> parseTime(const QString &text, bool until)
{
    // Time is optional, set off by T or a space, with optional seconds. The pattern checks only
    // digit counts; real ranges come from QDate and QTime validity, so a 30th of February or an
    // hour of 25 gives nothing.
    static const QRegularExpression pattern(u"^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2}))?)?$"_s);
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!day.isValid())
        return std::nullopt;
    // A bare day as until gives the start of the next day, so the whole day is included.
    if (m.captured(4).isEmpty())
        return until ? day.addDays(1).startOfDay() : day.startOfDay();
    // A missing seconds field reads as 0, so an until of T10:30 becomes 10:30:01 and includes only
    // the second 10:30:00.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!time.isValid())
        return std::nullopt;
    const QDateTime at(day, time);
    if (!at.isValid())
        return std::nullopt; // a local time that does not exist (skipped by a clock change)
    return until ? at.addSecs(1) : at;
}

// Every refusal sets *error and returns nullopt, so error must not be null. protocol takes a
// positional ID and an output file; history takes filter and format options.
std::optional<HistoryArgs> parse(const CliOptions &options, QString *error)
{
    HistoryArgs a;
    a.format = options.json ? Format::Json : Format::Text;
    const bool protocol = options.command == u"protocol"_s;
    bool ownCountry = false;
    const QStringList &args = options.commandArgs;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (protocol) {
            // -o consumes the next argument only when one exists, so a trailing -o is refused; the
            // first argument without a dash is the ID and a second one is refused.
            if (arg == u"-o"_s && i + 1 < args.size())
                a.output = args[++i];
            else if (auto v = value(arg, u"output"))
                a.output = *v;
            else if (!arg.startsWith(u'-') && a.id.isEmpty())
                a.id = arg;
            else
                return (*error = u"protocol takes ID -o FILE.pdf, not '%1'"_s.arg(arg), std::nullopt);
            continue;
        }
        // Checked before the options are matched, so an empty value never reaches the filter:
        // "--serial=" gives "--serial needs a value"; eq above 2 leaves "--=" to the
        // unknown-option error.
        const qsizetype eq = arg.indexOf(u'=');
        if (arg.startsWith(u"--"_s) && eq > 2 && eq == arg.size() - 1)
            return (*error = u"%1 needs a value"_s.arg(arg.left(eq)), std::nullopt);
        if (auto v = value(arg, u"serial")) {
            a.filter.serial = *v;
        } else if (auto v = value(arg, u"country")) {
            // ownCountry keeps the global --country from replacing the command's own.
            a.filter.country = v->toUpper();
            ownCountry = true;
        } else if (auto v = value(arg, u"operation")) {
            if (!history::kind::all().contains(*v))
                return (*error = u"--operation takes one of: %1"_s.arg(history::kind::all().join(u", "_s)),
                        std::nullopt);
            a.filter.operation = *v;
        } else if (auto v = value(arg, u"since")) {
            const std::optional<QDateTime> at = parseTime(*v, false);
            if (!at)
                return (*error = TimeUsage.arg(u"--since"_s, *v), std::nullopt);
            a.filter.since = *at;
        } else if (auto v = value(arg, u"until")) {
            const std::optional<QDateTime> at = parseTime(*v, true);
            if (!at)
                return (*error = TimeUsage.arg(u"--until"_s, *v), std::nullopt);
            a.filter.until = *at;
        } else if (arg == u"--json"_s) {
            a.format = Format::Json;
        } else if (arg == u"--csv"_s) {
            a.format = Format::Csv;
        } else if (arg == u"--pending"_s) {
            a.filter.pendingOnly = true;
        } else if (arg == u"--push"_s) {
            a.push = true;
        } else {
            return (*error = u"unknown option %1 for history"_s.arg(arg), std::nullopt);
        }
    }
    if (protocol && (a.id.isEmpty() || a.output.isEmpty()))
        return (*error = u"protocol takes ID -o FILE.pdf"_s, std::nullopt);
    // The global --country picks the rows as the command's own does.
    if (!ownCountry && !options.country.isEmpty())
        a.filter.country = options.country.toUpper();
    return a;
}

QString jsonLine(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n';
}

// Without stored server settings and without an error text, the message names the HistoryServer
// setting. Text output prints only on success; a failed push goes to stderr in both formats with
// ExitFailed.
int push(const CKassonicApp &app, Format format)
{
    QString error;
    const std::optional<history::ServerSettings> server =
        history::ServerSettings::stored(app.context().settings, &error);
    if (!server) {
        printError(error.isEmpty() ? u"no history server is set (the setting HistoryServer)"_s : error);
        return ExitCannotRun;
    }
    const history::PushResult result = history::ServerPush::push(app.AppDataFolder, *server);
    if (format == Format::Json) {
        QJsonObject o{{u"ok"_s, result.ok}, {u"pushed"_s, result.pushed}, {u"new_on_server"_s, result.newOnServer}};
        if (!result.ok)
            o.insert(u"error"_s, result.error);
        printOut(jsonLine(o));
    } else if (result.ok) {
        printOut(u"pushed %1 rows (%2 new on the server)\n"_s.arg(result.pushed).arg(result.newOnServer));
    }
    if (!result.ok) {
        printError(u"the history could not be pushed: "_s + result.error);
        return ExitFailed;
    }
    return ExitOk;
}

/** What stands around the rows: the spool, the rows not shared, the last push. */
struct HistoryState
{
    history::SpoolFlush spool;
    int setAside = 0;
    QString setAsideFolder;
    // -1 until list counts them from the store.
    int pending = -1;
    int unsettled = -1;
    std::optional<history::HistoryStore::PushNote> lastPush;

    // set_aside_folder appears only when rows were set aside and spool_error only when it has
    // text; last_push's ok is true when its error is empty.
    QJsonObject toJson() const
    {
        QJsonObject o{{u"spooled"_s, spool.waiting},
                      {u"set_aside"_s, setAside},
                      {u"pending"_s, pending},
                      {u"unsettled"_s, unsettled}};
        if (setAside > 0)
            o.insert(u"set_aside_folder"_s, setAsideFolder);
        if (!spool.error.isEmpty())
            o.insert(u"spool_error"_s, spool.error);
        if (lastPush)
            o.insert(u"last_push"_s, QJsonObject{{u"at"_s, lastPush->at.toString(Qt::ISODateWithMs)},
                                                 {u"ok"_s, lastPush->error.isEmpty()},
                                                 {u"error"_s, lastPush->error}});
        return o;
    }
    /** The lines for stderr: counts, and every problem in words. */
    QString text(qsizetype rows) const
    {
        QString out = u"%1 operations listed; %2 not shared yet; %3 waiting in the spool; %4 set aside\n"_s.arg(rows)
                          .arg(pending)
                          .arg(spool.waiting)
                          .arg(setAside);
        if (unsettled > 0)
            out += u"%1 operations have an unknown outcome (the program ended before they did)\n"_s.arg(unsettled);
        if (spool.waiting > 0)
            out +=
                u"rows waiting in the spool could not be written yet, so they are not listed: %1\n"_s.arg(spool.error);
        for (const QString &file : spool.setAside)
            out += u"a damaged spool file was set aside: %1\n"_s.arg(file);
        if (setAside > 0)
            out += u"damaged rows set aside (not listed): %1\n"_s.arg(setAsideFolder);
        if (lastPush && !lastPush->error.isEmpty())
            out += u"the last push to the team's server failed (%1): %2\n"_s.arg(
                lastPush->at.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s), lastPush->error);
        return out;
    }
};

// base brings the spool figures from run; pending, unsettled and lastPush are filled here. A read
// error stops before anything is printed. The rows found are printed even when some still wait in
// the spool, but the status is then ExitFailed.
int list(const CKassonicApp &app, const HistoryArgs &a, const HistoryState &base)
{
    history::HistoryStore store(history::HistoryStore::fileIn(app.AppDataFolder));
    const QList<history::HistoryRow> rows = store.find(a.filter);
    if (!store.error().isEmpty()) {
        printError(u"the service history cannot be read: "_s + store.error());
        return ExitFailed;
    }
    HistoryState state = base;
    state.pending = store.pendingCount();
    state.unsettled = store.unsettledCount();
    state.lastPush = store.lastPush();
    // Rows that wait in the spool are missing from the list: it is incomplete, and says so.
    const bool complete = state.spool.waiting == 0;
    QString out;
    if (a.format == Format::Json) {
        QJsonArray array;
        for (const history::HistoryRow &row : rows)
            array.append(row.toJson());
        QJsonObject o = state.toJson();
        o.insert(u"ok"_s, complete);
        o.insert(u"rows"_s, array);
        out = jsonLine(o);
    } else if (a.format == Format::Csv) {
        out = history::csv(rows);
    } else {
        // Columns: local start time, operation, country, serial or "-", outcome, result code as
        // eight hex digits (255 gives 0x000000ff), values written out of those sent, shared flag
        // and id.
        for (const history::HistoryRow &row : rows) {
            // Only values whose fate is Written count, so "2/3 written" means one of three sent
            // values was not written.
            qsizetype written = 0;
            for (const history::SentValue &v : row.sent)
                written += v.fate == history::Fate::Written ? 1 : 0;
            out += QStringList{row.started.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s),
                               row.operation,
                               row.country,
                               row.serial.isEmpty() ? u"-"_s : row.serial,
                               row.outcome(),
                               u"0x%1"_s.arg(row.resultCode, 8, 16, QLatin1Char('0')),
                               u"%1/%2 written"_s.arg(written).arg(row.sent.size()),
                               row.shared ? u"shared"_s : u"not shared"_s,
                               row.id}
                       .join(u'\t')
                   + u'\n';
        }
    }
    printOut(out);
    // In JSON the state is part of the object; for text and CSV it goes to stderr line by line, so
    // stdout holds only the rows.
    if (a.format != Format::Json) {
        for (const QString &line : state.text(rows.size()).split(u'\n', Qt::SkipEmptyParts))
            printError(line);
    }
    return complete ? ExitOk : ExitFailed;
}

// store.error() tells a missing ID from an unreadable history; either is ExitCannotRun, while a
// PDF that cannot be written is ExitFailed with the writer's error. Text output prints nothing on
// success.
int protocol(const CKassonicApp &app, const HistoryArgs &a)
{
    history::HistoryStore store(history::HistoryStore::fileIn(app.AppDataFolder));
    const std::optional<history::HistoryRow> row = store.row(a.id);
    if (!row) {
        printError(store.error().isEmpty() ? u"no operation %1 in the service history"_s.arg(a.id)
                                           : u"the service history cannot be read: "_s + store.error());
        return ExitCannotRun;
    }
    const history::ProtocolHeader header = history::ProtocolHeader::ofProgram(app.context().settings);
    QString error;
    if (!history::ProtocolPdf::write(*row, header, a.output, &error)) {
        printError(error);
        return ExitFailed;
    }
    if (a.format == Format::Json)
        printOut(jsonLine(QJsonObject{{u"ok"_s, true}, {u"path"_s, a.output}}));
    return ExitOk;
}

} // namespace

bool handles(const QString &command)
{
    return command == u"history"_s || command == u"protocol"_s;
}

// The first argument not starting with '-' is taken as the command. QT_QPA_PLATFORM is set to the
// headless platform only when one is available and the variable is not already set.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    bool protocol = false;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue;
        protocol = qstrcmp(argv[i], "protocol") == 0;
        break;
    }
    if (!protocol)
        return std::make_unique<QCoreApplication>(argc, argv);
    // The PDF is laid out with fonts, which need a GUI application; no display is needed.
    if (const char *headless = platform::headlessGuiPlatform();
        headless && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", headless);
    return std::make_unique<QGuiApplication>(argc, argv);
}

int run(const CliOptions &options, const CKassonicApp &app)
{
    QString error;
    const std::optional<HistoryArgs> a = parse(options, &error);
    // A parse error is ExitCannotRun, before the spool is touched.
    if (!a) {
        printError(error);
        return ExitCannotRun;
    }
    // Rows an earlier operation could not write are written first, so that they are found.
    history::HistoryRecorder recorder(app.AppDataFolder);
    HistoryState state;
    state.spool = recorder.flushSpool();
    state.setAside = recorder.setAsideCount();
    state.setAsideFolder = recorder.setAsideFolder();
    // protocol and push do not print the state, so spool problems are reported here; list reports
    // them through the state's text or JSON instead.
    if (options.command == u"protocol"_s || a->push) {
        if (state.spool.waiting > 0)
            printError(u"rows waiting in the spool could not be written yet: "_s + state.spool.error);
        for (const QString &file : state.spool.setAside)
            printError(u"a damaged spool file was set aside: "_s + file);
    }
    if (options.command == u"protocol"_s)
        return protocol(app, *a);
    if (a->push)
        return push(app, a->format);
    return list(app, *a, state);
}

} // namespace historycli
