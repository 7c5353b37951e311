// Feeds the fuzz regression inputs (tests/data/fuzz/<target>/*) through the
// very checks of the fuzz targets, so an ordinary build keeps every input
// that once found a fault from finding it again. A failing check aborts with
// the input's name printed just before.
#include <QDir>
#include <QFile>
#include <QTest>
#include <cstdint>
#include <cstdio>

#define LLVMFuzzerTestOneInput fuzzCodec
#include "../../fuzz/fuzz_codec.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzSteps
#include "../../fuzz/fuzz_steps.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzSettings
#include "../../fuzz/fuzz_settings.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzTemplate
#include "../../fuzz/fuzz_template.cpp"
#undef LLVMFuzzerTestOneInput
#ifndef _WIN32 // the exchange target talks to the link over a pseudo-terminal
#define LLVMFuzzerTestOneInput fuzzExchange
#include "../../fuzz/fuzz_exchange.cpp"
#undef LLVMFuzzerTestOneInput
#endif

using Target = int (*)(const std::uint8_t *, std::size_t);
Q_DECLARE_METATYPE(Target)

class TestFuzzRegress : public QObject
{
    Q_OBJECT

private slots:
    void inputs_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Target>("target");
        const QList<QPair<QString, Target>> targets = {{QStringLiteral("codec"), &fuzzCodec},
                                                        {QStringLiteral("steps"), &fuzzSteps},
                                                        {QStringLiteral("settings"), &fuzzSettings},
                                                        {QStringLiteral("template"), &fuzzTemplate},
#ifndef _WIN32
                                                        {QStringLiteral("exchange"), &fuzzExchange},
#endif
        };
        int count = 0;
        for (const auto &[name, target] : targets) {
            const QDir dir(QStringLiteral(KASSONIC_TEST_DATA "/fuzz/") + name);
            for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
                QTest::newRow(qPrintable(name + u'/' + file)) << dir.filePath(file) << target;
                ++count;
            }
        }
        QVERIFY2(count > 0, "no regression inputs found");
    }
    void inputs()
    {
        QFETCH(QString, path);
        QFETCH(Target, target);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        std::fprintf(stderr, "feeding %s\n", qPrintable(path));
        QCOMPARE(target(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())), 0);
    }
};

QTEST_GUILESS_MAIN(TestFuzzRegress)
#include "test_fuzzregress.moc"
