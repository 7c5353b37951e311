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

using namespace Qt::Literals::StringLiterals;

namespace historycli {

namespace {

enum class Format { Text, Json, Csv };

struct HistoryArgs
{
    history::HistoryFilter filter;
    Format format = Format::Text;
    bool push = false;
    QString id;     ///< protocol
    QString output; ///< protocol -o FILE
};

std::optional<QString> value(const QString &arg, const char16_t *name)
{
    const QString prefix = u"--"_s + QString::fromUtf16(name) + u'=';
    return arg.startsWith(prefix) ? std::optional<QString>(arg.mid(prefix.size())) : std::nullopt;
}

/** DATE (a local day) or a date and time; until a day means its end. */
QDateTime parseTime(const QString &text, bool endOfDay)
{
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid())
        return endOfDay ? day.endOfDay() : day.startOfDay();
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

std::optional<HistoryArgs> parse(const CliOptions &options, QString *error)
{
    HistoryArgs a;
    a.format = options.json ? Format::Json : Format::Text;
    const bool protocol = options.command == u"protocol"_s;
    const QStringList &args = options.commandArgs;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (protocol) {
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
        if (auto v = value(arg, u"serial")) {
            a.filter.serial = *v;
        } else if (auto v = value(arg, u"country")) {
            a.filter.country = v->toUpper();
        } else if (auto v = value(arg, u"operation")) {
            if (!history::kind::all().contains(*v))
                return (*error = u"--operation takes one of: %1"_s.arg(history::kind::all().join(u", "_s)),
                        std::nullopt);
            a.filter.operation = *v;
        } else if (auto v = value(arg, u"since")) {
            a.filter.since = parseTime(*v, false);
            if (!a.filter.since.isValid())
                return (*error = u"--since takes a date (YYYY-MM-DD) or a date and time"_s, std::nullopt);
        } else if (auto v = value(arg, u"until")) {
            a.filter.until = parseTime(*v, true);
            if (!a.filter.until.isValid())
                return (*error = u"--until takes a date (YYYY-MM-DD) or a date and time"_s, std::nullopt);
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
    return a;
}

QString jsonLine(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n';
}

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

int list(const CKassonicApp &app, const HistoryArgs &a)
{
    history::HistoryStore store(history::HistoryStore::fileIn(app.AppDataFolder));
    const QList<history::HistoryRow> rows = store.find(a.filter);
    if (!store.error().isEmpty()) {
        printError(u"the service history cannot be read: "_s + store.error());
        return ExitFailed;
    }
    QString out;
    if (a.format == Format::Json) {
        QJsonArray array;
        for (const history::HistoryRow &row : rows)
            array.append(row.toJson());
        out = jsonLine(QJsonObject{{u"ok"_s, true}, {u"rows"_s, array}});
    } else if (a.format == Format::Csv) {
        out = history::csv(rows);
    } else {
        for (const history::HistoryRow &row : rows) {
            out += QStringList{row.started.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s), row.operation,
                               row.country, row.serial.isEmpty() ? u"-"_s : row.serial,
                               row.ok ? u"ok"_s : u"failed"_s,
                               u"0x%1"_s.arg(row.resultCode, 8, 16, QLatin1Char('0')),
                               row.shared ? u"shared"_s : u"not shared"_s, row.id}
                       .join(u'\t')
                   + u'\n';
        }
    }
    printOut(out);
    return ExitOk;
}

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
    if (!a) {
        printError(error);
        return ExitCannotRun;
    }
    // Rows an earlier operation could not write are written first, so that they are found.
    QString spoolError;
    if (history::HistoryRecorder(app.AppDataFolder).flushSpool(&spoolError) < 0)
        printError(u"rows waiting in the spool could not be written yet: "_s + spoolError);
    if (options.command == u"protocol"_s)
        return protocol(app, *a);
    if (a->push)
        return push(app, a->format);
    return list(app, *a);
}

} // namespace historycli
