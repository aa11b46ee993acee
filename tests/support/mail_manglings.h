#pragma once

// What mail programs do to a text on its way, each as a function of the text: wrapping, quoting,
// format=flowed, no-break spaces, joined lines, a whole e-mail around it, other line ends.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillnet::testing {

inline std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

inline std::string JoinLines(const std::vector<std::string>& lines, std::string_view separator) {
  std::string text;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) text += separator;
    text += lines[k];
  }
  return text;
}

inline std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Every line with `prefix` before it.
inline std::string Prefixed(std::string_view text, std::string_view prefix) {
  std::vector<std::string> lines = Lines(text);
  for (std::string& line : lines) line = std::string(prefix) + line;
  return JoinLines(lines, "\n") + "\n";
}

// Where a line longer than `width` is cut: after its last space within the width (past
// `keep`), or, when there is none, at the width, moved back to the start of a UTF-8 character.
// Returns the length of the part before the cut and whether the cut is at a space.
inline std::pair<std::size_t, bool> Cut(std::string_view line, std::size_t width,
                                        std::size_t keep) {
  const std::size_t space = line.rfind(' ', width - 1);
  if (space != std::string_view::npos && space > keep) return {space, true};
  std::size_t cut = width;
  while (cut > keep + 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return {cut, false};
}

// Lines longer than `width` broken at their last space within it, or, with none, at `width`
// (inside the encoded text); with `keep_prefix`, the continuation keeps the line's quote marks,
// as some programs do. Needs a width of 2 or more.
inline std::string Wrapped(std::string_view text, std::size_t width, bool keep_prefix = false) {
  std::vector<std::string> out;
  for (std::string line : Lines(text)) {
    std::string prefix = keep_prefix ? line.substr(0, line.find_first_not_of("> ")) : std::string();
    if (prefix.size() + 10 >= width) prefix.clear();
    while (line.size() > width) {
      const auto [cut, at_space] = Cut(line, width, prefix.size());
      out.push_back(line.substr(0, cut));
      line = prefix + line.substr(at_space ? cut + 1 : cut);
    }
    out.push_back(line);
  }
  return JoinLines(out, "\n") + "\n";
}

// format=flowed: long lines cut after a space, or inside the encoded text where there is none,
// each piece but the last ending with a space (a soft break); lines beginning with a space, ">"
// or "From " stuffed with a space; CR LF between lines.
inline std::string Flowed(std::string_view text, std::size_t width) {
  std::vector<std::string> out;
  for (std::string line : Lines(text)) {
    while (line.size() > width) {
      const auto [cut, at_space] = Cut(line, width, 0);
      out.push_back(line.substr(0, at_space ? cut + 1 : cut) + (at_space ? "" : " "));
      line = line.substr(at_space ? cut + 1 : cut);
    }
    out.push_back(line);
  }
  for (std::string& line : out) {
    if (line.starts_with(' ') || line.starts_with('>') || line.starts_with("From ")) {
      line = " " + line;
    }
  }
  return JoinLines(out, "\r\n") + "\r\n";
}

inline std::string TrailingSpacesDropped(std::string_view text) {
  std::vector<std::string> lines = Lines(text);
  for (std::string& line : lines) line.erase(line.find_last_not_of(" \t") + 1);
  return JoinLines(lines, "\n") + "\n";
}

inline std::string InAnEmail(std::string_view block) {
  return "From: Bob <bob@example.org>\nTo: alice@example.org\nSubject: Re: noon\n"
         "Date: Mon, 14 Dec 2026 10:00:00 +0000\n\nHi Alice,\n\nhere it is BEGIN-ning to "
         "rain.\n\n" +
         std::string(block) + "\nCheers,\nBob\n-- \nBob's signature | with a bar\n";
}

struct Mangling {
  const char* what;
  std::function<std::string(std::string_view)> apply;
};

inline const std::vector<Mangling>& Manglings() {
  static const std::vector<Mangling> manglings = {
      {"as written", [](std::string_view t) { return std::string(t); }},
      {"wrapped at 72", [](std::string_view t) { return Wrapped(t, 72); }},
      {"wrapped at 40 inside the encoded text", [](std::string_view t) { return Wrapped(t, 40); }},
      {"quoted once", [](std::string_view t) { return Prefixed(t, "> "); }},
      {"quoted at depth with >>", [](std::string_view t) { return Prefixed(t, ">> "); }},
      {"quoted at depth with > > >", [](std::string_view t) { return Prefixed(t, "> > > "); }},
      {"quoted with a bar", [](std::string_view t) { return Prefixed(t, "| "); }},
      {"quoted deep, then wrapped at 72",
       [](std::string_view t) { return Wrapped(Prefixed(t, "> > > > > "), 72); }},
      {"quoted deep, then wrapped at 72 keeping the quote marks",
       [](std::string_view t) { return Wrapped(Prefixed(t, ">>>>>>>>>> "), 72, true); }},
      {"trailing spaces added",
       [](std::string_view t) { return Replace(std::string(t), "\n", "   \n"); }},
      {"quoted, blank lines inserted, trailing spaces dropped",
       [](std::string_view t) {
         return TrailingSpacesDropped(Prefixed(Replace(std::string(t), "\n", "\n\n"), "> "));
       }},
      {"space-stuffed and flowed with CR LF", [](std::string_view t) { return Flowed(t, 30); }},
      {"quoted, then flowed", [](std::string_view t) { return Flowed(Prefixed(t, "> "), 50); }},
      {"indented, spaces as no-break spaces",
       [](std::string_view t) { return Replace(Prefixed(t, "    "), " ", "\u00A0"); }},
      {"quoted, spaces as no-break spaces",
       [](std::string_view t) { return Replace(Prefixed(t, "> "), " ", "\u00A0"); }},
      {"indented with a tab", [](std::string_view t) { return Prefixed(t, "\t"); }},
      {"blank lines inserted",
       [](std::string_view t) { return Replace(std::string(t), "\n", "\n\n"); }},
      {"all lines joined with spaces",
       [](std::string_view t) { return Replace(std::string(t), "\n", " "); }},
      {"all lines joined with nothing",
       [](std::string_view t) { return Replace(std::string(t), "\n", ""); }},
      {"joined with spaces, then wrapped at 72",
       [](std::string_view t) { return Wrapped(Replace(std::string(t), "\n", " "), 72); }},
      {"joined with no-break spaces",
       [](std::string_view t) { return Replace(std::string(t), "\n", "\u00A0"); }},
      {"in a whole e-mail", [](std::string_view t) { return InAnEmail(t); }},
      {"in a whole e-mail, quoted under a reply",
       [](std::string_view t) {
         return "Thanks Bob, see below.\n\nOn Monday Bob wrote:\n" + Prefixed(InAnEmail(t), "> ");
       }},
      {"CR line ends", [](std::string_view t) { return Replace(std::string(t), "\n", "\r"); }},
      {"CR LF line ends", [](std::string_view t) { return Replace(std::string(t), "\n", "\r\n"); }},
      {"thin and ideographic spaces, zero-width space",
       [](std::string_view t) {
         return Replace(Replace(Prefixed(t, "\u2009\u3000"), "\n", "\u200B\n"), "=", "\u202F=");
       }},
  };
  return manglings;
}

}  // namespace quillnet::testing
