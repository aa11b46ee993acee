#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

#include "core/message/display_codec.h"

namespace quillnet::ui {

// The program's texts are single-byte text (Windows-1252 bytes, CR LF line breaks); the widgets
// show Unicode. These two convert between them without losing a byte.

// The text a widget shows for single-byte text.
QString ToDisplay(std::string_view bytes);

// The text a widget shows for single-byte text that arrives in pieces; only the shown text is
// kept, so that a long text is not held twice.
class DisplayTextBuilder {
 public:
  void Append(std::string_view bytes);
  QString Finish();

 private:
  DisplayEncoder encoder_;
  std::string utf8_;
  QString shown_;
};

// The single-byte text of what a widget shows; raises quillnet::TextEncodingError naming the
// first character the code page cannot carry.
std::string FromDisplay(const QString& shown);

// The UTF-8 text of what a widget shows, for a message in any language; raises
// quillnet::TextEncodingError naming the first half of a surrogate pair that stands alone (a
// character no encoding can write: pasted or typed text never holds one, a broken program's
// clipboard text may).
QByteArray ToUtf8Text(const QString& shown);

// The bytes a message in any language travels as (MessageToBytes) from what a widget shows; the
// same errors as ToUtf8Text.
std::string MessageBytes(const QString& shown);

}  // namespace quillnet::ui
