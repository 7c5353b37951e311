// The Czech registration page: checks with their messages and focus, enabling,
// templates, and whole operations against the simulated device on a pseudo-terminal.

#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "app/ui/HexEdit.h"
#include "app/ui/MessageBox.h"
#include "countries/ui/CFiscViewCZ.h"
#include "countries/ui/CountryPages.h"
#include "devicelink/ui/CDialogCOM.h"
#include "platform/Registry.h"
#include "support/OpenSsl.h"
#include "support/PageFixture.h"
#include "support/ProgramFixture.h"
#include "templates/TemplateFile.h"
#include "protocol/Protocol.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QGroupBox>
#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace testsupport;
using TestPage = RefusingPage<CFiscViewCZ>;

QString caption(FormCZ::Field field)
{
    return FormCZ::caption(field);
}

} // namespace

class TestPageCZ : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CKassonicApp> m_app;
    SimulatedPort m_port;
    QTemporaryDir m_dir;

    /** A device speaking the frames of the model in use. */
    bool startDevice()
    {
        if (!m_port.start())
            return false;
        m_port.device().setChecksumMode(m_app->CurrentModel.FirmPars.ChecksumMode);
        return true;
    }
    QStringList parameterTexts() const { return m_port.texts(protocol::Parameter); }

    static void fill(CFiscViewCZ &page, const QStringList &values)
    {
        const FormCZ::Field order[] = {FormCZ::CashRegisterId, FormCZ::FiscalMemoryNo, FormCZ::TaxNo,
                                       FormCZ::PremisesUnitNo, FormCZ::PremisesId};
        for (int i = 0; i < 5; ++i)
            page.fieldEdit(order[i])->setText(values.value(i));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The page runs in a program started for "CZ": code page 1250.
        m_app = testsupport::startProgram({u"kassonic"_s, u"--country=CZ"_s});
        QVERIFY(m_app);
        QCOMPARE(m_app->settings.CodePage, 1250);
        MessageBox::setNonInteractive(true);
    }

    void init() { MessageBox::reset(); MessageBox::setNonInteractive(true); }

    void cleanup() { m_port.stop(); }

    void checksInOrder_data()
    {
        QTest::addColumn<QStringList>("values"); // ID, fiscal memory, DIČ, number at premises, premises ID
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");

        const QStringList good{u"VT100234"_s, u"50100234"_s, u"CZ12345678"_s, u"12"_s, u"345"_s};
        auto with = [&](int i, const QString &v) { QStringList l = good; l[i] = v; return l; };
        QTest::newRow("id empty") << with(0, QString()) << missing(5, caption(FormCZ::CashRegisterId))
                                  << int(FormCZ::CashRegisterId);
        QTest::newRow("fiscal memory empty") << with(1, QString()) << missing(5, caption(FormCZ::FiscalMemoryNo))
                                             << int(FormCZ::FiscalMemoryNo);
        QTest::newRow("tax no empty") << with(2, QString()) << missing(5, caption(FormCZ::TaxNo)) << int(FormCZ::TaxNo);
        QTest::newRow("tax no of 9") << with(2, u"CZ1234567"_s) << missing(6, caption(FormCZ::TaxNo))
                                     << int(FormCZ::TaxNo);
        QTest::newRow("tax no without prefix") << with(2, u"1234567890"_s) << QString() << int(FormCZ::TaxNo);
        QTest::newRow("number at premises empty") << with(3, QString()) << missing(5, caption(FormCZ::PremisesUnitNo))
                                                  << int(FormCZ::PremisesUnitNo);
        QTest::newRow("premises id empty") << with(4, QString()) << missing(5, caption(FormCZ::PremisesId))
                                           << int(FormCZ::PremisesId);
        QTest::newRow("first failure wins") << QStringList{QString(), QString(), u"CZ1"_s, QString(), QString()}
                                            << missing(5, caption(FormCZ::CashRegisterId))
                                            << int(FormCZ::CashRegisterId);
    }

    void checksInOrder()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, message);
        QFETCH(int, focus);

        TestPage page;
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.OnInitialUpdate();
        fill(page, values);
        page.fieldEdit(FormCZ::Field(focus == 0 ? 1 : 0))->setFocus();

        QPushButton *send = qobject_cast<QPushButton *>(page.controlById(1108));
        QVERIFY(send);
        send->click();

        if (message.isEmpty()) {
            QCOMPARE(MessageBox::shownCount(), 0);
        } else {
            QCOMPARE(MessageBox::shownCount(), 1);
            QCOMPARE(MessageBox::lastShown().text, message);
        }
        QLineEdit *edit = page.fieldEdit(FormCZ::Field(focus));
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->selectedText(), edit->text());
        QVERIFY(page.Record().Fiscalization.Params.empty());
        QCOMPARE(page.comDialogs, 0);
        QVERIFY(send->isEnabled());
    }

    void premisesZeroPassesAndAFailedStartEnablesAgain()
    {
        WriteRegDword(portKey(), u"Com-RealNumber"_s, 0);
        TestPage page;
        page.OnInitialUpdate();
        fill(page, {u"VT100234"_s, u"50100234"_s, u"CZ1234567Z"_s, u"12"_s, u"0"_s});
        qobject_cast<QPushButton *>(page.controlById(1108))->click();

        QCOMPARE(MessageBox::shownCount(), 0);
        QCOMPARE(page.Record().Fiscalization.Params.size(), size_t(8));
        // No port: the COM port dialog was asked for, refused, and the page is usable again.
        QCOMPARE(page.comDialogs, 1);
        QVERIFY(page.StatusText().startsWith(u"COM port was not selected"_s));
        QVERIFY(qobject_cast<QPushButton *>(page.controlById(1108))->isEnabled());
        QVERIFY(!page.fieldEdit(FormCZ::CashRegisterId)->isReadOnly());
    }

    void inputRules_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("letter in premises id") << int(FormCZ::PremisesId) << u"1a2"_s << u"12"_s;
        QTest::newRow("letter in number at premises") << int(FormCZ::PremisesUnitNo) << u"x9"_s << u"9"_s;
        QTest::newRow("underscore in id") << int(FormCZ::CashRegisterId) << u"a_b"_s << u"ab"_s;
        QTest::newRow("accent and backslash in id") << int(FormCZ::CashRegisterId) << u"á\\1"_s << u"á\\1"_s;
        QTest::newRow("tax no typed small") << int(FormCZ::TaxNo) << u"cz12"_s << u"CZ12"_s;
    }

    void inputRules()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        TestPage page;
        page.OnInitialUpdate();
        QLineEdit *edit = page.fieldEdit(FormCZ::Field(field));
        for (const QChar c : typed) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(edit, char(c.unicode()));
            } else {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(edit, &press);
            }
        }
        QCOMPARE(edit->text(), kept);
    }

    void overlongTemplateValueIsKeptAndReported()
    {
        const QString path = m_dir.filePath(u"long.fsc"_s);
        QList<TemplateLine> lines{{caption(FormCZ::PremisesId), u"12345678"_s}};
        QVERIFY(TemplateFile::write(path, lines, 1250).ok());
        TestPage page;
        page.OnInitialUpdate();
        MessageBox::setNextFileName(path);
        page.fiscFiles(fiscalpage::FiscFilesOpen);
        QCOMPARE(page.fieldEdit(FormCZ::PremisesId)->text(), u"12345678"_s);

        qobject_cast<QPushButton *>(page.controlById(1108))->click();
        QCOMPARE(MessageBox::shownCount(), 1);
        QCOMPARE(MessageBox::lastShown().text, page.form().overlongMessage(FormCZ::PremisesId));
        QVERIFY(page.Record().Fiscalization.Params.empty());
    }

    void enablingFollowsViewUpdate()
    {
        TestPage page;
        page.OnInitialUpdate();
        page.OnViewUpdate(0, 0);
        for (int id : {1360, 1361, 1432, 1034, 1035, 1318, 1109, 1108})
            QVERIFY2(!page.controlById(id)->isEnabled(), qPrintable(QString::number(id)));
        for (int f = 0; f < FormCZ::FieldCount; ++f) {
            QVERIFY(page.fieldEdit(FormCZ::Field(f))->isReadOnly());
            QVERIFY(page.fieldEdit(FormCZ::Field(f))->isEnabled());
        }
        QVERIFY(qobject_cast<QLineEdit *>(page.controlById(1355))->isReadOnly());
        page.OnViewUpdate(0, 1);
        for (int id : {1360, 1361, 1432, 1034, 1035, 1318, 1109, 1108})
            QVERIFY(page.controlById(id)->isEnabled());
        QVERIFY(!page.fieldEdit(FormCZ::TaxNo)->isReadOnly());
        QVERIFY(!qobject_cast<QLineEdit *>(page.controlById(1355))->isReadOnly());
    }

    void browseCaptionIsUiEntry34_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("p12 file") << 1034;
        QTest::newRow("server certificate") << 1035;
    }

    void browseCaptionIsUiEntry34()
    {
        QFETCH(int, id);
        TestPage page;
        page.OnInitialUpdate();
        QCOMPARE(UiTexts(34), u"Browse"_s);
        // The page gives it a mnemonic of its own.
        QCOMPARE(qobject_cast<QPushButton *>(page.controlById(id))->text().remove(u'&'), UiTexts(34));
    }

    void layoutWhenResized()
    {
        TestPage page;
        page.OnInitialUpdate();
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Page coordinates of each part.
        auto at = [&page](int id) {
            const QWidget *w = page.controlById(id);
            return QRect(w->mapTo(&page, QPoint(0, 0)), w->size());
        };
        const QRect read = at(1109), send = at(1108), bar = at(1010), box = at(1142), unit = at(1335);
        const int m = bar.x();
        QCOMPARE(read.bottom() + 1, 700 - m);
        QCOMPARE(read.x(), (900 - 2 * read.width() - m) / 2);
        QCOMPARE(send.x(), read.x() + read.width() + m);
        QCOMPARE(send.y(), read.y());
        QCOMPARE(bar.width(), 900 - 2 * m);
        QCOMPARE(bar.bottom() + 1, read.y() - m);
        QCOMPARE(box.x(), m);
        QCOMPARE(box.width(), 900 - 2 * m);
        QCOMPARE(box.y(), unit.bottom() + 1 + m);
        QCOMPARE(box.bottom() + 1, bar.y() - m);
    }

    void templateRoundTrip()
    {
        const QString path = m_dir.filePath(u"round.fsc"_s);
        {
            TestPage page;
            page.OnInitialUpdate();
            fill(page, {u"VT1 /#"_s, u"FM-2"_s, u"CZ1234567890"_s, u"77"_s, u"0"_s});
            page.fieldEdit(FormCZ::RegNo)->setText(u"R\u00e9g 9"_s);
            qobject_cast<QCheckBox *>(page.controlById(1432))->setChecked(true);
            MessageBox::setNextFileName(path);
            page.fiscFiles(fiscalpage::FiscFilesSaveAs);
            QVERIFY(QFile::exists(path));
        }
        TestPage page;
        page.OnInitialUpdate();
        qobject_cast<QRadioButton *>(page.controlById(1361))->setChecked(true);
        MessageBox::setNextFileName(path);
        page.fiscFiles(fiscalpage::FiscFilesOpen);
        QCOMPARE(page.fieldEdit(FormCZ::CashRegisterId)->text(), u"VT1 /#"_s);
        QCOMPARE(page.fieldEdit(FormCZ::FiscalMemoryNo)->text(), u"FM-2"_s);
        QCOMPARE(page.fieldEdit(FormCZ::TaxNo)->text(), u"CZ1234567890"_s);
        QCOMPARE(page.fieldEdit(FormCZ::RegNo)->text(), u"R\u00e9g 9"_s);
        QCOMPARE(page.fieldEdit(FormCZ::PremisesUnitNo)->text(), u"77"_s);
        QCOMPARE(page.fieldEdit(FormCZ::PremisesId)->text(), u"0"_s);
        QVERIFY(qobject_cast<QCheckBox *>(page.controlById(1432))->isChecked());
        // The operation choice is not part of a template.
        QVERIFY(qobject_cast<QRadioButton *>(page.controlById(1361))->isChecked());
    }

    void templateTextMeetsTheUpperCaseStyle()
    {
        const QString path = m_dir.filePath(u"small.fsc"_s);
        QVERIFY(TemplateFile::write(path, {{caption(FormCZ::TaxNo), u"cz12345678"_s}}, 1250).ok());
        TestPage page;
        page.OnInitialUpdate();
        MessageBox::setNextFileName(path);
        page.fiscFiles(fiscalpage::FiscFilesOpen);
        QCOMPARE(page.fieldEdit(FormCZ::TaxNo)->text(), u"CZ12345678"_s);
        // Put in directly, as a read's value is, it meets the style too.
        page.fieldEdit(FormCZ::TaxNo)->setText(u"cz87654321"_s);
        QCOMPARE(page.fieldEdit(FormCZ::TaxNo)->text(), u"CZ87654321"_s);
    }

    // A file that fills no field of this page (another country's template) empties the page as any
    // open does, and says why; one that fills a single field empties the rest without a word.
    void templateOfAnotherPage_data()
    {
        QTest::addColumn<QStringList>("lines"); // key=value
        QTest::addColumn<bool>("told");
        QTest::newRow("a Slovenian file") << QStringList{u"Serial No=10300234"_s, u"Business premises mark=PP1"_s}
                                          << true;
        QTest::newRow("one field of this page")
            << QStringList{u"Serial No=10300234"_s, caption(FormCZ::TaxNo) + u"=CZ12345678"_s} << false;
    }
    void templateOfAnotherPage()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, told);
        QList<TemplateLine> file;
        for (const QString &line : lines)
            file.append({line.section(u'=', 0, 0), line.section(u'=', 1)});
        const QString path = m_dir.filePath(u"other.fsc"_s);
        QVERIFY(TemplateFile::write(path, file, 1250).ok());
        TestPage page;
        page.OnInitialUpdate();
        fill(page, {u"VT1"_s, u"FM-2"_s, u"CZ1"_s, u"77"_s, u"5"_s});
        MessageBox::setNextFileName(path);
        page.fiscFiles(fiscalpage::FiscFilesOpen);
        QCOMPARE(page.fieldEdit(FormCZ::CashRegisterId)->text(), QString());
        QCOMPARE(page.fieldEdit(FormCZ::PremisesId)->text(), QString());
        QCOMPARE(MessageBox::shownCount(), told ? 1 : 0);
        if (told)
            QCOMPARE(MessageBox::lastShown().text, UiTexts(texts::ui::TemplateHoldsNothing));
    }

    void registrationSendsEightParameters_data()
    {
        QTest::addColumn<bool>("deregister");
        QTest::addColumn<QString>("first");
        QTest::newRow("Registrace") << false << u"P0,1"_s;
        QTest::newRow("Odhlášky") << true << u"P0,3"_s;
    }

    void registrationSendsEightParameters()
    {
        QFETCH(bool, deregister);
        QFETCH(QString, first);
        QVERIFY(startDevice());
        if (deregister)
            m_port.device().setFiscalised(true);
        TestPage page;
        page.OnInitialUpdate();
        fill(page, {u"VT100234"_s, u"50100234"_s, u"CZ12345678"_s, u"12"_s, u"345"_s});
        if (deregister)
            qobject_cast<QRadioButton *>(page.controlById(1361))->setChecked(true);
        qobject_cast<QPushButton *>(page.controlById(1108))->click();
        // What the device must be before the send: its fiscal memory number and fiscal state.
        const structDeviceCheck &expected = page.Record().Fiscalization.Expected;
        QCOMPARE(expected.FiscalMemoryNo, u"50100234"_s);
        QCOMPARE(expected.FiscalMemoryCaption, caption(FormCZ::FiscalMemoryNo));
        QVERIFY(expected.SerialNo.isEmpty()); // the cash-register ID is the owner's, not the device's
        QCOMPARE(expected.FiscalState, deregister ? structDeviceCheck::State::Fiscalised
                                                  : structDeviceCheck::State::NotFiscalised);

        const auto &params = page.Record().Fiscalization.Params;
        QCOMPARE(params.size(), size_t(8));
        QCOMPARE(params.back().Index, 200);
        QVERIFY(params.back().LongBusyWait);
        QCOMPARE(std::count_if(params.begin(), params.end(), [](const structTrmPars &p) { return p.LongBusyWait; }),
                 1);
        QVERIFY(!qobject_cast<QPushButton *>(page.controlById(1108))->isEnabled());
        QVERIFY(waitIdle(page));

        const QStringList sent{first,        u"P1,VT100234"_s, u"P2,50100234"_s, u"P3,CZ12345678"_s,
                               u"P5,12"_s,   u"P6,345"_s,      u"P7,0"_s,        u"P200"_s};
        QCOMPARE(parameterTexts(), sent);
        QCOMPARE(MessageBox::shownCount(), 0); // the device is the one the form names: nothing asked
        if (!deregister) {
            QCOMPARE(page.StatusText(), UiTexts(137) + u" OK\r\n"_s + UiTexts(64) + u" - "_s + MessageTexts(25)
                                            + u"."_s);
            QCOMPARE(qobject_cast<QPlainTextEdit *>(page.controlById(1142))->toPlainText(),
                     QString(page.StatusText()).replace(u"\r\n"_s, u"\n"_s));
        }
        QVERIFY(qobject_cast<QPushButton *>(page.controlById(1108))->isEnabled());
    }

    void deviceThatDiffersIsAskedAbout_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no: nothing sent") << false;
        QTest::newRow("yes: registered") << true;
    }
    void deviceThatDiffersIsAskedAbout()
    {
        QFETCH(bool, yes);
        QVERIFY(startDevice());
        TestPage page;
        page.OnInitialUpdate();
        fill(page, {u"VT100234"_s, u"FM9"_s, u"CZ12345678"_s, u"12"_s, u"345"_s});
        // Answered on screen, so that Stop is seen while the question is open and right after it.
        MessageBox::setNonInteractive(false);
        QList<bool> stopEnabled;
        QTimer answerer;
        connect(&answerer, &QTimer::timeout, &answerer, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            answerer.stop();
            stopEnabled << page.stopButton()->isEnabled();
            QTimer::singleShot(0, &page, [&] { stopEnabled << page.stopButton()->isEnabled(); });
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        answerer.start(10);
        qobject_cast<QPushButton *>(page.controlById(1108))->click();
        QVERIFY(waitIdle(page));
        QCOMPARE(stopEnabled, (QList<bool>{false, true}));

        QCOMPARE(MessageBox::shownCount(), 1);
        const MessageBox::Shown asked = MessageBox::lastShown();
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        for (const QString &text : {caption(FormCZ::FiscalMemoryNo), u"device: 50100234"_s, u"form:   FM9"_s})
            QVERIFY2(asked.text.contains(text), qPrintable(asked.text));
        if (yes) {
            QCOMPARE(parameterTexts().size(), 8);
            QVERIFY(page.LastOperationOk());
        } else {
            QVERIFY(parameterTexts().isEmpty());
            QVERIFY(!m_port.device().isFiscalised());
            QVERIFY2(page.StatusText().contains(u"\"Nothing was sent: the device does not match the form, and the question was answered No.\""_s),
                     qPrintable(page.StatusText()));
        }
        QVERIFY(qobject_cast<QPushButton *>(page.controlById(1108))->isEnabled());
    }

    void stopWhileTheDeviceRegisters_data()
    {
        QTest::addColumn<bool>("beforeP200"); // Stop while P0 keeps the device busy, not P200
        QTest::newRow("during P200: not offered, registered") << false;
        QTest::newRow("before P200: stopped, nothing irreversible sent") << true;
    }
    void stopWhileTheDeviceRegisters()
    {
        QFETCH(bool, beforeP200);
        QVERIFY(startDevice());
        SimFaults faults;
        if (beforeP200) {
            faults.command = protocol::Parameter;
            faults.busySeconds = 4;
        } else {
            faults.registrationBusySeconds = 3;
        }
        m_port.device().setFaults(faults);
        TestPage page;
        page.OnInitialUpdate();
        fill(page, {u"VT100234"_s, u"50100234"_s, u"CZ12345678"_s, u"12"_s, u"345"_s});
        qobject_cast<QPushButton *>(page.controlById(1108))->click();
        QTRY_VERIFY_WITH_TIMEOUT(page.progressText()->text().contains(u"device busy for 1 s"_s), 15000);
        QVERIFY(!page.stopButton()->isHidden());
        if (beforeP200) {
            QVERIFY(page.stopButton()->isEnabled());
            page.stopButton()->click();
            QVERIFY(waitIdle(page));
            QVERIFY2(page.StatusText().contains(u"\"Stopped by user\""_s), qPrintable(page.StatusText()));
            QVERIFY(!parameterTexts().contains(u"P200"_s));
            QVERIFY(!m_port.device().isFiscalised());
            return;
        }
        QCOMPARE(parameterTexts().last(), u"P200"_s);
        QVERIFY(!page.stopButton()->isEnabled());
        QVERIFY2(page.progressText()->text().endsWith(OperationStarter::uninterruptibleText()),
                 qPrintable(page.progressText()->text()));
        // Closing the window now asks first; no keeps it open and the registration going.
        QCOMPARE(MessageBox::shownCount(), 0);
        MessageBox::setNextAnswer(QMessageBox::No);
        QVERIFY(!page.confirmClose());
        QCOMPARE(MessageBox::lastShown().text, CFiscView::closeQuestion());
        QCOMPARE(MessageBox::lastShown().buttons, QMessageBox::Yes | QMessageBox::No);
        // A stop that reaches the operation anyway changes nothing.
        page.starter().stop();
        QVERIFY(waitIdle(page));
        QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));
        QCOMPARE(page.StatusText(), UiTexts(137) + u" OK\r\n"_s + UiTexts(64) + u" - "_s + MessageTexts(25) + u"."_s);
        QVERIFY(m_port.device().isFiscalised());
        QVERIFY(page.confirmClose()); // nothing runs: closing asks nothing
        QCOMPARE(MessageBox::shownCount(), 1);
    }

    void devicePaneAfterEveryOperation_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("a device that answers") << false;
        QTest::newRow("a device that never answers") << true;
    }
    void devicePaneAfterEveryOperation()
    {
        QFETCH(bool, silent);
        QVERIFY(startDevice());
        m_port.device().setFiscalised(true);
        m_port.device().setClockOffsetSecs(-100);
        TestPage page;
        page.OnInitialUpdate();
        QVERIFY(page.devicePane()->isHidden()); // nothing known before the first operation
        QVERIFY(page.stopButton()->isHidden());
        qobject_cast<QPushButton *>(page.controlById(1109))->click();
        QVERIFY(!page.stopButton()->isHidden());
        if (silent) {
            SimFaults faults;
            faults.silent = true;
            m_port.device().setFaults(faults);
            // Stop ends the wait on a device that does not answer.
            QTRY_VERIFY_WITH_TIMEOUT(page.progressText()->text().contains(u", no answer for 1 s"_s), 10000);
            QVERIFY2(page.progressText()->text().startsWith(u"COM1 ("_s + m_port.line().slavePath() + u"), "_s),
                     qPrintable(page.progressText()->text()));
            QElapsedTimer timer;
            timer.start();
            page.stopButton()->click();
            QVERIFY(!page.stopButton()->isEnabled());
            QVERIFY(waitIdle(page));
            QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
            QVERIFY(page.StatusText().contains(u"\"Stopped by user\""_s));
        } else {
            QVERIFY(waitIdle(page));
        }
        QVERIFY(page.stopButton()->isHidden());
        QVERIFY(page.progressText()->isHidden());
        QVERIFY(!page.devicePane()->isHidden());
        const QString port = page.deviceValue(u"Port"_s);
        QVERIFY2(port.startsWith(u"COM1 ("_s + m_port.line().slavePath() + u"), "_s) && port.endsWith(u" baud"_s),
                 qPrintable(port));
        if (silent) {
            QCOMPARE(page.deviceValue(u"Device"_s), u"did not answer"_s);
            return;
        }
        QCOMPARE(page.deviceValue(u"Model"_s), u"KS-20"_s);
        QCOMPARE(page.deviceValue(u"Firmware"_s), u"1.05 12Mar24"_s);
        QCOMPARE(page.deviceValue(u"Country"_s), u"14 (CZ)"_s);
        QCOMPARE(page.deviceValue(u"Serial number"_s), u"VT100234"_s);
        QCOMPARE(page.deviceValue(u"Fiscal memory number"_s), u"50100234"_s);
        QCOMPARE(page.deviceValue(u"Fiscal state"_s), MessageTexts(25));
        const QString clock = page.deviceValue(u"Device clock"_s);
        QVERIFY2(clock.contains(u"1 min 40 s behind the PC clock"_s) || clock.contains(u"1 min 39 s behind"_s)
                     || clock.contains(u"1 min 41 s behind"_s),
                 qPrintable(clock));
    }

    void deviceErrorStopsTheRegistration_data()
    {
        QTest::addColumn<bool>("refusal");  // P3 answered "F" TAB 633 instead of an error byte on P0
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("shown");
        QTest::newRow("error byte") << false << QStringList{u"P0,1"_s} << u"'0xC2' 'P0,1'"_s;
        QTest::newRow("F tab 633") << true
                                   << QStringList{u"P0,1"_s, u"P1,VT100234"_s, u"P2,50100234"_s, u"P3,CZ12345678"_s}
                                   << u"'0xC2' 'P3,CZ12345678'. Response: 'F\t633'\r\nError: \r\n\"Error: 633\" "_s;
    }
    void deviceErrorStopsTheRegistration()
    {
        QFETCH(bool, refusal);
        QVERIFY(startDevice());
        if (refusal) {
            m_port.device().setParameterError(3, 633);
        } else {
            SimForcedStatus refused;
            refused.errorByte = 2;
            m_port.device().setForcedStatus(protocol::Parameter, refused);
        }
        TestPage page;
        page.OnInitialUpdate();
        fill(page, {u"VT100234"_s, u"50100234"_s, u"CZ12345678"_s, u"12"_s, u"345"_s});
        qobject_cast<QPushButton *>(page.controlById(1108))->click();
        QVERIFY(waitIdle(page));
        QTEST(parameterTexts(), "sent");
        QVERIFY(!page.LastOperationOk());
        QFETCH(QString, shown);
        QVERIFY2(page.StatusText().contains(shown), qPrintable(page.StatusText()));
        QVERIFY(!m_port.device().isFiscalised());
        QVERIFY(qobject_cast<QPushButton *>(page.controlById(1108))->isEnabled());
    }

    void tabFromTemplateNeverReachesTheDevice()
    {
        QVERIFY(startDevice());
        m_port.device().setFiscalMemoryNo(u"501"_s); // the number the template holds, without its TAB
        const QString path = m_dir.filePath(u"tab.fsc"_s);
        const QList<TemplateLine> lines{
            {caption(FormCZ::CashRegisterId), u"VT1\t00234"_s}, {caption(FormCZ::FiscalMemoryNo), u"501\t"_s},
            {caption(FormCZ::TaxNo), u"CZ\t12345678"_s},         {caption(FormCZ::PremisesUnitNo), u"1\t2"_s},
            {caption(FormCZ::PremisesId), u"\t9"_s}};
        QVERIFY(TemplateFile::write(path, lines, 1250).ok());
        TestPage page;
        page.OnInitialUpdate();
        MessageBox::setNextFileName(path);
        page.fiscFiles(fiscalpage::FiscFilesOpen);
        // The edits would drop the TABs: the file is refused, naming the first such field, and the page
        // keeps what it had (nothing), so a Send stops at the page's checks.
        QCOMPARE(MessageBox::lastShown().text,
                 u"'%1' does not take the characters \"<TAB>\""_s.arg(caption(FormCZ::CashRegisterId)));
        qobject_cast<QPushButton *>(page.controlById(1108))->click();
        QVERIFY(waitIdle(page));
        QVERIFY(parameterTexts().isEmpty());
    }

    void readFillsTheFields_data()
    {
        QTest::addColumn<quint32>("premises");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no premises id") << quint32(0) << u"0"_s;
        QTest::newRow("premises id") << quint32(4711) << u"4711"_s;
    }

    void readFillsTheFields()
    {
        QFETCH(quint32, premises);
        QFETCH(QString, shown);
        QVERIFY(startDevice());
        m_port.device().setFiscalIdentity(u"CZ87654321"_s, u"REG1"_s, u"33"_s, premises);
        TestPage page;
        page.OnInitialUpdate();
        fill(page, {u"OLD"_s, u"OLD"_s, u"CZ11111111"_s, u"1"_s, u"1"_s});
        auto *flag = qobject_cast<QCheckBox *>(page.controlById(1432));
        flag->setChecked(true);
        auto *deregistration = qobject_cast<QRadioButton *>(page.controlById(1361));
        deregistration->setChecked(true);
        qobject_cast<QPushButton *>(page.controlById(1109))->click();
        // Read empties the fields first and keeps the inputs off until the end.
        QVERIFY(page.fieldEdit(FormCZ::CashRegisterId)->text().isEmpty());
        QVERIFY(page.fieldEdit(FormCZ::CashRegisterId)->isReadOnly());
        QVERIFY(waitIdle(page));

        QCOMPARE(page.fieldEdit(FormCZ::CashRegisterId)->text(), m_port.device().serialNo());
        QCOMPARE(page.fieldEdit(FormCZ::FiscalMemoryNo)->text(), m_port.device().fiscalMemoryNo());
        QCOMPARE(page.fieldEdit(FormCZ::TaxNo)->text(), u"CZ87654321"_s);
        QCOMPARE(page.fieldEdit(FormCZ::PremisesUnitNo)->text(), u"33"_s);
        QCOMPARE(page.fieldEdit(FormCZ::PremisesId)->text(), shown);
        QVERIFY(!flag->isChecked());
        QVERIFY(deregistration->isChecked());
        QVERIFY(!page.fieldEdit(FormCZ::CashRegisterId)->isReadOnly());
        QVERIFY(parameterTexts().isEmpty());
    }

    void certificatesReachTheDevice()
    {
        bool ok = false;
        const QString dir = m_dir.path();
        const QString key = dir + u"/key.pem"_s, cert = dir + u"/cert.pem"_s, p12 = dir + u"/client.p12"_s;
        const QString server = dir + u"/server.pem"_s, serverKey = dir + u"/server-key.pem"_s;
        openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"30"_s, u"-keyout"_s,
                 key, u"-out"_s, cert, u"-subj"_s, u"/O=Obchod/CN=Jan Novak/emailAddress=jan@example.cz"_s},
                &ok);
        QVERIFY(ok);
        openssl({u"pkcs12"_s, u"-export"_s, u"-inkey"_s, key, u"-in"_s, cert, u"-out"_s, p12, u"-passout"_s,
                 u"pass:tajne heslo"_s},
                &ok);
        QVERIFY(ok);
        openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"30"_s, u"-keyout"_s,
                 serverKey, u"-out"_s, server, u"-subj"_s, u"/CN=Server"_s},
                &ok);
        QVERIFY(ok);

        // What the openssl command makes of the same files.
        const QByteArray clientPem = openssl({u"pkcs12"_s, u"-in"_s, p12, u"-passin"_s, u"pass:tajne heslo"_s,
                                              u"-clcerts"_s, u"-nokeys"_s},
                                             &ok);
        QVERIFY(ok);
        QFile clientOut(dir + u"/client-out.pem"_s);
        QVERIFY(clientOut.open(QIODevice::WriteOnly));
        clientOut.write(clientPem);
        clientOut.close();
        const QByteArray certText = withCrLf(openssl({u"x509"_s, u"-in"_s, clientOut.fileName()}, &ok));
        QVERIFY(ok);
        const QByteArray keyText = withCrLf(openssl({u"rsa"_s, u"-in"_s, key, u"-traditional"_s}, &ok));
        QVERIFY(ok);
        const QByteArray serverText = withCrLf(openssl({u"x509"_s, u"-in"_s, server}, &ok));
        QVERIFY(ok);
        QVERIFY(keyText.startsWith("-----BEGIN RSA PRIVATE KEY-----\r\n"));

        QVERIFY(startDevice());
        TestPage page;
        page.OnInitialUpdate();
        // Both paths chosen through the browse buttons, which persist them.
        MessageBox::setNextFileName(p12);
        qobject_cast<QPushButton *>(page.controlById(1034))->click();
        MessageBox::setNextFileName(server);
        qobject_cast<QPushButton *>(page.controlById(1035))->click();
        QCOMPARE(ReadRegString(u"Settings"_s, u"LastUsedPemFile1"_s), p12);
        QCOMPARE(ReadRegString(u"Settings"_s, u"LastUsedCertificateFile1"_s), server);
        QCOMPARE(qobject_cast<QLineEdit *>(page.controlById(1045))->text(), p12);

        // A wrong password: the library's message, nothing sent, the page usable.
        auto *password = qobject_cast<QLineEdit *>(page.controlById(1355));
        password->setText(u"spatne"_s);
        qobject_cast<QPushButton *>(page.controlById(1318))->click();
        QVERIFY2(page.StatusText().startsWith(u"File Error while parse "_s + p12), qPrintable(page.StatusText()));
        QVERIFY(!page.starter().isBusy());
        QVERIFY(m_port.device().received().isEmpty());
        QVERIFY(qobject_cast<QPushButton *>(page.controlById(1318))->isEnabled());

        // The transfer leaves the registration fields as typed, also once its read has ended.
        const QStringList typed{u"VT100234"_s, u"50100234"_s, u"CZ12345678"_s, u"12"_s, u"345"_s};
        fill(page, typed);
        password->setText(u"tajne heslo"_s);
        qobject_cast<QPushButton *>(page.controlById(1318))->click();
        QCOMPARE(page.fieldEdit(FormCZ::CashRegisterId)->text(), typed[0]);
        QCOMPARE(page.holderName(), u"Jan Novak"_s);
        QCOMPARE(qobject_cast<QPlainTextEdit *>(page.controlById(1356))->toPlainText(), u"Jan Novak"_s);
        QVERIFY(waitIdle(page));

        QCOMPARE(page.StatusText(), u"p12 file successfully sent to ECR."_s);
        const FormCZ::Field order[] = {FormCZ::CashRegisterId, FormCZ::FiscalMemoryNo, FormCZ::TaxNo,
                                       FormCZ::PremisesUnitNo, FormCZ::PremisesId};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(page.fieldEdit(order[i])->text(), typed[i]);
        QVERIFY(!page.fieldEdit(FormCZ::CashRegisterId)->isReadOnly());
        const QMap<int, SimCertificate> store = m_port.device().certificates();
        QCOMPARE(store.size(), 3);
        const QByteArray texts[] = {serverText, certText, keyText};
        for (int file = 1; file <= 3; ++file) {
            const SimCertificate &c = store.value(file);
            QVERIFY(c.closed);
            QCOMPARE(c.text.toLatin1(), texts[file - 1]);
            QCOMPARE(c.closing, crcText(texts[file - 1]));
            QCOMPARE(u"%1"_s.arg(c.crc, 8, 16, QLatin1Char('0')).toUpper(), c.closing);
        }

        // The password was never written to the settings store.
        QDirIterator it(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains("tajne"), qPrintable(f.fileName()));
        }
    }

    /** name.p12 for subject (password "heslo") and name-server.pem in the test's folder, chosen on page. */
    bool chooseCertificates(TestPage &page, const QString &name, const QString &subject)
    {
        bool ok = false;
        const QString base = m_dir.path() + u'/' + name;
        const QString key = base + u"-key.pem"_s, cert = base + u"-cert.pem"_s, p12 = base + u".p12"_s;
        const QString server = base + u"-server.pem"_s;
        openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"30"_s, u"-keyout"_s, key,
                 u"-out"_s, cert, u"-subj"_s, subject},
                &ok);
        if (ok) {
            openssl({u"pkcs12"_s, u"-export"_s, u"-inkey"_s, key, u"-in"_s, cert, u"-out"_s, p12, u"-passout"_s,
                     u"pass:heslo"_s},
                    &ok);
        }
        if (ok) {
            openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"30"_s, u"-keyout"_s,
                     base + u"-server-key.pem"_s, u"-out"_s, server, u"-subj"_s, u"/CN=Server"_s},
                    &ok);
        }
        MessageBox::setNextFileName(p12);
        qobject_cast<QPushButton *>(page.controlById(1034))->click();
        MessageBox::setNextFileName(server);
        qobject_cast<QPushButton *>(page.controlById(1035))->click();
        qobject_cast<QLineEdit *>(page.controlById(1355))->setText(u"heslo"_s);
        return ok;
    }

    void certificatesAskFirstOnADeviceOfAnotherCountry()
    {
        QVERIFY(startDevice());
        m_port.setCountry(31, 1250);
        TestPage page;
        page.OnInitialUpdate();
        QVERIFY(chooseCertificates(page, u"other"_s, u"/O=Obchod/CN=Jan Novak"_s));
        fill(page, {u"VT100234"_s, u"50100234"_s, u"CZ12345678"_s, u"12"_s, u"345"_s});

        // The question comes before the store is erased; its default, No, erases nothing.
        const int shown = MessageBox::shownCount();
        qobject_cast<QPushButton *>(page.controlById(1318))->click();
        QVERIFY(waitIdle(page));
        QCOMPARE(MessageBox::shownCount(), shown + 1);
        QVERIFY2(MessageBox::lastShown().text.contains(u"Country\r\n    device: 31"_s),
                 qPrintable(MessageBox::lastShown().text));
        QVERIFY(m_port.texts(protocol::Certificates).isEmpty());
        QVERIFY(m_port.device().certificates().isEmpty());
        QVERIFY(page.StatusText() != u"p12 file successfully sent to ECR."_s);

        MessageBox::setNextAnswer(QMessageBox::Yes);
        qobject_cast<QPushButton *>(page.controlById(1318))->click();
        QVERIFY(waitIdle(page));
        QCOMPARE(page.StatusText(), u"p12 file successfully sent to ECR."_s);
        QCOMPARE(m_port.device().certificates().size(), 3);
    }

    void certificateOfAnotherTaxNumberIsRefused()
    {
        QVERIFY(startDevice());
        TestPage page;
        page.OnInitialUpdate();
        QVERIFY(chooseCertificates(page, u"dic"_s, u"/O=Obchod/CN=CZ1212121218"_s));
        fill(page, {u"VT100234"_s, u"50100234"_s, u"CZ12345678"_s, u"12"_s, u"345"_s});
        qobject_cast<QPushButton *>(page.controlById(1318))->click();
        QVERIFY2(page.StatusText().endsWith(u"The certificate is issued to the tax number CZ1212121218, "
                                            "the page's DIČ is CZ12345678.\r\n"_s),
                 qPrintable(page.StatusText()));
        QVERIFY(!page.starter().isBusy());
        QVERIFY(m_port.device().received().isEmpty());

        // The DIČ it was issued to: the transfer goes through.
        page.fieldEdit(FormCZ::TaxNo)->setText(u"CZ1212121218"_s);
        qobject_cast<QPushButton *>(page.controlById(1318))->click();
        QVERIFY(waitIdle(page));
        QCOMPARE(page.StatusText(), u"p12 file successfully sent to ECR."_s);
    }

    void certificateInputChecks_data()
    {
        QTest::addColumn<bool>("withP12");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("withServer");
        QTest::addColumn<QString>("message");
        QTest::newRow("no p12") << false << u"x"_s << true << u"Please, choose p12 file first!"_s;
        QTest::newRow("no password") << true << QString() << true << u"Please, enter password for p12 file!"_s;
        QTest::newRow("no server certificate") << true << u"x"_s << false
                                               << u"Please, choose certificate file first!"_s;
    }

    void certificateInputChecks()
    {
        QFETCH(bool, withP12);
        QFETCH(QString, password);
        QFETCH(bool, withServer);
        QFETCH(QString, message);
        const QString p12 = m_dir.filePath(u"any.p12"_s), server = m_dir.filePath(u"any.pem"_s);
        for (const QString &p : {p12, server}) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        WriteRegString(u"Settings"_s, u"LastUsedPemFile1"_s, withP12 ? p12 : m_dir.filePath(u"gone.p12"_s));
        WriteRegString(u"Settings"_s, u"LastUsedCertificateFile1"_s, withServer ? server : QString());
        TestPage page;
        page.OnInitialUpdate();
        qobject_cast<QLineEdit *>(page.controlById(1355))->setText(password);
        qobject_cast<QPushButton *>(page.controlById(1318))->click();
        QCOMPARE(MessageBox::shownCount(), 1);
        QCOMPARE(MessageBox::lastShown().text, message);
        QCOMPARE(MessageBox::lastShown().icon, QMessageBox::Information);
        QVERIFY(!page.Record().Fiscalization.SendCertificates);
        QVERIFY(!page.starter().isBusy());
    }

    void allFilesFilterShowsNamesWithoutADot()
    {
        // The real dialog of the server-certificate Browse: under the filter for all files
        // a certificate saved without an extension is listed and can be chosen.
        QTemporaryDir dir;
        for (const QString &name : {u"servercert"_s, u"other.pem"_s}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        WriteRegString(u"Settings"_s, u"LastUsedCertificateFile1"_s, dir.filePath(u"other.pem"_s));
        TestPage page;
        page.OnInitialUpdate();
        MessageBox::setNonInteractive(false);
        QStringList allFilters;
        int ticks = 0;
        QTimer chooser;
        connect(&chooser, &QTimer::timeout, &chooser, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (allFilters.isEmpty()) {
                allFilters = dialog->nameFilters().filter(u"All Files"_s);
                if (allFilters.isEmpty()) {
                    QMetaObject::invokeMethod(dialog, "reject");
                    return;
                }
                dialog->selectNameFilter(allFilters.constFirst());
            }
            // once the name is listed, the user takes it
            auto *list = dialog->findChild<QListView *>(u"listView"_s);
            QModelIndex listed;
            for (int row = 0; list && row < list->model()->rowCount(list->rootIndex()); ++row) {
                const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
                if (index.data().toString() == u"servercert"_s)
                    listed = index;
            }
            if (listed.isValid()) {
                dialog->findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(listed.data().toString());
                QMetaObject::invokeMethod(dialog, "accept");
            } else if (++ticks > 500) {
                QMetaObject::invokeMethod(dialog, "reject");
            }
        });
        chooser.start(10);
        qobject_cast<QPushButton *>(page.controlById(1035))->click();
        MessageBox::setNonInteractive(true);
        QCOMPARE(allFilters.size(), 1);
        QCOMPARE(qobject_cast<QLineEdit *>(page.controlById(1046))->text(), dir.filePath(u"servercert"_s));
    }

    void factoryMakesTheCzechPage()
    {
        QWidget parent;
        IFiscalPage *page = countrypages::create(u"CZ"_s, &parent);
        QVERIFY(qobject_cast<CFiscViewCZ *>(page ? page->pageWidget() : nullptr));
        QVERIFY(!countrypages::create(u"XX"_s, &parent));
    }
};

QTEST_MAIN(TestPageCZ)
#include "test_pagecz.moc"
