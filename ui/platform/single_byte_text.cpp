#include "platform/single_byte_text.h"

#include <QByteArray>
#include <utility>

#include "core/display_codec.h"

namespace quillnet::ui {

QString ToDisplay(std::string_view bytes) {
  const std::string utf8 = BytesToDisplay(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void DisplayTextBuilder::Append(std::string_view bytes) {
  utf8_.clear();
  encoder_.Feed(bytes, utf8_);
  shown_.append(QString::fromUtf8(utf8_.data(), static_cast<qsizetype>(utf8_.size())));
}

QString DisplayTextBuilder::Finish() {
  utf8_.clear();
  encoder_.Finish(utf8_);
  shown_.append(QString::fromUtf8(utf8_.data(), static_cast<qsizetype>(utf8_.size())));
  return std::move(shown_);
}

std::string FromDisplay(const QString& shown) {
  const QByteArray utf8 = shown.toUtf8();
  return DisplayToBytes(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace quillnet::ui
