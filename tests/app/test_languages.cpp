// The language choice from the locale and the translated text tables.

#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "platform/LanguageId.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using texts::Table;

namespace {

/** Format directives ("%s", "%.2X", "%1") and text markers ("###1"), sorted. */
QStringList placeholders(const QString &text)
{
    // One alternative per placeholder kind: printf-style directives with optional flags, width,
    // precision and a length modifier such as I64 or ll, so "%.2X" and "%%" match whole;
    // positional "%1", which the first alternative rejects for lack of a conversion letter; and
    // "###" markers.
    static const QRegularExpression pattern(
        u"%[-+ #0]*[0-9]*(?:\\.[0-9]+)?(?:I64|ll|l|h)?[diouxXcsSeEfgG%]|%[0-9]+|###[0-9]+"_s);
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    // Sorted, so two texts compare equal when they hold the same placeholders in any order, each
    // counted as often as it occurs.
    found.sort();
    return found;
}

/** Accelerator marks: '&' not doubled. */
int accelerators(const QString &text)
{
    // Counts single '&' marks; a doubled "&&" is skipped as one unit, so "A && B" counts 0 while
    // "A & B" counts 1.
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (i + 1 < text.size() && text.at(i + 1) == u'&')
            ++i;
        else
            ++count;
    }
    return count;
}

// QChar::isSpace also covers tabs and line breaks, so a leading or trailing CRLF counts as white
// space at that end.
QString leadingSpace(const QString &text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(n).isSpace())
        ++n;
    return text.left(n);
}

QString trailingSpace(const QString &text)
{
    qsizetype n = 0;
    // Walks back from the end: "Error Base " yields one space, "A!\r\nB.\r\n" yields the final
    // CRLF.
    while (n < text.size() && text.at(text.size() - 1 - n).isSpace())
        ++n;
    return text.right(n);
}

/** What differs between a translation and its English entry in anything but the words. */
QStringList formProblems(const QString &english, const QString &translated)
{
    // Every difference is collected rather than stopping at the first; an empty list means the two
    // texts have the same form.
    QStringList problems;
    if (placeholders(english) != placeholders(translated))
        problems << u"placeholders %1 instead of %2"_s.arg(placeholders(translated).join(u' '),
                                                            placeholders(english).join(u' '));
    // Bare '\n' is counted apart from CRLF because the '\n' count includes each CRLF: a CRLF
    // turned into a bare '\n' keeps the second count but changes the first.
    if (english.count(u"\r\n"_s) != translated.count(u"\r\n"_s) || english.count(u'\n') != translated.count(u'\n'))
        problems << u"line breaks differ"_s;
    // Only the number of marks must match, so the mark may move to another letter.
    if (accelerators(english) != accelerators(translated))
        problems << u"%1 accelerator marks instead of %2"_s.arg(accelerators(translated)).arg(accelerators(english));
    const qsizetype tabE = english.indexOf(u'\t');
    const qsizetype tabT = translated.indexOf(u'\t');
    // The shortcut hint is everything from the first tab on and must match exactly: "\tCtrl+O"
    // against "\tStrg+O" fails, and so does a tab on one side only.
    if ((tabE < 0) != (tabT < 0) || (tabE >= 0 && english.mid(tabE) != translated.mid(tabT)))
        problems << u"shortcut hint differs"_s;
    // This also sees line breaks at the ends: in "trailing break lost" both texts hold two CRLFs,
    // so only the trailing white space ("\r\n" against "") tells them apart.
    if (leadingSpace(english) != leadingSpace(translated) || trailingSpace(english) != trailingSpace(translated))
        problems << u"white space at the ends differs"_s;
    return problems;
}

using TableList = QList<Table>;

// The language each table uses after the last selectLanguage, in texts::AllTables order, joined
// with spaces as the localeToTables rows spell them.
QString tableLanguages()
{
    QStringList languages;
    for (const Table table : texts::AllTables)
        languages << texts::language(table);
    return languages.join(u' ');
}

} // namespace

// The cases change the process environment and the selected tables, so each puts the variables
// back itself and cleanup restores English tables and the C locale.
class TestLanguages : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Back to 1033 and the C default locale, so a language or default locale set by one case
        // does not carry into the next.
        texts::selectLanguage(1033);
        QLocale::setDefault(QLocale::c());
    }

    // Every entry the program uses (the non-empty English ones) in every
    // language that has its own version of the table, in the same form.
    void translatedTables_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<TableList>("tables");
        using enum Table;
        // A table missing from a row's list must hold no entries at all for that language.
        QTest::newRow("zh") << u"zh"_s << TableList{Ui, Message, Protocol, Network};
        QTest::newRow("bg") << u"bg"_s << TableList{Ui, Message, DeviceError, Protocol, Confirm, Speed, Network};
        QTest::newRow("cs") << u"cs"_s << TableList{Ui, Message, DeviceError, Confirm, Network};
        QTest::newRow("el") << u"el"_s << TableList{Confirm};
        QTest::newRow("pl") << u"pl"_s << TableList{Ui, Message, DeviceError, Protocol, StatusByte, Speed, Network};
        QTest::newRow("ru") << u"ru"_s << TableList{Ui, Message, DeviceError, Protocol, Confirm, Speed, Network};
        QTest::newRow("sl") << u"sl"_s << TableList{Confirm};
        QTest::newRow("es") << u"es"_s
                            << TableList{Ui, Message, DeviceError, Protocol, Confirm, StatusByte, Speed, Network};
    }
    void translatedTables()
    {
        QFETCH(QString, language);
        QFETCH(TableList, tables);
        QStringList problems;
        // Every table is checked for every language, listed or not, so a stray entry in an
        // unlisted table is caught too.
        for (const Table table : texts::AllTables) {
            const QStringList english = texts::ownEntries(u"en"_s, table);
            const QStringList own = texts::ownEntries(language, table);
            // Both lists must have exactly the table's size, so an entry added to one language
            // alone fails here before any text is compared.
            QCOMPARE(english.size(), texts::size(table));
            QCOMPARE(own.size(), texts::size(table));
            const bool listed = tables.contains(table);
            for (int i = 0; i < texts::size(table); ++i) {
                const QString where = u"%1[%2]"_s.arg(texts::name(table)).arg(i);
                // An unlisted table must stay empty; an empty English entry is one the program
                // does not use, so the translation must be empty as well; otherwise a blank
                // translation is missing; only a present one goes to the form check.
                if (!listed) {
                    if (!own.at(i).isEmpty())
                        problems << where + u": this language has no version of the table"_s;
                } else if (english.at(i).isEmpty()) {
                    if (!own.at(i).isEmpty())
                        problems << where + u": the program does not use this entry"_s;
                } else if (own.at(i).trimmed().isEmpty()) {
                    problems << where + u": missing"_s;
                } else {
                    for (const QString &p : formProblems(english.at(i), own.at(i)))
                        problems << where + u": "_s + p;
                }
            }
        }
        // One failure lists every problem found, each tagged as table[index].
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // The help lists every number that chooses a language or a locale of its own.
    void helpNamesEveryNumber()
    {
        const QString listed = texts::languageNumbersText();
        // Word boundaries let a number followed by a comma or parenthesis still count.
        static const QRegularExpression number(u"\\b[0-9]+\\b"_s);
        QSet<int> named;
        for (auto it = number.globalMatch(listed); it.hasNext();)
            named.insert(it.next().captured().toInt());
        QStringList missing;
        // Tries every 16-bit number; one that chooses a table language or a locale id other than
        // 1024 must appear in the help.
        for (int n = 0; n <= 0xFFFF; ++n) {
            const texts::LanguageChoice choice = texts::choose(n);
            if ((!choice.language.isEmpty() || choice.localeId != 1024) && !named.contains(n))
                missing << QString::number(n);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(u"not in the help: "_s + missing.join(u", "_s)));
        // These are required outright as well, so the test still fails if the scan above found
        // nothing to require.
        for (const int n : {1032, 1060, 1029, 2052, 1033})
            QVERIFY2(named.contains(n), qPrintable(QString::number(n)));
    }

    // The form check itself: each kind of difference is seen.
    void formDifferences_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("translated");
        QTest::addColumn<bool>("same");
        // Each row pairs an English entry with a translation and whether formProblems should find
        // nothing; the words may change freely as long as "###1" survives.
        QTest::newRow("words only") << u"Unsent data to ###1!!!"_s << u"Neodeslaná data do ###1!!!"_s << true;
        QTest::newRow("marker lost") << u"Unsent data to ###1!!!"_s << u"Neodeslaná data!!!"_s << false;
        QTest::newRow("directive added") << u"Error"_s << u"Chyba %d"_s << false;
        QTest::newRow("line break lost") << u"A!\r\nB?"_s << u"A! B?"_s << false;
        QTest::newRow("trailing break lost") << u"A!\r\nB.\r\n"_s << u"A!\r\nB.\r\nx"_s << false;
        // The '&' moved to another letter still counts as one mark, so it passes; dropping it does
        // not.
        QTest::newRow("accelerator moved") << u"&Open...\tCtrl+O"_s << u"Ote&vřít...\tCtrl+O"_s << true;
        QTest::newRow("accelerator lost") << u"&Open...\tCtrl+O"_s << u"Otevřít...\tCtrl+O"_s << false;
        // English has no mark, since "&&" is a literal ampersand, but "A & B" has one, so the
        // counts 0 and 1 differ.
        QTest::newRow("doubled & is no mark") << u"A && B"_s << u"A & B"_s << false;
        QTest::newRow("shortcut translated") << u"&Open...\tCtrl+O"_s << u"&Otevřít...\tStrg+O"_s << false;
        QTest::newRow("trailing space lost") << u"Error Base "_s << u"Chyba"_s << false;
    }
    void formDifferences()
    {
        QFETCH(QString, english);
        QFETCH(QString, translated);
        QFETCH(bool, same);
        QCOMPARE(formProblems(english, translated).isEmpty(), same);
    }

    // Texts given in a language where the program names them are used exactly.
    void namedTexts_data()
    {
        QTest::addColumn<int>("languageNumber");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("text");
        // Greek (1032) and Slovenian (1060) select their own Confirm table, as localeToTables
        // shows, yet entry 7 still comes out in English.
        QTest::newRow("cs 7") << 1029 << 7 << u"Autentikační soubor je CHYBNÝ!"_s;
        QTest::newRow("bg 7") << 1026 << 7 << u"Грешка при проверка на автентичността на файла!"_s;
        QTest::newRow("ru 7") << 1049 << 7 << u"Ошибка аутентификации файла!"_s;
        QTest::newRow("es 7") << 3082 << 7 << u"Error autenticación de archivo!"_s;
        QTest::newRow("el 7 is English") << 1032 << 7 << u"File Authentication FAILED!"_s;
        QTest::newRow("sl 7 is English") << 1060 << 7 << u"File Authentication FAILED!"_s;
        QTest::newRow("cs 5") << 1029 << 5 << u"Prosím, zadejte údaje pro"_s;
        QTest::newRow("cs 6") << 1029 << 6 << u"Prosím, zadejte všechny údaje pro"_s;
        QTest::newRow("ru 5") << 1049 << 5 << u"Введите данные"_s;
        QTest::newRow("es 5") << 3082 << 5 << u"Introducir los datos"_s;
        QTest::newRow("es 6") << 3082 << 6 << u"Introducir todos los datos"_s;
    }
    void namedTexts()
    {
        QFETCH(int, languageNumber);
        QFETCH(int, entry);
        // selectLanguage switches the tables, and ConfirmTexts then reads the entry from the
        // selected Confirm table.
        texts::selectLanguage(languageNumber);
        QTEST(ConfirmTexts(entry), "text");
    }

    // From the locale of the environment to the Windows language number, the
    // locale number stored and the language of each table (in the order
    // UiTexts MessageTexts DeviceErrorTexts ProtocolTexts StatusByteTexts
    // ConfirmTexts SpeedTexts).
    void localeToTables_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<int>("languageNumber");
        QTest::addColumn<int>("localeId");
        QTest::addColumn<QString>("tables");
        // One language per table in texts::AllTables order; Chinese has Ui, Message, Protocol and
        // Network in translatedTables, so positions 1, 2, 4 and 8 read zh and the rest fall back
        // to en.
        const QString english = u"en en en en en en en en"_s;
        const QString spanish = u"es es es es es es es es"_s;
        const QString russian = u"ru ru ru ru en ru ru ru"_s;
        const QString chinese = u"zh zh en zh en en en zh"_s;

        // The Windows number comes from userDefault; the locale id comes from selectLanguage,
        // which gives 1024 where the program keeps no locale of its own.
        QTest::newRow("cs_CZ") << u"cs_CZ.UTF-8"_s << 1029 << 1029 << u"cs cs cs en en cs en cs"_s;
        QTest::newRow("bg_BG") << u"bg_BG.UTF-8"_s << 1026 << 1026 << u"bg bg bg bg en bg bg bg"_s;
        QTest::newRow("pl_PL") << u"pl_PL.UTF-8"_s << 1045 << 1045 << u"pl pl pl pl pl en pl pl"_s;
        QTest::newRow("ru_RU") << u"ru_RU.UTF-8"_s << 1049 << 1049 << russian;
        // Moldovan Russian gets 2073 but keeps English and 1024, while Uzbek Cyrillic (2115)
        // stores that same 2073 with Russian tables: the number stored is decided apart from the
        // number derived.
        QTest::newRow("ru_MD") << u"ru_MD"_s << 2073 << 1024 << english; // 2073 is not in the language rule
        // Kazakh and Kyrgyz keep their own numbers but select the Russian tables and store
        // Russian's 1049.
        QTest::newRow("kk_KZ Russian tables") << u"kk_KZ.UTF-8"_s << 1087 << 1049 << russian;
        QTest::newRow("ky_KG Russian tables") << u"ky_KG.UTF-8"_s << 1088 << 1049 << russian;
        QTest::newRow("uz cyrillic stores 2073") << u"uz_UZ.UTF-8@cyrillic"_s << 2115 << 2073 << russian;
        QTest::newRow("uz latin") << u"uz_UZ.UTF-8"_s << 1091 << 1024 << english;
        QTest::newRow("uk_UA stays English") << u"uk_UA.UTF-8"_s << 1058 << 1024 << english;
        QTest::newRow("be_BY stays English") << u"be_BY.UTF-8"_s << 1059 << 1024 << english;
        // 3082 stores 1034, and a Spanish territory without its own number falls back to 3082;
        // es_US with 21514 stays English.
        QTest::newRow("es_ES stores 1034") << u"es_ES.UTF-8"_s << 3082 << 1034 << spanish;
        QTest::newRow("es_MX") << u"es_MX.UTF-8"_s << 2058 << 2058 << spanish;
        QTest::newRow("es_AR") << u"es_AR.UTF-8"_s << 11274 << 11274 << spanish;
        QTest::newRow("es_PR") << u"es_PR"_s << 20490 << 20490 << spanish;
        QTest::newRow("es_US is not in the rule") << u"es_US.UTF-8"_s << 21514 << 1024 << english;
        QTest::newRow("es other territory") << u"es_GQ"_s << 3082 << 1034 << spanish;
        QTest::newRow("zh_CN") << u"zh_CN.UTF-8"_s << 2052 << 2052 << chinese;
        // Taiwan's 1028 and bare zh_Hans, which derives 4, both store 2052.
        QTest::newRow("zh_TW stores 2052") << u"zh_TW.UTF-8"_s << 1028 << 2052 << chinese;
        QTest::newRow("zh_HK") << u"zh_HK.UTF-8"_s << 3076 << 3076 << chinese;
        QTest::newRow("zh_SG") << u"zh_SG.UTF-8"_s << 4100 << 4100 << chinese;
        QTest::newRow("zh_Hans") << u"zh_Hans"_s << 4 << 2052 << chinese;
        QTest::newRow("zh_MO is not in the rule") << u"zh_MO"_s << 5124 << 1024 << english;
        // German keeps its locale id for 1031, 3079 and 2055 but has no tables, so its texts stay
        // English; Luxembourg's 4103 stores 1024.
        QTest::newRow("de_DE 1031 stays English") << u"de_DE.UTF-8"_s << 1031 << 1031 << english;
        QTest::newRow("de_AT") << u"de-AT"_s << 3079 << 3079 << english;
        QTest::newRow("de_CH") << u"de_CH.UTF-8"_s << 2055 << 2055 << english;
        QTest::newRow("de_LU") << u"de_LU.UTF-8"_s << 4103 << 1024 << english;
        // Greek and Slovenian change only the sixth table, Confirm.
        QTest::newRow("el_GR confirmation only") << u"el_GR.UTF-8"_s << 1032 << 1032 << u"en en en en en el en en"_s;
        QTest::newRow("sl_SI confirmation only") << u"sl_SI.UTF-8"_s << 1060 << 1060 << u"en en en en en sl en en"_s;
        QTest::newRow("mk_MK own number") << u"mk_MK.UTF-8"_s << 1071 << 1071 << english;
        QTest::newRow("ka_GE own number") << u"ka_GE.UTF-8"_s << 1079 << 1079 << english;
        // English numbers and the C and POSIX locales all store 1024; C, POSIX and an English
        // territory without its own number give 1033.
        QTest::newRow("en_US") << u"en_US.UTF-8"_s << 1033 << 1024 << english;
        QTest::newRow("en_GB") << u"en_GB.UTF-8"_s << 2057 << 1024 << english;
        QTest::newRow("en other territory") << u"en_PH"_s << 1033 << 1024 << english;
        QTest::newRow("fr_FR") << u"fr_FR.UTF-8"_s << 1036 << 1024 << english;
        QTest::newRow("C") << u"C.UTF-8"_s << 1033 << 1024 << english;
        QTest::newRow("POSIX") << u"POSIX"_s << 1033 << 1024 << english;
    }
    void localeToTables()
    {
        QFETCH(QString, localeName);
        const QByteArray saved = qgetenv("LC_ALL");
        // LC_ALL is set only for the userDefault call and put back before any QTEST, since a
        // failing QTEST returns and would skip the restore.
        qputenv("LC_ALL", localeName.toUtf8());
        const int languageNumber = platform::languageid::userDefault();
        qputenv("LC_ALL", saved);
        QTEST(languageNumber, "languageNumber");
        // selectLanguage returns the locale id and switches the tables that tableLanguages reads
        // next.
        QTEST(texts::selectLanguage(languageNumber), "localeId");
        QTEST(tableLanguages(), "tables");
    }

    // POSIX order: LC_ALL over LC_MESSAGES over LANG; the first one set decides.
    void environmentOrder_data()
    {
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcMessages");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<int>("languageNumber");
        // An empty QByteArray means the variable is unset for the run, not set to an empty value.
        QTest::newRow("LANG alone") << QByteArray() << QByteArray() << "pl_PL.UTF-8"_ba << 1045;
        QTest::newRow("LC_MESSAGES over LANG") << QByteArray() << "ru_RU.UTF-8"_ba << "pl_PL.UTF-8"_ba << 1049;
        QTest::newRow("LC_ALL over both") << "bg_BG.UTF-8"_ba << "ru_RU.UTF-8"_ba << "pl_PL.UTF-8"_ba << 1026;
        // LC_ALL=C wins over a Czech LANG and gives 1033: the first variable set decides even when
        // it names no real language.
        QTest::newRow("LC_ALL=C decides") << "C"_ba << QByteArray() << "cs_CZ.UTF-8"_ba << 1033;
    }
    void environmentOrder()
    {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcMessages);
        QFETCH(QByteArray, lang);
        const char *names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        const QByteArray values[] = {lcAll, lcMessages, lang};
        QByteArray saved[3];
        // Each variable is saved and then set or unset; all three are put back before the check,
        // as in localeToTables.
        for (int i = 0; i < 3; ++i) {
            saved[i] = qgetenv(names[i]);
            if (values[i].isEmpty())
                qunsetenv(names[i]);
            else
                qputenv(names[i], values[i]);
        }
        const int languageNumber = platform::languageid::userDefault();
        for (int i = 0; i < 3; ++i)
            qputenv(names[i], saved[i]);
        QTEST(languageNumber, "languageNumber");
    }

    // --language=NUMBER (a support call) wins over the locale; the chosen
    // locale becomes the program's default locale.
    void languageOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("languageNumber");
        QTest::addColumn<int>("localeId");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("uiLanguage");
        QTest::addColumn<QLocale::Language>("localeLanguage");
        // the environment is ru_RU
        QTest::newRow("none: the locale") << QStringList{} << 1049 << 1049 << QString() << u"ru"_s << QLocale::Russian;
        QTest::newRow("Czech") << QStringList{u"--language=1029"_s} << 1029 << 1029 << QString() << u"cs"_s
                               << QLocale::Czech;
        QTest::newRow("3082 stores 1034") << QStringList{u"--language=3082"_s} << 3082 << 1034 << QString() << u"es"_s
                                          << QLocale::Spanish;
        QTest::newRow("German, English tables") << QStringList{u"--language=1031"_s} << 1031 << 1031 << QString()
                                                << u"en"_s << QLocale::German;
        // 1033 stores 1024, and with 1024 the default locale is the system's own, whatever its
        // language.
        QTest::newRow("English") << QStringList{u"--language=1033"_s} << 1033 << 1024 << QString() << u"en"_s
                                 << QLocale::system().language(); // 1024: the system's own locale
        // Of two --language options the last one wins.
        QTest::newRow("last one wins") << QStringList{u"--language=1029"_s, u"--language=2052"_s} << 2052 << 2052
                                       << QString() << u"zh"_s << QLocale::Chinese;
        // A value that is not a plain unsigned number up to 65535 is refused: letters, 65536, a
        // leading '+' and an empty value all are. The whole argument is reported, and the locale
        // decides.
        QTest::newRow("not a number") << QStringList{u"--language=cs"_s} << 1049 << 1049 << u"--language=cs"_s
                                      << u"ru"_s << QLocale::Russian;
        QTest::newRow("too big") << QStringList{u"--language=65536"_s} << 1049 << 1049 << u"--language=65536"_s
                                 << u"ru"_s << QLocale::Russian;
        QTest::newRow("signed") << QStringList{u"--language=+1029"_s} << 1049 << 1049 << u"--language=+1029"_s
                                << u"ru"_s << QLocale::Russian;
        QTest::newRow("empty") << QStringList{u"--language="_s} << 1049 << 1049 << u"--language="_s << u"ru"_s
                               << QLocale::Russian;
    }
    void languageOption()
    {
        QFETCH(QStringList, arguments);
        // A program name goes first, as in the list main passes from QApplication::arguments.
        arguments.prepend(u"kassonic"_s);
        const QByteArray saved = qgetenv("LC_ALL");
        qputenv("LC_ALL", "ru_RU.UTF-8");
        QString refused;
        // Same order as main: the option is checked first, then CKassonicApp is built from the
        // same arguments.
        startup::languageFromArguments(arguments, &refused);
        CKassonicApp app(arguments);
        // Read before LC_ALL is put back, since with 1024 the default locale follows the system's.
        const QLocale::Language localeLanguage = QLocale().language();
        qputenv("LC_ALL", saved);
        QTEST(refused, "refused");
        QTEST(app.LanguageNumber, "languageNumber");
        QTEST(app.settings.LocaleId, "localeId");
        QTEST(texts::language(Table::Ui), "uiLanguage");
        QTEST(localeLanguage, "localeLanguage");
    }
};

QTEST_GUILESS_MAIN(TestLanguages)
#include "test_languages.moc"
