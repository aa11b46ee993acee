#pragma once

#include <QPlainTextEdit>
#include <string>
#include <string_view>

namespace quillnet::ui {

// A multi-line text box whose text is single-byte text. The Tab key moves the focus on, as in
// every other control; Enter starts a new line.
class Memo : public QPlainTextEdit {
 public:
  explicit Memo(QWidget* parent = nullptr);

  // The text the box holds, every byte of it, CR LF for each line break.
  std::string Text() const;
  // Replaces the text with exactly `bytes`.
  void SetText(std::string_view bytes);
  // Replaces the text with what DisplayTextBuilder made of single-byte text.
  void SetShownText(const QString& shown);

  // The text the box was built with: its lines, each followed by CR LF.
  const std::string& InitialText() const { return initial_text_; }
  void SetInitialText(std::string_view first_line);

 protected:
  // Copies exactly the characters selected, so that a text copied out and pasted back gives the
  // same bytes (the usual copy would turn no-break spaces into spaces).
  QMimeData* createMimeDataFromSelection() const override;

 private:
  std::string initial_text_;
};

}  // namespace quillnet::ui
