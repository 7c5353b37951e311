// The country page kit on a small form of its own: controls built from the
// tables, the value exchange, enabling, the certificate group's two variants,
// and the read-confirm-fiscalise flow against the simulated device.

#include "app/ui/MessageBox.h"
#include "countries/ui/CFormView.h"
#include "countries/ui/CertificateGroup.h"
#include "fiscal/ResultTexts.h"
#include "fiscal/ui/DialogFiscalConfirm.h"
#include "support/PageFixture.h"
#include "support/ProbeForm.h"
#include "protocol/Protocol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace testsupport;

namespace {

/** The generic page over the probe form, with the COM dialog refused and the confirmation answered. */
class ProbePage : public CFormView
{
public:
    explicit ProbePage(SendFlow flow = SendFlow::Direct, int readWaitMs = 0)
        : CFormView(std::make_unique<ProbeForm>(flow, readWaitMs), 999, nullptr, simulatedPorts())
    {
    }

    struct Shown
    {
        bool busy = true;       ///< an operation was running when the confirmation opened
        QString serial;
        QString date;
        QString time;
        bool inputs = false;    ///< the Send button was enabled meanwhile
        QString readFailure;    ///< what the dialog says of a failed read; empty when it says nothing
    };
    int answer = CDialogFiscalConfirm::ResultConfirm;
    QList<Shown> confirmations;
    std::function<void()> onConfirmation; ///< runs while the confirmation is open

    /** Adds a certificate group of the scheme, as a country widget does. */
    CertificateGroup *addCertificates(CertificateScheme scheme)
    {
        m_certificates = new CertificateGroup(scheme, {.caption = u"p12"_s, .serverCaption = u"Server"_s}, *this);
        formGrid()->addWidget(m_certificates, 0, 2, 3, 1);
        return m_certificates;
    }

protected:
    int runComDialog(CDialogCOM &) override { return QDialog::Rejected; }
    int runConfirmation(CDialogFiscalConfirm &dialog) override
    {
        dialog.initDialog();
        confirmations.append({starter().isBusy(), dialog.serialEdit()->text(), dialog.dateEdit()->text(),
                              dialog.timeEdit()->text(), sendButton()->isEnabled(),
                              dialog.readFailureLabel()->isHidden() ? QString() : dialog.readFailureLabel()->text()});
        if (onConfirmation)
            onConfirmation();
        return answer;
    }
};

template <class T>
T *control(const CFiscView &page, int id)
{
    return qobject_cast<T *>(page.controlById(id));
}

} // namespace

class TestFormKit : public QObject
{
    Q_OBJECT

private:
    SimulatedPort m_port;

    /** True once the page's operations are over (a confirmation may start a second one). */
    bool settle(ProbePage &page)
    {
        return waitIdle(page) && QTest::qWaitFor([&page] { return page.readButton()->isEnabled(); }, 5000)
               && waitIdle(page);
    }

private slots:
    void init()
    {
        MessageBox::reset();
        MessageBox::setNonInteractive(true);
    }
    void cleanup() { m_port.stop(); }

    void controlsFollowTheTables()
    {
        ProbePage page;
        page.OnInitialUpdate();
        QCOMPARE(control<QGroupBox>(page, 2001)->title(), u"Serial"_s);
        QCOMPARE(page.fieldEdit(ProbeForm::Serial)->maxLength(), 12);
        QCOMPARE(page.fieldEdit(ProbeForm::Serial)->toolTip(), u"Serial / tip"_s);
        QVERIFY(page.fieldBox(ProbeForm::Secret)->isHidden());
        QCOMPARE(page.fieldEdit(ProbeForm::Secret)->echoMode(), QLineEdit::Password);
        QCOMPARE(page.readButton()->text(), u"&Read"_s);
        QCOMPARE(page.sendButton()->text(), u"S&end"_s);
        // The edit keeps what its set allows, in capitals.
        page.fieldEdit(ProbeForm::Serial)->setText(u"ab-12"_s);
        QCOMPARE(page.fieldEdit(ProbeForm::Serial)->text(), u"AB12"_s);

        // Choices of every kind go to the form and back.
        control<QRadioButton>(page, 2011)->setChecked(true);
        control<QCheckBox>(page, 2012)->setChecked(true);
        control<QComboBox>(page, 2013)->setCurrentIndex(1);
        control<QDateEdit>(page, 2015)->setDate(QDate(2031, 2, 3));
        page.takeChoices();
        const CountryForm &form = page.form();
        QCOMPARE(form.choice(ProbeForm::Operation), u"1"_s);
        QCOMPARE(form.choice(ProbeForm::Flag), u"1"_s);
        QCOMPARE(form.choice(ProbeForm::Kind), u"B"_s);
        QCOMPARE(form.choice(ProbeForm::Valid), u"2031-02-03"_s);
        page.form().setChoice(ProbeForm::Kind, u"A"_s);
        page.form().setChoice(ProbeForm::Valid, u"2029-12-31"_s);
        page.pushControls();
        QCOMPARE(control<QComboBox>(page, 2013)->currentText(), u"A"_s);
        QCOMPARE(control<QDateEdit>(page, 2015)->date(), QDate(2029, 12, 31));

        // Each input locks as its table says; the date stays usable.
        page.enableInputs(false);
        QVERIFY(page.fieldEdit(ProbeForm::Serial)->isReadOnly());
        QVERIFY(page.fieldEdit(ProbeForm::Serial)->isEnabled());
        QVERIFY(!page.fieldEdit(ProbeForm::Tax)->isEnabled());
        QVERIFY(!control<QRadioButton>(page, 2010)->isEnabled());
        QVERIFY(control<QDateEdit>(page, 2015)->isEnabled());
        QVERIFY(!page.sendButton()->isEnabled());
        page.enableInputs(true);
        QVERIFY(!page.fieldEdit(ProbeForm::Serial)->isReadOnly());
        QVERIFY(page.fieldEdit(ProbeForm::Tax)->isEnabled());
    }

    void checkFocusesFieldOrChoice()
    {
        ProbePage page;
        page.OnInitialUpdate();
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.fieldEdit(ProbeForm::Serial)->setText(u"AB"_s);
        page.sendButton()->click();
        QCOMPARE(MessageBox::lastShown().text, missing(6, u"Serial"_s));
        QTRY_VERIFY(page.fieldEdit(ProbeForm::Serial)->hasFocus());

        // A check on a choice names the choice's caption and focuses its control.
        page.fieldEdit(ProbeForm::Serial)->setText(u"AB12"_s);
        control<QCheckBox>(page, 2012)->setChecked(true);
        control<QComboBox>(page, 2013)->setCurrentIndex(-1);
        page.sendButton()->click();
        QCOMPARE(MessageBox::lastShown().text, missing(5, u"Kind"_s));
        // A drop-down list named by a check opens.
        QTRY_VERIFY(control<QComboBox>(page, 2013)->view()->isVisible());
        QVERIFY(page.Record().Fiscalization.Params.empty());
    }

    void certificateGroupVariants_data()
    {
        QTest::addColumn<bool>("czech");
        QTest::newRow("Czech, with the server certificate") << true;
        QTest::newRow("Slovenian, without") << false;
    }
    void certificateGroupVariants()
    {
        QFETCH(bool, czech);
        ProbePage page;
        CertificateGroup *group = page.addCertificates(czech ? CertificateScheme::Czech : CertificateScheme::Slovenian);
        page.OnInitialUpdate();
        QCOMPARE(bool(page.controlById(CertificateGroup::IdServerPath)), czech);
        QCOMPARE(bool(page.controlById(CertificateGroup::IdBrowseServer)), czech);
        QCOMPARE(group->scheme() == CertificateScheme::Czech, czech);
        // The group's inputs belong to the page's inputs.
        page.enableInputs(false);
        QVERIFY(!page.controlById(CertificateGroup::IdSend)->isEnabled());
        // The Czech page makes its password read-only; the Slovenian one leaves it usable.
        QCOMPARE(control<QLineEdit>(page, CertificateGroup::IdPassword)->isReadOnly(), czech);
        page.enableInputs(true);
        QVERIFY(page.controlById(CertificateGroup::IdSend)->isEnabled());
        // No files chosen: the input check's information box, nothing started.
        control<QPushButton>(page, CertificateGroup::IdSend)->click();
        QCOMPARE(MessageBox::lastShown().text, u"Please, choose p12 file first!"_s);
        QVERIFY(!page.starter().isBusy());
    }

    void confirmationOpensAfterTheReadWithItsValues_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("confirmed") << int(CDialogFiscalConfirm::ResultConfirm)
                                   << QStringList{u"P0,1"_s, u"P1,AB1234"_s, u"P200"_s};
        QTest::newRow("cancelled") << int(CDialogFiscalConfirm::ResultCancel) << QStringList{};
    }
    void confirmationOpensAfterTheReadWithItsValues()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, sent);
        QVERIFY(m_port.start());
        m_port.device().setSerialNo(u"DEV0042"_s);
        ProbePage page(SendFlow::ReadConfirmSend);
        page.answer = answer;
        page.OnInitialUpdate();
        page.fieldEdit(ProbeForm::Serial)->setText(u"AB1234"_s);
        page.fieldEdit(ProbeForm::Tax)->setText(u"71"_s);
        page.sendButton()->click();
        QVERIFY(page.confirmations.isEmpty());  // not before the read has ended
        QVERIFY(settle(page));

        QCOMPARE(page.confirmations.size(), 1);
        const ProbePage::Shown shown = page.confirmations.first();
        QVERIFY(!shown.busy);
        QCOMPARE(shown.serial, u"DEV0042"_s);
        // The clock was read: the date and time are shown, never "N/A".
        QVERIFY2(shown.date != u"N/A"_s && !shown.date.isEmpty(), qPrintable(shown.date));
        QVERIFY(shown.time != u"N/A"_s);
        QCOMPARE(m_port.texts(protocol::Parameter), sent);
        // The read before the confirmation leaves the typed values as they were.
        QCOMPARE(page.fieldEdit(ProbeForm::Serial)->text(), u"AB1234"_s);
        QCOMPARE(page.fieldEdit(ProbeForm::Tax)->text(), u"71"_s);
        QVERIFY(page.sendButton()->isEnabled());
        if (!sent.isEmpty())
            QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));
    }

    void confirmationWaitsForTheReadAtMostItsTime_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("confirmed, sent once the read has ended")
            << int(CDialogFiscalConfirm::ResultConfirm) << false << QStringList{u"P0,1"_s, u"P1,AB1234"_s, u"P200"_s};
        QTest::newRow("cancelled") << int(CDialogFiscalConfirm::ResultCancel) << false << QStringList{};
        // The confirmation decides: a read that fails after it changes nothing of what was confirmed.
        QTest::newRow("confirmed, then the read fails")
            << int(CDialogFiscalConfirm::ResultConfirm) << true << QStringList{u"P0,1"_s, u"P1,AB1234"_s, u"P200"_s};
    }
    void confirmationWaitsForTheReadAtMostItsTime()
    {
        QFETCH(int, answer);
        QFETCH(bool, readFails);
        QFETCH(QStringList, sent);
        QVERIFY(m_port.start());
        m_port.device().setSerialNo(u"DEV0042"_s);
        // The read lasts well beyond the page's wait: its fiscal data come after 1.5 s of busy.
        SimFaults slow;
        slow.command = protocol::FiscalIdentity;
        slow.busySeconds = 1.5;
        m_port.device().setFaults(slow);
        if (readFails)
            m_port.device().setCommandError(protocol::FiscalIdentity, 501);
        ProbePage page(SendFlow::ReadConfirmSend, 300);
        page.answer = answer;
        bool busyAfterAnswer = false;
        bool inputsAfterAnswer = true;
        page.onConfirmation = [&] {
            // The answer is handled on the next turn of the event loop; look right after it.
            QTimer::singleShot(0, &page, [&] {
                busyAfterAnswer = page.starter().isBusy();
                inputsAfterAnswer = page.sendButton()->isEnabled();
            });
        };
        page.OnInitialUpdate();
        page.fieldEdit(ProbeForm::Serial)->setText(u"AB1234"_s);
        page.sendButton()->click();
        QVERIFY(page.waitingForRead());
        QVERIFY(settle(page));

        // One confirmation, opened while the read still ran, with no clock read yet.
        QCOMPARE(page.confirmations.size(), 1);
        const ProbePage::Shown shown = page.confirmations.first();
        QVERIFY(shown.busy);
        QCOMPARE(shown.serial, QString());
        QCOMPARE(shown.date, u"N/A"_s);
        QCOMPARE(shown.time, u"N/A"_s);
        QVERIFY(!shown.inputs);
        // Whatever the answer, the inputs come back only once the read has ended.
        QVERIFY(busyAfterAnswer);
        QVERIFY(!inputsAfterAnswer);
        QCOMPARE(m_port.texts(protocol::Parameter), sent);
        QVERIFY(page.sendButton()->isEnabled());
        QVERIFY(!page.waitingForRead());
        // What was sent ended well, the read's failure included.
        if (!sent.isEmpty())
            QVERIFY2(page.LastOperationOk(), qPrintable(page.StatusText()));
    }

    void failedReadIsShownInTheConfirmation_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("confirmed: sent") << int(CDialogFiscalConfirm::ResultConfirm)
                                         << QStringList{u"P0,1"_s, u"P1,AB1234"_s, u"P200"_s};
        QTest::newRow("cancelled: nothing sent") << int(CDialogFiscalConfirm::ResultCancel) << QStringList{};
    }
    void failedReadIsShownInTheConfirmation()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, sent);
        QVERIFY(m_port.start());
        m_port.device().setCommandError(protocol::FiscalIdentity, 501);
        ProbePage page(SendFlow::ReadConfirmSend);
        page.answer = answer;
        page.OnInitialUpdate();
        page.fieldEdit(ProbeForm::Serial)->setText(u"AB1234"_s);
        page.sendButton()->click();
        QVERIFY(settle(page));
        // The confirmation opened after the read failed, said so and why, and showed "N/A".
        QCOMPARE(page.confirmations.size(), 1);
        const ProbePage::Shown shown = page.confirmations.first();
        QVERIFY(!shown.busy);
        QCOMPARE(shown.date, u"N/A"_s);
        QCOMPARE(shown.time, u"N/A"_s);
        QVERIFY2(shown.readFailure.startsWith(ResultTexts::readFailedLead()), qPrintable(shown.readFailure));
        QVERIFY2(shown.readFailure.contains(u"Error: 501"_s), qPrintable(shown.readFailure));
        QCOMPARE(m_port.texts(protocol::Parameter), sent);
        QCOMPARE(page.LastOperationOk(), !sent.isEmpty());
        QVERIFY(page.sendButton()->isEnabled());
    }

    void readThatCannotStartOpensNoConfirmation()
    {
        WriteRegDword(portKey(), u"Com-RealNumber"_s, 0);
        ProbePage page(SendFlow::ReadConfirmSend);
        page.OnInitialUpdate();
        page.fieldEdit(ProbeForm::Serial)->setText(u"AB1234"_s);
        page.sendButton()->click();
        QTest::qWait(50);
        QVERIFY(page.confirmations.isEmpty());
        QVERIFY(page.StatusText().startsWith(u"COM port was not selected"_s));
        QVERIFY(page.sendButton()->isEnabled());
    }
};

QTEST_MAIN(TestFormKit)
#include "test_formkit.moc"
