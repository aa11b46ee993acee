// The text model apart from any widget: the steps of its history, where undo and redo leave the
// caret, how much history it keeps, and where characters begin and end.

#include "platform/text_model.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <ostream>
#include <string>
#include <vector>

namespace quillnet::ui::testing {
namespace {

using Kind = TextModel::EditKind;

// One thing a user does, as the box turns it into calls of the model.
struct Op {
  // The enumerators live inside Op, so the free functions below can reuse the names Select, Type
  // and Insert without a clash.
  enum What { Select, Type, Backspace, Delete, Insert, Move, Undo, Redo } what;
  int a = 0;  // Select: anchor; Move: start of the text moved
  int b = 0;  // Select: caret; Move: end of the text moved, and the drop place is `to`
  // The helpers below fill Op by position, so the order of these fields matters: MoveText passes
  // an empty text merely to reach `to`.
  const char* text = "";
  int to = 0;
};

// Equal arguments place a bare caret: Select(1, 1) puts it before the second unit with nothing
// selected.
Op Select(int anchor, int caret) { return Op{Op::Select, anchor, caret}; }
Op Type(const char* text) { return Op{Op::Type, 0, 0, text}; }
// Differs from Type in the edit kind alone: this stands for a paste or a line break, which must
// not join the typing around it.
Op Insert(const char* text) { return Op{Op::Insert, 0, 0, text}; }
// Drags the text from `start` to `end` and drops it at `to`, a place in the text as it was.
Op MoveText(int start, int end, int to) { return Op{Op::Move, start, end, "", to}; }
const Op kBackspace{Op::Backspace};
const Op kDelete{Op::Delete};
const Op kUndo{Op::Undo};
const Op kRedo{Op::Redo};

// Positions come from the model's current selection and caret at the time of each call, so the
// outcome of an operation depends on where the previous ones left them.
void Do(TextModel& model, const Op& op) {
  const QString& text = model.Text();
  switch (op.what) {
    case Op::Select:
      model.SetSelection(op.a, op.b);
      break;
    case Op::Type:
      // With nothing selected, start and end are equal and this inserts at the caret; otherwise
      // the selected text is replaced. Kind::Typing is what lets consecutive calls merge into one
      // undo step.
      model.Replace(model.SelectionStart(), model.SelectionEnd(), QString::fromUtf8(op.text),
                    Kind::Typing);
      break;
    case Op::Insert:
      model.Replace(model.SelectionStart(), model.SelectionEnd(), QString::fromUtf8(op.text),
                    Kind::Other);
      break;
    case Op::Backspace:
      // Goes back one code point, not one whole character, so a backspace after e and its
      // combining acute takes the accent and leaves the e. The selection is not consulted; the
      // cases use this with a bare caret.
      model.Replace(PreviousCodePoint(text, model.Caret()), model.Caret(), QString(),
                    Kind::DeletingBackward);
      break;
    case Op::Delete:
      model.Replace(model.Caret(), NextCharacterBoundary(text, model.Caret()), QString(),
                    Kind::DeletingForward);
      break;
    case Op::Move: {
      // The text must be copied out before the first Replace removes it from the model.
      const QString moved = text.mid(op.a, op.b - op.a);
      // The removal shifts every place after the moved text left by its length. Moving 0 to 4 of
      // "one two three" to 8 leaves "two three", where the drop place is 8 - 4 = 4, giving "two
      // one three". A drop place before the text, as in a move to 0, needs no shift.
      const int to = op.to > op.b ? op.to - (op.b - op.a) : op.to;
      // Groups the removal and the insertion, so that a single undo takes back both; without it
      // one undo would leave the text removed but not yet restored.
      model.BeginStep();
      model.Replace(op.a, op.b, QString(), Kind::Other);
      model.Replace(to, to, moved, Kind::Other);
      model.EndStep();
      break;
    }
    case Op::Undo:
      model.Undo();
      break;
    case Op::Redo:
      model.Redo();
      break;
  }
}

// Only the state after the last operation is compared, so a case shows where a step begins by what
// its undo leaves behind.
struct HistoryCase {
  const char* what;
  const char* text;
  std::vector<Op> ops;
  const char* expected_text;
  // Equal to expected_caret in each case below: undo and redo must leave a bare caret, never a
  // selection.
  int expected_anchor;
  int expected_caret;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure.
void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.what; }

class TextModelHistoryTest : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(TextModelHistoryTest, StepsAreThoseOfAStockTextBox) {
  const HistoryCase& c = GetParam();
  TextModel model;
  model.Reset(QString::fromUtf8(c.text));
  for (const Op& op : c.ops) Do(model, op);
  EXPECT_EQ(model.Text(), QString::fromUtf8(c.expected_text));
  EXPECT_EQ(model.Anchor(), c.expected_anchor);
  EXPECT_EQ(model.Caret(), c.expected_caret);
}

// Where a stray selection would not show in the positions, a case types afterwards: had undoing
// the backspace left "c" selected, the X would replace it and give "abX", not "abcX". After an
// undo the caret stands at the end of the restored text: "bc" put back at 1 gives 3. After a redo
// it stands at the end of the reinserted text, so a redone deletion at 1 gives 1.
INSTANTIATE_TEST_SUITE_P(
    History, TextModelHistoryTest,
    ::testing::Values(
        HistoryCase{"typing_is_one_step",
                    "",
                    {Type("a"), Type("b"), Type(" "), Type("c"), kUndo},
                    "",
                    0,
                    0},
        HistoryCase{"undo_of_backspace_leaves_nothing_selected",
                    "",
                    {Type("a"), Type("b"), Type("c"), kBackspace, kUndo, Type("X")},
                    "abcX",
                    4,
                    4},
        HistoryCase{"undo_of_delete_puts_the_caret_after_the_restored_text",
                    "abcdef",
                    {Select(1, 1), kDelete, kDelete, kUndo},
                    "abcdef",
                    3,
                    3},
        HistoryCase{"backspaces_are_one_step",
                    "abcdef",
                    {Select(5, 5), kBackspace, kBackspace, kBackspace, kUndo},
                    "abcdef",
                    5,
                    5},
        HistoryCase{"typing_after_backspaces_is_a_new_step",
                    "abc",
                    {Select(3, 3), kBackspace, Type("x"), Type("y"), kUndo},
                    "ab",
                    2,
                    2},
        HistoryCase{"backspaces_elsewhere_are_a_new_step",
                    "abcdef",
                    {Select(6, 6), kBackspace, Select(2, 2), kBackspace, kUndo},
                    "abcde",
                    2,
                    2},
        HistoryCase{"typing_over_a_selection_joins_what_follows",
                    "abcdef",
                    {Select(1, 3), Type("x"), Type("y"), Type("z"), kUndo},
                    "abcdef",
                    3,
                    3},
        HistoryCase{"a_paste_is_a_step_of_its_own",
                    "",
                    {Type("a"), Type("b"), Insert("PP"), kUndo},
                    "ab",
                    2,
                    2},
        HistoryCase{"a_line_break_is_a_step_of_its_own",
                    "",
                    {Type("a"), Type("b"), Insert("\n"), Type("c"), Type("d"), kUndo, kUndo},
                    "ab",
                    2,
                    2},
        HistoryCase{"typing_elsewhere_is_a_new_step",
                    "----",
                    {Select(1, 1), Type("a"), Select(3, 3), Type("b"), kUndo},
                    "-a---",
                    3,
                    3},
        HistoryCase{"redo_puts_the_caret_after_the_text_it_puts_back",
                    "",
                    {Type("a"), Type("b"), kUndo, kRedo},
                    "ab",
                    2,
                    2},
        HistoryCase{"redo_of_a_deletion_puts_the_caret_where_it_was",
                    "abcdef",
                    {Select(1, 4), Insert(""), kUndo, kRedo},
                    "aef",
                    1,
                    1},
        HistoryCase{"a_new_edit_ends_redo", "", {Type("a"), kUndo, Type("b"), kRedo}, "b", 1, 1},
        HistoryCase{"a_move_forward_is_one_step",
                    "one two three",
                    {MoveText(0, 4, 8), kUndo},
                    "one two three",
                    4,
                    4},
        HistoryCase{"a_move_backward_is_one_step",
                    "one two three",
                    {MoveText(8, 13, 0), kUndo},
                    "one two three",
                    13,
                    13},
        HistoryCase{"a_move_redone",
                    "one two three",
                    {MoveText(0, 4, 8), kUndo, kRedo},
                    "two one three",
                    8,
                    8},
        HistoryCase{"a_move_does_not_join_typing",
                    "ab cd",
                    {Select(5, 5), Type("x"), MoveText(0, 3, 6), kUndo, kUndo},
                    "ab cd",
                    5,
                    5}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(TextModelTest, TellsTheListenerWhatEachChangeRemovedAndInserted) {
  TextModel model;
  model.Reset(QStringLiteral("one two"));
  QStringList heard;
  // Written as start-removed+inserted, where the last is a count of units, not the text.
  model.SetChangeListener([&](qsizetype start, const QString& removed, qsizetype inserted) {
    heard << QStringLiteral("%1-%2+%3").arg(start).arg(removed).arg(inserted);
  });
  model.SetSelection(4, 7);
  model.Replace(4, 7, QStringLiteral("2"), Kind::Typing);
  model.Append(QStringLiteral("!"));
  model.Undo();
  // The undo reports the reverse of the replacement, "2" out and three units in at 4. It passes
  // over the appended "!", which is reported like any change but is no step of the history, so it
  // stays in the text.
  EXPECT_EQ(heard, (QStringList{"4-two+1", "5-+1", "4-2+3"}));
  EXPECT_EQ(model.Text(), QStringLiteral("one two!"));
}

// Replacing the whole text again and again keeps only what a few times the text allows, but the
// newest step always, however big.
TEST(TextModelTest, HistoryIsBoundedByAFewTimesTheText) {
  const qsizetype size = TextModel::kMinimumHistory / 2;
  TextModel model;
  model.Reset(QString(size, QLatin1Char('a')));
  // Ten replacements, b to k, each of which removes a full text of `size` units.
  for (char16_t fill = u'b'; fill <= u'k'; ++fill) {
    model.SetSelection(0, model.Size());
    model.Replace(0, model.Size(), QString(size, QChar(fill)), Kind::Other);
  }
  const qsizetype limit = TextModel::kHistoryPerCharacter * size;
  EXPECT_LE(model.HistoryCharacters(), limit);
  // Read before the loop, since undoing changes the number of steps left. Fewer than ten shows
  // that old steps were dropped.
  const std::size_t kept = model.UndoSteps();
  ASSERT_GE(kept, 1u);
  EXPECT_LT(kept, 10u);
  for (std::size_t i = 0; i < kept; ++i) model.Undo();
  EXPECT_FALSE(model.CanUndo());
  // Each undo goes back one letter, so the oldest text still reachable is `kept` letters before k:
  // with three steps kept it would be h. This proves that the steps dropped were the oldest ones.
  EXPECT_EQ(model.Text(), QString(size, QChar(char16_t(u'k' - kept))));

  // Deleting all of a big text leaves an empty text, and the deletion can still be undone.
  model.Reset(QString(2 * TextModel::kMinimumHistory, QLatin1Char('z')));
  // The removed text is twice kMinimumHistory while the text left is empty, so this step has to
  // survive by being the newest, not by being small.
  model.Replace(0, model.Size(), QString(), Kind::Other);
  ASSERT_TRUE(model.CanUndo());
  model.Undo();
  EXPECT_EQ(model.Size(), 2 * TextModel::kMinimumHistory);
}

// Positions count UTF-16 units. `next` stays put at the end of the text and `previous` at 0;
// `at_or_before` equals the position unless that lies inside a character.
struct BoundaryCase {
  const char* what;
  QString text;
  qsizetype position;
  qsizetype next;
  qsizetype previous;
  qsizetype at_or_before;
  qsizetype previous_code_point;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.what; }

class CharacterBoundaryTest : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(CharacterBoundaryTest, NeverInsideACharacter) {
  const BoundaryCase& c = GetParam();
  EXPECT_EQ(NextCharacterBoundary(c.text, c.position), c.next);
  EXPECT_EQ(PreviousCharacterBoundary(c.text, c.position), c.previous);
  EXPECT_EQ(CharacterBoundaryAtOrBefore(c.text, c.position), c.at_or_before);
  EXPECT_EQ(PreviousCodePoint(c.text, c.position), c.previous_code_point);
}

// The literal is split because b is a hexadecimal digit and would otherwise be read as part of the
// \x80 escape.
const QString kEmoji = QString::fromUtf8(
    "a\xF0\x9F\x98\x80"
    "b");                                                  // a, U+1F600 in two halves, b
const QString kAccent = QString::fromUtf8("xe\xCC\x81y");  // x, e and a combining acute, y
// Each letter takes two units, so the flag fills 0 to 4. From 4, the previous character starts at
// 0 but the previous code point at 2.
const QString kFlag =
    QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7!");  // two regional letters
// Must be defined after kEmoji, which it copies. Its answers are those of kEmoji plus 100000, so a
// long run of text before the position must not change them.
const QString kFarIn = QString(100000, QLatin1Char('x')) + kEmoji;

INSTANTIATE_TEST_SUITE_P(Characters, CharacterBoundaryTest,
                         ::testing::Values(BoundaryCase{"before_emoji", kEmoji, 1, 3, 0, 1, 0},
                                           BoundaryCase{"inside_emoji", kEmoji, 2, 3, 1, 1, 1},
                                           BoundaryCase{"after_emoji", kEmoji, 3, 4, 1, 3, 1},
                                           BoundaryCase{"before_accented", kAccent, 1, 3, 0, 1, 0},
                                           BoundaryCase{"inside_accented", kAccent, 2, 3, 1, 1, 1},
                                           BoundaryCase{"after_accented", kAccent, 3, 4, 1, 3, 2},
                                           BoundaryCase{"flag", kFlag, 0, 4, 0, 0, 0},
                                           BoundaryCase{"after_flag", kFlag, 4, 5, 0, 4, 2},
                                           BoundaryCase{"end", kEmoji, 4, 4, 3, 4, 3},
                                           BoundaryCase{"far_into_a_long_text", kFarIn, 100001,
                                                        100003, 100000, 100001, 100000},
                                           BoundaryCase{"far_inside_emoji", kFarIn, 100002, 100003,
                                                        100001, 100001, 100001}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quillnet::ui::testing
