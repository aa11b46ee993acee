#include "stream_transform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/display_codec.h"
#include "core/file_system.h"
#include "core/io_error.h"
#include "core/mail_safe.h"
#include "core/message_text.h"
#include "core/transform.h"

namespace quillnet::cli {
namespace {

constexpr std::size_t kChunk = 256 * 1024;

// The length of the line break that ends `text`, if any.
std::size_t FinalLineBreak(std::string_view text) {
  if (text.ends_with("\r\n")) return 2;
  if (text.ends_with('\n') || text.ends_with('\r')) return 1;
  return 0;
}

// The pieces of the input: bytes held in memory first, then what the descriptor gives (nothing
// when it is -1). Each piece read from the descriptor is shown to `watch`, which may throw.
class Source {
 public:
  explicit Source(int fd) : fd_(fd) {}
  Source(std::string held, int fd, std::function<void(std::string_view)> watch = {})
      : held_(std::move(held)), fd_(fd), watch_(std::move(watch)) {}

  std::size_t Read(char* buffer, std::size_t size) {
    if (offset_ < held_.size()) {
      const std::size_t n = std::min(size, held_.size() - offset_);
      std::memcpy(buffer, held_.data() + offset_, n);
      offset_ += n;
      if (offset_ == held_.size()) {
        std::string().swap(held_);  // the memory goes back once it is used
        offset_ = 0;
      }
      return n;
    }
    if (fd_ < 0) return 0;
    const std::size_t n = ReadSome(fd_, buffer, size);
    if (n > 0 && watch_) watch_(std::string_view(buffer, n));
    return n;
  }

 private:
  std::string held_;
  std::size_t offset_ = 0;
  int fd_;
  std::function<void(std::string_view)> watch_;
};

// What the input is read as, and what is written.
enum class In { kBytes, kDisplay, kMessage, kBlock };
enum class Out { kBytes, kDisplay, kMessage, kBlock };

struct Plan {
  In in;
  Out out;
  MessageForm form = MessageForm::kCodePage;  // for In::kMessage
  bool trim_final_newline = false;
};

void Run(Source& source, Output& out, const KeyBitArray& bits, Direction direction,
         const Plan& plan) {
  auto transform = direction == Direction::kEncrypt ? EncryptInPlace : DecryptInPlace;
  // Two bytes are held back from each piece while a final line break may still be trimmed.
  const std::size_t held_back = plan.trim_final_newline ? 2 : 0;
  std::vector<char> buffer(kChunk + held_back);
  std::size_t pending = 0;  // bytes held back from the previous piece, at the buffer's start
  // The bytes of a piece and the text written for them, in buffers made once (and not filled
  // beforehand: what is never written is never touched).
  const std::size_t bytes_room =
      std::max({DisplayDecoder::Room(buffer.size()), MessageEncoder::Room(buffer.size()),
                MailSafeReader::Room(buffer.size())});
  const std::size_t text_room =
      std::max({DisplayEncoder::Room(bytes_room), MessageDecoder::Room(bytes_room),
                MailSafeWriter::Room(bytes_room) + MailSafeWriter::kFinishRoom});
  std::unique_ptr<char[]> bytes, text;
  if (plan.in != In::kBytes) bytes = std::make_unique_for_overwrite<char[]>(bytes_room);
  if (plan.out != Out::kBytes) text = std::make_unique_for_overwrite<char[]>(text_room);
  DisplayDecoder display_in;
  MessageEncoder message_in(plan.form);
  MailSafeReader block_in;
  DisplayEncoder display_out;
  MessageDecoder message_out;
  MailSafeWriter block_out;
  std::uint64_t position = 1;

  // Scrambles or restores bytes in place and writes what they give.
  auto put_bytes = [&](std::span<char> piece_bytes) {
    transform(piece_bytes, bits, position);
    position += piece_bytes.size();
    const std::string_view b(piece_bytes.data(), piece_bytes.size());
    char* end = text.get();
    switch (plan.out) {
      case Out::kBytes:
        out.Write(b);
        return;
      case Out::kDisplay:
        end = display_out.Feed(b, text.get());
        break;
      case Out::kMessage:
        end = message_out.Feed(b, text.get());
        break;
      case Out::kBlock:
        end = block_out.Feed(b, text.get());
        break;
    }
    out.Write(std::string_view(text.get(), static_cast<std::size_t>(end - text.get())));
  };
  auto put = [&](std::span<char> piece) {
    const std::string_view p(piece.data(), piece.size());
    char* end = bytes.get();
    switch (plan.in) {
      case In::kBytes:
        put_bytes(piece);
        return;
      case In::kDisplay:
        end = display_in.Feed(p, bytes.get());
        break;
      case In::kMessage:
        end = message_in.Feed(p, bytes.get());
        break;
      case In::kBlock:
        end = block_in.Feed(p, bytes.get());
        break;
    }
    put_bytes(std::span<char>(bytes.get(), static_cast<std::size_t>(end - bytes.get())));
  };

  for (;;) {
    const std::size_t got = source.Read(buffer.data() + pending, kChunk);
    if (got == 0) break;
    const std::size_t have = pending + got;
    const std::size_t keep = std::min(held_back, have);
    put(std::span<char>(buffer.data(), have - keep));
    std::copy(buffer.data() + have - keep, buffer.data() + have, buffer.data());
    pending = keep;
  }
  const std::string_view rest(buffer.data(), pending);
  put(std::span<char>(buffer.data(), pending - FinalLineBreak(rest)));

  std::string last_bytes, last_text;
  if (plan.in == In::kDisplay) display_in.Finish(last_bytes);
  if (plan.in == In::kMessage) message_in.Finish(last_bytes);
  if (plan.in == In::kBlock && !block_in.Finish()) {
    throw Error("The input changed while it was read");
  }
  transform(last_bytes, bits, position);
  switch (plan.out) {
    case Out::kBytes:
      last_text = last_bytes;
      break;
    case Out::kDisplay:
      display_out.Feed(last_bytes, last_text);
      display_out.Finish(last_text);
      break;
    case Out::kMessage:
      message_out.Feed(last_bytes, last_text);
      message_out.Finish(last_text);
      break;
    case Out::kBlock:
      block_out.Feed(last_bytes, last_text);
      block_out.Finish(last_text);
      break;
  }
  out.Write(last_text);
}

// Reads text as a run would read it (display text, or a message in a form decided beforehand),
// keeping nothing: it raises the error the run would raise, before the run writes anything.
class InputCheck {
 public:
  InputCheck(In in, MessageForm form)
      : in_(in),
        message_(form),
        scratch_(std::max(DisplayDecoder::Room(kChunk), MessageEncoder::Room(kChunk))) {
    display_.CheckOnly();
  }
  void Feed(std::string_view text) {
    while (!text.empty()) {
      const std::string_view piece = text.substr(0, kChunk);
      text.remove_prefix(piece.size());
      if (in_ == In::kDisplay) {
        display_.Feed(piece, scratch_.data());
      } else {
        message_.Feed(piece, scratch_.data());
      }
    }
  }
  void Finish() {
    std::string rest;
    if (in_ == In::kDisplay) {
      display_.Finish(rest);
    } else {
      message_.Finish(rest);
    }
  }

 private:
  In in_;
  DisplayDecoder display_;
  MessageEncoder message_;
  std::vector<char> scratch_;
};

// Thrown to a run that took its input for what it most likely is, when the input shows otherwise.
struct StartOver {};

// Whether `fd` is a regular file that can be read again from `start`, where it stands now.
bool RegularFileAt(int fd, off_t& start) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  start = ::lseek(fd, 0, SEEK_CUR);
  return start >= 0;
}

void Rewind(int fd, off_t start) {
  if (::lseek(fd, start, SEEK_SET) < 0) throw IoError::FromErrno(errno);
}

// Reads the whole of a regular file, piece by piece, and goes back to where it began.
void Scan(int fd, off_t start, const std::function<void(std::string_view)>& look) {
  std::vector<char> buffer(kChunk);
  while (const std::size_t got = ReadSome(fd, buffer.data(), buffer.size())) {
    look(std::string_view(buffer.data(), got));
  }
  Rewind(fd, start);
}

// Holds a pipe's text in memory, up to a little past kPipeHoldLimit. Returns whether all of it
// is held (the end was reached).
bool Hold(int fd, std::string& held, const std::function<void(std::string_view)>& look) {
  std::vector<char> buffer(kChunk);
  while (held.size() <= kPipeHoldLimit) {
    const std::size_t got = ReadSome(fd, buffer.data(), buffer.size());
    if (got == 0) return true;
    held.append(buffer.data(), got);
    look(std::string_view(buffer.data(), got));
  }
  return false;
}

// The length of `text` without an unfinished UTF-8 character at its end.
std::size_t WholeCharacters(std::string_view text) {
  std::size_t end = text.size();
  for (int i = 0; i < 4 && end > 0; ++i) {
    const auto b = static_cast<unsigned char>(text[end - 1]);
    --end;
    if (b < 0x80 || b >= 0xC0) return end;  // a character begins here
  }
  return text.size();
}

// Scrambles a regular file read once, where what was written can be taken back: as a message the
// code page carries, the most common kind, until a character or its first bytes say otherwise,
// and then again from `start` as UTF-8.
void EncryptReadOnce(int in, off_t start, Output& out, const KeyBitArray& bits, Out written) {
  std::string head;
  auto watch = [&head](std::string_view piece) {
    if (head.size() >= kShownUtf8Mark.size()) return;
    head.append(piece.substr(0, kShownUtf8Mark.size() - head.size()));
    if (head == kShownUtf8Mark) throw StartOver();
  };
  try {
    Source source({}, in, watch);
    Run(source, out, bits, Direction::kEncrypt,
        {.in = In::kMessage, .out = written, .form = MessageForm::kCodePage});
    return;
  } catch (const TextEncodingError&) {
  } catch (const StartOver&) {
  }
  Rewind(in, start);
  out.StartOver();
  Source source(in);
  Run(source, out, bits, Direction::kEncrypt,
      {.in = In::kMessage, .out = written, .form = MessageForm::kUtf8});
}

void Encrypt(int in, Output& out, const KeyBitArray& bits, const TransformOptions& how) {
  const Out written = how.armor                    ? Out::kBlock
                      : how.form == TextForm::kRaw ? Out::kBytes
                                                   : Out::kDisplay;
  if (how.form == TextForm::kRaw) {
    Source source(in);
    Run(source, out, bits, Direction::kEncrypt, {.in = In::kBytes, .out = written});
    return;
  }
  // The form a message travels in depends on all of its characters.
  CodePageFit fit;
  auto look = [&fit](std::string_view piece) { fit.Feed(piece); };
  off_t start = 0;
  if (RegularFileAt(in, start)) {
    if (out.CanStartOver()) return EncryptReadOnce(in, start, out, bits, written);
    Scan(in, start, look);
    const MessageForm form = fit.Finish() ? MessageForm::kCodePage : MessageForm::kUtf8;
    // A message the code page carries is read as the scan read it; any other is checked whole
    // before the first byte is written, so that a refusal leaves nothing behind.
    if (form == MessageForm::kUtf8) {
      InputCheck check(In::kMessage, form);
      Scan(in, start, [&check](std::string_view piece) { check.Feed(piece); });
      check.Finish();
    }
    Source source(in);
    Run(source, out, bits, Direction::kEncrypt, {.in = In::kMessage, .out = written, .form = form});
    return;
  }
  std::string held;
  CodePageFit held_fit;
  if (Hold(in, held, [&held_fit](std::string_view piece) { held_fit.Feed(piece); })) {
    const MessageForm form = held_fit.Finish() ? MessageForm::kCodePage : MessageForm::kUtf8;
    if (form == MessageForm::kUtf8) {
      InputCheck check(In::kMessage, form);
      check.Feed(held);
      check.Finish();
    }
    Source source(std::move(held), -1);
    Run(source, out, bits, Direction::kEncrypt, {.in = In::kMessage, .out = written, .form = form});
    return;
  }
  // Past the limit: a message whose first part the code page carries is taken for one it carries
  // throughout; a character found later that it does not carry is an error.
  fit.Feed(std::string_view(held).substr(0, WholeCharacters(held)));
  const bool code_page = fit.Finish();
  Source source(std::move(held), in);
  try {
    Run(source, out, bits, Direction::kEncrypt,
        {.in = In::kMessage,
         .out = written,
         .form = code_page ? MessageForm::kCodePage : MessageForm::kUtf8});
  } catch (const TextEncodingError& e) {
    if (!code_page) throw;
    throw TextEncodingError(
        WithFullStop(e.what()) + " A message read from a pipe is held in memory up to " +
        std::to_string(kPipeHoldLimit >> 20) +
        " MiB to choose how it travels; a longer one must be all Windows-1252 characters, or be "
        "given as a file");
  }
}

// Restores a regular file, where what was written can be taken back: as text without a mail-safe
// block, the most common kind, read once; where a block begins, again from `start` as the block
// (a damaged one is found before the output is finished). Returns false, with the output taken
// back and the file at `start` again, where text before any block cannot be restored so: the
// caller then looks at the whole file before it decides. The block reader writes what it reads
// into `scratch`, of MailSafeReader::Room(kChunk) bytes.
bool RestoredReadOnce(int in, off_t start, Output& out, const KeyBitArray& bits, const Plan& plain,
                      const Plan& from_block, char* scratch) {
  MailSafeReader block;
  try {
    Source source({}, in, [&block, scratch](std::string_view piece) {
      block.Feed(piece, scratch);
      if (block.found()) throw StartOver();
    });
    Run(source, out, bits, Direction::kDecrypt, plain);
    return true;
  } catch (const TextEncodingError&) {
    Rewind(in, start);
    out.StartOver();
    return false;
  } catch (const StartOver&) {
  }
  Rewind(in, start);
  out.StartOver();
  Source source(in);
  Run(source, out, bits, Direction::kDecrypt, from_block);
  return true;
}

void Decrypt(int in, Output& out, const KeyBitArray& bits, const TransformOptions& how) {
  const In as_text = how.form == TextForm::kRaw ? In::kBytes : In::kDisplay;
  const Out written = how.form == TextForm::kRaw ? Out::kBytes : Out::kMessage;
  const Plan plain{.in = as_text, .out = written, .trim_final_newline = how.trim_final_newline};
  const Plan from_block{.in = In::kBlock, .out = written};
  // Whether the input holds a mail-safe block is known at its end; a damaged block throws here,
  // before anything is written.
  MailSafeReader block;
  std::vector<char> scratch(MailSafeReader::Room(kChunk));
  // Text without a block is checked in the same look, so that a character it cannot restore is
  // refused before anything is written; the first such error is kept until the end shows
  // whether a block makes it irrelevant.
  std::optional<InputCheck> text_check;
  if (as_text == In::kDisplay) text_check.emplace(In::kDisplay, MessageForm::kCodePage);
  std::exception_ptr text_error;
  auto look = [&](std::string_view piece) {
    block.Feed(piece, scratch.data());
    if (!text_check || text_error) return;
    try {
      text_check->Feed(piece);
    } catch (const TextEncodingError&) {
      text_error = std::current_exception();
    }
  };
  // The plan for the whole input, once it has been looked at.
  auto chosen = [&]() -> const Plan& {
    if (block.Finish()) return from_block;
    if (text_error) std::rethrow_exception(text_error);
    if (text_check) text_check->Finish();
    return plain;
  };
  off_t start = 0;
  if (RegularFileAt(in, start)) {
    if (out.CanStartOver() &&
        RestoredReadOnce(in, start, out, bits, plain, from_block, scratch.data())) {
      return;
    }
    Scan(in, start, look);
    const Plan& plan = chosen();
    Source source(in);
    Run(source, out, bits, Direction::kDecrypt, plan);
    return;
  }
  std::string held;
  if (Hold(in, held, look)) {
    const Plan& plan = chosen();
    Source source(std::move(held), -1);
    Run(source, out, bits, Direction::kDecrypt, plan);
    return;
  }
  const std::string limit = std::to_string(kPipeHoldLimit >> 20) + " MiB";
  if (block.found()) {
    throw Error("The mail-safe block read from a pipe goes on past " + limit +
                ", the most held in memory: give it as a file");
  }
  // Past the limit with no block begun: the text is restored in the display form, and a block
  // found later is an error. A character already found that cannot be restored is refused now.
  if (text_error) std::rethrow_exception(text_error);
  Source source(std::move(held), in, [&block, &scratch, &limit](std::string_view piece) {
    block.Feed(piece, scratch.data());
    if (block.found()) {
      throw Error("A mail-safe block begins past the first " + limit +
                  " read from a pipe, after the text before it was restored in the display "
                  "form: give the text as a file");
    }
  });
  Run(source, out, bits, Direction::kDecrypt, plain);
}

}  // namespace

void TransformStream(int in, Output& out, std::string_view key_text, const TransformOptions& how) {
  const KeyBitArray bits = KeyBits(key_text);
  if (how.direction == Direction::kEncrypt) {
    Encrypt(in, out, bits, how);
  } else {
    Decrypt(in, out, bits, how);
  }
  out.Finish();
}

}  // namespace quillnet::cli
