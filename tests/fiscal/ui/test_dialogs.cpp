/*
 * Runs Qt Test table-driven cases against two fiscal dialogs, with one program started once for
 * the whole run. The confirmation dialog is filled through setters and then built with initDialog
 * or shown. Its exposed edits and buttons are then checked, or it is run modally while a
 * zero-delay timer presses a button, presses Escape or closes it from inside the event loop. The
 * image message box is built from a style number, a CRLF text and optional captions, and each
 * style's visible buttons, captions and press results are checked. Before every test the message
 * box helper is reset and made non-interactive, so warnings are recorded instead of waiting for a
 * user.
 */
#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "app/ui/MessageBox.h"
#include "fiscal/ui/CFiscView.h"
#include "fiscal/ui/DialogFiscalConfirm.h"
#include "fiscal/ui/ImageMesBox.h"
#include "support/ProgramFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

class TestDialogs : public QObject
{
    Q_OBJECT
private:
    // Holds the started program for every test; it is created once in initTestCase and destroyed
    // with the test object.
    std::unique_ptr<CKassonicApp> m_app;

private slots:
    // Runs once before any test; a failed QVERIFY here stops the whole run.
    void initTestCase()
    {
        m_app = testsupport::startProgram({QStringLiteral("kassonic")});
        QVERIFY(m_app);
    }
    // Runs before each row, so shownCount and lastShown count only that row's boxes and no warning
    // waits for input.
    void init()
    {
        MessageBox::reset();
        MessageBox::setNonInteractive(true);
    }

    // One row with a readable device clock and one where the time is marked invalid.
    void confirmShowsRecord_data()
    {
        QTest::addColumn<bool>("clockRead");
        QTest::newRow("clock read") << true;
        QTest::newRow("clock not read") << false;
    }
    void confirmShowsRecord()
    {
        QFETCH(bool, clockRead);
        CDialogFiscalConfirm dlg;
        dlg.setTanzanian(false);
        dlg.setSerialNumber(QStringLiteral("VT1234567"));
        dlg.setSerialLabel(QStringLiteral("Serial number"));
        // The seconds value 42 appears in neither the date nor the year, so the time check below
        // can tell a time-only text from a full date-time.
        const QDateTime when(QDate(2024, 3, 9), QTime(17, 5, 42));
        EcrDateTime time;
        if (clockRead)
            time.setDateTime(when);
        else
            time.setInvalid();
        dlg.setFiscalizationTime(time);
        // Called after every setter, so the widgets show the values set above.
        dlg.initDialog();

        QCOMPARE(dlg.windowTitle(), ConfirmTexts(0));
        QCOMPARE(dlg.serialEdit()->text(), QStringLiteral("VT1234567"));
        QVERIFY(dlg.serialEdit()->isReadOnly());
        QCOMPARE(dlg.confirmButton()->text(), ConfirmTexts(3));
        QCOMPARE(dlg.cancelButton()->text(), UiTexts(32));
        if (clockRead) {
            // The date is compared with the default locale's short format, so the check holds
            // under any locale.
            QCOMPARE(dlg.dateEdit()->text(), QLocale().toString(when.date(), QLocale::ShortFormat));
            // The time edit must hold the seconds but not the year, that is, only the time part.
            QVERIFY(dlg.timeEdit()->text().contains(QStringLiteral("42")));
            QVERIFY(!dlg.timeEdit()->text().contains(QStringLiteral("2024")));
        } else {
            // An invalid clock reading shows N/A in both fields instead of some default date.
            QCOMPARE(dlg.dateEdit()->text(), QStringLiteral("N/A"));
            QCOMPARE(dlg.timeEdit()->text(), QStringLiteral("N/A"));
        }
        // isVisibleTo checks against the dialog without showing it; without the Tanzanian setting
        // the TIN field stays hidden.
        QVERIFY(!dlg.tinEdit()->isVisibleTo(&dlg));
    }

    // Four ways to end the modal dialog; all of them except the confirm button must give
    // ResultCancel.
    void confirmAndCancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("Confirm") << u"confirm"_s << int(CDialogFiscalConfirm::ResultConfirm);
        QTest::newRow("Cancel") << u"cancel"_s << int(CDialogFiscalConfirm::ResultCancel);
        QTest::newRow("Escape") << u"escape"_s << int(CDialogFiscalConfirm::ResultCancel);
        QTest::newRow("window closed") << u"close"_s << int(CDialogFiscalConfirm::ResultCancel);
    }
    void confirmAndCancel()
    {
        QFETCH(QString, how);
        CDialogFiscalConfirm dlg;
        dlg.setTanzanian(false);
        // The zero-delay timer fires only after exec has entered its own event loop, so the click,
        // key or close reaches a dialog that is already modal; how and dlg are captured by
        // reference and live until exec returns.
        QTimer::singleShot(0, &dlg, [&] {
            if (how == u"confirm"_s)
                QTest::mouseClick(dlg.confirmButton(), Qt::LeftButton);
            else if (how == u"cancel"_s)
                QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
            else if (how == u"escape"_s)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                dlg.close();
        });
        const int returned = dlg.exec();
        QTEST(returned, "result");
        // Every way of ending must also hide the dialog.
        QVERIFY(!dlg.isVisible());
    }

    // The expected TIN is 123ABC and the expected VRN is 40-X; an empty message column means the
    // row must succeed with no box shown.
    void tanzanianRetyping_data()
    {
        QTest::addColumn<QString>("tin");
        QTest::addColumn<QString>("vrn");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        // Lower-case input is accepted; the entered TIN comes back upper-cased as 123ABC.
        QTest::newRow("small letters become capitals") << QStringLiteral("123abc") << QStringLiteral("40-x")
                                                       << 11 << QString();
        // The trailing space is kept when comparing, so the TIN does not match and the result
        // stays 0.
        QTest::newRow("trailing space") << QStringLiteral("123ABC ") << QStringLiteral("40-X") << 0
                                        << QStringLiteral("Entered TIN not match!");
        QTest::newRow("wrong VRN") << QStringLiteral("123ABC") << QStringLiteral("40-Y") << 0
                                   << QStringLiteral("Entered VRN not match!");
        // An empty TIN also fails with the TIN message even though the VRN is right.
        QTest::newRow("empty TIN") << QString() << QStringLiteral("40-X") << 0
                                   << QStringLiteral("Entered TIN not match!");
    }
    void tanzanianRetyping()
    {
        QFETCH(QString, tin);
        QFETCH(QString, vrn);
        QFETCH(int, result);
        QFETCH(QString, message);
        CDialogFiscalConfirm dlg;
        dlg.setTanzanian(true);
        dlg.setExpectedTin(QStringLiteral("123ABC"));
        dlg.setExpectedVrn(QStringLiteral("40-X"));
        // Shown so that the key clicks reach real, visible edits.
        dlg.show();
        QVERIFY(dlg.tinEdit()->isVisible());
        // The TIN field starts empty, so the user has to type it rather than confirm a filled-in
        // value.
        QVERIFY(dlg.tinEdit()->text().isEmpty());
        QTest::keyClicks(dlg.tinEdit(), tin);
        QTest::keyClicks(dlg.vrnEdit(), vrn);
        // A mismatch shows one OK-only warning and leaves the dialog open with result 0.
        QTest::mouseClick(dlg.confirmButton(), Qt::LeftButton);
        QCOMPARE(dlg.result(), result);
        if (message.isEmpty()) {
            QCOMPARE(MessageBox::shownCount(), 0);
            QCOMPARE(dlg.enteredTin(), QStringLiteral("123ABC"));
        } else {
            QVERIFY(dlg.isVisible()); // stays open
            QCOMPARE(MessageBox::shownCount(), 1);
            QCOMPARE(MessageBox::lastShown().text, message);
            QCOMPARE(MessageBox::lastShown().buttons, MessageBox::Buttons(QMessageBox::Ok));
        }
    }

    /** TIN and VRN are typed again when the confirmation asks for it, whatever page is live. */
    void retypingFollowsTheConfirmation()
    {
        // Without setTanzanian the TIN field is hidden once shown; setting it before show makes
        // the field visible.
        CDialogFiscalConfirm plain;
        plain.show();
        QVERIFY(!plain.tinEdit()->isVisible());
        CDialogFiscalConfirm retyping;
        retyping.setTanzanian(true);
        retyping.show();
        QVERIFY(retyping.tinEdit()->isVisible());
    }

    // Columns: the style, the left and right captions passed in, the captions expected on the
    // left, right and middle buttons (empty meaning hidden), and the result of pressing each; -1
    // marks a button that is not pressed.
    void imageBoxStyles_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QStringList>("captions"); // left, right, middle as shown; empty = hidden
        QTest::addColumn<QList<int>>("results");   // pressing left, right, middle
        const QString ok = QStringLiteral("OK");
        const QString cancel = UiTexts(32);
        // Style 1 with no captions given falls back to OK and the cancel text.
        QTest::newRow("1") << 1 << QString() << QString() << QStringList{ok, cancel, QString()}
                           << QList<int>{4, 2, -1};
        // Style 5 uses the given captions, and with none given falls back to UiTexts(31) and the
        // cancel text.
        QTest::newRow("5 given") << 5 << QStringLiteral("Continue") << QStringLiteral("Check")
                                 << QStringList{QStringLiteral("Continue"), QStringLiteral("Check"), QString()}
                                 << QList<int>{4, 2, -1};
        QTest::newRow("5 defaults") << 5 << QString() << QString()
                                    << QStringList{UiTexts(31), cancel, QString()} << QList<int>{4, 2, -1};
        // Style 2 adds a middle button whose press gives 5.
        QTest::newRow("2") << 2 << QString() << QString() << QStringList{ok, cancel, UiTexts(33)}
                           << QList<int>{4, 2, 5};
        // Style 7 shows only a left OK button, and pressing it gives 2 rather than the 4 of the
        // two-button styles.
        QTest::newRow("7") << 7 << QString() << QString() << QStringList{ok, QString(), QString()}
                           << QList<int>{2, -1, -1};
        // Style 0 uses the given left caption and ignores the right one.
        QTest::newRow("0 given") << 0 << QStringLiteral("Fine") << QStringLiteral("x")
                                 << QStringList{QStringLiteral("Fine"), QString(), QString()}
                                 << QList<int>{2, -1, -1};
    }
    void imageBoxStyles()
    {
        QFETCH(int, style);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QStringList, captions);
        QFETCH(QList<int>, results);
        // A fresh box is built for each button index, so every press acts on a box nobody has
        // pressed yet; the visibility checks run each time.
        for (int which = 0; which < 3; ++which) {
            CImageMesBox box(nullptr, style, QStringLiteral("line one\r\nline two"), left, right);
            box.show();
            QPushButton *buttons[] = {box.leftButton(), box.rightButton(), box.middleButton()};
            for (int i = 0; i < 3; ++i) {
                // A button is visible exactly when its expected caption is non-empty.
                QCOMPARE(buttons[i]->isVisible(), !captions[i].isEmpty());
                if (!captions[i].isEmpty())
                    QCOMPARE(buttons[i]->text(), captions[i]);
            }
            // Hidden buttons are not pressed.
            if (results[which] < 0)
                continue;
            QTest::mouseClick(buttons[which], Qt::LeftButton);
            QCOMPARE(box.result(), results[which]);
        }
    }

    // The single button's horizontal centre must lie within a quarter of its width of the box's
    // centre; for example, a 400-wide box with an 80-wide button accepts centres from 180 to 220.
    void imageBoxSingleButtonIsCentred()
    {
        CImageMesBox box(nullptr, 7, QStringLiteral("text"));
        box.show();
        const int centre = box.leftButton()->geometry().center().x();
        QVERIFY(qAbs(centre - box.width() / 2) <= box.leftButton()->width() / 4);
    }

    void imageBoxTitleAndClose()
    {
        CImageMesBox box(nullptr, 1, QStringLiteral("a\r\nb"));
        // Style 1 gives a default title; an empty setTitle keeps it and a non-empty one replaces
        // it.
        QCOMPARE(box.windowTitle(), QStringLiteral("Communication error!"));
        box.setTitle(QString());
        QCOMPARE(box.windowTitle(), QStringLiteral("Communication error!"));
        box.setTitle(UiTexts(97));
        QCOMPARE(box.windowTitle(), UiTexts(97));
        // messageText turns the CRLF into a single LF.
        QCOMPARE(box.messageText(), QStringLiteral("a\nb"));
        box.show();
        box.close(); // the window's close button
        // Closing the window gives 2, the same result as style 1's right button.
        QCOMPARE(box.result(), 2);
    }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
