#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <list>
#include <memory>
#include <vector>

class QPainter;
class QPalette;

namespace quillnet::ui {

// The C1 control characters, U+0080 to U+009F, have no glyph in any font: Qt would draw each as
// the font's missing-glyph box, the same for all of them and for any other character the fonts
// lack. The boxes hold them (the bytes Windows-1252 leaves unassigned, and any a pasted message
// brings), so they are drawn by a font of the program's own, made here: each as a small dark box
// with its code in hex, "90" for U+0090, in the place of one character as any glyph is. It is a
// font of the application and a substitute of the boxes' fonts (look.h), so that every widget
// drawing with them, the Memo and the Edit (a QLineEdit) alike, draws these characters with it, and
// the text the boxes hold stays as it is.
inline constexpr char kControlBoxFamily[] = "Quillnet Control Boxes";
// Adds that font to the application's fonts, once; every text box calls it before it measures or
// draws text. Returns false when Qt refuses the font (the characters are then drawn as Qt would).
bool InstallControlBoxes();

// Where a text breaks into the lines a box shows, and how each line is drawn.
//
// Breaking the whole text into lines is one pass that adds up the width of each UTF-16 unit, a
// width measured once per font and kept in a table, so that a message of many megabytes is laid
// out at once. Lines break at the width, after spaces; a word longer than a line is broken where
// the line is full; and no line holds more than kMaxLineLength units, so that a run of spaces
// hanging past the edge, or of characters without width, is broken too.
//
// A line is measured, drawn and hit-tested with Qt's QTextLayout, shaped as a whole, so that
// joined scripts, right-to-left text, marks, emoji and control characters are placed where they
// are drawn; only the lines in sight are shaped, and the last few shaped lines are kept.
class TextLayout {
 public:
  // The most UTF-16 units in a line.
  static constexpr qsizetype kMaxLineLength = 1024;
  // How many lines an edit lays out past itself before it ends a line where an old one started.
  static constexpr qsizetype kLinesToMeet = 64;
  // The space kept free around the text, as a text document's margin.
  static constexpr qreal kMargin = 1;
  // Tab stops, every this many pixels from the start of a line.
  static constexpr qreal kTabStop = 80;

  // Lays out `text`, which must outlive the layout; after each change of it, call Relayout or
  // RelayoutAfterEdit.
  explicit TextLayout(const QString& text);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // The font to draw with; kerning is turned off, so that each character's width is its own.
  void SetFont(const QFont& font);
  const QFont& Font() const { return font_; }
  qreal LineHeight() const { return line_height_; }
  qreal Ascent() const { return ascent_; }
  qreal Descent() const { return descent_; }

  // Breaks the whole text into lines of `width`.
  void Relayout(qreal width);
  // Breaks again the lines an edit touched: `removed` units at `start` were replaced by
  // `inserted` ones. The lines are those Relayout would make, but for a run without a place to
  // break that goes on far past the edit: there, a line ends early where an old line started, and
  // the lines after it are the old ones.
  void RelayoutAfterEdit(qreal width, qsizetype start, qsizetype removed, qsizetype inserted);
  qreal Width() const { return width_; }

  // Where each line starts; a text ending in a line break has an empty last line.
  const std::vector<qsizetype>& LineStarts() const { return line_starts_; }
  qsizetype LineCount() const { return static_cast<qsizetype>(line_starts_.size()); }
  qsizetype LineOf(qsizetype position) const;
  qsizetype LineStart(qsizetype line) const { return line_starts_[static_cast<std::size_t>(line)]; }
  // Where a line ends, before its line break.
  qsizetype LineEnd(qsizetype line) const;

  // The distance from the start of a line to the caret at `position`, as the line is drawn.
  qreal XOf(qsizetype line, qsizetype position) const;
  // The same, but a caret after spaces that hang past the edge stays at the edge.
  qreal ShownX(qsizetype line, qsizetype position) const;
  // The caret position in a line nearest to `x`. Past the end, or at the edge where spaces hang
  // past it, the end of the line: for a line broken at a space, the position before that space.
  qsizetype PositionInLine(qsizetype line, qreal x) const;
  // The width the character at `position` is drawn with in sight, up to the edge (1 for a line
  // break, the end, or a character wholly past the edge).
  qreal CharacterWidth(qsizetype position) const;

  // Draws a line with its top left at `origin`, the part between the selection's ends in the
  // palette's highlight.
  void Draw(QPainter& painter, qsizetype line, QPointF origin, qsizetype selection_start,
            qsizetype selection_end, const QPalette& palette) const;
  // The line holding `position` with `preedit` shown at `position`, underlined, as an input
  // method composes it; the preedit's own caret at `preedit_caret` within it. Returns the caret's
  // x after drawing.
  qreal DrawWithPreedit(QPainter& painter, qsizetype position, QPointF origin,
                        const QString& preedit, int preedit_caret, const QPalette& palette) const;

  // The shaped line, as it is drawn. Kept until the text or the font changes.
  const QTextLayout& Shaped(qsizetype line) const;

 private:
  struct ShapedLine {
    qsizetype start;
    qsizetype end;
    std::unique_ptr<QTextLayout> layout;
  };

  // The start of the line after the one starting at `start`, or -1 when that line is the last.
  qsizetype NextLineStart(qsizetype start, qreal width) const;
  qreal Advance(char16_t ch) const;
  std::unique_ptr<QTextLayout> Shape(const QString& line_text) const;
  void Forget() const { shaped_.clear(); }

  const QString& text_;
  QFont font_;
  std::shared_ptr<std::vector<float>> advances_;  // by UTF-16 unit, negative until measured
  qreal line_height_ = 1;
  qreal ascent_ = 0;
  qreal descent_ = 0;
  qreal width_ = -1;
  std::vector<qsizetype> line_starts_{0};
  mutable std::list<ShapedLine> shaped_;  // the most recently used first
};

}  // namespace quillnet::ui
