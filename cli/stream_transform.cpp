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

#include "core/files/file_system.h"
#include "core/io_error.h"
#include "core/mail_safe/block_sign.h"
#include "core/mail_safe/mail_safe.h"
#include "core/message/display_codec.h"
#include "core/message/message_text.h"
#include "core/message/transform.h"
#include "core/pipeline.h"
#include "given_file.h"

namespace quillnet::cli {
namespace {

constexpr std::size_t kChunk = 256 * 1024;

// The length of the line break that ends `text`, if any.
std::size_t FinalLineBreak(std::string_view text) {
  if (text.ends_with("\r\n")) return 2;
  if (text.ends_with('\n') || text.ends_with('\r')) return 1;
  return 0;
}

// Shown each piece read from the descriptor; returns whether the run goes on (false: the run
// stops there, unfinished). It may throw.
using Watch = std::function<bool(std::string_view)>;

// The pieces of the input: bytes held in memory first, then what the descriptor gives (nothing
// when it is -1). Each piece read from the descriptor is shown to `watch`; once it says to stop,
// the source gives nothing more.
class Source {
 public:
  explicit Source(int fd) : fd_(fd) {}
  Source(std::string held, int fd, Watch watch = {})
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
    if (fd_ < 0 || stopped_) return 0;
    const std::size_t n = ReadSome(fd_, buffer, size);
    if (n > 0 && watch_ && !watch_(std::string_view(buffer, n))) {
      stopped_ = true;
      return 0;
    }
    return n;
  }

  // Whether the watch stopped the source before the end of its input.
  bool stopped() const { return stopped_; }

 private:
  std::string held_;
  std::size_t offset_ = 0;
  int fd_;
  Watch watch_;
  bool stopped_ = false;
};

// What the input is read as, and what is written.
enum class In { kBytes, kDisplay, kMessage, kBlock };
enum class Out { kBytes, kDisplay, kMessage, kBlock };

struct Plan {
  In in;
  Out out;
  MessageForm form = MessageForm::kCodePage;  // for In::kMessage
  bool trim_final_newline = false;
  std::string_view key_source = {};  // named by WrongKey, restoring a block
};

// What a run found out about what it wrote.
struct Ran {
  // Restored text in the classic form that does not look like text (core/mail_safe/block_sign.h).
  bool looks_wrong = false;
  // The source's watch stopped the run before the end: what it wrote is not the whole result.
  bool stopped = false;
};

Ran Run(Source& source, Output& out, const KeyBitArray& bits, Direction direction,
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
  // The check of the message: taken before scrambling into a block, after restoring from one.
  const bool checks_before = direction == Direction::kEncrypt && plan.out == Out::kBlock;
  const bool checks_after = direction == Direction::kDecrypt && plan.in == In::kBlock;
  std::uint32_t message_check = kCrc24Init;
  // Restored classic text, told apart from what a wrong key gives.
  const bool weighs_text = direction == Direction::kDecrypt && plan.in == In::kDisplay;
  TextLikeness likeness;
  std::string head;  // the first bytes restored, which say whether the message is UTF-8
  auto transform_piece = [&](std::span<char> piece_bytes) {
    const std::string_view b(piece_bytes.data(), piece_bytes.size());
    if (checks_before) message_check = Crc24(b, message_check);
    transform(piece_bytes, bits, position);
    position += piece_bytes.size();
    if (checks_after) message_check = Crc24(b, message_check);
    if (weighs_text) {
      likeness.Feed(b);
      if (head.size() < kUtf8Mark.size()) head.append(b.substr(0, kUtf8Mark.size() - head.size()));
    }
  };

  // Scrambles or restores bytes in place and writes what they give.
  auto put_bytes = [&](std::span<char> piece_bytes) {
    transform_piece(piece_bytes);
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
  if (source.stopped()) return {.stopped = true};
  const std::string_view rest(buffer.data(), pending);
  put(std::span<char>(buffer.data(), pending - FinalLineBreak(rest)));

  std::string last_bytes, last_text;
  if (plan.in == In::kDisplay) display_in.Finish(last_bytes);
  if (plan.in == In::kMessage) message_in.Finish(last_bytes);
  if (plan.in == In::kBlock && !block_in.Finish()) {
    throw Error("The input changed while it was read");
  }
  transform_piece(last_bytes);
  if (checks_after) {
    const std::optional<std::uint32_t> expected = block_in.message_check();
    if (expected && *expected != message_check) throw WrongKey(WrongKeyMessage(plan.key_source));
  }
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
      block_out.Finish(last_text, message_check);
      break;
  }
  out.Write(last_text);
  // A message in UTF-8 is text by its form; a wrong key does not give one.
  return {.looks_wrong = weighs_text && !head.starts_with(kUtf8Mark) && !likeness.LooksLikeText()};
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

// Runs `body` on an output that can start over, taking back what it wrote where it fails: a
// refusal met on the way then leaves the output as one met before the first byte would.
template <typename Body>
auto TakingBackOnFailure(Output& out, Body&& body) {
  try {
    return body();
  } catch (...) {
    out.StartOver();
    throw;
  }
}

// Scrambles a regular file read once as a message the code page carries, the most common kind.
// Returns false, with what it wrote unfinished, where a character or the message's first bytes
// say that it travels as UTF-8 instead.
bool EncryptedAsCodePage(int in, Output& out, const KeyBitArray& bits, Out written) {
  std::string head;
  Source source({}, in, [&head](std::string_view piece) {
    if (head.size() < kShownUtf8Mark.size()) {
      head.append(piece.substr(0, kShownUtf8Mark.size() - head.size()));
    }
    return head != kShownUtf8Mark;
  });
  try {
    return !Run(source, out, bits, Direction::kEncrypt,
                {.in = In::kMessage, .out = written, .form = MessageForm::kCodePage})
                .stopped;
  } catch (const TextEncodingError&) {
    return false;
  }
}

// Scrambles a regular file where what was written can be taken back, reading it once: as a
// message the code page carries until it shows otherwise, and then again from `start` as UTF-8.
void EncryptReadOnce(int in, off_t start, Output& out, const KeyBitArray& bits, Out written) {
  if (EncryptedAsCodePage(in, out, bits, written)) return;
  Rewind(in, start);
  out.StartOver();
  Source source(in);
  Run(source, out, bits, Direction::kEncrypt,
      {.in = In::kMessage, .out = written, .form = MessageForm::kUtf8});
}

// The form a whole message travels in, once `fit` has seen all of it. A message in UTF-8 is
// checked whole too, given to the check again by `feed`, so that a refusal comes before anything
// is written.
MessageForm CheckedForm(CodePageFit& fit, const std::function<void(InputCheck&)>& feed) {
  if (fit.Finish()) return MessageForm::kCodePage;
  InputCheck check(In::kMessage, MessageForm::kUtf8);
  feed(check);
  check.Finish();
  return MessageForm::kUtf8;
}

// Scrambles a regular file where nothing written can be taken back: a first reading finds the
// form, which depends on every character, and a message in UTF-8 is checked whole too, so that a
// refusal leaves nothing behind; the last reading scrambles.
void EncryptReadTwice(int in, off_t start, Output& out, const KeyBitArray& bits, Out written) {
  CodePageFit fit;
  Scan(in, start, [&fit](std::string_view piece) { fit.Feed(piece); });
  const MessageForm form = CheckedForm(fit, [&](InputCheck& check) {
    Scan(in, start, [&check](std::string_view piece) { check.Feed(piece); });
  });
  Source source(in);
  Run(source, out, bits, Direction::kEncrypt, {.in = In::kMessage, .out = written, .form = form});
}

// Scrambles what a pipe or a terminal gives, which cannot be read again: held in memory up to
// kPipeHoldLimit to find its form; past that, a message whose first part the code page carries is
// taken for one it carries throughout, and a character found later that it does not carry is an
// error.
void EncryptStream(int in, Output& out, const KeyBitArray& bits, Out written) {
  std::string held;
  CodePageFit held_fit;
  if (Hold(in, held, [&held_fit](std::string_view piece) { held_fit.Feed(piece); })) {
    const MessageForm form =
        CheckedForm(held_fit, [&held](InputCheck& check) { check.Feed(held); });
    Source source(std::move(held), -1);
    Run(source, out, bits, Direction::kEncrypt, {.in = In::kMessage, .out = written, .form = form});
    return;
  }
  CodePageFit fit;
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

// The form a message travels in depends on all of its characters: a file is read once where the
// output can start over, and twice where it cannot.
void Encrypt(int in, Output& out, const KeyBitArray& bits, const TransformOptions& how) {
  const Out written = how.armor                    ? Out::kBlock
                      : how.form == TextForm::kRaw ? Out::kBytes
                                                   : Out::kDisplay;
  if (how.form == TextForm::kRaw) {
    Source source(in);
    Run(source, out, bits, Direction::kEncrypt, {.in = In::kBytes, .out = written});
    return;
  }
  off_t start = 0;
  if (!RegularFileAt(in, start)) return EncryptStream(in, out, bits, written);
  if (!out.CanStartOver()) return EncryptReadTwice(in, start, out, bits, written);
  TakingBackOnFailure(out, [&] { EncryptReadOnce(in, start, out, bits, written); });
}

// The whole input looked at once, before anything is written, for how it is to be restored: from
// the block it holds, which is read and its message check compared here (so that a wrong key is
// refused before the first byte is out); as text without a block, checked here too; or, where a
// block was found damaged or the text shows a sign of one that the block reader did not read,
// whole in memory, through every reading the core knows (core/pipeline.h).
class InputLook {
 public:
  enum class Verdict { kBlock, kText, kWhole };

  InputLook(const KeyBitArray& bits, bool text_form, std::string_view key_source)
      : bits_(bits), key_source_(key_source), scratch_(MailSafeReader::Room(kChunk)) {
    if (text_form) text_check_.emplace(In::kDisplay, MessageForm::kCodePage);
  }

  void Feed(std::string_view text) {
    signs_.Feed(text);
    while (!text.empty()) {
      const std::string_view piece = text.substr(0, kChunk);
      text.remove_prefix(piece.size());
      FeedBlock(piece);
      FeedText(piece);
    }
  }

  // Raises the error of a character already found that cannot be restored as text.
  void RefuseUnreadableText() const {
    if (text_error_) std::rethrow_exception(text_error_);
  }

  // Why the text must be read whole: the damage the block reader met as the text stands, or the
  // sign it did not read.
  std::string WhyWhole() const {
    return damage_.value_or(
        "The text shows a sign of a mail-safe block, or a mail encoding that may hide one");
  }

  // Whether the beginning of a block was seen.
  bool block_begun() const { return block_.found(); }
  bool needs_whole() const { return damage_.has_value() || signs_.sign() || signs_.mail_source(); }

  Verdict Finish() {
    if (damage_) return Verdict::kWhole;
    bool found = false;
    try {
      found = block_.Finish();
    } catch (const MailSafeDamaged& e) {
      damage_ = WithFullStop(e.what());
      return Verdict::kWhole;
    }
    if (found) {
      if (!MatchesCheck()) throw WrongKey(WrongKeyMessage(key_source_));
      return Verdict::kBlock;
    }
    if (signs_.sign() || signs_.mail_source()) return Verdict::kWhole;
    if (text_error_) std::rethrow_exception(text_error_);
    if (text_check_) text_check_->Finish();
    return Verdict::kText;
  }

 private:
  void FeedBlock(std::string_view piece) {
    if (damage_) return;
    try {
      char* const end = block_.Feed(piece, scratch_.data());
      const std::span<char> bytes(scratch_.data(), static_cast<std::size_t>(end - scratch_.data()));
      DecryptInPlace(bytes, bits_, position_);
      position_ += bytes.size();
      restored_check_ = Crc24(std::string_view(bytes.data(), bytes.size()), restored_check_);
    } catch (const MailSafeDamaged& e) {
      damage_ = WithFullStop(e.what());
    }
  }
  void FeedText(std::string_view piece) {
    if (!text_check_ || text_error_) return;
    try {
      text_check_->Feed(piece);
    } catch (const TextEncodingError&) {
      text_error_ = std::current_exception();
    }
  }
  bool MatchesCheck() const {
    const std::optional<std::uint32_t> expected = block_.message_check();
    return !expected || *expected == restored_check_;
  }

  const KeyBitArray& bits_;
  std::string_view key_source_;
  std::vector<char> scratch_;
  MailSafeReader block_;
  std::optional<std::string> damage_;  // what the block reader met, as the text stands
  std::uint64_t position_ = 1;
  std::uint32_t restored_check_ = kCrc24Init;
  BlockSignDetector signs_;
  std::optional<InputCheck> text_check_;
  std::exception_ptr text_error_;
};

// The plans for restoring an input, by what the look found.
struct DecryptPlans {
  Plan text;
  Plan block;
};

// Restores a text held whole in memory, through every reading of a block the core knows; a text
// in which none finds a block (a mail source without one) is restored as text.
Ran RestoreWhole(std::string text, Output& out, const KeyBitArray& bits, const DecryptPlans& plans,
                 bool raw) {
  BlockReading block = ReadBlock(text);
  if (!block.found) {
    if (!raw) {
      InputCheck check(In::kDisplay, MessageForm::kCodePage);
      check.Feed(text);
      check.Finish();
    }
    Source source(std::move(text), -1);
    return Run(source, out, bits, Direction::kDecrypt, plans.text);
  }
  std::string& bytes = block.scrambled;
  DecryptInPlace(bytes, bits, 1);
  if (!MatchesMessageCheck(bytes, block.message_check)) {
    throw WrongKey(WrongKeyMessage(plans.block.key_source));
  }
  out.Write(raw ? bytes : BytesToMessage(bytes));
  return {};
}

// The whole of a regular file from `start`, for RestoreWhole; one too large for that is refused
// with `why`, the damage or sign that made reading it whole necessary.
std::string ReadWhole(int in, off_t start, const std::string& why) {
  Rewind(in, start);
  std::string text = ReadAtMost(in, kPipeHoldLimit + 1);
  if (text.size() > kPipeHoldLimit) {
    throw Error(why + ": a text larger than " + std::to_string(kPipeHoldLimit >> 20) +
                " MiB is read only as it stands, and as it stands it holds no whole block");
  }
  return text;
}

// How the first reading of a regular file as text ended.
struct TextReading {
  enum class End { kRestored, kBlockBegins, kUndecided } end;
  Ran ran = {};
};

// Restores a regular file as text without a mail-safe block, the most common kind, read once. It
// stops where a block begins; it is undecided where the text cannot be restored so, a block
// found is damaged, or the text shows a sign of a block the reader did not read.
TextReading RestoredAsText(int in, Output& out, const KeyBitArray& bits, const Plan& text) {
  BlockSignDetector signs;
  MailSafeReader block;
  std::vector<char> scratch(MailSafeReader::Room(kChunk));
  Source source({}, in, [&](std::string_view piece) {
    signs.Feed(piece);
    block.Feed(piece, scratch.data());
    return !block.found();
  });
  try {
    const Ran ran = Run(source, out, bits, Direction::kDecrypt, text);
    if (ran.stopped) return {.end = TextReading::End::kBlockBegins};
    if (signs.sign() || signs.mail_source()) return {.end = TextReading::End::kUndecided};
    return {.end = TextReading::End::kRestored, .ran = ran};
  } catch (const TextEncodingError&) {
  } catch (const MailSafeDamaged&) {
  }
  return {.end = TextReading::End::kUndecided};
}

// Restores a regular file, where what was written can be taken back: as text, read once; where a
// block begins, again from `start` as the block. Returns nothing, with the output taken back and
// the file at `start` again, where that is not the end of it (the reading as text was undecided,
// or the block is damaged): the caller then looks at the whole file before it decides.
std::optional<Ran> RestoredReadOnce(int in, off_t start, Output& out, const KeyBitArray& bits,
                                    const DecryptPlans& plans) {
  auto again = [&] {
    Rewind(in, start);
    out.StartOver();
  };
  const TextReading first = RestoredAsText(in, out, bits, plans.text);
  if (first.end == TextReading::End::kRestored) return first.ran;
  again();
  if (first.end == TextReading::End::kBlockBegins) {
    try {
      Source source(in);
      return Run(source, out, bits, Direction::kDecrypt, plans.block);
    } catch (const MailSafeDamaged&) {
      again();
    }
  }
  return std::nullopt;
}

Ran Decrypt(int in, Output& out, const KeyBitArray& bits, const TransformOptions& how) {
  const bool raw = how.form == TextForm::kRaw;
  const DecryptPlans plans{
      .text = {.in = raw ? In::kBytes : In::kDisplay,
               .out = raw ? Out::kBytes : Out::kMessage,
               .trim_final_newline = how.trim_final_newline},
      .block = {.in = In::kBlock,
                .out = raw ? Out::kBytes : Out::kMessage,
                .key_source = how.key_source},
  };
  InputLook look(bits, !raw, how.key_source);
  auto feed = [&look](std::string_view piece) { look.Feed(piece); };
  auto run = [&](InputLook::Verdict verdict, Source& source) {
    return Run(source, out, bits, Direction::kDecrypt,
               verdict == InputLook::Verdict::kBlock ? plans.block : plans.text);
  };
  off_t start = 0;
  if (RegularFileAt(in, start)) {
    if (out.CanStartOver()) {
      const std::optional<Ran> ran =
          TakingBackOnFailure(out, [&] { return RestoredReadOnce(in, start, out, bits, plans); });
      if (ran) return *ran;
    }
    Scan(in, start, feed);
    const InputLook::Verdict verdict = look.Finish();
    if (verdict == InputLook::Verdict::kWhole) {
      return RestoreWhole(ReadWhole(in, start, look.WhyWhole()), out, bits, plans, raw);
    }
    Source source(in);
    return run(verdict, source);
  }
  std::string held;
  if (Hold(in, held, feed)) {
    const InputLook::Verdict verdict = look.Finish();
    if (verdict == InputLook::Verdict::kWhole) {
      return RestoreWhole(std::move(held), out, bits, plans, raw);
    }
    Source source(std::move(held), -1);
    return run(verdict, source);
  }
  const std::string limit = std::to_string(kPipeHoldLimit >> 20) + " MiB";
  if (look.block_begun() || look.needs_whole()) {
    throw Error("The mail-safe block read from a pipe goes on past " + limit +
                ", the most held in memory: give it as a file");
  }
  // Past the limit with no sign of a block: the text is restored in the classic form, and a sign
  // found later is an error.
  look.RefuseUnreadableText();
  BlockSignDetector later;
  Source source(std::move(held), in, [&later, &limit](std::string_view piece) {
    later.Feed(piece);
    if (later.sign()) {
      throw Error("A mail-safe block begins past the first " + limit +
                  " read from a pipe, after the text before it was restored in the classic "
                  "form: give the text as a file");
    }
    return true;
  });
  return Run(source, out, bits, Direction::kDecrypt, plans.text);
}

}  // namespace

bool TransformStream(int in, Output& out, std::string_view key_text, const TransformOptions& how) {
  const KeyBitArray bits = KeyBits(key_text);
  Ran ran;
  if (how.direction == Direction::kEncrypt) {
    Encrypt(in, out, bits, how);
  } else {
    ran = Decrypt(in, out, bits, how);
  }
  out.Finish();
  return !ran.looks_wrong;
}

}  // namespace quillnet::cli
