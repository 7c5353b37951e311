// The command line of kassonic-cli as its table reads it: options before and after the command,
// the forms of a value, and the refusals that name what is wrong.
#include "cli/CliOptions.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Calls CliOptions::parse on argument lists without starting any process, then compares either the
// refusal text or a one-line summary of the parsed fields.
class TestCliOptions : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error"); // empty: parsed
        // Built by parse() from the fields in a fixed order; it stays empty for rows that are
        // refused.
        QTest::addColumn<QString>("summary");
        QTest::newRow("globals and read") << QStringList{u"--json"_s, u"--country=kz"_s, u"--layout=1"_s, u"read"_s}
                                          << QString() << u"read KZ layout 1 json"_s;
        // --set A=1=2 splits at the first '=', giving key A and value 1=2. --set=B= is accepted
        // with an empty value, and the pairs keep their command-line order.
        QTest::newRow("set joined and apart, in order")
            << QStringList{u"fiscalise"_s, u"a.fsc"_s, u"--set"_s, u"A=1=2"_s, u"--set=B="_s, u"--yes"_s}
            << QString() << u"fiscalise [a.fsc] sets A=1=2,B= yes"_s;
        QTest::newRow("choice and operation") << QStringList{u"fiscalise"_s, u"--choice"_s, u"K=0"_s,
                                                             u"--operation=1"_s, u"a.fsc"_s}
                                              << QString() << u"fiscalise [a.fsc] choices K=0 operation 1"_s;
        QTest::newRow("sync-clock after the command") << QStringList{u"read"_s, u"--sync-clock=yes"_s} << QString()
                                                      << u"read sync"_s;
        // --help yields a help result even though an unknown option follows it.
        QTest::newRow("help wins") << QStringList{u"--help"_s, u"--bogus"_s} << QString() << u"help"_s;
        QTest::newRow("simulate keeps the rest") << QStringList{u"simulate"_s, u"--preset=fiscalised"_s, u"x"_s}
                                                 << QString() << u"simulate rest --preset=fiscalised,x"_s;
        QTest::newRow("template save") << QStringList{u"template"_s, u"save"_s, u"a.fsc"_s, u"K=V"_s} << QString()
                                       << u"template save [a.fsc,K=V]"_s;

        QTest::newRow("set without a value") << QStringList{u"fiscalise"_s, u"a.fsc"_s, u"--set"_s} << u"--set takes KEY=VALUE"_s
                                             << QString();
        // Unlike an empty value, an empty key, as in --set==1, is refused.
        QTest::newRow("set with an empty key") << QStringList{u"fiscalise"_s, u"a.fsc"_s, u"--set==1"_s}
                                               << u"--set takes KEY=VALUE"_s << QString();
        // An option of another command is refused with the command's name. The same option before
        // any command is refused without a name, because only global options may come first.
        QTest::newRow("an option of another command") << QStringList{u"read"_s, u"--yes"_s}
                                                      << u"unknown option --yes for read"_s << QString();
        QTest::newRow("a command option before the command") << QStringList{u"--yes"_s, u"read"_s}
                                                             << u"unknown option --yes"_s << QString();
        QTest::newRow("a flag given a value") << QStringList{u"--json=1"_s, u"read"_s} << u"unknown option --json=1"_s
                                              << QString();
        QTest::newRow("required option") << QStringList{u"send-certificates"_s}
                                         << u"send-certificates needs --p12=FILE"_s << QString();
        QTest::newRow("layout out of range") << QStringList{u"--layout=3"_s, u"read"_s} << u"--layout takes 0, 1 or 2"_s
                                             << QString();
        QTest::newRow("negative operation") << QStringList{u"fiscalise"_s, u"a.fsc"_s, u"--operation=-1"_s}
                                            << u"--operation takes a number"_s << QString();
        QTest::newRow("sub-command missing") << QStringList{u"template"_s} << u"template needs show or save"_s
                                             << QString();
        QTest::newRow("two files to show") << QStringList{u"template"_s, u"show"_s, u"a"_s, u"b"_s}
                                           << u"template show takes one template file"_s << QString();
        QTest::newRow("arguments to read") << QStringList{u"read"_s, u"x"_s} << u"read takes no arguments"_s
                                           << QString();
    }
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QFETCH(QString, summary);
        QString why;
        const std::optional<CliOptions> o = CliOptions::parse(args, &why);
        QCOMPARE(why, error);
        QCOMPARE(o.has_value(), error.isEmpty());
        if (!o)
            return;
        // The summary's order is command, subcommand, positionals in brackets, country, layout,
        // sets, choices, operation, the flags, then the simulator's remaining arguments, whatever
        // order the arguments had.
        QStringList parts{o->command};
        if (!o->subcommand.isEmpty())
            parts << o->subcommand;
        if (!o->positional.isEmpty())
            parts << u'[' + o->positional.join(u',') + u']';
        if (!o->country.isEmpty())
            parts << o->country;
        // layout and operation count as unset when negative, and country when empty.
        if (o->layout >= 0)
            parts << u"layout %1"_s.arg(o->layout);
        const auto pairs = [](const QList<QPair<QString, QString>> &list) {
            QStringList out;
            for (const auto &[k, v] : list)
                out << k + u'=' + v;
            return out.join(u',');
        };
        if (!o->sets.isEmpty())
            parts << u"sets "_s + pairs(o->sets);
        if (!o->choices.isEmpty())
            parts << u"choices "_s + pairs(o->choices);
        if (o->operation >= 0)
            parts << u"operation %1"_s.arg(o->operation);
        if (o->yes)
            parts << u"yes"_s;
        if (o->json)
            parts << u"json"_s;
        if (o->syncClock)
            parts << u"sync"_s;
        if (!o->simulatorArgs.isEmpty())
            parts << u"rest "_s + o->simulatorArgs.join(u',');
        QCOMPARE(parts.join(u' '), summary);
    }

    void usageListsEveryCommandAndOption()
    {
        // Each row reaches the help: a command, its options under it, the globals in the usage line.
        const QString usage = CliOptions::usage();
        // Each string is a line or fragment the help must contain; renaming a command or option
        // means changing it here too.
        for (const QString &name : {u"  fiscalise FILE.fsc [--set KEY=VALUE]... [--operation=N] [--choice KEY=VALUE]... [--yes]"_s,
                                    u"  send-certificates --p12=FILE [--server-cert=FILE] [--yes]"_s,
                                    u"  template show FILE.fsc"_s, u"  template save FILE.fsc KEY=VALUE..."_s,
                                    u"[--sync-clock=ask|yes|no]"_s, u"  --country=XX      the country page (this build: "_s})
            QVERIFY2(usage.contains(name), qPrintable(name));
        // Every line of the help must fit in 100 characters.
        for (const QString &line : usage.split(u'\n'))
            QVERIFY2(line.size() <= 100, qPrintable(line));
    }
};

QTEST_MAIN(TestCliOptions)
#include "test_clioptions.moc"
