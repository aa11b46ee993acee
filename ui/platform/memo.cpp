#include "platform/memo.h"

#include <QMimeData>
#include <QTextCursor>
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

namespace {

// The raw text keeps every character as it was put in (the plain text would turn no-break spaces
// into spaces); only the separators between lines need turning back into line breaks.
QString WithLineBreaks(QString raw) {
  raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  raw.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return raw;
}

}  // namespace

std::string Memo::Text() const { return FromDisplay(WithLineBreaks(document()->toRawText())); }

void Memo::SetText(std::string_view bytes) { SetShownText(ToDisplay(bytes)); }

void Memo::SetShownText(const QString& shown) { setPlainText(shown); }

QMimeData* Memo::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  data->setText(WithLineBreaks(textCursor().selectedText()));
  return data;
}

void Memo::SetInitialText(std::string_view first_line) {
  initial_text_ = std::string(first_line) + "\r\n";
  SetText(initial_text_);
}

}  // namespace quillnet::ui
