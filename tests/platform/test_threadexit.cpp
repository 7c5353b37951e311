// Threads of our own (the operation's worker, the port probes, the history push)
// match regular expressions and then end. On Windows that used to crash the
// program as the thread ended, right after an operation in the window.
#include "platform/ThreadExit.h"

#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

class TestThreadExit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // as main() does, before anything matches a regular expression
        platform::prepareThreadExit();
    }

    void threadsThatMatchedEndCleanly()
    {
        std::atomic<int> matched{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&matched, t] {
                // the kind of match an answer parser does, on a long answer
                const QRegularExpression re(QStringLiteral("^([A-Z]+),(\\d+)(?:,(.*))?$"));
                const QString answer = QStringLiteral("RESULT,%1,").arg(t) + QString(4000, u'x');
                if (re.match(answer).hasMatch())
                    ++matched;
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(matched.load(), 4);
        // and once more after the first ones are gone: a crash at their end would not get here
        std::thread([&matched] {
            if (QRegularExpression(QStringLiteral("\\d+")).match(QStringLiteral("a12")).captured() == u"12")
                ++matched;
        }).join();
        QCOMPARE(matched.load(), 5);
    }
};

QTEST_GUILESS_MAIN(TestThreadExit)
#include "test_threadexit.moc"
