// The C1 control characters (U+0080 to U+009F) in the boxes: the bytes Windows-1252 leaves
// unassigned, held as the controls of their own code, and any a pasted message brings. Each is
// drawn as a box with its code in hex, in a cell of its own where the caret, the mouse and a
// screen reader find it, and the text keeps the character as it was.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/edit.h"
#include "platform/look.h"
#include "platform/memo.h"
#include "platform/text_layout.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

// A character that no font has, drawn as the font's missing-glyph box.
constexpr char16_t kMissing = 0x0378;

QImage Drawn(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  widget.render(&image);
  return image;
}

int DarkPixels(const QImage& image, const QRect& area) {
  int dark = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (qGray(image.pixel(x, y)) < 128) ++dark;
    }
  }
  return dark;
}

// The columns where two drawings of the same size differ, or an empty range when none do.
std::pair<int, int> DifferingColumns(const QImage& a, const QImage& b) {
  int first = a.width();
  int last = -1;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  }
  return {first, last};
}

std::string Code(int ch) {
  char code[8];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
  return code;
}

QString Between(const char* before, char16_t ch, const char* after) {
  return QString::fromLatin1(before) + QChar(ch) + QString::fromLatin1(after);
}

struct ControlCase {
  const char* what;
  char16_t ch;
  const char* byte;  // the single-byte text's byte it stands for, or null for a pasted one
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.what; }

const auto kCases = ::testing::Values(
    ControlCase{"byte_81", 0x81, "\x81"}, ControlCase{"byte_8D", 0x8D, "\x8D"},
    ControlCase{"byte_8F", 0x8F, "\x8F"}, ControlCase{"byte_90", 0x90, "\x90"},
    ControlCase{"byte_9D", 0x9D, "\x9D"}, ControlCase{"pasted_next_line", 0x85, nullptr},
    ControlCase{"pasted_control_sequence", 0x9B, nullptr});

// Another C1 control, to tell apart from this one.
char16_t Neighbour(char16_t ch) { return ch ^ 1; }

class MemoControlTest : public ::testing::TestWithParam<ControlCase> {
 protected:
  void SetUp() override {
    memo_.setFont(FormFont());
    memo_.resize(300, 60);
    memo_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo_));
    memo_.clearFocus();  // no caret in the drawings
  }

  QImage DrawnWith(const QString& shown) {
    memo_.SetShownText(shown);
    return Drawn(memo_);
  }

  // The cell of the character at `position`, in the box's coordinates.
  QRect Cell(qsizetype position) const {
    const QRect before = memo_.CharacterRect(position);
    const QRect after = memo_.CharacterRect(position + 1);
    return QRect(before.left(), before.top(), after.left() - before.left(), before.height())
        .translated(memo_.viewport()->pos());
  }

  QPoint InViewport(const QRect& cell, qreal fraction) const {
    return QPoint(cell.left() + static_cast<int>(cell.width() * fraction), cell.center().y()) -
           memo_.viewport()->pos();
  }

  Memo memo_;
};

// Drawn as a box of its own, with ink, in its cell: not the missing-glyph box every character
// without a glyph gets, nor the box of another control; the character before it stays where
// it was, on the same baseline.
TEST_P(MemoControlTest, IsDrawnAsABoxOfItsOwnInItsCell) {
  const char16_t ch = GetParam().ch;
  const QImage alone = DrawnWith(QStringLiteral("a"));
  const QImage with = DrawnWith(Between("a", ch, ""));
  const QRect cell = Cell(1);
  ASSERT_GT(cell.width(), 0);
  EXPECT_GT(DarkPixels(with, cell), DarkPixels(alone, cell) + 20);
  const auto [first, last] = DifferingColumns(with, alone);
  EXPECT_GE(first, cell.left());
  EXPECT_LE(last, cell.right() + 1);

  const QImage box = with.copy(cell);
  EXPECT_NE(box, DrawnWith(Between("a", Neighbour(ch), "")).copy(cell));
  EXPECT_NE(box, DrawnWith(Between("a", kMissing, "")).copy(cell));
  EXPECT_NE(DrawnWith(Between("a", ch, "b")), DrawnWith(QStringLiteral("ab")));
}

// The box takes one character's cell, as Qt's own layout of the line (and the stock box) gives
// it: the caret steps over it at once, a click on its left half lands before it and on its
// right half after it, and a screen reader finds it there.
TEST_P(MemoControlTest, TheCaretAndTheMouseStepOverItAsOneCharacter) {
  const char16_t ch = GetParam().ch;
  memo_.SetShownText(Between("a", ch, "b"));
  const QRect cell = Cell(1);
  EXPECT_NEAR(cell.width(), memo_.Layout().CharacterWidth(1), 1.0);
  QPlainTextEdit stock;
  stock.setFont(FormFont());
  stock.setPlainText(memo_.toPlainText());
  QTextCursor cursor(stock.document());
  cursor.setPosition(1);
  const int stock_before = stock.cursorRect(cursor).left();
  cursor.setPosition(2);
  EXPECT_NEAR(stock.cursorRect(cursor).left() - stock_before, cell.width(), 1.0);

  memo_.SetSelection(1, 1);
  QTest::keyClick(&memo_, Qt::Key_Right);
  EXPECT_EQ(memo_.CaretPosition(), 2);
  QTest::keyClick(&memo_, Qt::Key_Left);
  EXPECT_EQ(memo_.CaretPosition(), 1);
  QTest::keyClick(&memo_, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(memo_.SelectedText(), QString(QChar(ch)));

  for (const auto& [fraction, expected] : {std::pair(0.25, 1), std::pair(0.75, 2)}) {
    const QPoint point = InViewport(cell, fraction);
    EXPECT_EQ(memo_.PositionAt(point), expected) << "at " << fraction << " of the cell";
    QTest::mouseClick(memo_.viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(memo_.CaretPosition(), expected) << "click at " << fraction << " of the cell";
  }

  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&memo_)->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(1, 2), QString(QChar(ch)));
  EXPECT_NEAR(text->characterRect(1).width(), cell.width(), 1.0);
  EXPECT_EQ(text->offsetAtPoint(memo_.viewport()->mapToGlobal(InViewport(cell, 0.25))), 1);
}

// Line breaking adds up the same widths as the boxes are drawn with: a line of them ends where
// the next would not fit.
TEST_P(MemoControlTest, ALineOfBoxesEndsWhereTheNextWouldNotFit) {
  memo_.SetShownText(QString(60, QChar(GetParam().ch)));
  const TextLayout& layout = memo_.Layout();
  ASSERT_GT(layout.LineCount(), 1);
  for (qsizetype line = 0; line + 1 < layout.LineCount(); ++line) {
    const qsizetype end = layout.LineEnd(line);
    const qreal drawn = layout.XOf(line, end);
    EXPECT_LE(drawn, layout.Width()) << "line " << line;
    EXPECT_GT(drawn + layout.CharacterWidth(end), layout.Width()) << "line " << line;
  }
}

// Only the drawing changes: the text, the clipboard and the single-byte text keep the character.
TEST_P(MemoControlTest, TheTextKeepsTheCharacter) {
  const ControlCase& c = GetParam();
  const QString shown = Between("a", c.ch, "b");
  if (c.byte != nullptr) {
    const std::string bytes = std::string("a") + c.byte + "b";
    memo_.SetText(bytes);
    EXPECT_EQ(memo_.toPlainText(), shown);
    EXPECT_EQ(memo_.Text(), bytes);
  } else {
    QGuiApplication::clipboard()->setText(shown);
    memo_.SetShownText(QString());
    memo_.paste();
    EXPECT_EQ(memo_.toPlainText(), shown);
  }
  memo_.selectAll();
  memo_.copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), shown);
  memo_.SetShownText(QString());
  memo_.paste();
  EXPECT_EQ(memo_.toPlainText(), shown);
}

INSTANTIATE_TEST_SUITE_P(Controls, MemoControlTest, kCases,
                         [](const auto& info) { return std::string(info.param.what); });

class EditControlTest : public ::testing::TestWithParam<ControlCase> {
 protected:
  void SetUp() override {
    edit_.setFont(FormFont());
    edit_.resize(200, 21);
    edit_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit_));
    edit_.clearFocus();  // no caret in the drawings
  }

  QImage DrawnWith(const QString& shown) {
    edit_.setText(shown);
    return Drawn(edit_);
  }

  // Where the caret stands before `position`, across the box.
  int CaretX(int position) {
    edit_.setCursorPosition(position);
    return edit_.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
  }

  Edit edit_;
};

TEST_P(EditControlTest, IsDrawnAsABoxOfItsOwnInItsCell) {
  const char16_t ch = GetParam().ch;
  const QImage alone = DrawnWith(QStringLiteral("a"));
  const QImage with = DrawnWith(Between("a", ch, ""));
  const int before = CaretX(1);
  const int after = CaretX(2);
  ASSERT_GT(after, before);
  EXPECT_GT(DarkPixels(with, with.rect()), DarkPixels(alone, alone.rect()) + 20);
  const auto [first, last] = DifferingColumns(with, alone);
  EXPECT_GE(first, before - 1);
  EXPECT_LE(last, after + 1);

  EXPECT_NE(with, DrawnWith(Between("a", Neighbour(ch), "")));
  EXPECT_NE(with, DrawnWith(Between("a", kMissing, "")));
}

TEST_P(EditControlTest, TheCaretAndTheMouseStepOverItAsOneCharacter) {
  const char16_t ch = GetParam().ch;
  edit_.setText(Between("a", ch, "b"));
  const int before = CaretX(1);
  const int width = CaretX(2) - before;
  ASSERT_GT(width, 0);

  edit_.setCursorPosition(1);
  QTest::keyClick(&edit_, Qt::Key_Right);
  EXPECT_EQ(edit_.cursorPosition(), 2);
  QTest::keyClick(&edit_, Qt::Key_Left);
  EXPECT_EQ(edit_.cursorPosition(), 1);
  QTest::keyClick(&edit_, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(edit_.selectedText(), QString(QChar(ch)));

  for (const auto& [fraction, expected] : {std::pair(0.25, 1), std::pair(0.75, 2)}) {
    const QPoint point(before + static_cast<int>(width * fraction), edit_.height() / 2);
    EXPECT_EQ(edit_.cursorPositionAt(point), expected) << "at " << fraction << " of the cell";
    QTest::mouseClick(&edit_, Qt::LeftButton, {}, point);
    EXPECT_EQ(edit_.cursorPosition(), expected) << "click at " << fraction << " of the cell";
  }
}

TEST_P(EditControlTest, TheTextKeepsTheCharacter) {
  const ControlCase& c = GetParam();
  const QString shown = Between("a", c.ch, "b");
  if (c.byte != nullptr) {
    const std::string bytes = std::string("a") + c.byte + "b";
    edit_.SetText(bytes);
    EXPECT_EQ(edit_.text(), shown);
    EXPECT_EQ(edit_.Text(), bytes);
  } else {
    QGuiApplication::clipboard()->setText(shown);
    edit_.clear();
    edit_.paste();
    EXPECT_EQ(edit_.text(), shown);
  }
  edit_.selectAll();
  edit_.copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), shown);
  edit_.clear();
  edit_.paste();
  EXPECT_EQ(edit_.text(), shown);
}

INSTANTIATE_TEST_SUITE_P(Controls, EditControlTest, kCases,
                         [](const auto& info) { return std::string(info.param.what); });

// Every C1 control has a box of its own, one cell wide, as wide as every other's; none is the
// missing-glyph box.
TEST(ControlBoxesTest, EveryC1ControlHasABoxOfItsOwn) {
  ASSERT_TRUE(InstallControlBoxes());
  Memo memo;
  memo.setFont(FormFont());
  memo.resize(700, 40);
  memo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
  memo.clearFocus();
  QString text;
  for (char16_t ch = 0x80; ch <= 0x9F; ++ch) text += QChar(ch);
  text += QChar(kMissing);
  memo.SetShownText(text);
  ASSERT_EQ(memo.LineStarts().size(), 1u);
  const QImage drawn = Drawn(memo);
  std::vector<QImage> boxes;
  const int width = memo.CharacterRect(1).left() - memo.CharacterRect(0).left();
  for (int i = 0; i <= 0x20; ++i) {
    const QRect before = memo.CharacterRect(i);
    const QRect cell = QRect(before.left(), before.top(), width, before.height())
                           .translated(memo.viewport()->pos());
    boxes.push_back(drawn.copy(cell));
    if (i == 0x20) break;  // the missing glyph's cell, as wide as a box
    EXPECT_NEAR(memo.CharacterRect(i + 1).left() - before.left(), width, 1) << Code(0x80 + i);
    EXPECT_GT(DarkPixels(boxes.back(), boxes.back().rect()), 20) << Code(0x80 + i);
  }
  for (std::size_t i = 0; i < 0x20; ++i) {
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      EXPECT_NE(boxes[i], boxes[j])
          << Code(static_cast<int>(0x80 + i)) << " and "
          << (j < 0x20 ? Code(static_cast<int>(0x80 + j)) : "the missing glyph");
    }
  }
}

// A box made after Qt has looked through the system's fonts for a character none of them has
// (as a window's labels may make it do before its first text box is made) still draws the
// controls as boxes. Run on its own, this is the first box of the run.
TEST(ControlBoxesTest, AreDrawnAfterQtLookedForAMissingGlyph) {
  EXPECT_GT(QFontMetricsF(FormFont()).horizontalAdvance(QChar(kMissing)), 0);
  Edit edit;
  edit.setFont(FormFont());
  edit.resize(100, 21);
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  edit.clearFocus();
  edit.setText(Between("a", 0x90, ""));
  const QImage box = Drawn(edit);
  edit.setText(Between("a", kMissing, ""));
  EXPECT_NE(box, Drawn(edit));
}

}  // namespace
}  // namespace quillnet::ui::testing
