// How a box breaks its text into lines and places each character: lines of bounded length
// whatever the text, the same lines after an edit as after laying out the whole text, and
// positions where Qt's own text layout draws the characters.

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>
#include <ostream>
#include <random>
#include <set>
#include <string>

#include "platform/look.h"
#include "platform/text_layout.h"
#include "platform/text_model.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

// Every line holds at most kMaxLineLength units and none starts inside a surrogate pair; the
// lines follow one another and cover the text.
void ExpectBoundedLines(const QString& text, const TextLayout& layout) {
  const auto& starts = layout.LineStarts();
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(starts.front(), 0);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const qsizetype end =
        i + 1 < starts.size() ? starts[i + 1] : static_cast<qsizetype>(text.size());
    ASSERT_LT(starts[i], i + 1 < starts.size() ? end : end + 1) << "line " << i;
    ASSERT_LE(end - starts[i], TextLayout::kMaxLineLength + 1) << "line " << i;  // + its break
    ASSERT_LE(layout.LineEnd(static_cast<qsizetype>(i)) - starts[i], TextLayout::kMaxLineLength)
        << "line " << i;
    ASSERT_FALSE(starts[i] < text.size() && text[starts[i]].isLowSurrogate()) << "line " << i;
  }
}

struct RunCase {
  const char* what;
  QString unit;  // repeated to a megabyte
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }

class LongRunTest : public ::testing::TestWithParam<RunCase> {};

// A megabyte of one thing in one paragraph: whatever it is, no line grows past the bound, so that
// moving and drawing cost the same as in any text. An edit in the middle lays out a bounded
// number of lines again: past those, the lines are the old ones, moved by the edit.
TEST_P(LongRunTest, NoLineIsLongerThanTheBoundAndAnEditLaysOutAFew) {
  const RunCase& c = GetParam();
  QString text;
  while (text.size() < (qsizetype{1} << 20)) text += c.unit;
  TextLayout layout(text);
  layout.SetFont(FormFont());
  layout.Relayout(300);
  ExpectBoundedLines(text, layout);
  EXPECT_GE(layout.LineCount(), text.size() / TextLayout::kMaxLineLength);

  const std::vector<qsizetype> before = layout.LineStarts();
  const qsizetype middle = text.size() / 2 - 3;
  text.replace(middle, 5, QStringLiteral("ab"));
  layout.RelayoutAfterEdit(300, middle, 5, 2);
  ExpectBoundedLines(text, layout);
  std::set<qsizetype> old_starts_moved;
  for (const qsizetype old : before) {
    if (old >= middle + 5) old_starts_moved.insert(old - 3);
  }
  qsizetype new_starts = 0;
  for (const qsizetype now : layout.LineStarts()) {
    if (now > middle + 2 && !old_starts_moved.contains(now)) ++new_starts;
  }
  EXPECT_LE(new_starts, TextLayout::kLinesToMeet + 2);
  EXPECT_EQ(layout.LineStarts().back(), before.back() - 3);
}

INSTANTIATE_TEST_SUITE_P(Runs, LongRunTest,
                         ::testing::Values(RunCase{"spaces", QStringLiteral(" ")},
                                           RunCase{"one_word", QStringLiteral("x")},
                                           RunCase{"zero_width_spaces", QString(QChar(0x200B))},
                                           RunCase{"marks_on_one_letter", QString(QChar(0x0301))},
                                           RunCase{"nul", QString(QChar(0))},
                                           RunCase{"emoji", QString::fromUtf8("\xF0\x9F\x98\x80")},
                                           RunCase{"tabs", QStringLiteral("\t")}),
                         [](const auto& info) { return std::string(info.param.what); });

// A line shaped by Qt's text layout on its own, as the box is meant to draw it.
class Reference {
 public:
  Reference(const QString& text, const QFont& font) : layout_(text, font) {
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout_.setTextOption(option);
    layout_.beginLayout();
    layout_.createLine();
    layout_.endLayout();
  }
  qreal X(qsizetype position) const { return layout_.lineAt(0).cursorToX(int(position)); }
  qreal Width() const { return layout_.lineAt(0).naturalTextWidth(); }
  // How far the caret at `position` is drawn from `x`; at a change of direction a position has
  // two places, one at each edge.
  qreal Distance(qsizetype position, qreal x) const {
    const QTextLine line = layout_.lineAt(0);
    return std::min(std::abs(line.cursorToX(int(position), QTextLine::Leading) - x),
                    std::abs(line.cursorToX(int(position), QTextLine::Trailing) - x));
  }
  // The least distance of any caret position from `x`.
  qreal Nearest(const QString& text, qreal x) const {
    qreal nearest = Distance(0, x);
    for (qsizetype i = 0; i < text.size();) {
      i = NextCharacterBoundary(text, i);
      nearest = std::min(nearest, Distance(i, x));
    }
    return nearest;
  }

 private:
  QTextLayout layout_;
};

struct ShapedCase {
  const char* what;
  const char* utf8;
};

void PrintTo(const ShapedCase& c, std::ostream* os) { *os << c.what; }

class ShapedLineTest : public ::testing::TestWithParam<ShapedCase> {
 protected:
  static QString Text(const ShapedCase& c) {
    QString text = QString::fromUtf8(c.utf8);
    text.replace(QChar(u'~'), QChar(0));  // '~' stands for NUL
    return text;
  }
};

// The caret before each character stands where Qt's layout of the same line puts it, and a
// point anywhere on the line finds the caret position drawn nearest to it.
TEST_P(ShapedLineTest, PositionsAreWhereTheLineIsDrawn) {
  const QString text = Text(GetParam());
  TextLayout layout(text);
  layout.SetFont(FormFont());
  layout.Relayout(10000);
  ASSERT_EQ(layout.LineCount(), 1);
  const Reference reference(text, layout.Font());
  for (qsizetype i = 0; i <= text.size(); ++i) {
    EXPECT_NEAR(layout.XOf(0, i), reference.X(i), 0.01) << "before unit " << i;
  }
  for (qreal x = 0.5; x < reference.Width(); x += 1) {
    const qsizetype found = layout.PositionInLine(0, x);
    EXPECT_LE(reference.Distance(found, x), reference.Nearest(text, x) + 1) << "at x " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ShapedLineTest,
    ::testing::Values(ShapedCase{"latin", "plain words"},
                      ShapedCase{"arabic", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
                      ShapedCase{"mixed_directions", "abc \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 def"},
                      ShapedCase{"combining_marks", "e\xCC\x81te\xCC\x81 n\xCC\x83o"},
                      ShapedCase{"emoji", "a\xF0\x9F\x98\x80 b\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
                      ShapedCase{"nul", "a~b~~c"},
                      ShapedCase{"control_pictures", "\xE2\x90\x80\xE2\x90\x81x\xE2\x90\x9B"},
                      ShapedCase{"c1_controls",
                                 "a\xC2\x81"
                                 "b\xC2\x90\xC2\x85 \xC2\x9B[1m"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quillnet::ui::testing
