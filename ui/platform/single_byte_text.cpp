#include "platform/single_byte_text.h"

#include <QByteArray>
#include <QList>
#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/io_error.h"
#include "core/message/display_codec.h"
#include "core/message/message_text.h"

namespace quillnet::ui {
namespace {

// The character that shows each byte on its own, and the byte each such character stands for
// (-1 for none), as the display codec maps them; a line break '\n' stands for CR LF. With these
// the two conversions go straight between bytes and UTF-16, without UTF-8 in between, which
// matters for texts of many megabytes.
struct ByteCharacters {
  std::array<char16_t, 256> shown{};
  std::vector<std::int16_t> byte_of = std::vector<std::int16_t>(0x10000, -1);

  ByteCharacters() {
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const std::string utf8 = BytesToDisplay(std::string_view(&byte, 1));
      const QString one = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
      shown[static_cast<std::size_t>(b)] = one.front().unicode();
      byte_of[one.front().unicode()] = static_cast<std::int16_t>(b);
    }
  }
};

const ByteCharacters& Characters() {
  static const ByteCharacters characters;
  return characters;
}

}  // namespace

QString ToDisplay(std::string_view bytes) {
  const auto& shown = Characters().shown;
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  char16_t* const begin = out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      *out++ = u'\n';
      ++i;
    } else {
      *out++ = shown[byte];
    }
  }
  text.truncate(out - begin);
  return text;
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

namespace {

// The single-byte text of what a widget shows when every character stands for one byte on its
// own (or is a line break); false at the first character that does not.
bool SingleBytesOf(const QString& shown, std::string& bytes) {
  const std::int16_t* byte_of = Characters().byte_of.data();
  bytes.resize(static_cast<std::size_t>(shown.size() + shown.count(QLatin1Char('\n'))));
  std::size_t n = 0;
  for (const QChar ch : shown) {
    const std::int16_t byte = byte_of[ch.unicode()];
    if (ch == QLatin1Char('\n')) {
      bytes[n++] = '\r';
      bytes[n++] = '\n';
    } else if (byte >= 0) {
      bytes[n++] = static_cast<char>(byte);
    } else {
      return false;
    }
  }
  bytes.resize(n);
  return true;
}

std::string_view View(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

std::string FromDisplay(const QString& shown) {
  std::string bytes;
  if (SingleBytesOf(shown, bytes)) return bytes;
  // A character no byte is shown by on its own: the codec decides what it stands for, or names it
  // as one the code page cannot carry.
  return DisplayToBytes(View(shown.toUtf8()));
}

QByteArray ToUtf8Text(const QString& shown) {
  const char16_t* chars = reinterpret_cast<const char16_t*>(shown.constData());
  const qsizetype size = shown.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t ch = chars[i];
    if (ch < 0xD800 || ch > 0xDFFF) continue;
    if (ch <= 0xDBFF && i + 1 < size && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
      ++i;  // a whole pair
      continue;
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
    // Positions count characters from 1, a pair as one, as the code page's errors do.
    const qsizetype position = QStringView(shown).left(i).toUcs4().size() + 1;
    throw TextEncodingError("The text holds half of a character pair (" + std::string(code) +
                            ") alone at position " + std::to_string(position) +
                            "; it cannot be written as text");
  }
  return shown.toUtf8();
}

std::string MessageBytes(const QString& shown) {
  // A message whose characters each stand for a byte is found here straight from UTF-16, which
  // matters for messages of many megabytes. Those bytes travel as they are unless they begin
  // with the core's UTF-8 mark; that message, and any other, is the core's to convert
  // (MessageToBytes says why).
  std::string bytes;
  if (SingleBytesOf(shown, bytes) && !bytes.starts_with(kUtf8Mark)) return bytes;
  return MessageToBytes(View(ToUtf8Text(shown)));
}

}  // namespace quillnet::ui
