// The service history through the window's page: each operation of the Czech page leaves one row
// with what it did, and its protocol is written from the page.

#include "app/KassonicApp.h"
#include "app/ui/MessageBox.h"
#include "countries/ui/CFiscViewCZ.h"
#include "history/HistoryStore.h"
#include "protocol/Protocol.h"
#include "support/PageFixture.h"
#include "support/ProgramFixture.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;
using TestPage = RefusingPage<CFiscViewCZ>;

// Drives the Czech fiscal page against a simulated device and then checks the service-history
// store. init() deletes the history file so that each test counts only its own rows, and rows()
// reopens the store from the application data folder after each operation. The page is filled
// through fill() and driven by clicking its Read and Send controls, and waitIdle() lets the
// operation end before the store is read. One test prints the protocol to PDF through the page's
// button and reads it back with pdftotext. The data-driven test compares what a row records as
// written with the device trace stored in that same row.
class TestPageHistory : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and shared by every test; its AppDataFolder locates the history
    // file and its CurrentModel gives the checksum mode.
    std::unique_ptr<CKassonicApp> m_app;
    // Started in init() and stopped in cleanup(), so each test talks to a freshly started
    // simulated device.
    SimulatedPort m_port;
    // Holds the PDF written by the protocol button; it is checked for validity in initTestCase
    // before any test uses it.
    QTemporaryDir m_dir;

    // Opens a new store on each call, so the result is what the page has written to the file by
    // then; the empty filter reads every row, which the row counts in the tests rely on.
    QList<history::HistoryRow> rows()
    {
        history::HistoryStore store(history::HistoryStore::fileIn(m_app->AppDataFolder));
        return store.find({});
    }

    // Values are paired with fields by index; the register id and fiscal memory number equal the
    // serial and memory number that init() gives the device, so only a test that changes the
    // device side makes them differ.
    static void fill(CFiscViewCZ &page)
    {
        const QStringList values{u"VT100234"_s, u"50100234"_s, u"CZ12345678"_s, u"12"_s, u"345"_s};
        const FormCZ::Field order[] = {FormCZ::CashRegisterId, FormCZ::FiscalMemoryNo, FormCZ::TaxNo,
                                       FormCZ::PremisesUnitNo, FormCZ::PremisesId};
        // The bound 5 must match the length of both values and order.
        for (int i = 0; i < 5; ++i)
            page.fieldEdit(order[i])->setText(values[i]);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The program runs as the Czech variant; later pages and the port setup read its model and
        // data folder.
        m_app = startProgram({u"kassonic"_s, u"--country=CZ"_s});
        QVERIFY(m_app);
        QVERIFY(!m_app->AppDataFolder.isEmpty());
        // Keeps message boxes from blocking; the "other device" case relies on the question it
        // raises being answered with No.
        MessageBox::setNonInteractive(true);
    }

    void init()
    {
        // Removing the file makes the row counts of each test start from zero.
        QFile::remove(history::HistoryStore::fileIn(m_app->AppDataFolder));
        QVERIFY(m_port.start());
        // The device uses the program's checksum mode so that its frames and the page's agree.
        m_port.device().setChecksumMode(m_app->CurrentModel.FirmPars.ChecksumMode);
        // Serial and memory number match fill(), so a registration goes to the device the form
        // names.
        m_port.device().setSerialNo(u"VT100234"_s);
        m_port.device().setFiscalMemoryNo(u"50100234"_s);
    }
    void cleanup()
    {
        // Faults and the P3 error set by a test are cleared before the port stops, so the next
        // test's device starts without them.
        m_port.device().setFaults({});
        m_port.device().setParameterError(3, 0);
        m_port.stop();
    }

    void readAndRegistrationLeaveARowEach()
    {
        TestPage page;
        page.OnInitialUpdate();
        // The protocol button stays hidden until an operation has left a row.
        QVERIFY(!page.protocolButton()->isVisibleTo(&page));
        qobject_cast<QPushButton *>(page.controlById(CFiscView::ReadId))->click();
        QVERIFY(waitIdle(page));
        QCOMPARE(rows().size(), 1);
        // A Read alone leaves one row, carrying the serial the device reported.
        QCOMPARE(rows().first().operation, history::kind::Read);
        QCOMPARE(rows().first().serial, u"VT100234"_s);
        QVERIFY(rows().first().ok);
        QVERIFY(page.protocolButton()->isVisibleTo(&page));

        fill(page);
        qobject_cast<QPushButton *>(page.controlById(CFiscView::SendId))->click();
        QVERIFY(waitIdle(page));
        QVERIFY(page.LastOperationOk());
        const QList<history::HistoryRow> all = rows();
        QCOMPARE(all.size(), 2);
        const history::HistoryRow &registration =
            all[0].operation == history::kind::Registration ? all[0] : all[1];
        QCOMPARE(registration.operation, history::kind::Registration);
        QCOMPARE(registration.fiscalBefore, std::optional<bool>(false));
        QCOMPARE(registration.fiscalAfter, std::optional<bool>(true));
        // The page's registration records an empty instance and the country CZ.
        QCOMPARE(registration.instance, QString());
        QCOMPARE(registration.country, u"CZ"_s);
        // What is on record is what the device received.
        QStringList recorded;
        // Only entries named "0xC2 " plus a text are parameter texts; mid(5) drops that
        // five-character prefix and a non-empty value follows after a comma, so "0xC2 P1" with
        // "VT100234" gives "P1,VT100234" and "0xC2 P200" with no value gives "P200", the form the
        // port records.
        for (const history::SentValue &v : registration.sent) {
            if (v.name.startsWith(u"0xC2 "_s))
                recorded.append(v.name.mid(5) + (v.value.isEmpty() ? QString() : u',' + v.value));
        }
        QCOMPARE(recorded, m_port.texts(protocol::Parameter));

        // Its protocol, from the page.
        const QString pdf = m_dir.filePath(u"page.pdf"_s);
        // The next file name answers the save dialog, so the click writes the PDF without a
        // prompt.
        MessageBox::setNextFileName(pdf);
        page.protocolButton()->click();
        QProcess text;
        // The "-" argument makes pdftotext write the extracted text to standard output; the check
        // needs pdftotext on the path.
        text.start(u"pdftotext"_s, {pdf, u"-"_s});
        QVERIFY(text.waitForFinished(30000));
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(content.contains(u"registrace"_s) && content.contains(u"CZ12345678"_s), qPrintable(content));
    }

    // Each row names a fault and the outcome the single history row must report.
    void theRowSaysWhatTheDeviceTook_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("success") << u"none"_s << u"ok"_s;
        QTest::newRow("declined at the device question") << u"other device"_s << u"failed"_s;
        QTest::newRow("refused at P3") << u"P3"_s << u"failed"_s;
        QTest::newRow("stopped before P200") << u"stop"_s << u"failed"_s;
    }
    void theRowSaysWhatTheDeviceTook()
    {
        QFETCH(QString, fault);
        // Faults are set on the device before the page is created and Send is clicked.
        if (fault == u"other device"_s)
            m_port.device().setFiscalMemoryNo(u"50199999"_s); // MessageBox answers No: nothing is sent
        if (fault == u"P3"_s)
            m_port.device().setParameterError(3, 633);
        if (fault == u"stop"_s) {
            // Busy on a parameter before the last: Stop comes while the device works on it.
            SimFaults faults;
            // The busy fault applies only to the parameter command whose data starts with P5, for
            // 2 seconds.
            faults.command = protocol::Parameter;
            faults.dataPrefix = u"P5"_s;
            faults.busySeconds = 2;
            m_port.device().setFaults(faults);
        }
        TestPage page;
        page.OnInitialUpdate();
        fill(page);
        qobject_cast<QPushButton *>(page.controlById(CFiscView::SendId))->click();
        // Stop is clicked only once the port has seen P5, so it arrives while the device is busy
        // with it.
        if (fault == u"stop"_s) {
            QVERIFY(QTest::qWaitFor(
                [&] { return !m_port.texts(protocol::Parameter).filter(QRegularExpression(u"^P5\\b"_s)).isEmpty(); },
                10000));
            page.stopButton()->click();
        }
        QVERIFY(waitIdle(page));
        const QList<history::HistoryRow> all = rows();
        QCOMPARE(all.size(), 1);
        const history::HistoryRow &row = all.first();
        // QTEST compares the row's outcome with the "outcome" column of the current data row.
        QTEST(row.outcome(), "outcome");
        // Written on record is exactly what the device acknowledged in the trace.
        QStringList written, acknowledged;
        for (const history::SentValue &v : row.written())
            written.append(v.name.mid(5) + (v.value.isEmpty() ? QString() : u',' + v.value));
        // Captures the quoted data of each 0xC2 exchange that ended with result 0x00000000 marked
        // answered, plus the rest of the line; a tail mentioning a device error means the value
        // was not taken.
        static const QRegularExpression exchange(u"cmd 0xC2 \"([^\"]*)\"  -> .*result 0x00000000 \\(answered\\)(.*)$"_s);
        for (const QString &line : row.trace.split(u'\n')) {
            const QRegularExpressionMatch m = exchange.match(line);
            if (m.hasMatch() && !m.captured(2).contains(u"device error"_s))
                acknowledged.append(m.captured(1));
        }
        // The values marked as written must be exactly the acknowledged ones, in the same order.
        QCOMPARE(written, acknowledged);
        if (fault == u"other device"_s)
            QVERIFY(written.isEmpty());
        // In every failing case P200 is never written, yet it is still listed last with the fate
        // NotSent.
        if (fault != u"none"_s) {
            QVERIFY(!written.contains(u"P200"_s));
            const history::SentValue &last = row.sent.last();
            QCOMPARE(last.name, u"0xC2 P200"_s);
            QCOMPARE(last.fate, history::Fate::NotSent);
        }
        // The P3 fault leaves exactly the P3 entry marked Refused, carrying the device error 633.
        if (fault == u"P3"_s) {
            const auto refused = std::find_if(row.sent.begin(), row.sent.end(),
                                              [](const history::SentValue &v) { return v.fate == history::Fate::Refused; });
            QVERIFY(refused != row.sent.end());
            QCOMPARE(refused->name, u"0xC2 P3"_s);
            QCOMPARE(refused->deviceError, 633);
        }
    }

    // A registration refused at P3 still leaves one failed row holding the device error.
    void aRefusedParameterLeavesItsRow()
    {
        m_port.device().setParameterError(3, 633);
        TestPage page;
        page.OnInitialUpdate();
        fill(page);
        qobject_cast<QPushButton *>(page.controlById(CFiscView::SendId))->click();
        QVERIFY(waitIdle(page));
        QVERIFY(!page.LastOperationOk());
        const QList<history::HistoryRow> all = rows();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().operation, history::kind::Registration);
        QVERIFY(!all.first().ok);
        QCOMPARE(all.first().deviceError, 633);
        // The row's result text carries the device error number.
        QVERIFY2(all.first().resultText.contains(u"633"_s), qPrintable(all.first().resultText));
        // The page's text is the device's: nothing about the history, which took the row.
        QVERIFY(!page.StatusText().contains(u"service history"_s));
    }
};

QTEST_MAIN(TestPageHistory)
#include "test_pagehistory.moc"
