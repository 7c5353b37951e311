/*
 * Enforces the library layering of the source tree. The library lines of the build file are parsed
 * into a folder-to-library map and a link graph, and every #include of a path with a folder is
 * checked against them. librariesOf feeds Layers, and Layers::check finds the library of the
 * including file and of the included header, then asks whether the first reaches the second
 * through links. The tests run the checker on a small made-up build text and then over every
 * source file under src/. They also reject OS conditionals outside the platform layer and the
 * OS-specific files.
 */
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// The link lines of src/CMakeLists.txt are the architecture: a file of one
// library may include headers only of the libraries that library links,
// directly or through others. The linker does not see a header-only breach.
namespace {

// One library as its build line declares it: the name, the folder below src/, and only those
// linked targets that are project libraries.
struct Library
{
    QString name;
    QString folder;
    QStringList links;
};

// One forbidden include: the file, its 1-based line, the quoted path, and the libraries of the
// including file and of the header.
struct Breach
{
    QString file;
    qsizetype line;
    QString include;
    QString from;
    QString to;
};

// Matches each line that starts a kassonic_library( call: capture 1 is the name, 2 the folder, and
// 3 the rest up to the closing parenthesis. From the rest only words starting with kassonic_ are
// kept. So kassonic_library(kassonic_c c kassonic_b ZLIB::ZLIB) gives folder c and links
// kassonic_b.
QList<Library> librariesOf(const QString &cmake)
{
    QList<Library> out;
    static const QRegularExpression row(QStringLiteral(R"(^\s*kassonic_library\(\s*(\w+)\s+(\S+)([^)]*)\))"),
                                        QRegularExpression::MultilineOption);
    for (auto m = row.globalMatch(cmake); m.hasNext();) {
        const auto hit = m.next();
        Library lib{.name = hit.captured(1), .folder = hit.captured(2), .links = {}};
        for (const QString &word :
             hit.captured(3).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            if (word.startsWith(QLatin1String("kassonic_")))
                lib.links << word;
        out << lib;
    }
    return out;
}

class Layers
{
public:
    explicit Layers(const QList<Library> &libs)
    {
        for (const Library &lib : libs) {
            m_folders.insert(lib.folder, lib.name);
            m_links.insert(lib.name, lib.links);
        }
    }

    /** The library a file under src/ belongs to: the deepest folder that builds one. */
    QString libraryOf(const QString &relPath) const
    {
        // Walks up from the file's folder, so for b/ui/x.cpp it tries b/ui first and a sub-library
        // wins over its parent. A path with no folder, or one whose folders build nothing, gives
        // an empty name.
        QString dir = relPath.section(QLatin1Char('/'), 0, -2);
        while (!dir.isEmpty()) {
            if (m_folders.contains(dir))
                return m_folders.value(dir);
            dir = dir.section(QLatin1Char('/'), 0, -2);
        }
        return {};
    }

    // A depth-first walk over direct and indirect links. seen stops it from revisiting a library,
    // so cycles in the links still end. A library may always include itself.
    bool mayInclude(const QString &from, const QString &to) const
    {
        if (from == to)
            return true;
        QSet<QString> seen;
        QStringList todo{from};
        while (!todo.isEmpty()) {
            const QString lib = todo.takeLast();
            for (const QString &next : m_links.value(lib)) {
                if (next == to)
                    return true;
                if (!seen.contains(next)) {
                    seen.insert(next);
                    todo << next;
                }
            }
        }
        return false;
    }

    /** Breaches in one file's text; includes of folders without a library (constants) are free. */
    QList<Breach> check(const QString &relPath, const QString &text) const
    {
        QList<Breach> out;
        const QString from = libraryOf(relPath);
        // Only quoted includes whose path holds a slash are checked; angle-bracket includes and
        // bare names such as x.h are skipped. Whitespace is allowed before and after the #.
        static const QRegularExpression inc(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+/[^"]+)")re"));
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const auto m = inc.match(lines.at(i));
            if (!m.hasMatch())
                continue;
            const QString to = libraryOf(m.captured(1));
            // An empty library on either side means no rule applies. That covers a file outside
            // every library and a header in a folder that builds none, such as protocol/ in the
            // test.
            if (!to.isEmpty() && !from.isEmpty() && !mayInclude(from, to))
                out << Breach{relPath, i + 1, m.captured(1), from, to};
        }
        return out;
    }

private:
    QHash<QString, QString> m_folders;
    QHash<QString, QStringList> m_links;
};

// One line per breach, starting with file:line, for the failure message.
QString format(const QList<Breach> &breaches)
{
    QStringList lines;
    for (const Breach &b : breaches)
        lines << QStringLiteral("%1:%2 includes \"%3\": %4 does not link %5")
                     .arg(b.file)
                     .arg(b.line)
                     .arg(b.include, b.from, b.to);
    return lines.join(QLatin1Char('\n'));
}

/** Every source file under src/, by its path below src/, with its text. */
QMap<QString, QString> sources()
{
    // KASSONIC_SOURCE_DIR is a string literal joined to /src by literal concatenation. Files that
    // cannot be opened are skipped. Keys drop the src path and its slash, and the map keeps them
    // sorted, so reports come in path order.
    const QString src = QStringLiteral(KASSONIC_SOURCE_DIR "/src");
    QMap<QString, QString> out;
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            out.insert(path.mid(src.size() + 1), QString::fromUtf8(f.readAll()));
    }
    return out;
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    // In the build text below, c links b, which links a; d links a; and b/ui is its own library
    // linking only b. So b may include a, and c reaches a through b. b and d may not include each
    // other, b/ui may not include c, and b may not include b/ui.
    void checkerFindsBreaches_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("breaches");
        QTest::newRow("down") << "b/x.cpp"
                              << "#include \"a/y.h\"\n"
                              << 0;
        QTest::newRow("through a link of a link") << "c/x.cpp"
                                                  << "#include \"a/y.h\"\n"
                                                  << 0;
        QTest::newRow("same library, own folder") << "b/x.cpp"
                                                  << "#include \"x.h\"\n#include \"b/z.h\"\n"
                                                  << 0;
        QTest::newRow("constants folder") << "a/x.cpp"
                                          << "#include \"protocol/P.h\"\n"
                                          << 0;
        QTest::newRow("up") << "a/x.cpp"
                            << "#include \"b/y.h\"\n"
                            << 1;
        QTest::newRow("sideways") << "b/x.cpp"
                                  << "#include <QString>\n  #  include \"d/y.h\"\n"
                                  << 1;
        QTest::newRow("sub-library is its own") << "b/ui/x.cpp"
                                                << "#include \"c/y.h\"\n"
                                                << 1;
        QTest::newRow("parent of a sub-library") << "b/x.cpp"
                                                 << "#include \"b/ui/w.h\"\n"
                                                 << 1;
    }

    void checkerFindsBreaches()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(int, breaches);
        // Qt6::Core and ZLIB::ZLIB are not kept as links, since they do not start with kassonic_.
        const QString cmake = QStringLiteral("kassonic_library(kassonic_a a Qt6::Core)\n"
                                             "kassonic_library(kassonic_b b kassonic_a)\n"
                                             "kassonic_library(kassonic_c c kassonic_b ZLIB::ZLIB)\n"
                                             "kassonic_library(kassonic_d d kassonic_a)\n"
                                             "kassonic_library(kassonic_bui b/ui kassonic_b)\n");
        const Layers layers(librariesOf(cmake));
        QCOMPARE(layers.check(file, text).size(), breaches);
    }

    // The OS differs only in the platform layer and in the files named *_unix.cpp / *_win.cpp.
    void osSwitchesOnlyInTheOsLayer()
    {
        // Matches a conditional directive that names a Windows macro, any Q_OS_ macro, __linux__
        // or __unix__ anywhere after it.
        static const QRegularExpression osSwitch(
            QStringLiteral(R"re(^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|Q_OS_\w+|__linux__|__unix__)\b)re"));
        static const QRegularExpression osFile(QStringLiteral("_(unix|win)\\.cpp$"));
        QStringList found;
        const QMap<QString, QString> files = sources();
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            if (file.key().startsWith(QLatin1String("platform/")) || file.key().contains(osFile))
                continue;
            const QStringList lines = file.value().split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (osSwitch.match(lines.at(i)).hasMatch())
                    found << QStringLiteral("%1:%2: %3").arg(file.key()).arg(i + 1).arg(lines.at(i).trimmed());
        }
        // The minimum count makes the test fail if the source folder was not found, instead of
        // passing with nothing checked.
        QVERIFY(files.size() >= 100);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    void sourcesKeepToTheLinkLines()
    {
        const QString src = QStringLiteral(KASSONIC_SOURCE_DIR "/src");
        QFile cmake(src + QStringLiteral("/CMakeLists.txt"));
        QVERIFY(cmake.open(QIODevice::ReadOnly));
        const QList<Library> libs = librariesOf(QString::fromUtf8(cmake.readAll()));
        // Fewer than 15 libraries means the build lines were not parsed, which would leave every
        // include unchecked.
        QVERIFY2(libs.size() >= 15, "the library lines of src/CMakeLists.txt were not found");
        const Layers layers(libs);

        QList<Breach> breaches;
        const QMap<QString, QString> files = sources();
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            breaches << layers.check(file.key(), file.value());
        QVERIFY2(files.size() >= 100,
                 qPrintable(QStringLiteral("only %1 files found under %2").arg(files.size()).arg(src)));
        QVERIFY2(breaches.isEmpty(), qPrintable(format(breaches)));
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "test_layers.moc"
