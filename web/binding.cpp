// The page's way into the core: the text form, messages in any language, the mail-safe form, the
// transform, account files, key generation and the address book's entries. Messages cross as
// display text (UTF-8), short ones as strings; the text of a message crosses as bytes in the
// module's memory, which the page reads and writes through Uint8Array views, so that no long string
// is copied on the way.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/formats/account_format.h"
#include "core/formats/address_entries.h"
#include "core/io_error.h"
#include "core/keys/key_check.h"
#include "core/keys/key_generator.h"
#include "core/message/display_codec.h"
#include "core/message/single_byte_text.h"
#include "core/pipeline.h"

namespace quillnet::web {
namespace {

using emscripten::val;

// What the page writes in (UTF-8 text or a file's bytes) and what the core gives back.
std::string input;
std::string output;

const char kOutOfMemory[] = "The browser gave the page too little memory for this.";
const char kUnexpected[] = "An unexpected error stopped this.";

// Gives back the memory of the input and the output, once a big text or book is done with.
void Release() {
  std::string().swap(input);
  std::string().swap(output);
}

// A view of `size` bytes of the input, or {error} when the module's memory cannot grow to it.
val InputView(std::size_t size) {
  try {
    input.resize(size);
  } catch (const std::exception&) {
    Release();
    val result = val::object();
    result.set("error", std::string(kOutOfMemory));
    return result;
  }
  return val(
      emscripten::typed_memory_view(input.size(), reinterpret_cast<std::uint8_t*>(input.data())));
}

val OutputView() {
  return val(
      emscripten::typed_memory_view(output.size(), reinterpret_cast<std::uint8_t*>(output.data())));
}

// The message an error box shows for an error of the core. Running out of the module's memory
// is said in words too: no exception ever leaves for the page, where it would be a bare number.
std::string Shown(const std::exception& e) { return WithFullStop(e.what()); }

val Failure(const std::string& message) {
  val result = val::object();
  result.set("error", message);
  return result;
}

val Failure(const std::exception& e) { return Failure(Shown(e)); }

// Runs `work`, which returns a val, and turns any exception into {error}.
template <typename Work>
val Guarded(Work work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return Failure(kOutOfMemory);
  } catch (const std::exception& e) {
    return Failure(e);
  } catch (...) {
    return Failure(kUnexpected);
  }
}

// Encrypts or decrypts the first `size` bytes of the input, the text of a box (UTF-8), under the
// key text (UTF-8, as its box shows it), through the core's pipeline (core/pipeline.h); the
// result, the text to show, is left in the output. Returns {} for Encrypt; for Decrypt {form:
// "mail-safe" or "classic", keyConfirmed: whether a message check confirmed the key} and a
// warning where the classic form gave what does not look like text; or {error} with the output
// emptied: a damaged block, a block scrambled with another key, a character that cannot be
// carried.
val TransformText(std::size_t size, const std::string& key_text, bool encrypt, bool mail_safe) {
  try {
    const std::string key = DisplayToBytes(key_text);
    const std::string_view text(input.data(), size);
    val result = val::object();
    if (encrypt) {
      output = Scramble(text, key, mail_safe ? ScrambledForm::kMailSafe : ScrambledForm::kClassic);
    } else {
      Restored restored = Restore(text, key, "UserPublicKey");
      output = std::move(restored.message);
      result.set("form",
                 std::string(restored.form == ScrambledForm::kMailSafe ? "mail-safe" : "classic"));
      result.set("keyConfirmed", restored.key_confirmed);
      if (!restored.warning.empty()) result.set("warning", WithFullStop(restored.warning));
    }
    return result;
  } catch (const std::bad_alloc&) {
    Release();
    return Failure(kOutOfMemory);
  } catch (const std::exception& e) {
    output.clear();
    return Failure(e);
  } catch (...) {
    output.clear();
    return Failure(kUnexpected);
  }
}

// What the key text of the box `box` (UTF-8, as the box shows it) is, by the core's one rule
// (core/keys/key_check.h): {verdict: "key"}, or {verdict: "none" or "malformed", message}, the
// message naming the box.
val CheckKeyText(const std::string& key_text, const std::string& box) {
  return Guarded([&] {
    const KeyCheck check = CheckKey(DisplayToBytes(key_text));
    val result = val::object();
    result.set("verdict", std::string(check.ok()                                   ? "key"
                                      : check.verdict == KeyCheck::Verdict::kNoKey ? "none"
                                                                                   : "malformed"));
    if (!check.ok()) result.set("message", WithFullStop(KeyProblemMessage(box, check)));
    return result;
  });
}

// The account held in the first `size` bytes of the input, the bytes of the file named
// `file_name`: {name, key} or {error}.
val ReadAccountFile(std::size_t size, const std::string& file_name) {
  return Guarded([&] {
    const std::string name = AccountName(DisplayToBytes(file_name));
    const std::string key = DecodeAccountFile(name, std::string_view(input.data(), size));
    val result = val::object();
    result.set("name", BytesToDisplay(name));
    result.set("key", BytesToDisplay(key));
    return result;
  });
}

// The account file's name for a screen name: {name} or {error}.
val AccountNameOf(const std::string& screen_name) {
  return Guarded([&] {
    val result = val::object();
    result.set("name", BytesToDisplay(AccountName(DisplayToBytes(screen_name))));
    return result;
  });
}

// The account file of a screen name for a key: {name, bytes} or {error}.
val MakeAccountFile(const std::string& screen_name, const std::string& key) {
  return Guarded([&] {
    const std::string name = AccountName(DisplayToBytes(screen_name));
    const std::string bytes = EncodeAccountFile(DisplayToBytes(key));
    val result = val::object();
    result.set("name", BytesToDisplay(name));
    result.set("bytes",
               val::global("Uint8Array")
                   .new_(emscripten::typed_memory_view(
                       bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()))));
    return result;
  });
}

// An address book read piece by piece: the page writes each piece of the file into the input and
// feeds it; the entries found are kept here and handed out a few at a time, as display text.
// A name or key line is kept up to kBookLineBound bytes, the most a key is ever read to, and
// marked as cut beyond, so that memory grows with the entries and never with a line.
constexpr std::size_t kBookLineBound = kKeptKeyBytes;

class BookReader {
 public:
  BookReader()
      : reader_([this](const AddressEntry& entry) { entries_.push_back(entry); }, kBookLineBound) {}

  // Feeds the first `size` bytes of the input: {ended} (true once a byte 26 has ended the book's
  // text, after which nothing more is read) or {error}.
  val Feed(std::size_t size) {
    return Guarded([&] {
      std::string_view piece(input.data(), size);
      if (!ended_) {
        const std::size_t end = piece.find(static_cast<char>(kEndOfText));
        if (end != std::string_view::npos) piece = piece.substr(0, end);
        reader_.Feed(piece);
        if (end != std::string_view::npos) Finish();
      }
      val result = val::object();
      result.set("ended", ended_);
      return result;
    });
  }

  // The end of the file: a last line without a line break is taken. {ended} or {error}.
  val End() {
    return Guarded([&] {
      Finish();
      val result = val::object();
      result.set("ended", true);
      return result;
    });
  }

  int Count() const { return static_cast<int>(entries_.size()); }

  // Up to `count` entries from the `from`th: {entries: [{name, key, nameCut, keyCut}...]} or
  // {error}.
  val Entries(int from, int count) const {
    return Guarded([&] {
      val list = val::array();
      const std::size_t first = static_cast<std::size_t>(std::max(from, 0));
      const std::size_t last =
          std::min(entries_.size(), first + static_cast<std::size_t>(std::max(count, 0)));
      for (std::size_t i = first; i < last; ++i) {
        const AddressEntry& entry = entries_[i];
        val item = val::object();
        item.set("name", BytesToDisplay(entry.name));
        item.set("key", BytesToDisplay(entry.key));
        item.set("nameCut", entry.name_cut);
        item.set("keyCut", entry.key_cut);
        list.call<void>("push", item);
      }
      val result = val::object();
      result.set("entries", list);
      return result;
    });
  }

 private:
  void Finish() {
    if (!ended_) reader_.Finish();
    ended_ = true;
  }

  std::vector<AddressEntry> entries_;
  AddressEntryReader reader_;
  bool ended_ = false;
};

// The key generator pass by pass, so that the page shows its progress between passes; each pass
// reseeds from the clock, as for every key the program makes.
class KeyGeneration {
 public:
  int Remaining() const { return generator_.Remaining(); }
  // The next digit, "0" or "1"; "" once the key is complete.
  std::string NextDigit() {
    return generator_.Remaining() > 0 ? std::string(1, generator_.NextDigit()) : std::string();
  }

 private:
  KeyGenerator generator_{MillisecondsSinceMidnightUtc};
};

std::string IoMessage(int code) { return WithFullStop(IoError::MessageFor(code)); }

}  // namespace

EMSCRIPTEN_BINDINGS(quillnet) {
  emscripten::function("inputView", &InputView);
  emscripten::function("outputView", &OutputView);
  emscripten::function("transformText", &TransformText);
  emscripten::function("checkKey", &CheckKeyText);
  emscripten::function("readAccountFile", &ReadAccountFile);
  emscripten::function("accountName", &AccountNameOf);
  emscripten::function("makeAccountFile", &MakeAccountFile);
  emscripten::function("release", &Release);
  emscripten::function("ioMessage", &IoMessage);
  emscripten::constant("accountFileSize", static_cast<int>(kAccountFileSize));
  emscripten::constant("bookLineBound", static_cast<int>(kBookLineBound));
  emscripten::constant("fileNotFound", IoError::kFileNotFound);
  emscripten::constant("accessDenied", IoError::kAccessDenied);
  emscripten::class_<KeyGeneration>("KeyGeneration")
      .constructor<>()
      .function("remaining", &KeyGeneration::Remaining)
      .function("nextDigit", &KeyGeneration::NextDigit);
  emscripten::class_<BookReader>("BookReader")
      .constructor<>()
      .function("feed", &BookReader::Feed)
      .function("end", &BookReader::End)
      .function("count", &BookReader::Count)
      .function("entries", &BookReader::Entries);
}

}  // namespace quillnet::web
