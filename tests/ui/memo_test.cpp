// The multi-line box as a user works it: keys, mouse, clipboard, undo, line breaking, scrolling,
// what a screen reader reads, and a message of megabytes.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QInputMethodQueryEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/look.h"
#include "platform/memo.h"
#include "platform/memo_accessibility.h"
#include "platform/single_byte_text.h"
#include "platform/text_layout.h"
#include "platform/text_model.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

// Returns 256 bytes in which byte b stands at index b. The counter is an int because a char could
// not reach 256 to end the loop. In this order '\n' (10) comes before '\r' (13), so the run holds
// both but no "\r\n" pair.
std::string EveryByteValue() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Gives each test a fresh box, shown in a real window, with the form's font and a small fixed
// size. The helpers turn widths and text positions into the box's own measures, so the tests need
// no pixel numbers that depend on the font.
class MemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memo_.setFont(FormFont());
    memo_.resize(300, 100);
    memo_.show();
    // Waits until the window system has put the window on screen, because the tests go on to send
    // it mouse and key events and to take pictures of it. A failed assertion here keeps the test
    // body from running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo_));
  }

  // Makes the width lines are broken at exactly `width`.
  void SetWrapWidth(qreal width) {
    // What the frame and a visible scroll bar take from the widget's width. Adding it back turns a
    // wanted viewport width into a widget width.
    const int extra = memo_.width() - memo_.viewport()->width();
    // Pixels are whole, so the width is rounded up; the 2 allows for what the layout leaves free
    // of the viewport. For a width of 70.3 the viewport becomes 73, and the assertions below
    // accept a layout width from 70.3 up to, but not including, 71.3.
    memo_.resize(static_cast<int>(std::ceil(width)) + 2 + extra, memo_.height());
    ASSERT_GE(memo_.Layout().Width(), width);
    ASSERT_LT(memo_.Layout().Width(), width + 1);
  }

  // The width of one character with kerning off, so that n equal letters measure n times this
  // value and wrap widths can be worked out by multiplication.
  qreal AdvanceOf(char ch) const {
    QFont font = memo_.font();
    font.setKerning(false);
    return QFontMetricsF(font).horizontalAdvance(QLatin1Char(ch));
  }

  // A point in viewport coordinates that a click resolves to `position`: one pixel inside the left
  // edge of the character, so that rounding cannot give it to the character before, and halfway
  // down its line.
  QPoint PointOf(qsizetype position) const {
    const QRect box = memo_.CharacterRect(position);
    return QPoint(box.left() + 1, box.center().y());
  }

  Memo memo_;
};

// A key, or the platform's keys for a standard action.
struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  // When this is set it takes precedence, and `key` and `modifiers` are ignored.
  QKeySequence::StandardKey standard = QKeySequence::UnknownKey;
};

// The Key_unknown here is a filler for the first member; Press looks at `standard` first and does
// not send it.
Key Standard(QKeySequence::StandardKey standard) {
  return Key{Qt::Key_unknown, Qt::NoModifier, standard};
}

// Sends a standard action as the key sequence the platform binds to it, so the same case holds
// where undo or word deletion has other keys. Anything else goes out as one click of the plain key
// with its modifiers.
void Press(QWidget* widget, const Key& key) {
  if (key.standard != QKeySequence::UnknownKey) {
    QTest::keySequence(widget, QKeySequence(key.standard));
  } else {
    QTest::keyClick(widget, key.key, key.modifiers);
  }
}

struct KeyCase {
  const char* what;
  const char* text;  // shown text, '\n' for a line break
  // Positions count UTF-16 units, not bytes of the UTF-8 text: an emoji is two units and a
  // combining accent is one. An anchor greater than the caret is a selection made backwards, and
  // equal values mean that nothing is selected.
  int anchor;
  int caret;
  std::vector<Key> keys;
  const char* expected_text;
  int expected_anchor;
  int expected_caret;
};

// GoogleTest finds this overload by argument type and prints the case's name in a failure, in
// place of the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

class MemoKeyTest : public MemoTest, public ::testing::WithParamInterface<KeyCase> {};

// The text goes in before the selection because the positions refer to it. Anchor and caret are
// compared separately, so a selection with the right ends but the wrong direction fails too.
TEST_P(MemoKeyTest, KeysEditAndSelectAsInEveryTextBox) {
  const KeyCase& c = GetParam();
  memo_.SetShownText(QString::fromUtf8(c.text));
  memo_.SetSelection(c.anchor, c.caret);
  for (const Key& key : c.keys) Press(&memo_, key);
  EXPECT_EQ(memo_.toPlainText(), QString::fromUtf8(c.expected_text));
  EXPECT_EQ(memo_.AnchorPosition(), c.expected_anchor);
  EXPECT_EQ(memo_.CaretPosition(), c.expected_caret);
}

constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// In down_keeps_column the lines start at 0, 4 and 6. From column 2 the first Down can reach only
// the end of "x", at 5, yet the second lands on 6 + 2 = 8, so the wanted column must outlive the
// short line. With e and a combining accent, arrows and Delete treat the pair as one character,
// while Backspace takes off the accent alone. The names become test names, so they must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, MemoKeyTest,
    ::testing::Values(
        KeyCase{"typing", "abc", 1, 1, {{Qt::Key_X}, {Qt::Key_Y}}, "axybc", 3, 3},
        KeyCase{"typing_replaces_selection", "abcd", 1, 3, {{Qt::Key_X}}, "axd", 2, 2},
        KeyCase{"return_breaks_the_line", "ab", 1, 1, {{Qt::Key_Return}}, "a\nb", 2, 2},
        KeyCase{"backspace", "abc", 2, 2, {{Qt::Key_Backspace}}, "ac", 1, 1},
        KeyCase{"backspace_at_start", "abc", 0, 0, {{Qt::Key_Backspace}}, "abc", 0, 0},
        KeyCase{"backspace_selection", "abcd", 3, 1, {{Qt::Key_Backspace}}, "ad", 1, 1},
        KeyCase{"delete", "abc", 0, 0, {{Qt::Key_Delete}}, "bc", 0, 0},
        KeyCase{"delete_at_end", "abc", 3, 3, {{Qt::Key_Delete}}, "abc", 3, 3},
        KeyCase{"ctrl_backspace_word",
                "alpha beta",
                10,
                10,
                {Standard(QKeySequence::DeleteStartOfWord)},
                "alpha ",
                6,
                6},
        KeyCase{"ctrl_delete_word",
                "alpha beta",
                0,
                0,
                {Standard(QKeySequence::DeleteEndOfWord)},
                "beta",
                0,
                0},
        KeyCase{"shift_right_selects",
                "abc",
                0,
                0,
                {{Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}},
                "abc",
                0,
                2},
        KeyCase{"shift_left_selects", "abc", 3, 3, {{Qt::Key_Left, kShift}}, "abc", 3, 2},
        KeyCase{"left_ends_selection_at_start", "abcd", 1, 3, {{Qt::Key_Left}}, "abcd", 1, 1},
        KeyCase{"right_ends_selection_at_end", "abcd", 3, 1, {{Qt::Key_Right}}, "abcd", 3, 3},
        KeyCase{"ctrl_right_next_word",
                "alpha beta",
                0,
                0,
                {{Qt::Key_Right, kCtrl}},
                "alpha beta",
                6,
                6},
        KeyCase{"ctrl_left_previous_word",
                "alpha beta",
                10,
                10,
                {{Qt::Key_Left, kCtrl}},
                "alpha beta",
                6,
                6},
        KeyCase{"ctrl_shift_right_selects_word",
                "alpha beta",
                0,
                0,
                {{Qt::Key_Right, kCtrlShift}},
                "alpha beta",
                0,
                6},
        KeyCase{"home", "one\ntwo\nthree", 6, 6, {{Qt::Key_Home}}, "one\ntwo\nthree", 4, 4},
        KeyCase{"end", "one\ntwo\nthree", 4, 4, {{Qt::Key_End}}, "one\ntwo\nthree", 7, 7},
        KeyCase{"shift_end", "one\ntwo", 1, 1, {{Qt::Key_End, kShift}}, "one\ntwo", 1, 3},
        KeyCase{"down_keeps_column",
                "xxx\nx\nxxxxx",
                2,
                2,
                {{Qt::Key_Down}, {Qt::Key_Down}},
                "xxx\nx\nxxxxx",
                8,
                8},
        KeyCase{
            "up_keeps_column", "xxx\nxxx\nxxxxx", 10, 10, {{Qt::Key_Up}}, "xxx\nxxx\nxxxxx", 6, 6},
        KeyCase{"up_on_first_line_stays", "one\ntwo", 2, 2, {{Qt::Key_Up}}, "one\ntwo", 2, 2},
        KeyCase{"down_on_last_line_stays", "one\ntwo", 5, 5, {{Qt::Key_Down}}, "one\ntwo", 5, 5},
        KeyCase{"shift_up_on_first_line_selects_to_start",
                "one\ntwo",
                2,
                2,
                {{Qt::Key_Up, kShift}},
                "one\ntwo",
                2,
                0},
        KeyCase{"ctrl_k_deletes_to_end_of_paragraph",
                "abc def ghi jkl mno pqr stu vwx yz abc def ghi jkl mno pqr stu vwx yz\ndef",
                1,
                1,
                {{Qt::Key_K, kCtrl}},
                "a\ndef",
                1,
                1},
        KeyCase{"ctrl_k_at_end_of_line_does_nothing",
                "abc\ndef",
                3,
                3,
                {{Qt::Key_K, kCtrl}},
                "abc\ndef",
                3,
                3},
        KeyCase{"right_steps_over_a_character_in_two_halves",
                "a\xF0\x9F\x98\x80"
                "b",
                1,
                1,
                {{Qt::Key_Right}},
                "a\xF0\x9F\x98\x80"
                "b",
                3,
                3},
        KeyCase{"shift_left_selects_a_whole_accented_letter",
                "xe\xCC\x81",
                3,
                3,
                {{Qt::Key_Left, kShift}},
                "xe\xCC\x81",
                3,
                1},
        KeyCase{"backspace_removes_both_halves",
                "a\xF0\x9F\x98\x80"
                "b",
                3,
                3,
                {{Qt::Key_Backspace}},
                "ab",
                1,
                1},
        KeyCase{"backspace_takes_the_mark_off_its_letter",
                "xe\xCC\x81",
                3,
                3,
                {{Qt::Key_Backspace}},
                "xe",
                2,
                2},
        KeyCase{"delete_removes_the_whole_accented_letter",
                "xe\xCC\x81y",
                1,
                1,
                {{Qt::Key_Delete}},
                "xy",
                1,
                1},
        KeyCase{"undo_of_backspace_leaves_nothing_selected",
                "",
                0,
                0,
                {{Qt::Key_A},
                 {Qt::Key_B},
                 {Qt::Key_C},
                 {Qt::Key_Backspace},
                 Standard(QKeySequence::Undo),
                 {Qt::Key_X}},
                "abcx",
                4,
                4},
        KeyCase{"backspaces_undone_at_once",
                "abcd",
                4,
                4,
                {{Qt::Key_Backspace}, {Qt::Key_Backspace}, Standard(QKeySequence::Undo)},
                "abcd",
                4,
                4},
        KeyCase{"shift_down", "xxx\nxxx", 1, 1, {{Qt::Key_Down, kShift}}, "xxx\nxxx", 1, 5},
        KeyCase{"ctrl_home", "one\ntwo", 5, 5, {{Qt::Key_Home, kCtrl}}, "one\ntwo", 0, 0},
        KeyCase{"ctrl_end", "one\ntwo", 1, 1, {{Qt::Key_End, kCtrl}}, "one\ntwo", 7, 7},
        KeyCase{"ctrl_shift_end", "one\ntwo", 1, 1, {{Qt::Key_End, kCtrlShift}}, "one\ntwo", 1, 7},
        KeyCase{
            "select_all", "one\ntwo", 2, 2, {Standard(QKeySequence::SelectAll)}, "one\ntwo", 0, 7},
        KeyCase{"undo_typing_at_once",
                "ab",
                2,
                2,
                {{Qt::Key_X}, {Qt::Key_Y}, Standard(QKeySequence::Undo)},
                "ab",
                2,
                2},
        KeyCase{"undo_then_redo",
                "ab",
                2,
                2,
                {{Qt::Key_X}, Standard(QKeySequence::Undo), Standard(QKeySequence::Redo)},
                "abx",
                3,
                3},
        KeyCase{"undo_delete_of_selection_leaves_the_caret_after_it",
                "abcd",
                1,
                3,
                {{Qt::Key_Delete}, Standard(QKeySequence::Undo)},
                "abcd",
                3,
                3},
        KeyCase{"tab_types_nothing", "ab", 1, 1, {{Qt::Key_Tab}}, "ab", 1, 1}),
    [](const auto& info) { return std::string(info.param.what); });

// Follows the bytes out through the clipboard and back in through a second box. The clipboard
// holds the shown form, in which a "\r\n" pair is one '\n' and each other byte is one character,
// so positions in the box and in the bytes drift apart by one per line break.
TEST_F(MemoTest, CopyAndPasteCarryEveryByteValueExactly) {
  const std::string bytes = EveryByteValue() + "\r\nline\r\n" + EveryByteValue();
  memo_.SetText(bytes);
  memo_.selectAll();
  memo_.copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), ToDisplay(bytes));

  // A separate box, so that the bytes can come only from the clipboard. Its old text is selected
  // first, and the paste has to replace it.
  Memo other;
  other.SetText("old");
  other.selectAll();
  other.paste();
  EXPECT_EQ(other.Text(), bytes);

  // A part of the text: from the byte 200 of the first run to the byte 10 of the second (each
  // line break is one character shown and two bytes).
  memo_.SetSelection(200, 256 + 6 + 10);
  memo_.copy();
  // The expected bytes are the 56 left in the first run (200 to 255), the 8 of "\r\nline\r\n", and
  // the bytes 0 to 9 of the second run. In shown characters the middle part is 6 long, hence the
  // 256 + 6 + 10 above.
  EXPECT_EQ(FromDisplay(QGuiApplication::clipboard()->text()), bytes.substr(200, 56 + 8 + 10));
}

TEST_F(MemoTest, PastedLineBreaksOfEveryKindBecomeCrLf) {
  memo_.SetText("");
  // Five kinds of break stand between six letters: "\r\n", '\r', '\n', the paragraph separator and
  // the line separator. The pair has to be matched before its halves, or it would come out as two
  // breaks.
  QGuiApplication::clipboard()->setText(QString::fromUtf8("a\r\nb\rc\nd\u2029e\u2028f"));
  memo_.paste();
  EXPECT_EQ(memo_.Text(), "a\r\nb\r\nc\r\nd\r\ne\r\nf");
}

TEST_F(MemoTest, CutTakesTheSelectionToTheClipboardAndUndoBringsItBack) {
  memo_.SetShownText(QStringLiteral("keep this"));
  memo_.SetSelection(4, 9);
  Press(&memo_, Standard(QKeySequence::Cut));
  EXPECT_EQ(memo_.toPlainText(), QStringLiteral("keep"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(" this"));
  // The caret moves away from the cut, so the paste lands at the start and is an undo step of its
  // own.
  QTest::keyClick(&memo_, Qt::Key_Home);
  Press(&memo_, Standard(QKeySequence::Paste));
  EXPECT_EQ(memo_.toPlainText(), QStringLiteral(" thiskeep"));
  // The first undo takes back the paste and the second the cut. The redo below then repeats the
  // cut alone, which gives "keep" and not " thiskeep".
  memo_.undo();
  memo_.undo();
  EXPECT_EQ(memo_.toPlainText(), QStringLiteral("keep this"));
  memo_.redo();
  EXPECT_EQ(memo_.toPlainText(), QStringLiteral("keep"));
  // Replacing the whole text, as the program does, starts a new history.
  memo_.SetText("new");
  memo_.undo();
  EXPECT_EQ(memo_.Text(), "new");
}

TEST_F(MemoTest, AReadOnlyBoxRefusesEditsButSelectsAndCopies) {
  memo_.setReadOnly(true);
  // The read-only flag holds back the user's edits but not the program's: SetText still fills the
  // box after setReadOnly.
  memo_.SetText("fixed\r\ntext");
  // Puts something on the clipboard that would show up in the text if a paste got through.
  QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
  const Key edits[] = {{Qt::Key_X},
                       {Qt::Key_Return},
                       {Qt::Key_Backspace},
                       {Qt::Key_Delete},
                       Standard(QKeySequence::Paste),
                       Standard(QKeySequence::Cut),
                       Standard(QKeySequence::Undo)};
  // With the caret at the end, Backspace has a character before it that it could remove.
  QTest::keyClick(&memo_, Qt::Key_End, Qt::ControlModifier);
  for (const Key& key : edits) Press(&memo_, key);
  // The slots are called directly as well, since callers can reach them without going through the
  // key handling.
  memo_.paste();
  memo_.cut();
  EXPECT_EQ(memo_.Text(), "fixed\r\ntext");

  Press(&memo_, Standard(QKeySequence::SelectAll));
  Press(&memo_, Standard(QKeySequence::Copy));
  // The clipboard has the shown form of the break, '\n', although the text itself holds "\r\n".
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("fixed\ntext"));

  // The context menu offers only what leaves the text as it is.
  QMenu* menu = memo_.createStandardContextMenu();
  QStringList offered;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) offered << action->text();
  }
  // The whole list is compared, so an added Cut, Paste, Delete or Undo entry fails the test. The
  // '&' marks the mnemonic letter and is part of the action's text.
  EXPECT_EQ(offered, (QStringList{"&Copy", "Select All"}));
  // The caller owns the menu that createStandardContextMenu returns.
  delete menu;
}

// The menu is made when it opens, with what can be done at that moment.
TEST_F(MemoTest, TheContextMenuEditsAsTheKeysDo) {
  memo_.SetShownText(QStringLiteral("menu text"));
  // Triggers the named entry in a newly made menu and tells whether it was enabled. A missing
  // entry is reported as a failure of its own, because a bare false would look the same as a
  // disabled entry and would satisfy EXPECT_FALSE.
  const auto choose = [this](const char* text) {
    std::unique_ptr<QMenu> menu(memo_.createStandardContextMenu());
    for (QAction* action : menu->actions()) {
      if (action->text() != QString::fromLatin1(text)) continue;
      if (!action->isEnabled()) return false;
      action->trigger();
      return true;
    }
    ADD_FAILURE() << "no " << text << " in the menu";
    return false;
  };
  EXPECT_FALSE(choose("&Copy"));  // nothing selected yet
  // Filling the box from the program leaves nothing to undo.
  EXPECT_FALSE(choose("&Undo"));
  EXPECT_TRUE(choose("Select All"));
  EXPECT_TRUE(choose("&Copy"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("menu text"));
  EXPECT_TRUE(choose("Delete"));
  EXPECT_EQ(memo_.toPlainText(), QString());
  EXPECT_TRUE(choose("&Paste"));
  // Delete and Paste are two steps: the first Undo removes the pasted text, the second brings back
  // the deleted one, and Redo then repeats the deletion, leaving the box empty.
  EXPECT_TRUE(choose("&Undo"));
  EXPECT_TRUE(choose("&Undo"));
  EXPECT_EQ(memo_.toPlainText(), QStringLiteral("menu text"));
  EXPECT_TRUE(choose("&Redo"));
  EXPECT_EQ(memo_.toPlainText(), QString());
}

TEST_F(MemoTest, TheMouseSetsTheCaretAndSelects) {
  memo_.SetShownText(QStringLiteral("alpha beta gamma"));
  QWidget* view = memo_.viewport();
  QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(6));
  EXPECT_EQ(memo_.CaretPosition(), 6);
  EXPECT_EQ(memo_.AnchorPosition(), 6);

  // A click with Shift keeps the anchor the plain click set at 6 and moves the caret to 10, which
  // selects the four letters of "beta".
  QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, PointOf(10));
  EXPECT_EQ(memo_.SelectedText(), QStringLiteral("beta"));

  QTest::mousePress(view, Qt::LeftButton, {}, PointOf(1));
  // The drag passes through 3 on its way to 8, and the selection must follow the last point. It
  // covers the positions 1 to 7, with the anchor where the button went down.
  QTest::mouseMove(view, PointOf(3));
  QTest::mouseMove(view, PointOf(8));
  QTest::mouseRelease(view, Qt::LeftButton, {}, PointOf(8));
  EXPECT_EQ(memo_.SelectedText(), QStringLiteral("lpha be"));

  QTest::mouseDClick(view, Qt::LeftButton, {}, PointOf(13));
  EXPECT_EQ(memo_.SelectedText(), QStringLiteral("gamma"));

  // A third click soon after selects the line, between its line breaks.
  memo_.SetShownText(QStringLiteral("first\nalpha beta gamma\nlast"));
  // "first\n" takes 6 positions and "alpha " another 6, so "beta" covers 12 to 15 and position 14
  // is inside it.
  const QPoint on_beta = PointOf(14);
  // The events are built by hand so that their timestamps can be set. The third press comes 100 ms
  // after the double click, whatever the real speed of the test, and so counts as soon after.
  QMouseEvent double_click(QEvent::MouseButtonDblClick, on_beta, view->mapToGlobal(on_beta),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  double_click.setTimestamp(1000);
  QApplication::sendEvent(view, &double_click);
  EXPECT_EQ(memo_.SelectedText(), QStringLiteral("beta"));
  QMouseEvent third(QEvent::MouseButtonPress, on_beta, view->mapToGlobal(on_beta), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  third.setTimestamp(1100);
  QApplication::sendEvent(view, &third);
  EXPECT_EQ(memo_.SelectedText(), QStringLiteral("alpha beta gamma"));
  // Lets go of the button, so that the clicks below do not begin in the middle of a drag.
  QMouseEvent release(QEvent::MouseButtonRelease, on_beta, view->mapToGlobal(on_beta),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view, &release);
  memo_.SetShownText(QStringLiteral("alpha beta gamma"));
  memo_.SetSelection(11, 16);

  // A click on the selection, without a drag, puts the caret there.
  QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(12));
  EXPECT_EQ(memo_.SelectedText(), QString());
  EXPECT_EQ(memo_.CaretPosition(), 12);

  // Text dropped on the box goes where it lands, and is selected.
  QMimeData dropped;
  // U+2400 is the picture character for the null character. It has to arrive in the shown text as
  // one character, like the X before it.
  dropped.setText(QStringLiteral("X\u2400"));
  // The box takes the drag when it enters, and then the drop.
  QDragEnterEvent enter(PointOf(6), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(PointOf(6), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(memo_.toPlainText(), QString::fromUtf8("alpha X\u2400beta gamma"));
  EXPECT_EQ(memo_.SelectedText(), QString::fromUtf8("X\u2400"));

  // Past the end of the text the caret goes to the end.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 2, view->height() - 2));
  // The 16 characters of "alpha beta gamma" and the 2 dropped ones make 18. The click is both
  // below the last line and right of its end.
  EXPECT_EQ(memo_.CaretPosition(), 18);
}

struct WrapCase {
  const char* what;
  const char* text;
  double width_in_x;  // the wrap width, in widths of an 'x'
  // The position of the first character of each shown line. The first entry is 0 even for an empty
  // text, which still has one line.
  std::vector<qsizetype> starts;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.what; }

class MemoWrapTest : public MemoTest, public ::testing::WithParamInterface<WrapCase> {};

// Widths are set in x's and one space, with a little room to spare.
TEST_P(MemoWrapTest, LinesBreakAfterSpacesAndWithinWordsLongerThanALine) {
  const WrapCase& c = GetParam();
  const qreal x = AdvanceOf('x');
  const qreal space = AdvanceOf(' ');
  // The added space lets the space after a full line fit, and 0.25 absorbs rounding. It also makes
  // 8.9 hold nine x's: the missing tenth of an x comes out of the space, while a tenth x would
  // need 1.1 x's more and does not fit.
  SetWrapWidth(c.width_in_x * x + space + 0.25);
  memo_.SetShownText(QString::fromUtf8(c.text));
  EXPECT_EQ(memo_.LineStarts(), c.starts);
}

// In breaks_after_the_space two words of 4 and their spaces fill the positions 0 to 9, and the
// third word starts at 10. In word_after_long_word the first 9 x's fill a line, the last 3 with
// their space make the second, and 8 more would not fit beside them, so the next start is 13. A
// text that ends in a line break has an empty last line, hence the 7 in line_breaks.
INSTANTIATE_TEST_SUITE_P(
    Widths, MemoWrapTest,
    ::testing::Values(WrapCase{"fits", "xxxx xxxx", 8, {0}},
                      WrapCase{"breaks_after_the_space", "xxxx xxxx xxxx", 8, {0, 10}},
                      WrapCase{
                          "long_word_broken_where_full", "xxxxxxxxxxxxxxxxxxxx", 8.9, {0, 9, 18}},
                      WrapCase{"spaces_hang_past_the_edge", "xxxx      xxxx", 4, {0, 10}},
                      WrapCase{"line_breaks", "xx\n\nxx\n", 8, {0, 3, 4, 7}},
                      WrapCase{"word_after_long_word", "xxxxxxxxxxxx xxxxxxxx", 8.9, {0, 9, 13}},
                      WrapCase{"empty", "", 8, {0}}),
    [](const auto& info) { return std::string(info.param.what); });

// Edits lay out again only from the line before them; the result must be what laying out the
// whole text gives.
TEST_F(MemoTest, LinesAfterEditsAreThoseOfTheWholeTextLaidOutAgain) {
  SetWrapWidth(12 * AdvanceOf('x'));  // lines of a few words, so that edits move words across
  // A fixed seed gives the same stream of numbers on each run, so a failure can be looked into
  // again.
  std::mt19937 random(7);
  QString text;
  for (int i = 0; i < 3000; ++i) {
    // Of the 24 values, 0 to 3 give a space, 4 a line break and 5 to 23 the letters 'f' to 'x'.
    // Words then average about five letters, short enough for several to share a line.
    const int pick = static_cast<int>(random() % 24);
    text += pick < 4 ? QChar(u' ') : pick == 4 ? QChar(u'\n') : QChar(u'a' + pick);
  }
  memo_.SetShownText(text);
  for (int edit = 0; edit < 400; ++edit) {
    const qsizetype size = memo_.toPlainText().size();
    // Half of the edits at the start of a line, where a shorter word may move up a line.
    const auto& starts = memo_.LineStarts();
    // Odd edits begin at the start of a shown line. Even ones begin anywhere from 0 to the size
    // itself, so text is sometimes added at the very end.
    const qsizetype start =
        edit % 2 ? starts[random() % starts.size()]
                 : static_cast<qsizetype>(random() % static_cast<unsigned>(size + 1));
    // Takes out up to 8 characters, cut off at the end of the text. Zero is possible, which makes
    // the edit a pure insertion.
    const qsizetype end = std::min(size, start + static_cast<qsizetype>(random() % 9));
    // Puts in up to 3 characters, possibly none. Spaces open new places to break at, and the wide
    // W lengthens a word so that it may no longer fit its line.
    const QString with =
        QString(static_cast<qsizetype>(random() % 4), random() % 2 ? QChar(u' ') : QChar(u'W'));
    memo_.ReplaceRange(start, end, with);
    // A copy, not a reference, because setting the text on the next line lays everything out again
    // and would change the starts being compared.
    const std::vector<qsizetype> after_edit = memo_.LineStarts();
    // Setting the text anew discards the layout the edit left and breaks the same characters from
    // the beginning. The next round starts from this fresh layout, so a mismatch belongs to the
    // edit named in the message.
    memo_.SetShownText(QString(memo_.toPlainText()));
    ASSERT_EQ(after_edit, memo_.LineStarts()) << "edit " << edit << " at " << start;
  }
}

// Holding the mouse below the box while selecting goes on scrolling and selecting, without
// any further movement of the mouse.
TEST_F(MemoTest, DraggingPastTheBottomKeepsScrolling) {
  QString text;
  // Every line ends in a break, so there are 101 shown lines, the last of them empty, far more
  // than fit in the box.
  for (int line = 0; line < 100; ++line) text += QStringLiteral("line %1\n").arg(line);
  memo_.SetShownText(text);
  QWidget* view = memo_.viewport();
  QScrollBar* bar = memo_.verticalScrollBar();
  QTest::mousePress(view, Qt::LeftButton, {}, PointOf(2));
  // The one movement of the drag: 10 pixels below the viewport with the button still down. The
  // scrolling after it has to come from the box itself.
  QTest::mouseMove(view, QPoint(10, view->height() + 10));
  const int visible = bar->pageStep();
  // qWaitFor runs the event loop while it waits, so timed scrolling can take place. The condition
  // asks for at least 5 lines, since the exact number depends on when it is checked.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 5; }));
  EXPECT_GE(memo_.LineStarts().size(), static_cast<std::size_t>(5 + visible));
  // The selection follows the lines scrolled into sight.
  EXPECT_EQ(memo_.AnchorPosition(), 2);
  // The scroll bar counts in lines, so its value is also the index of the top shown line. The
  // caret must be at or after the start of that line, while the anchor stays where the button went
  // down.
  EXPECT_GE(memo_.CaretPosition(), memo_.LineStarts()[static_cast<std::size_t>(bar->value())]);
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(10, view->height() + 10));
  const int stopped = bar->value();
  // Gives scrolling that had outlived the release time to show itself before the bar is compared.
  QTest::qWait(200);
  EXPECT_EQ(bar->value(), stopped);
}

// Spaces at the end of a line hang past its edge, but the caret after them stays in sight.
TEST_F(MemoTest, TheCaretAfterTrailingSpacesStaysInSight) {
  memo_.SetShownText(QStringLiteral("word") + QString(200, QLatin1Char(' ')));
  memo_.MoveCaretToEnd();
  // The 200 spaces must not open a second line, although they may reach past the wrap width.
  EXPECT_EQ(memo_.LineStarts().size(), 1u);
  const QRect caret = memo_.CharacterRect(memo_.CaretPosition());
  // Checks the top left corner, which is where the caret is drawn, and prints its x on failure.
  EXPECT_TRUE(memo_.viewport()->rect().contains(caret.topLeft())) << caret.left();
}

// What an input method asks, asked as it does.
QVariant Query(QWidget* widget, Qt::InputMethodQuery query) {
  QInputMethodQueryEvent event(query);
  QApplication::sendEvent(widget, &event);
  return event.value(query);
}

// An on-screen keyboard is told the box takes lines of text, and where the caret and the
// selection are.
TEST_F(MemoTest, InputMethodsAreToldWhatTheBoxTakes) {
  memo_.SetShownText(QStringLiteral("first\nsecond line"));
  memo_.SetSelection(8, 13);
  const auto hints = static_cast<Qt::InputMethodHints>(Query(&memo_, Qt::ImHints).toInt());
  EXPECT_TRUE(hints & Qt::ImhMultiLine);
  EXPECT_TRUE(Query(&memo_, Qt::ImEnabled).toBool());
  // Input methods are given the caret's paragraph, not the whole text, and positions within it.
  // "second line" starts at 6, so the caret at 13 is reported as 7 and the anchor at 8 as 2.
  EXPECT_EQ(Query(&memo_, Qt::ImSurroundingText).toString(), QStringLiteral("second line"));
  EXPECT_EQ(Query(&memo_, Qt::ImCursorPosition).toInt(), 7);
  EXPECT_EQ(Query(&memo_, Qt::ImAnchorPosition).toInt(), 2);
  EXPECT_EQ(Query(&memo_, Qt::ImCurrentSelection).toString(), QStringLiteral("cond "));
  memo_.setReadOnly(true);
  // A read-only box takes no input, so the input method is told that it is not enabled.
  EXPECT_FALSE(Query(&memo_, Qt::ImEnabled).toBool());
}

// Selecting with the keyboard, as with the mouse, offers the selection to a middle click in
// another program (the X11 primary selection). Runs where the platform has one (the test command
// runs it under Xvfb).
TEST_F(MemoTest, KeyboardSelectionSetsThePrimarySelection) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection()) GTEST_SKIP() << "no primary selection on this platform";
  memo_.SetShownText(QStringLiteral("alpha beta"));
  memo_.setFocus();
  // Known old contents, so that the checks below pass only if the box has really set the
  // selection.
  clipboard->setText(QStringLiteral("before"), QClipboard::Selection);
  QTest::keyClick(&memo_, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  // Ctrl+Shift+Right selects up to the start of the next word, so the space after "alpha" is
  // included.
  EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("alpha "));
  Press(&memo_, Standard(QKeySequence::SelectAll));
  EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("alpha beta"));
}

// ---- Drag and drop ----

struct DropCase {
  const char* what;
  bool from_other_box;  // dragged from a second box beside the box, else within the box
  int selection_start;  // what is dragged, in the box it is dragged from
  int selection_end;
  int drop_at;  // where it is dropped, in the box's text
  Qt::KeyboardModifiers modifiers;
  const char* dropped;  // the box's text after the drop
  int selected_start;   // the box's selection after the drop
  int selected_end;
  const char* other_after;  // the second box's text after the drop
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.what; }

constexpr char kDropText[] = "one two three";
constexpr char kOtherText[] = "alpha";

// Two boxes side by side in a window, the selection dragged with the mouse from one of them and
// dropped on the box. The platform runs the drag itself: it takes the mouse while QDrag::exec
// runs, so the moves and the release are sent from a timer once the drag has begun.
class MemoDropTest : public ::testing::TestWithParam<DropCase> {
 protected:
  void SetUp() override {
    // The offscreen platform ends QDrag::exec at once, without a drop; the test command runs this
    // under Xvfb (ui.x11_drag_and_drop).
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
      GTEST_SKIP() << "the drag needs X11, and runs under Xvfb";
    }
    box_ = new Memo(&window_);
    other_ = new Memo(&window_);
    for (Memo* memo : {box_, other_}) memo->setFont(FormFont());
    box_->setGeometry(0, 0, 300, 100);
    other_->setGeometry(310, 0, 200, 100);
    window_.resize(520, 110);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    box_->SetShownText(QString::fromLatin1(kDropText));
    other_->SetShownText(QString::fromLatin1(kOtherText));
  }

  static QPoint PointOf(const Memo* memo, qsizetype position) {
    const QRect box = memo->CharacterRect(position);
    return QPoint(box.left() + 1, box.center().y());
  }

  static void SendMouse(QWidget* view, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                        Qt::KeyboardModifiers modifiers) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(view, &event);
  }

  // Presses on the selection of `from`, moves far enough to start a drag, and once the drag runs,
  // moves to `to` and lets go there.
  static void DragAndDrop(Memo* from, qsizetype press_at, Memo* to, qsizetype drop_at,
                          Qt::KeyboardModifiers modifiers) {
    const QPoint start = PointOf(from, press_at);
    const QPoint target = PointOf(to, drop_at);
    QWidget* target_view = to->viewport();
    QTimer::singleShot(0, target_view, [=] {
      SendMouse(target_view, QEvent::MouseMove, target - QPoint(0, 1), Qt::LeftButton, modifiers);
      SendMouse(target_view, QEvent::MouseMove, target, Qt::LeftButton, modifiers);
      SendMouse(target_view, QEvent::MouseButtonRelease, target, Qt::NoButton, modifiers);
    });
    SendMouse(from->viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton, modifiers);
    const QPoint away = start + QPoint(QApplication::startDragDistance() + 1, 0);
    SendMouse(from->viewport(), QEvent::MouseMove, away, Qt::LeftButton, modifiers);
  }

  QWidget window_;
  Memo* box_ = nullptr;
  Memo* other_ = nullptr;
};

// Text moved within the box is one step: one undo puts it back where it was, one redo moves it
// again. A copy, or text from another box, is one step too; a drop on the dragged text itself
// changes nothing.
TEST_P(MemoDropTest, ADropIsOneStepToUndoAndRedo) {
  const DropCase& c = GetParam();
  Memo* from = c.from_other_box ? other_ : box_;
  from->SetSelection(c.selection_start, c.selection_end);
  DragAndDrop(from, (c.selection_start + c.selection_end) / 2, box_, c.drop_at, c.modifiers);
  EXPECT_EQ(box_->toPlainText(), QString::fromLatin1(c.dropped));
  EXPECT_EQ(box_->SelectionStart(), c.selected_start);
  EXPECT_EQ(box_->SelectionEnd(), c.selected_end);
  EXPECT_EQ(other_->toPlainText(), QString::fromLatin1(c.other_after));

  box_->undo();
  EXPECT_EQ(box_->toPlainText(), QString::fromLatin1(kDropText)) << "after one undo";
  box_->redo();
  EXPECT_EQ(box_->toPlainText(), QString::fromLatin1(c.dropped)) << "after one redo";
}

INSTANTIATE_TEST_SUITE_P(
    Drops, MemoDropTest,
    ::testing::Values(
        DropCase{"moved_forward", false, 4, 7, 13, Qt::NoModifier, "one  threetwo", 10, 13,
                 "alpha"},
        DropCase{"moved_backward", false, 8, 13, 0, Qt::NoModifier, "threeone two ", 0, 5, "alpha"},
        DropCase{"copied_with_ctrl", false, 4, 7, 13, Qt::ControlModifier, "one two threetwo", 13,
                 16, "alpha"},
        DropCase{"onto_itself", false, 4, 7, 5, Qt::NoModifier, kDropText, 4, 7, "alpha"},
        DropCase{"from_another_box", true, 0, 5, 4, Qt::NoModifier, "one alphatwo three", 4, 9,
                 ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(MemoTest, ScrollingByWheelKeysAndScrollBarShowsTheLinesInTurn) {
  // Keeps the bar shown from the start, so that its appearance does not change the viewport's
  // width during the test.
  memo_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QString text;
  for (int line = 0; line < 100; ++line) text += QStringLiteral("line %1\n").arg(line);
  memo_.SetShownText(text);
  QScrollBar* bar = memo_.verticalScrollBar();
  const int visible = bar->pageStep();
  EXPECT_GT(visible, 2);
  // The bar counts lines: there are 100 with text and an empty one after the last break. At the
  // maximum the last page ends with the last line, with no blank page after it.
  EXPECT_EQ(bar->maximum(), 101 - visible);
  EXPECT_TRUE(bar->isVisible());

  // An angle delta of 120 is one notch of a usual wheel, and the minus sign turns it towards the
  // user. How many lines a notch moves is the user's setting, so the expected value is read from
  // QApplication.
  QWheelEvent down(QPointF(10, 10), memo_.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                   QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(memo_.viewport(), &down);
  EXPECT_EQ(bar->value(), QApplication::wheelScrollLines());

  bar->setValue(0);
  QTest::keyClick(&memo_, Qt::Key_PageDown);
  EXPECT_EQ(bar->value(), visible);
  // The page keys move the caret along with the view: after PageDown it stands at the start of the
  // line that is now on top. PageUp brings both back to where they were.
  EXPECT_EQ(memo_.LineStarts()[static_cast<std::size_t>(visible)], memo_.CaretPosition());
  QTest::keyClick(&memo_, Qt::Key_PageUp);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(memo_.CaretPosition(), 0);

  // The caret keeps in sight: Ctrl+End scrolls to the last line.
  QTest::keyClick(&memo_, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_TRUE(memo_.viewport()->rect().contains(memo_.CharacterRect(memo_.CaretPosition())));

  // What is painted follows the scroll bar.
  bar->setValue(50);
  EXPECT_EQ(memo_.PositionAt(QPoint(1, 3)), memo_.LineStarts()[50]);
}

TEST_F(MemoTest, ScreenReadersReadAndEditTheText) {
  memo_.setAccessibleName(QStringLiteral("Input"));
  memo_.SetText(EveryByteValue());
  // Qt makes the interface on the first request and keeps it, so the test does not delete it.
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&memo_);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::EditableText);
  EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Input"));
  EXPECT_TRUE(box->state().multiLine);
  EXPECT_TRUE(box->state().editable);
  QAccessibleTextInterface* text = box->textInterface();
  ASSERT_NE(text, nullptr);
  // One character per byte. The '\n' and '\r' among the bytes are not a "\r\n" pair, so nothing is
  // merged and the count stays at 256.
  EXPECT_EQ(text->characterCount(), 256);
  EXPECT_EQ(FromDisplay(text->text(0, text->characterCount())), EveryByteValue());

  memo_.SetSelection(3, 7);
  EXPECT_EQ(text->cursorPosition(), 7);
  int start = 0;
  int end = 0;
  text->selection(0, &start, &end);
  EXPECT_EQ(std::pair(start, end), std::pair(3, 7));
  text->setSelection(0, 1, 2);
  // Position 1 holds the byte 1, which is shown as U+2401, the picture character for that control
  // code.
  EXPECT_EQ(memo_.SelectedText(), QString(QChar(0x2401)));
  // Assistive programs work in screen coordinates, so the point is mapped out of the viewport
  // before it is asked about.
  EXPECT_EQ(text->offsetAtPoint(memo_.viewport()->mapToGlobal(PointOf(5))), 5);

  QAccessibleEditableTextInterface* editable = box->editableTextInterface();
  ASSERT_NE(editable, nullptr);
  memo_.SetText("hello");
  // The insertion gives "hello there", the replacement of the range 0 to 1 turns 'h' into 'J', and
  // the empty range of the deletion takes nothing away.
  editable->insertText(5, QStringLiteral(" there"));
  editable->replaceText(0, 1, QStringLiteral("J"));
  editable->deleteText(0, 0);
  EXPECT_EQ(memo_.Text(), "Jello there");

  memo_.setReadOnly(true);
  // The same interface object is asked again after the change, so its state has to be read from
  // the box at each call.
  EXPECT_TRUE(box->state().readOnly);
  editable->insertText(0, QStringLiteral("no"));
  EXPECT_EQ(memo_.Text(), "Jello there");
}

// A scrambled message has no line breaks: megabytes in one line, laid out and shown at once.
TEST_F(MemoTest, AMessageOfMegabytesInOneLineIsShownAndGivenBackWhole) {
  std::string message(4u << 20, '\0');
  for (std::size_t i = 0; i < message.size(); ++i) {
    // Adding i / 7 shifts the pattern as it goes, so the message uses many byte values without
    // simply repeating every 256 bytes.
    message[i] = static_cast<char>((i * 131 + i / 7) % 256);
    // Without a '\r' there can be no "\r\n" pair, so the message stays one paragraph and only
    // wrapping makes lines.
    if (message[i] == '\r') message[i] = 'r';
  }
  memo_.SetText(message);
  EXPECT_EQ(memo_.Text(), message);
  // Expects lines of fewer than 200 characters on average, which here means more than 20971 of
  // them. A text left unwrapped would have one.
  EXPECT_GT(memo_.LineStarts().size(), message.size() / 200);
  memo_.MoveCaretToEnd();
  EXPECT_TRUE(memo_.viewport()->rect().contains(memo_.CharacterRect(memo_.CaretPosition())));
  // What the user sees is the message's end: the last line's letters drawn where they belong,
  // the caret after them, and nothing past them.
  {
    // RGB32 makes each pixel an opaque value that can be compared directly with the paper colour.
    const QImage view = memo_.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb paper = memo_.viewport()->palette().color(QPalette::Base).rgb();
    // Counts the pixels that differ from the background. The area is first cut to the picture,
    // because pixel() must not be asked about points outside it.
    const auto ink = [&](QRect area) {
      area &= view.rect();
      int pixels = 0;
      for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) pixels += view.pixel(x, y) != paper;
      }
      return pixels;
    };
    const qsizetype end = memo_.toPlainText().size();
    // The last line must have characters, or the check for drawn letters below would measure an
    // empty area.
    ASSERT_LT(memo_.LineStarts().back(), end);
    const QRect first = memo_.CharacterRect(memo_.LineStarts().back());
    const QRect after = memo_.CharacterRect(end);
    // The box is scrolled to the end by now, so both rectangles lie within the picture. One
    // differing pixel for every four of the line's width is a low bar that letters pass and blank
    // paper does not.
    EXPECT_GT(ink(QRect(first.topLeft(), QPoint(after.left() - 1, after.bottom()))),
              (after.left() - first.left()) / 4)
        << "the last line is not drawn";
    // Starts two pixels right of the end position, so that the caret itself is not counted as
    // something drawn past the text.
    EXPECT_EQ(
        ink(QRect(QPoint(after.left() + 2, after.top()), QPoint(view.width() - 1, after.bottom()))),
        0)
        << "something is drawn after the end of the message";
    EXPECT_EQ(
        ink(QRect(QPoint(0, after.bottom() + 1), QPoint(view.width() - 1, view.height() - 1))), 0)
        << "something is drawn below the last line";
  }
  QTest::keyClick(&memo_, Qt::Key_Backspace);
  // The caret is at the end, so Backspace takes off exactly the last byte and the rest must be
  // unchanged.
  EXPECT_EQ(memo_.Text(), message.substr(0, message.size() - 1));
  Press(&memo_, Standard(QKeySequence::SelectAll));
  Press(&memo_, Standard(QKeySequence::Copy));
  EXPECT_EQ(FromDisplay(QGuiApplication::clipboard()->text()), memo_.Text());
}

// ---- Shaped text ----

// The caret and the mouse in a line of joined, right-to-left, marked and pictured characters:
// the caret before each character stands where Qt's layout of that line draws it, and a click
// anywhere on the line puts the caret at the place drawn nearest to it.
TEST_F(MemoTest, CaretAndClicksLandWhereShapedCharactersAreDrawn) {
  // Holds joined Arabic letters, an accent as a separate character, an emoji of two UTF-16 units
  // and a control picture. The null character is appended separately below, because fromUtf8 would
  // stop at it in a plain string.
  QString text = QString::fromUtf8(
      "ab \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 e\xCC\x81 \xF0\x9F\x98\x80 \xE2\x90\x80x");
  text += QChar(0);
  text += QStringLiteral("yz");
  // Wide enough for the whole text to stay on one line, as the reference layout has one line as
  // well.
  memo_.resize(2000, memo_.height());
  memo_.SetShownText(text);
  ASSERT_EQ(memo_.LineStarts().size(), 1u);
  // An independent layout by Qt of the same text in the same font. Left alignment that is absolute
  // and a left-to-right base direction are set explicitly, so that the Arabic letters do not turn
  // the line around.
  QTextLayout reference(text, memo_.Layout().Font());
  QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setTextDirection(Qt::LeftToRight);
  reference.setTextOption(option);
  reference.beginLayout();
  const QTextLine line = reference.createLine();
  reference.endLayout();
  // Where left-to-right and right-to-left text meet, one position can be drawn in two places, at
  // the edge of either neighbour. The nearer of the two counts.
  const auto distance = [&line](qsizetype position, qreal x) {
    return std::min(std::abs(line.cursorToX(static_cast<int>(position), QTextLine::Leading) - x),
                    std::abs(line.cursorToX(static_cast<int>(position), QTextLine::Trailing) - x));
  };
  // Where the text begins in the viewport. Qt's reference line starts at x 0, so this offset has
  // to be taken off or added whenever the two are compared.
  const QPoint origin = memo_.CharacterRect(0).topLeft();
  // Moves by whole characters, since the caret does not stop between the halves of an emoji or
  // between a letter and its accent.
  for (qsizetype i = 0; i < text.size(); i = NextCharacterBoundary(text, i)) {
    // One pixel of tolerance, because CharacterRect is in whole pixels and cursorToX is not.
    EXPECT_NEAR(memo_.CharacterRect(i).left() - origin.x(), line.cursorToX(static_cast<int>(i)),
                1.0)
        << "caret before " << i;
  }
  for (int x = 1; x < line.naturalTextWidth(); x += 2) {
    QTest::mouseClick(memo_.viewport(), Qt::LeftButton, {}, QPoint(origin.x() + x, origin.y() + 3));
    qreal nearest = distance(0, x);
    // Tries each place where the caret may stand. The step comes before the measurement, so the
    // end of the text is included, while position 0 was measured above.
    for (qsizetype i = 0; i < text.size();) {
      i = NextCharacterBoundary(text, i);
      nearest = std::min(nearest, distance(i, x));
    }
    // Compares distances and not positions, because two positions can be equally near to a click.
    // The 1.5 pixels allow for rounding.
    EXPECT_LE(distance(memo_.CaretPosition(), x), nearest + 1.5) << "click at x " << x;
  }
}

// ---- Long runs ----

// Megabytes of spaces, or of one word, are broken into lines of bounded length, so that Down
// moves a line of bounded length, and typing and drawing lay out a bounded part.
TEST_F(MemoTest, LongRunsOfSpacesOrOfOneWordAreLinesOfBoundedLength) {
  // Spaces and letters take different paths when lines are broken: spaces may hang past the edge
  // without a break, and a long word is broken where the line is full. Both need a limit on
  // length.
  for (const QChar unit : {QChar(u' '), QChar(u'x')}) {
    memo_.SetShownText(QString(qsizetype{4} << 20, unit));
    const auto& starts = memo_.LineStarts();
    // If no line is longer than the limit, there must be at least this many lines to hold 4194304
    // characters.
    ASSERT_GE(starts.size(), static_cast<std::size_t>((4 << 20) / TextLayout::kMaxLineLength));
    qsizetype longest = 0;
    for (std::size_t i = 1; i < starts.size(); ++i)
      longest = std::max(longest, starts[i] - starts[i - 1]);
    EXPECT_LE(longest, TextLayout::kMaxLineLength);
    // Puts the caret in the middle of the text, so that there are full lines both above and below
    // it.
    memo_.SetSelection(qsizetype{2} << 20, qsizetype{2} << 20);
    const qsizetype before = memo_.CaretPosition();
    QTest::keyClick(&memo_, Qt::Key_Down);
    EXPECT_GT(memo_.CaretPosition(), before);
    // Down goes from somewhere in one line to somewhere in the next, so it can pass at most the
    // characters of those two lines.
    EXPECT_LE(memo_.CaretPosition() - before, 2 * TextLayout::kMaxLineLength);
    QTest::keyClick(&memo_, Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(memo_.toPlainText().size(), (qsizetype{4} << 20) + 1);
    // Paints the box once, so that drawing in the middle of such a run is exercised too.
    EXPECT_FALSE(memo_.grab().isNull());
  }
}

// ---- Input methods ----

// How many pixels of the text's colour lie in a rectangle of a picture of the viewport.
int InkIn(const QImage& picture, const QRect& area, const QColor& ink) {
  int count = 0;
  for (int y = std::max(0, area.top()); y <= std::min(picture.height() - 1, area.bottom()); ++y) {
    for (int x = std::max(0, area.left()); x <= std::min(picture.width() - 1, area.right()); ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      if (std::abs(pixel.lightness() - ink.lightness()) < 96) ++count;
    }
  }
  return count;
}

// What an input method composes is drawn at the caret, underlined, and stays out of the text
// until it is committed; the commit replaces what the input method asks.
TEST_F(MemoTest, CompositionIsShownAtTheCaretUntilCommitted) {
  memo_.SetShownText(QStringLiteral("ab"));
  memo_.SetSelection(1, 1);
  const QRect caret = memo_.CharacterRect(1);
  const qreal height = memo_.Layout().LineHeight();
  const QColor ink = memo_.palette().color(QPalette::Text);
  // The space after the 'a' in which composed text should appear. It starts two pixels right of
  // the caret, so that a blinking caret does not alter the count.
  const QRect after_a(caret.left() + 2, caret.top(), static_cast<int>(6 * AdvanceOf('W')),
                      static_cast<int>(height));
  // Taken before composing, to compare with: the 'b' already puts some ink in this area.
  const QImage plain = memo_.viewport()->grab().toImage();

  // Three composed letters, with the input method's cursor after the third. The length 1 in the
  // attribute makes that cursor visible.
  QInputMethodEvent composing(QStringLiteral("WWW"),
                              {{QInputMethodEvent::Cursor, 3, 1, QVariant()}});
  QApplication::sendEvent(&memo_, &composing);
  EXPECT_EQ(memo_.toPlainText(), QStringLiteral("ab"));
  const QImage shown = memo_.viewport()->grab().toImage();
  EXPECT_GT(InkIn(shown, after_a, ink), InkIn(plain, after_a, ink) + 20);
  // The underline: a row below the baseline inked across the composed text.
  const int underline_width = static_cast<int>(3 * AdvanceOf('W')) - 2;
  const int baseline = caret.top() + static_cast<int>(memo_.Layout().Ascent());
  int widest = 0;
  // Looks at each row from the baseline to the bottom of the line and keeps the one with most ink.
  // A W has nothing below the baseline, so a row inked nearly all the way across can only be the
  // underline.
  for (int y = baseline; y < caret.top() + static_cast<int>(height); ++y) {
    widest = std::max(widest, InkIn(shown, QRect(caret.left() + 1, y, underline_width, 1), ink));
  }
  // Four fifths of the width is enough, which leaves room for smoothing at the ends of the line.
  EXPECT_GE(widest, underline_width * 8 / 10);

  // An event with an empty composition string ends the composing, and its commit string goes in at
  // the caret at 1. The two letters move the caret to 3.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("xy"));
  QApplication::sendEvent(&memo_, &commit);
  EXPECT_EQ(memo_.toPlainText(), QStringLiteral("axyb"));
  EXPECT_EQ(memo_.CaretPosition(), 3);

  QInputMethodEvent replacing;
  // The start is counted from the caret: 3 - 2 = 1 for a length of 2, so "xy" gives way to "Z".
  replacing.setCommitString(QStringLiteral("Z"), -2, 2);
  QApplication::sendEvent(&memo_, &replacing);
  EXPECT_EQ(memo_.toPlainText(), QStringLiteral("aZb"));
  memo_.SetSelection(0, 0);
  // Leaves the caret at 1, outside the area measured next.
  memo_.SetSelection(1, 1);
  const QImage committed = memo_.viewport()->grab().toImage();
  const QRect after_z(memo_.CharacterRect(2).left() + 2, caret.top(),
                      static_cast<int>(3 * AdvanceOf('W')), static_cast<int>(height));
  // After position 2 there is now only the narrow "b", where the composed W's were drawn before.
  // Less ink shows that the composition is gone from the screen as well as from the text.
  EXPECT_LT(InkIn(committed, after_z, ink), InkIn(shown, after_z, ink));
}

// ---- Screen readers ----

// By character, word and sentence, a screen reader is answered as Qt's own text interface
// answers, at every offset; by line, with the line as the box shows it.
TEST_F(MemoTest, ScreenReadersReadByCharacterWordSentenceAndShownLine) {
  // Narrow enough for the first sentences to wrap, so that shown lines and paragraphs differ.
  SetWrapWidth(12 * AdvanceOf('x'));
  const QString text = QString::fromUtf8(
      "One two three four. Five, six\xE2\x80\x94seven e\xCC\x81ight! Nine?\nTen \xF0\x9F\x98\x80 "
      "eleven.\n\nLast");
  memo_.SetShownText(text);
  QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(&memo_)->textInterface();
  ASSERT_NE(reader, nullptr);
  using Ask =
      QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
  // Calls through these pointers are virtual, so they reach the box's own versions of the three
  // functions.
  const std::pair<const char*, Ask> asks[] = {
      {"at", &QAccessibleTextInterface::textAtOffset},
      {"before", &QAccessibleTextInterface::textBeforeOffset},
      {"after", &QAccessibleTextInterface::textAfterOffset}};
  for (const auto type :
       {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary}) {
    for (int offset = 0; offset < text.size(); ++offset) {
      for (const auto& [what, ask] : asks) {
        // The ends start at -1, so a call that leaves them unset is told apart from one that
        // answers 0.
        int start = -1, end = -1, qt_start = -1, qt_end = -1;
        const QString answer = (reader->*ask)(offset, type, &start, &end);
        // Qt's own answer, from the interface's code, not the box's.
        QString qt_answer;
        // The qualified names below switch virtual dispatch off and run Qt's base implementation
        // on the same interface, so both answers are about the same text.
        if (ask == asks[0].second) {
          qt_answer =
              reader->QAccessibleTextInterface::textAtOffset(offset, type, &qt_start, &qt_end);
        } else if (ask == asks[1].second) {
          qt_answer =
              reader->QAccessibleTextInterface::textBeforeOffset(offset, type, &qt_start, &qt_end);
        } else {
          qt_answer =
              reader->QAccessibleTextInterface::textAfterOffset(offset, type, &qt_start, &qt_end);
        }
        EXPECT_EQ(answer, qt_answer) << what << " " << type << " at " << offset;
        EXPECT_EQ(std::pair(start, end), std::pair(qt_start, qt_end))
            << what << " " << type << " at " << offset;
      }
    }
  }
  const auto& starts = memo_.LineStarts();
  ASSERT_GT(starts.size(), 4u);  // lines broken at the box's width, not only at line breaks
  // Stops before the last line, which has no following start to give its end.
  for (std::size_t line = 0; line + 1 < starts.size(); ++line) {
    int start = -1, end = -1;
    const auto offset = static_cast<int>(starts[line]);
    // A line's text runs up to the start of the next, so it includes the space or line break at
    // its end.
    EXPECT_EQ(reader->textAtOffset(offset, QAccessible::LineBoundary, &start, &end),
              text.mid(starts[line], starts[line + 1] - starts[line]));
    const std::pair<qsizetype, qsizetype> span(start, end);
    // The start positions are 64-bit on common platforms and the interface reports int, so the
    // ends are widened before they are compared.
    EXPECT_EQ(span, std::pair(starts[line], starts[line + 1]));
    reader->textAfterOffset(offset, QAccessible::LineBoundary, &start, &end);
    EXPECT_EQ(start, starts[line + 1]);
  }
}

// In a text of megabytes the answers are those near the offset asked about.
TEST_F(MemoTest, ScreenReadersReadAMessageOfMegabytes) {
  QString text;
  while (text.size() < (qsizetype{8} << 20)) text += QStringLiteral("Meet me at noon. ");
  memo_.SetShownText(text);
  QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(&memo_)->textInterface();
  // The sentence is 17 characters long and "at" begins at its index 8. Rounding down to a multiple
  // of 17 finds the start of a sentence near the middle, and adding 8 lands on the 'a'.
  const int middle = static_cast<int>(text.size() / 2 / 17 * 17) + 8;  // in "at"
  int start = -1, end = -1;
  EXPECT_EQ(reader->textAtOffset(middle, QAccessible::WordBoundary, &start, &end), "at");
  EXPECT_EQ(start, middle);
  EXPECT_EQ(reader->textAtOffset(middle, QAccessible::SentenceBoundary, &start, &end),
            "Meet me at noon. ");
  EXPECT_EQ(start, middle - 8);
  EXPECT_EQ(reader->textAfterOffset(middle, QAccessible::SentenceBoundary, &start, &end),
            "Meet me at noon. ");
  // The sentence asked about began at middle - 8, so the next one begins 17 later, at middle + 9.
  EXPECT_EQ(start, middle + 9);
  EXPECT_EQ(reader->textAtOffset(middle, QAccessible::CharBoundary, &start, &end), "a");
  // The line's index comes from the layout, so the expected text follows the real line breaks
  // whatever the font. In the middle of the text there is surely a next line to give the end.
  const qsizetype line = memo_.Layout().LineOf(middle);
  EXPECT_EQ(
      reader->textAtOffset(middle, QAccessible::LineBoundary, &start, &end),
      text.mid(memo_.LineStarts()[line], memo_.LineStarts()[line + 1] - memo_.LineStarts()[line]));
}

// What a box announces to a screen reader, as text.
struct Announcement {
  QAccessible::Event type;
  int position;
  QString text;  // removed or inserted; for an update the old text, then "->", then the new
  // Lets the heard and expected lists be compared as a whole, so order and number count as well as
  // content.
  bool operator==(const Announcement&) const = default;
};

void PrintTo(const Announcement& a, std::ostream* os) {
  *os << a.type << " at " << a.position << ": " << a.text.toStdString();
}

// A screen reader is told what an edit took away as well as what it put in, and the old text
// along with the new when the whole text is replaced.
TEST_F(MemoTest, ScreenReadersHearWhatEachChangeRemovedAndInserted) {
  memo_.SetShownText(QStringLiteral("hello world"));
  std::vector<Announcement> heard;
  // Keeps the text changes and passes over other events, such as those about the caret. The
  // event's type tells which class it is, which makes the casts valid. The strings are copied out,
  // so nothing refers to the event after the call.
  SetMemoAnnouncementListener([&heard](QAccessibleEvent* event) {
    if (event->type() == QAccessible::TextRemoved) {
      const auto* removal = static_cast<QAccessibleTextRemoveEvent*>(event);
      heard.push_back({event->type(), removal->changePosition(), removal->textRemoved()});
    } else if (event->type() == QAccessible::TextInserted) {
      const auto* insertion = static_cast<QAccessibleTextInsertEvent*>(event);
      heard.push_back({event->type(), insertion->changePosition(), insertion->textInserted()});
    } else if (event->type() == QAccessible::TextUpdated) {
      const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
      heard.push_back({event->type(), update->changePosition(),
                       update->textRemoved() + QStringLiteral("->") + update->textInserted()});
    }
  });
  memo_.SetSelection(6, 11);
  // Typing over the selection is announced as two events at position 6, the removal of "world" and
  // then the insertion of "t".
  QTest::keyClick(&memo_, Qt::Key_T);
  memo_.ReplaceRange(0, 5, QStringLiteral("HELLO"));
  memo_.SetShownText(QStringLiteral("new"));
  // The listener holds a reference to `heard`, so it is taken off before that vector goes out of
  // scope and before the box is destroyed.
  SetMemoAnnouncementListener(nullptr);
  const std::vector<Announcement> expected = {
      {QAccessible::TextRemoved, 6, QStringLiteral("world")},
      {QAccessible::TextInserted, 6, QStringLiteral("t")},
      {QAccessible::TextRemoved, 0, QStringLiteral("hello")},
      {QAccessible::TextInserted, 0, QStringLiteral("HELLO")},
      {QAccessible::TextUpdated, 0, QStringLiteral("HELLO t->new")},
  };
  // The last entry shows the difference in kind: an edit of a range gives a removal and an
  // insertion, while replacing the whole text gives one update with the old text "HELLO t" and the
  // new.
  EXPECT_EQ(heard, expected);
}

}  // namespace
}  // namespace quillnet::ui::testing
