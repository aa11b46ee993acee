#include "platform/memo.h"

#include <QTextDocument>

#include "platform/single_byte_text.h"

namespace quillnet::ui {

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A box one line high has room for its line only without the document's usual margin.
  document()->setDocumentMargin(1);
}

std::string Memo::Text() const {
  // The raw text keeps every character as it was put in (the plain text would turn no-break
  // spaces into spaces); only the paragraph separators between lines need turning back.
  QString shown = document()->toRawText();
  shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return FromDisplay(shown);
}

void Memo::SetText(std::string_view bytes) { setPlainText(ToDisplay(bytes)); }

void Memo::SetInitialText(std::string_view first_line) {
  initial_text_ = std::string(first_line) + "\r\n";
  SetText(initial_text_);
}

}  // namespace quillnet::ui
