// The page's way into the core: the text form, messages in any language, the mail-safe form, the
// transform, account files, key generation and the address book's entries. Messages cross as
// display text (UTF-8), short ones as strings; the text of a message crosses as bytes in the
// module's memory, which the page reads and writes through Uint8Array views, so that no long string
// is copied on the way.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/account_file.h"
#include "core/address_book.h"
#include "core/display_codec.h"
#include "core/io_error.h"
#include "core/key_generator.h"
#include "core/mail_safe.h"
#include "core/message_text.h"
#include "core/random_source.h"
#include "core/transform.h"

namespace quillnet::web {
namespace {

using emscripten::val;

// What the page writes in (UTF-8 text or a file's bytes) and what the core gives back.
std::string input;
std::string output;

val InputView(std::size_t size) {
  input.resize(size);
  return val(
      emscripten::typed_memory_view(input.size(), reinterpret_cast<std::uint8_t*>(input.data())));
}

val OutputView() {
  return val(
      emscripten::typed_memory_view(output.size(), reinterpret_cast<std::uint8_t*>(output.data())));
}

// The message an error box shows for an error of the core.
std::string Shown(const std::exception& e) { return WithFullStop(e.what()); }

val Failure(const std::exception& e) {
  val result = val::object();
  result.set("error", Shown(e));
  return result;
}

// Encrypts or decrypts the first `size` bytes of the input, the text of a box (UTF-8), under the
// key text; the result, the text to show, is left in the output. Returns "" or the error message.
//
// Encrypt takes a message in any language (MessageToBytes) and gives the display form of the
// scrambled bytes, or their mail-safe block when `mail_safe` is set. Decrypt reads the first
// mail-safe block of the text when there is one, else the text in the display form, and shows the
// restored message (BytesToMessage). A damaged block is an error, never read as display text.
std::string TransformText(std::size_t size, const std::string& key_text, bool encrypt,
                          bool mail_safe) {
  try {
    const KeyBitArray bits = KeyBits(DisplayToBytes(key_text));
    const std::string_view text(input.data(), size);
    if (encrypt) {
      std::string bytes = MessageToBytes(text);
      EncryptInPlace(bytes, bits, 1);
      output = mail_safe ? WriteMailSafe(bytes) : BytesToDisplay(bytes);
    } else {
      std::optional<std::string> block = ReadMailSafe(text);
      std::string bytes = block ? std::move(*block) : DisplayToBytes(text);
      DecryptInPlace(bytes, bits, 1);
      output = BytesToMessage(bytes);
    }
    return "";
  } catch (const Error& e) {
    output.clear();
    return Shown(e);
  }
}

// The account held in the first `size` bytes of the input, the bytes of the file named
// `file_name`: {name, key} or {error}.
val ReadAccountFile(std::size_t size, const std::string& file_name) {
  try {
    const std::string name = AccountName(DisplayToBytes(file_name));
    const std::string key = DecodeAccountFile(name, std::string_view(input.data(), size));
    val result = val::object();
    result.set("name", BytesToDisplay(name));
    result.set("key", BytesToDisplay(key));
    return result;
  } catch (const Error& e) {
    return Failure(e);
  }
}

// The account file's name for a screen name: {name} or {error}.
val AccountNameOf(const std::string& screen_name) {
  try {
    val result = val::object();
    result.set("name", BytesToDisplay(AccountName(DisplayToBytes(screen_name))));
    return result;
  } catch (const Error& e) {
    return Failure(e);
  }
}

// The account file of a screen name for a key: {name, bytes} or {error}.
val MakeAccountFile(const std::string& screen_name, const std::string& key) {
  try {
    const std::string name = AccountName(DisplayToBytes(screen_name));
    const std::string bytes = EncodeAccountFile(DisplayToBytes(key));
    val result = val::object();
    result.set("name", BytesToDisplay(name));
    result.set("bytes",
               val::global("Uint8Array")
                   .new_(emscripten::typed_memory_view(
                       bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()))));
    return result;
  } catch (const Error& e) {
    return Failure(e);
  }
}

// The entries of the address book held in the first `size` bytes of the input:
// [{name, key}...] as display text.
val ReadBookEntries(std::size_t size) {
  val list = val::array();
  for (const AddressEntry& entry : AddressBookEntries(std::string_view(input.data(), size))) {
    val item = val::object();
    item.set("name", BytesToDisplay(entry.name));
    item.set("key", BytesToDisplay(entry.key));
    list.call<void>("push", item);
  }
  return list;
}

// The key generator pass by pass, so that the page shows its progress between passes. Each pass
// reseeds from the clock as GenerateKey does.
class KeyGeneration {
 public:
  int Remaining() const { return kKeyLength - passes_; }
  std::string NextDigit() {
    ++passes_;
    return GenerateDigit(random_, MillisecondsSinceMidnightUtc(), carried_) == 1 ? "1" : "0";
  }

 private:
  RandomSource random_;
  int carried_ = 0;
  int passes_ = 0;
};

std::string IoMessage(int code) { return WithFullStop(IoError::MessageFor(code)); }

}  // namespace

EMSCRIPTEN_BINDINGS(quillnet) {
  emscripten::function("inputView", &InputView);
  emscripten::function("outputView", &OutputView);
  emscripten::function("transformText", &TransformText);
  emscripten::function("readAccountFile", &ReadAccountFile);
  emscripten::function("accountName", &AccountNameOf);
  emscripten::function("makeAccountFile", &MakeAccountFile);
  emscripten::function("readBookEntries", &ReadBookEntries);
  emscripten::function("ioMessage", &IoMessage);
  emscripten::constant("accountFileSize", static_cast<int>(kAccountFileSize));
  emscripten::constant("fileNotFound", IoError::kFileNotFound);
  emscripten::constant("accessDenied", IoError::kAccessDenied);
  emscripten::class_<KeyGeneration>("KeyGeneration")
      .constructor<>()
      .function("remaining", &KeyGeneration::Remaining)
      .function("nextDigit", &KeyGeneration::NextDigit);
}

}  // namespace quillnet::web
