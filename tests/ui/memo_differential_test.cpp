// The box against a stock QPlainTextEdit of the same font, width and line breaking: one table of
// key and mouse sequences is played into both, and after every step their text, caret and
// selection must agree, except where a difference is listed below with its reason.

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <ostream>
#include <string>
#include <vector>

#include "platform/look.h"
#include "platform/memo.h"
#include "platform/text_layout.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

// One thing a user does.
struct Act {
  // The kind decides which fields Play reads: key and modifiers for Key, text for Text, standard
  // for Standard, position for the clicks, and position with to for DragSelect. The helpers below
  // fill the fields by position, so their order here matters.
  enum Kind { Key, Text, Standard, Click, ShiftClick, DoubleClick, DragSelect } kind;
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  // Not owned: it must point to a literal or to a string that lives as long as the table, such as
  // kSpaces.
  const char* text = "";
  QKeySequence::StandardKey standard = QKeySequence::UnknownKey;
  // Counted as QTextCursor counts, in UTF-16 units with a line break as one. In "alpha beta
  // gamma\ndelta epsilon" the 'd' of "delta" is at 17.
  int position = 0;  // a character the mouse points at
  int to = 0;        // where a drag ends
};

Act K(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return Act{Act::Key, key, modifiers};
}
Act Shift(Qt::Key key) { return K(key, Qt::ShiftModifier); }
Act Ctrl(Qt::Key key) { return K(key, Qt::ControlModifier); }
Act CtrlShift(Qt::Key key) { return K(key, Qt::ControlModifier | Qt::ShiftModifier); }
// Play types this one character at a time through key events, so it also exercises how typed
// letters are grouped into undo steps.
Act T(const char* text) { return Act{Act::Text, Qt::Key_unknown, {}, text}; }
Act S(QKeySequence::StandardKey standard) {
  return Act{Act::Standard, Qt::Key_unknown, {}, "", standard};
}
Act Click(int position) {
  return Act{Act::Click, Qt::Key_unknown, {}, "", QKeySequence::UnknownKey, position};
}
Act ShiftClick(int position) {
  return Act{Act::ShiftClick, Qt::Key_unknown, {}, "", QKeySequence::UnknownKey, position};
}
Act DoubleClick(int position) {
  return Act{Act::DoubleClick, Qt::Key_unknown, {}, "", QKeySequence::UnknownKey, position};
}
Act Drag(int from, int to) {
  return Act{Act::DragSelect, Qt::Key_unknown, {}, "", QKeySequence::UnknownKey, from, to};
}

// Spaces that hang past the edge of any box the sequences use.
const std::string kSpaces(120, ' ');
// Lines whose spaces hang past the edge: at the end of the text's lines, and where a line is
// broken after them.
const std::string kHangingLines =
    "hello" + kSpaces + "\na" + kSpaces + "\nab\nword" + kSpaces + "next";

// Sent as the platform's own key binding for undo and redo, so the table names no particular keys.
const Act kUndo = S(QKeySequence::Undo);
const Act kRedo = S(QKeySequence::Redo);

struct Sequence {
  // Serves as the test's name and as the key that DifferenceAt looks up; renaming a sequence means
  // renaming its entries in kDifferences.
  const char* what;
  const char* text;  // UTF-8, '\n' for a line break
  int width_in_x;    // the wrap width, in widths of an 'x'; 0 for a wide box
  // The index in this list is the step number used in kDifferences and in the trace. Inserting an
  // act before a listed difference shifts that entry's step.
  std::vector<Act> acts;
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.what; }

// Where the box is known to differ from the stock one, on purpose: after the step with this
// index (from 0) of that sequence, the stock box is set to the box's state and the play goes on.
struct Difference {
  const char* sequence;
  // Counted from 0 over the acts of the sequence. In "clipboard" step 10 is the second of three
  // undos, the one that takes back the paste made at the start of the line.
  int step;
  const char* reason;
};

const Difference kDifferences[] = {
    {"typing_and_deleting", 14,
     "Ctrl+K: the stock box deletes to the end of the paragraph only where the platform binds "
     "Ctrl+K to that (X11 desktops do; the offscreen platform these tests run on does not); the "
     "box always does"},
    {"clipboard", 10,
     "undoing a paste: the stock box leaves the caret at the end of the paragraph, the box where "
     "the pasted text was"},
    {"up_and_down_past_trailing_spaces", 16,
     "Up from a column short of the edge onto a line whose spaces hang past the edge: the stock "
     "box puts the caret at the end of the line, drawn at the edge, from any column past the "
     "line's text; the box keeps the column, among the spaces drawn there"},

};

// Returns the reason for a listed step, or null when the boxes must agree there. The name is
// compared as a std::string because comparing two char pointers would compare addresses, not text.
const char* DifferenceAt(const char* sequence, int step) {
  for (const Difference& d : kDifferences) {
    if (std::string(d.sequence) == sequence && d.step == step) return d.reason;
  }
  return nullptr;
}

// GoogleTest builds a new fixture for each sequence, so both boxes start with a fresh undo history
// and no state passes from one sequence to the next.
class MemoDifferentialTest : public ::testing::TestWithParam<Sequence> {
 protected:
  void SetUp() override {
    QFont font = FormFont();
    // Without kerning, a letter's advance does not depend on its neighbour. Both boxes get the
    // same font, since line breaks and caret positions are compared later.
    font.setKerning(false);
    memo_.setFont(font);
    stock_.setFont(font);
    // One pixel on each side; SetWidth adds 2 to the wrap width to make room for it, so the two
    // must change together.
    stock_.document()->setDocumentMargin(1);
    // Breaks between words where it can and inside a word only when the word is longer than the
    // line, as in "a_word_longer_than_a_line".
    stock_.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    stock_.setTabChangesFocus(true);
    // With the scroll bars off, the viewport keeps its width however long the text grows, and so
    // the lines keep their breaks.
    stock_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stock_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The same frame keeps the two viewports comparable, which matters because caret rectangles
    // are compared in viewport coordinates.
    stock_.setFrameShape(memo_.frameShape());
    memo_.show();
    stock_.show();
    // The boxes must be on screen before sizes are measured and mouse events sent. A fatal failure
    // here makes GoogleTest skip the test body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo_));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stock_));
  }

  // Gives both boxes the same wrap width. With an 'x' 7.5 pixels wide, 12 of them take 90, and the
  // spare pixel makes 91; 0 selects a fixed 600 pixels.
  void SetWidth(int width_in_x) {
    const QFontMetricsF metrics(memo_.font());
    const int wrap =
        width_in_x > 0
            ? static_cast<int>(std::ceil(width_in_x * metrics.horizontalAdvance('x'))) + 1
            : 600;
    for (QAbstractScrollArea* box :
         {static_cast<QAbstractScrollArea*>(&memo_), static_cast<QAbstractScrollArea*>(&stock_)}) {
      // What the frame takes from the width is measured for each box and added back. For a wrap
      // width of 91 the viewport becomes 93, and the stock box's two margins of 1 leave 91 for
      // text.
      const int extra = box->width() - box->viewport()->width();
      box->resize(wrap + 2 + extra, 200);
    }
    // Handles pending resize and layout events, so that the lines counted next are those of the
    // new width.
    QApplication::processEvents();
  }

  // A quarter into the character at `position`, or just past the end of its line.
  QPoint MemoPoint(int position) const {
    const QRect box = memo_.CharacterRect(position);
    const QRect next = memo_.CharacterRect(position + 1);
    // A quarter of the way in is nearer to this character's left edge than to the next one's, so
    // the click puts the caret before it: edges at 20 and 28 give 20 + 8 / 4 = 22. When the next
    // position is on another line, or not further right, one pixel past the left edge is used.
    const int x = next.top() == box.top() && next.left() > box.left()
                      ? box.left() + (next.left() - box.left()) / 4
                      : box.left() + 1;
    return QPoint(x, box.center().y());
  }

  QPoint StockPoint(int position) const {
    QTextCursor cursor(stock_.document());
    cursor.setPosition(position);
    const QRect box = stock_.cursorRect(cursor);
    QRect next = box;
    // characterCount() includes the final paragraph separator, so the last valid cursor position
    // is one less: "one\ntwo" counts 8 and ends at 7. At that end there is no next position; next
    // stays equal to box and the point falls one pixel past the caret.
    if (position < stock_.document()->characterCount() - 1) {
      cursor.setPosition(position + 1);
      next = stock_.cursorRect(cursor);
    }
    const int x = next.top() == box.top() && next.left() > box.left()
                      ? box.left() + (next.left() - box.left()) / 4
                      : box.left() + 1;
    return QPoint(x, box.center().y());
  }

  // Plays one act into the box and then into the stock box. Mouse points are worked out for each
  // box from its own geometry, so the same character is hit even if the two draw it a pixel apart.
  void Play(const Act& act) {
    switch (act.kind) {
      case Act::Key:
        QTest::keyClick(&memo_, act.key, act.modifiers);
        QTest::keyClick(&stock_, act.key, act.modifiers);
        break;
      case Act::Text:
        QTest::keyClicks(&memo_, QString::fromUtf8(act.text));
        QTest::keyClicks(&stock_, QString::fromUtf8(act.text));
        break;
      case Act::Standard:
        QTest::keySequence(&memo_, QKeySequence(act.standard));
        QTest::keySequence(&stock_, QKeySequence(act.standard));
        break;
      case Act::Click:
      case Act::ShiftClick: {
        const auto modifiers = act.kind == Act::ShiftClick ? Qt::ShiftModifier : Qt::NoModifier;
        // Far enough apart in time not to make a double click.
        QTest::mouseClick(memo_.viewport(), Qt::LeftButton, modifiers, MemoPoint(act.position),
                          QApplication::doubleClickInterval() + 10);
        QTest::mouseClick(stock_.viewport(), Qt::LeftButton, modifiers, StockPoint(act.position),
                          QApplication::doubleClickInterval() + 10);
        break;
      }
      case Act::DoubleClick:
        // The wait before the first press keeps an earlier click from joining this double click
        // and making a triple one.
        QTest::mouseDClick(memo_.viewport(), Qt::LeftButton, {}, MemoPoint(act.position),
                           QApplication::doubleClickInterval() + 10);
        QTest::mouseDClick(stock_.viewport(), Qt::LeftButton, {}, StockPoint(act.position),
                           QApplication::doubleClickInterval() + 10);
        break;
      case Act::DragSelect:
        // The wait keeps this press from pairing with an earlier click as a double click, which
        // would select by whole words. The move and the release follow at once, both at the drag's
        // end.
        QTest::mousePress(memo_.viewport(), Qt::LeftButton, {}, MemoPoint(act.position),
                          QApplication::doubleClickInterval() + 10);
        QTest::mouseMove(memo_.viewport(), MemoPoint(act.to));
        QTest::mouseRelease(memo_.viewport(), Qt::LeftButton, {}, MemoPoint(act.to));
        QTest::mousePress(stock_.viewport(), Qt::LeftButton, {}, StockPoint(act.position),
                          QApplication::doubleClickInterval() + 10);
        QTest::mouseMove(stock_.viewport(), StockPoint(act.to));
        QTest::mouseRelease(stock_.viewport(), Qt::LeftButton, {}, StockPoint(act.to));
        break;
    }
  }

  // The stock box set to the state of ours, after a known difference: the caret and the
  // selection, and the text when it differs (which ends the stock box's history).
  void Align() {
    // Replaced only when it differs, because setPlainText clears the undo history. In "clipboard"
    // the boxes part at step 10 in the caret alone, so the stock box keeps the history that the
    // undo and two redos after it need.
    if (stock_.toPlainText() != memo_.toPlainText()) stock_.setPlainText(memo_.toPlainText());
    QTextCursor cursor(stock_.document());
    // The anchor is set first and the caret then moved away from it with KeepAnchor, which keeps
    // the selection's direction. In the reverse order, a following Shift+arrow would move the
    // wrong end.
    cursor.setPosition(static_cast<int>(memo_.AnchorPosition()));
    cursor.setPosition(static_cast<int>(memo_.CaretPosition()), QTextCursor::KeepAnchor);
    stock_.setTextCursor(cursor);
  }

  Memo memo_;
  QPlainTextEdit stock_;
};

TEST_P(MemoDifferentialTest, AgreesWithTheStockBoxAfterEveryStep) {
  const Sequence& s = GetParam();
  // The width is set before the text, so both boxes break the text for the width under test.
  SetWidth(s.width_in_x);
  memo_.SetShownText(QString::fromUtf8(s.text));
  stock_.setPlainText(QString::fromUtf8(s.text));
  // Up, Down, Home and End depend on where lines break, so nothing later can be compared if the
  // counts differ. A paragraph of the stock box may span several lines, so the lambda adds up the
  // lines of its blocks: "one\ntwo" in a wide box gives 1 + 1 = 2.
  ASSERT_EQ(memo_.LineStarts().size(),
            static_cast<std::size_t>(stock_.document()->documentLayout() != nullptr
                                         ? [&] {
                                             int lines = 0;
                                             for (QTextBlock b = stock_.document()->begin();
                                                  b.isValid(); b = b.next()) {
                                               lines += b.lineCount();
                                             }
                                             return lines;
                                           }()
                                         : 0))
      << "the two boxes break the text into different lines";
  // Set for each sequence because the clipboard outlives a test and "undo_steps" pastes without
  // copying first.
  QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
  std::string trace;  // each step's state in both boxes, shown when they part
  for (std::size_t step = 0; step < s.acts.size(); ++step) {
    Play(s.acts[step]);
    // A copy taken right after the act, so Align further down does not alter what is compared.
    const QTextCursor cursor = stock_.textCursor();
    // Line breaks become '|' so that each step takes one line of the trace.
    const auto flat = [](QString text) {
      return text.replace(QLatin1Char('\n'), u'|').toStdString();
    };
    // The numbers are anchor and caret. After "hello world", two Backspaces and a Left, the entry
    // reads "3: box hello wor 8-8, stock hello wor 8-8".
    trace += "\n" + std::to_string(step) + ": box " + flat(memo_.toPlainText()) + " " +
             std::to_string(memo_.AnchorPosition()) + "-" + std::to_string(memo_.CaretPosition()) +
             ", stock " + flat(stock_.toPlainText()) + " " + std::to_string(cursor.anchor()) + "-" +
             std::to_string(cursor.position());
    if (const char* reason = DifferenceAt(s.what, static_cast<int>(step))) {
      // A listed difference must still be one; if the boxes agree, the entry is stale.
      EXPECT_TRUE(memo_.toPlainText() != stock_.toPlainText() ||
                  memo_.CaretPosition() != cursor.position() ||
                  memo_.AnchorPosition() != cursor.anchor())
          << "step " << step << " no longer differs: " << reason;
      Align();
      // Skips the strict checks for this step only; from the next one the boxes must agree again,
      // starting from the aligned state.
      continue;
    }
    // Fatal, since after the first disagreement the later steps would fail merely as a
    // consequence. The trace shows how both boxes got there.
    ASSERT_EQ(memo_.toPlainText(), stock_.toPlainText()) << trace;
    ASSERT_EQ(memo_.CaretPosition(), cursor.position()) << trace;
    ASSERT_EQ(memo_.AnchorPosition(), cursor.anchor()) << trace;
    // The caret is in sight, where the stock box draws its own, on the same line.
    const QRect caret = memo_.CharacterRect(memo_.CaretPosition());
    const QRect stock_caret = stock_.cursorRect();
    // Checked first for the stock box, because its caret is the yardstick for the ones that
    // follow.
    ASSERT_TRUE(stock_.viewport()->rect().contains(stock_caret)) << trace;
    EXPECT_TRUE(memo_.viewport()->rect().contains(caret))
        << "step " << step << ": the caret's box " << caret.left() << "-" << caret.right()
        << " in a viewport of " << memo_.viewport()->width() << trace;
    // Equal positions can still be drawn in different places, for instance at the end of one
    // wrapped line or the start of the next. One pixel is allowed sideways for rounding, and half
    // a line up or down: with a line height of 16, a caret one line off is 16 away and fails.
    EXPECT_NEAR(caret.left(), stock_caret.left(), 1) << "step " << step << trace;
    EXPECT_NEAR(caret.center().y(), stock_caret.center().y(), memo_.Layout().LineHeight() / 2)
        << "step " << step << trace;
  }
}

// The names become test names, so they must be unique and hold only letters, digits and
// underscores. Width 0 leaves lines unwrapped unless they exceed 600 pixels; 8, 12 and 40 force
// wrapping. Some literals are split after an escape, as in "a\xC2\x81" "b": a hex escape takes in
// each hex digit that follows, so an unsplit 'b' would become part of it. The sequences with 120
// spaces test carets whose place in the text lies beyond the visible edge.
INSTANTIATE_TEST_SUITE_P(
    Sequences, MemoDifferentialTest,
    ::testing::Values(
        Sequence{"typing_and_deleting",
                 "",
                 0,
                 {T("hello world"), K(Qt::Key_Backspace), K(Qt::Key_Backspace), K(Qt::Key_Left),
                  K(Qt::Key_Left), K(Qt::Key_Delete), T("X"), Ctrl(Qt::Key_Backspace),
                  K(Qt::Key_Home), Ctrl(Qt::Key_Delete), K(Qt::Key_Return), T("two"),
                  K(Qt::Key_Left), K(Qt::Key_Left), Ctrl(Qt::Key_K)}},
        Sequence{"movements",
                 "alpha beta, gamma-delta\nsecond line here\n\nlast",
                 0,
                 {K(Qt::Key_Right),         Ctrl(Qt::Key_Right),  Ctrl(Qt::Key_Right),
                  Ctrl(Qt::Key_Right),      Ctrl(Qt::Key_Right),  Ctrl(Qt::Key_Left),
                  Ctrl(Qt::Key_Left),       K(Qt::Key_End),       K(Qt::Key_Home),
                  K(Qt::Key_Down),          K(Qt::Key_Down),      K(Qt::Key_Down),
                  K(Qt::Key_Down),          K(Qt::Key_Up),        Ctrl(Qt::Key_End),
                  Ctrl(Qt::Key_Home),       Shift(Qt::Key_Right), Shift(Qt::Key_Right),
                  CtrlShift(Qt::Key_Right), Shift(Qt::Key_End),   Shift(Qt::Key_Down),
                  Shift(Qt::Key_Up),        Shift(Qt::Key_Home),  K(Qt::Key_Right),
                  CtrlShift(Qt::Key_End),   K(Qt::Key_Left),      CtrlShift(Qt::Key_Left),
                  CtrlShift(Qt::Key_Home),  K(Qt::Key_Right)}},
        Sequence{"ends_of_the_text",
                 "one\ntwo",
                 0,
                 {K(Qt::Key_Right), K(Qt::Key_Up), K(Qt::Key_Down), K(Qt::Key_Down),
                  Shift(Qt::Key_Down), Shift(Qt::Key_Up), Shift(Qt::Key_Up), K(Qt::Key_Left),
                  K(Qt::Key_Left), K(Qt::Key_Backspace), Ctrl(Qt::Key_End), K(Qt::Key_Delete)}},
        Sequence{"wrapped_lines",
                 "the quick brown fox jumps over the lazy dog and keeps running far away",
                 12,
                 {K(Qt::Key_Down),      K(Qt::Key_Down),      K(Qt::Key_Right),
                  K(Qt::Key_Down),      K(Qt::Key_End),       K(Qt::Key_Home),
                  K(Qt::Key_Up),        Shift(Qt::Key_Down),  Shift(Qt::Key_Down),
                  Shift(Qt::Key_End),   Shift(Qt::Key_Home),  Ctrl(Qt::Key_End),
                  K(Qt::Key_Up),        K(Qt::Key_Up),        K(Qt::Key_Home),
                  K(Qt::Key_Left),      K(Qt::Key_Right),     T("ab"),
                  K(Qt::Key_Backspace), K(Qt::Key_Backspace), K(Qt::Key_Backspace)}},
        Sequence{
            "a_word_longer_than_a_line",
            "abcdefghijklmnopqrstuvwxyz 0123",
            8,
            {K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_End), K(Qt::Key_Up), K(Qt::Key_Home),
             Shift(Qt::Key_End), Shift(Qt::Key_Down), Ctrl(Qt::Key_Right), Ctrl(Qt::Key_Left)}},
        Sequence{"mouse",
                 "alpha beta gamma\ndelta epsilon",
                 0,
                 {Click(6), ShiftClick(10), Drag(1, 8), DoubleClick(13), DoubleClick(20), Click(3),
                  Shift(Qt::Key_Right), Drag(29, 25), Click(29)}},
        Sequence{"mouse_on_wrapped_lines",
                 "the quick brown fox jumps over the lazy dog",
                 12,
                 {Click(20), ShiftClick(35), Drag(4, 26), DoubleClick(40), Click(12)}},
        Sequence{"clipboard",
                 "keep this text",
                 0,
                 {Click(4), ShiftClick(9), S(QKeySequence::Cut), K(Qt::Key_Home),
                  S(QKeySequence::Paste), S(QKeySequence::SelectAll), S(QKeySequence::Copy),
                  K(Qt::Key_End), S(QKeySequence::Paste), kUndo, kUndo, kUndo, kRedo, kRedo}},
        Sequence{"undo_steps",
                 "",
                 0,
                 {T("abc"),
                  K(Qt::Key_Backspace),
                  kUndo,
                  T("X"),
                  K(Qt::Key_Backspace),
                  K(Qt::Key_Backspace),
                  kUndo,
                  K(Qt::Key_Left),
                  K(Qt::Key_Delete),
                  K(Qt::Key_Delete),
                  kUndo,
                  S(QKeySequence::Paste),
                  kUndo,
                  K(Qt::Key_Return),
                  T("new line"),
                  kUndo,
                  kUndo,
                  kRedo,
                  kRedo,
                  T("ab"),
                  S(QKeySequence::Paste),
                  kUndo,
                  CtrlShift(Qt::Key_Left),
                  T("word"),
                  kUndo,
                  kRedo}},
        Sequence{"caret_after_trailing_spaces",
                 "",
                 40,
                 {T("hello"), T(kSpaces.c_str()), K(Qt::Key_Home), K(Qt::Key_End), K(Qt::Key_Left),
                  K(Qt::Key_Left), K(Qt::Key_End), K(Qt::Key_Return), T("a"), T(kSpaces.c_str()),
                  T("next"), K(Qt::Key_Home), K(Qt::Key_Left), K(Qt::Key_Left), K(Qt::Key_End),
                  Ctrl(Qt::Key_Home), Ctrl(Qt::Key_End), Ctrl(Qt::Key_Backspace), T("z")}},
        Sequence{"up_and_down_past_trailing_spaces",
                 kHangingLines.c_str(),
                 40,
                 {K(Qt::Key_End),  K(Qt::Key_Down),     K(Qt::Key_Down),     K(Qt::Key_Up),
                  K(Qt::Key_Down), K(Qt::Key_Down),     K(Qt::Key_Down),     K(Qt::Key_Up),
                  T("x"),          K(Qt::Key_Up),       K(Qt::Key_Up),       K(Qt::Key_Up),
                  K(Qt::Key_Home), K(Qt::Key_Down),     K(Qt::Key_End),      K(Qt::Key_Left),
                  K(Qt::Key_Up),   Shift(Qt::Key_Down), Shift(Qt::Key_Down), T("y")}},
        Sequence{"several_scripts",
                 "a\xF0\x9F\x98\x80"
                 "e\xCC\x81 b\n\xCF\x87\xCE\xB1\xCE\xAF\xCF\x81\xCE\xB5\xCF\x84\xCE\xB5 "
                 "\xD0\xBC\xD0\xB8\xD1\x80 \xE4\xB8\x96\xE7\x95\x8C",
                 0,
                 {K(Qt::Key_Right), K(Qt::Key_Right), K(Qt::Key_Right), Shift(Qt::Key_Left),
                  K(Qt::Key_Left), K(Qt::Key_Left), K(Qt::Key_Delete), K(Qt::Key_Right),
                  K(Qt::Key_Backspace), kUndo, kUndo, K(Qt::Key_Down), Ctrl(Qt::Key_Right),
                  Ctrl(Qt::Key_Right), CtrlShift(Qt::Key_Right), K(Qt::Key_End),
                  K(Qt::Key_Backspace), K(Qt::Key_Backspace), T("z")}},
        Sequence{"c1_controls",
                 "a\xC2\x81"
                 "b\xC2\x90\xC2\x9D c\xC2\x85\xC2\x9B[1m\n\xC2\x8D\xC2\x8F",
                 0,
                 {K(Qt::Key_Right), K(Qt::Key_Right), K(Qt::Key_Right), Shift(Qt::Key_Right),
                  K(Qt::Key_Left), Click(1), Click(4), ShiftClick(9), Drag(2, 5), K(Qt::Key_Down),
                  K(Qt::Key_End), K(Qt::Key_Up), T("x"), K(Qt::Key_Backspace), Shift(Qt::Key_Left),
                  Shift(Qt::Key_Left), K(Qt::Key_Delete)}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quillnet::ui::testing
