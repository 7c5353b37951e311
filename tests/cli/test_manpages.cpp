// The manual pages keep up with the programs: every option, command and
// simulator key that a program's --help names is described in its page.


#include "support/CliProcess.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using testsupport::CliRun;
using testsupport::runProgram;

namespace {

/** The words of a macro line: "quoted words" stay one argument. */
QStringList macroArguments(const QString &line)
{
    QStringList args;
    static const QRegularExpression arg(u"\"([^\"]*)\"|(\\S+)"_s);
    for (auto it = arg.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        args << (m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2));
    }
    return args;
}

/** The page's text roughly as it prints: font changes and escapes that split words taken out. */
QString manText(const QString &program)
{
    QFile file(QStringLiteral(KASSONIC_SOURCE_DIR "/resources/man/") + program + u".1"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression fontMacro(u"^\\.(B|I|BI|IB|BR|RB|IR|RI) (.*)$"_s);
    static const QRegularExpression escapes(u"\\\\f[BIRP]|\\\\c|\\\\&"_s);
    QString text;
    for (QString line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // A line ending in \c runs on into the next without a break.
        const bool runsOn = line.endsWith(u"\\c"_s);
        line.replace(u"\\-"_s, u"-"_s);
        line.remove(escapes);
        const QRegularExpressionMatch m = fontMacro.match(line);
        // .B and .I keep their words apart; the alternating macros (.BI ...) run theirs together.
        if (m.hasMatch())
            line = macroArguments(m.captured(2)).join(m.captured(1).size() == 1 ? u" "_s : QString());
        text += line + (runsOn ? QString() : u"\n"_s);
    }
    return text;
}

/** What --help names: --options, and the command and key words of its lists. */
QStringList namedIn(const QString &help)
{
    QStringList names;
    static const QRegularExpression option(u"--[a-z][a-z0-9-]*(?:=|\\b)"_s);
    for (auto it = option.globalMatch(help); it.hasNext();)
        names << it.next().captured(0);
    // "  template show FILE.fsc": a command (and its sub-command) at the start of a Commands line.
    static const QRegularExpression command(u"^  ([a-z][a-z-]*)(?: ([a-z]+)\\b)?"_s,
                                            QRegularExpression::MultilineOption);
    const qsizetype commands = help.indexOf(u"Commands:"_s);
    const qsizetype options = help.indexOf(u"Options:"_s);
    if (commands >= 0) {
        const QString list = help.mid(commands, options > commands ? options - commands : -1);
        for (auto it = command.globalMatch(list); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            names << m.captured(1);
            if (m.capturedStart(2) >= 0)
                names << m.captured(1) + u' ' + m.captured(2);
        }
    }
    // "Keys: serial fm ..." and "Faults: ... error-byte=CMD:BYTE": the words of those lists,
    // up to the description a wider gap sets apart; deeper lines only go on describing.
    qsizetype indent = -1;
    for (const QString &line : help.split(u'\n')) {
        QString entries;
        if (line.startsWith(u"Keys: "_s) || line.startsWith(u"Faults: "_s)) {
            indent = line.indexOf(u' ') + 1;
            entries = line.mid(indent);
        } else if (indent > 0 && line.size() > indent && line.left(indent).trimmed().isEmpty()
                   && line.at(indent) != u' ') {
            entries = line.mid(indent);
        } else if (!line.startsWith(u' ')) {
            indent = -1;
        }
        const QStringList words = entries.section(u"  "_s, 0, 0).split(u' ', Qt::SkipEmptyParts);
        for (const QString &word : words)
            names << word.section(u'=', 0, 0);
    }
    names.removeDuplicates();
    return names;
}

/** The lines between .nf and .fi of a page's EXAMPLE section, as they print. */
QStringList exampleLines(const QString &program)
{
    const QString text = manText(program);
    const qsizetype at = text.indexOf(u".SH EXAMPLE"_s);
    const qsizetype begin = text.indexOf(u".nf\n"_s, at);
    const qsizetype end = text.indexOf(u".fi\n"_s, begin);
    if (at < 0 || begin < 0 || end < 0)
        return {};
    return text.mid(begin + 4, end - begin - 4).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestManPages : public QObject
{
    Q_OBJECT

private slots:
    void helpIsInThePage_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("expected");  // a few names the help surely has
        QTest::newRow("kassonic") << u"kassonic"_s << QStringList{u"--simulate"_s, u"--screenshot="_s};
        QTest::newRow("kassonic-cli") << u"kassonic-cli"_s
                                      << QStringList{u"ports"_s, u"template show"_s, u"--sync-clock="_s};
        QTest::newRow("kassonic-sim") << u"kassonic-sim"_s
                                      << QStringList{u"--preset="_s, u"param.N"_s, u"command-error"_s};
    }
    void helpIsInThePage()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, expected);
        const CliRun help = runProgram(QStringLiteral(KASSONIC_BINARY_DIR "/src/") + program, {u"--help"_s});
        QCOMPARE(help.exitCode, 0);
        const QStringList names = namedIn(help.out);
        for (const QString &name : expected)
            QVERIFY2(names.contains(name), qPrintable(name + u" not found in --help: "_s + names.join(u' ')));

        const QString page = manText(program);
        QVERIFY2(!page.isEmpty(), qPrintable(program));
        QStringList missing;
        for (const QString &name : names) {
            if (!page.contains(name))
                missing << name;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(program + u".1 does not describe: "_s + missing.join(u", "_s)));
    }

    // Read with "man -l" from the sources a page shows no placeholder; the page the
    // package installs names the version in its footer.
    void versionInTheFooter_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("footer");
        for (const char *program : {"kassonic", "kassonic-cli", "kassonic-sim"}) {
            const QString name = QLatin1String(program) + u".1"_s;
            QTest::addRow("%s source", program) << QStringLiteral(KASSONIC_SOURCE_DIR "/resources/man/") + name
                                                << u"Kassonic"_s;
            QTest::addRow("%s built", program) << QStringLiteral(KASSONIC_BINARY_DIR "/man/") + name
                                               << u"Kassonic " KASSONIC_VERSION ""_s;
        }
    }
    void versionInTheFooter()
    {
        QFETCH(QString, page);
        QFETCH(QString, footer);
        QProcessEnvironment plain;
        plain.insert(u"MANWIDTH"_s, u"80"_s);
        const CliRun man = runProgram(u"man"_s, {u"-E"_s, u"UTF-8"_s, u"-l"_s, page}, plain);
        QCOMPARE(man.exitCode, 0);
        const QStringList lines = man.out.trimmed().split(u'\n');
        const QString last = lines.constLast().simplified();
        QVERIFY2(last.startsWith(footer + u' '), qPrintable(last));
        QVERIFY2(!man.out.contains(u'@'), qPrintable(page));
    }

    // The page's example as a reader types it: the simulator in the background, then a read
    // with kassonic-cli's defaults on the line it printed.
    void simulatorExampleWorks()
    {
        const QStringList lines = exampleLines(u"kassonic-sim"_s);
        QCOMPARE(lines.size(), 2);
        QStringList simulator = lines.at(0).split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(simulator.takeFirst(), u"kassonic-sim"_s);
        QCOMPARE(simulator.takeLast(), u"&"_s);
        QStringList cli = lines.at(1).split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(cli.takeFirst(), u"kassonic-cli"_s);

        QProcess sim;
        sim.start(QStringLiteral(KASSONIC_BINARY_DIR "/src/kassonic-sim"), simulator);
        QVERIFY(sim.waitForReadyRead(20000));
        const QString path = QString::fromUtf8(sim.readLine()).trimmed();
        QVERIFY2(path.startsWith(u"/dev/"_s), qPrintable(path));
        for (QString &arg : cli)
            arg.replace(QRegularExpression(u"^--port=.*$"_s), u"--port="_s + path);
        QVERIFY(cli.contains(u"--port="_s + path));
        const CliRun read = testsupport::runCli(cli);
        sim.terminate();
        sim.waitForFinished();
        QVERIFY2(read.exitCode == 0, qPrintable(read.out + read.err));
        QVERIFY2(read.out.startsWith(u"Operation OK"_s), qPrintable(read.out));
        // what the example's settings made the device report
        const qsizetype serial = simulator.indexOf(QRegularExpression(u"^--serial=.*$"_s));
        QVERIFY(serial >= 0);
        QVERIFY2(read.out.contains(simulator.at(serial).section(u'=', 1)), qPrintable(read.out));
    }
};

QTEST_MAIN(TestManPages)
#include "test_manpages.moc"
