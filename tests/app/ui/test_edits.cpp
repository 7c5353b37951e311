/*
 * Checks two line-edit subclasses through simulated typing and pasting. CHexEdit filters every
 * entered character, whether typed or set with setText, against a set chosen by mode bits or by an
 * explicit allowed set, and never pastes. CEditNoPaste pastes or offers a context menu depending
 * on its mode, and can upper-case input. Each test builds a fresh widget, drives it with QTest key
 * events or sent events, then compares the text and caret. cleanup closes any context menu still
 * open, so a popup cannot catch the next test's input.
 */
#include "app/ui/EditNoPaste.h"
#include "app/ui/HexEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

using namespace Qt::StringLiterals;

class TestEdits : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void hexFilter_data();
    void hexFilter();
    void hexCaretInMiddle();
    void hexFiltersSetText();
    void hexAllowedSetBackToMode();
    void paste_data();
    void paste();
    void contextMenu_data();
    void contextMenu();
    void noPasteUpperCase();

private:
    static void closePopups();
};

// Closes popups one at a time until none is active, because closing one can leave another active.
void TestEdits::closePopups()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

void TestEdits::cleanup()
{
    closePopups();
}

// Each row sets a mode, an optional own set and the upper-case style, types a string and expects
// only the allowed characters. Mode 16 allows digits, 4 digits and hex capitals, 2 hex in either
// case, 8 digits and dot, 32 capitals and digits, 64 letters and digits, and 1 disables filtering.
// With 4 and 32 together only the set of 4 applies, so FGZ keeps F. A non-empty own set replaces
// the mode's set and is compared case by case.
void TestEdits::hexFilter_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<bool>("upperCase");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("start mode digits") << 16 << QString() << false << u"12a3"_s << u"123"_s;
    QTest::newRow("mode 4 removes small letters") << 4 << QString() << false << u"0a1F"_s << u"01F"_s;
    QTest::newRow("mode 4 keeps capitals") << 4 << QString() << false << u"0A1F"_s << u"0A1F"_s;
    QTest::newRow("mode 4 with upper-case style") << 4 << QString() << true << u"0a1f"_s << u"0A1F"_s;
    QTest::newRow("mode 2 both cases of hex") << 2 << QString() << false << u"aAgG9"_s << u"aA9"_s;
    QTest::newRow("mode 8 digits and dot") << 8 << QString() << false << u"1.5x,2"_s << u"1.52"_s;
    QTest::newRow("mode 32 capitals and digits") << 32 << QString() << false << u"ab12CD"_s << u"12CD"_s;
    QTest::newRow("mode 64 letters and digits") << 64 << QString() << false << u"ab-12 Z"_s << u"ab12Z"_s;
    QTest::newRow("bit 4 wins over bit 5") << (4 | 32) << QString() << false << u"FGZ"_s << u"F"_s;
    QTest::newRow("bit 0 no filtering") << (1 | 16) << QString() << false << u"any text!"_s << u"any text!"_s;
    QTest::newRow("no set removes all") << 0 << QString() << false << u"abc123"_s << QString();
    QTest::newRow("own set") << 16 << u"CZ0123456789"_s << false << u"CZ12 345678"_s << u"CZ12345678"_s;
    QTest::newRow("own set case-sensitive") << 16 << u"CZ0123456789"_s << false << u"cz12"_s << u"12"_s;
    QTest::newRow("own set overrides mode") << 4 << u"xyz"_s << false << u"AxBy"_s << u"xy"_s;
}

void TestEdits::hexFilter()
{
    QFETCH(int, mode);
    QFETCH(QString, allowed);
    QFETCH(bool, upperCase);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    CHexEdit edit;
    edit.setMode(mode);
    edit.SetAllowedChars(allowed);
    edit.setUpperCase(upperCase);
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.text(), expected);
    // Rejected characters do not move the caret, so after typing it sits at the end of the
    // accepted text.
    QCOMPARE(edit.cursorPosition(), expected.size());
}

// With the caret after 12, a and b are dropped and 5 is inserted there, giving 12534 with the
// caret just after the 5.
void TestEdits::hexCaretInMiddle()
{
    CHexEdit edit;
    edit.setText(u"1234"_s);
    edit.setCursorPosition(2);
    QTest::keyClicks(&edit, u"a5b"_s);
    QCOMPARE(edit.text(), u"12534"_s);
    QCOMPARE(edit.cursorPosition(), 3);
    // a rejected character typed over a selection removes the selection, caret stays at its start
    edit.setSelection(1, 2);
    QTest::keyClicks(&edit, u"x"_s);
    QCOMPARE(edit.text(), u"134"_s);
    QCOMPARE(edit.cursorPosition(), 1);
}

// setText is filtered too: 1a2-3 becomes 123, with the caret at the end.
void TestEdits::hexFiltersSetText()
{
    CHexEdit edit;
    edit.setText(u"1a2-3"_s);
    QCOMPARE(edit.text(), u"123"_s);
    QCOMPARE(edit.cursorPosition(), 3);
}

// Clearing the own set returns to the mode's set; SetAllowedChars never changed the mode, which is
// 16 by default.
void TestEdits::hexAllowedSetBackToMode()
{
    CHexEdit edit;
    edit.SetAllowedChars(u"AB"_s);
    QCOMPARE(edit.effectiveSet(), u"AB"_s);
    edit.SetAllowedChars(QString());
    QCOMPARE(edit.mode(), 16);
    QCOMPARE(edit.effectiveSet(), u"0123456789"_s);
}

// CHexEdit refuses paste in every mode, even mode 1 where typing is unfiltered; CEditNoPaste
// pastes in modes 0 and 4 and refuses in 1 and 2.
void TestEdits::paste_data()
{
    QTest::addColumn<bool>("hexEdit");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("pastes");

    QTest::newRow("hex edit") << true << 16 << false;
    QTest::newRow("hex edit without filtering") << true << 1 << false;
    QTest::newRow("no-paste mode 4") << false << 4 << true;
    QTest::newRow("no-paste mode 0") << false << 0 << true;
    QTest::newRow("no-paste mode 1") << false << 1 << false;
    QTest::newRow("no-paste mode 2") << false << 2 << false;
}

void TestEdits::paste()
{
    QFETCH(bool, hexEdit);
    QFETCH(int, mode);
    QFETCH(bool, pastes);

    std::unique_ptr<QLineEdit> edit;
    if (hexEdit) {
        auto hex = std::make_unique<CHexEdit>();
        hex->setMode(mode);
        edit = std::move(hex);
    } else {
        auto noPaste = std::make_unique<CEditNoPaste>();
        noPaste->setMode(mode);
        edit = std::move(noPaste);
    }
    // The clipboard is read back first, so a platform without a working clipboard fails here
    // instead of looking like a refused paste.
    QApplication::clipboard()->setText(u"987"_s);
    QCOMPARE(QApplication::clipboard()->text(), u"987"_s);

    edit->setText(u"1"_s);
    // Both the standard Paste sequence and Shift+Insert are tried, and accepting drops must follow
    // the same rule as pasting.
    QTest::keySequence(edit.get(), QKeySequence(QKeySequence::Paste));
    QCOMPARE(edit->text(), pastes ? u"1987"_s : u"1"_s);
    QTest::keyClick(edit.get(), Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(edit->text(), pastes ? u"1987987"_s : u"1"_s);
    QCOMPARE(edit->acceptDrops(), pastes);
    // What a paste request from outside the edit asks first.
    QCOMPARE(editinput::refusesPaste(edit.get()), !pastes);
}

// Only CEditNoPaste in modes 2 and 3 opens a context menu; the hex edit and modes 1 and 4 open
// none.
void TestEdits::contextMenu_data()
{
    QTest::addColumn<bool>("hexEdit");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("menu");

    QTest::newRow("hex edit") << true << 16 << false;
    QTest::newRow("hex edit, mode with bit 1") << true << 2 << false;
    QTest::newRow("no-paste mode 4") << false << 4 << false;
    QTest::newRow("no-paste mode 1") << false << 1 << false;
    QTest::newRow("no-paste mode 2") << false << 2 << true;
    QTest::newRow("no-paste mode 3") << false << 3 << true;
}

void TestEdits::contextMenu()
{
    QFETCH(bool, hexEdit);
    QFETCH(int, mode);
    QFETCH(bool, menu);

    QWidget window;
    QLineEdit *edit = nullptr;
    if (hexEdit) {
        auto *hex = new CHexEdit(&window);
        hex->setMode(mode);
        edit = hex;
    } else {
        auto *noPaste = new CEditNoPaste(&window);
        noPaste->setMode(mode);
        edit = noPaste;
    }
    // The window is shown and exposed so that a popup can open and be found as the active popup
    // widget.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::clipboard()->setText(u"5"_s);

    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(edit, &event);
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QCOMPARE(popup != nullptr, menu);
    if (popup) {
        // the menu is shown, but its Paste entry can never paste here
        QAction *pasteAction = popup->findChild<QAction *>(u"edit-paste"_s);
        QVERIFY(pasteAction);
        QVERIFY(!pasteAction->isEnabled());
        pasteAction->trigger();
        QCOMPARE(edit->text(), QString());
    }
}

// In mode 4 with upper-case style, letters are converted before filtering, including a non-ASCII
// letter sent as key text with no key code.
void TestEdits::noPasteUpperCase()
{
    CEditNoPaste edit;
    edit.setMode(4);
    edit.setUpperCase(true);
    QTest::keyClicks(&edit, u"ab1"_s);
    // a letter outside ASCII, as a keyboard layout delivers it
    QTest::sendKeyEvent(QTest::Press, &edit, Qt::Key_unknown, u"č"_s, Qt::NoModifier);
    QCOMPARE(edit.text(), u"AB1Č"_s);
    // shortcuts with Ctrl still work (select all, then type over)
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&edit, u"x"_s);
    QCOMPARE(edit.text(), u"X"_s);
}

QTEST_MAIN(TestEdits)
#include "test_edits.moc"
