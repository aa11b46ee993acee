#pragma once

// A text as it reaches a reader who pastes more than a mail program shows: a pager's wrap marks,
// the message's source with its transfer encoding (quoted-printable, base64, multipart), or the
// source of an HTML mail. Each is a function of the text a mail program would show.

#include <string>
#include <string_view>
#include <vector>

#include "mail_manglings.h"
#include "test_data.h"

namespace quillnet::testing {

// Lines longer than `width` cut at the width, each continued line starting with `mark`, as a
// terminal mail program's pager shows them.
inline std::string PagerWrapped(std::string_view text, std::size_t width, std::string_view mark) {
  std::vector<std::string> out;
  for (std::string line : Lines(text)) {
    std::string_view lead;
    while (line.size() + lead.size() > width) {
      const std::size_t take = width - lead.size();
      out.push_back(std::string(lead) + line.substr(0, take));
      line = line.substr(take);
      lead = mark;
    }
    out.push_back(std::string(lead) + line);
  }
  return JoinLines(out, "\n") + "\n";
}

// Quoted-printable with its soft line breaks where a sender's program puts them, every 76
// characters, and one more inside the first "QUILLNET", where the issue was seen.
inline std::string QuotedPrintable(std::string_view text) {
  std::string escaped = Replace(std::string(text), "=", "=3D");
  escaped = Replace(escaped, "\u00A0", "=C2=A0");
  std::vector<std::string> out;
  for (std::string line : Lines(escaped)) {
    while (line.size() > 75) {
      std::size_t cut = 75;  // never inside an escape
      if (line[cut - 1] == '=') {
        cut -= 1;
      } else if (line[cut - 2] == '=') {
        cut -= 2;
      }
      out.push_back(line.substr(0, cut) + "=");
      line = line.substr(cut);
    }
    out.push_back(line);
  }
  std::string body = JoinLines(out, "\r\n") + "\r\n";
  const std::size_t word = body.find("QUILLNET");
  if (word != std::string::npos) body.insert(word + 1, "=\r\n");
  return body;
}

inline std::string Base64Lines(std::string_view bytes) {
  const std::string encoded = ReferenceBase64(bytes);
  std::string out;
  for (std::size_t at = 0; at < encoded.size(); at += 76) out += encoded.substr(at, 76) + "\r\n";
  return out;
}

inline std::string HtmlEscaped(std::string_view text) {
  std::string out = Replace(std::string(text), "&", "&amp;");
  out = Replace(out, "<", "&lt;");
  return Replace(out, ">", "&gt;");
}

// An HTML mail's source: each line ended by <br>, spaces after the first as &nbsp;.
inline std::string HtmlWithBreaks(std::string_view text) {
  std::string html = "<html><head><style>p { margin: 0 }</style></head><body dir=\"auto\">";
  for (const std::string& line : Lines(text)) {
    html += Replace(HtmlEscaped(line), " ", "&nbsp;") + "<br>\n";
  }
  return html + "</body></html>\n";
}

// An HTML mail's source with a <div> for each line, as webmail writes it.
inline std::string HtmlWithDivs(std::string_view text) {
  std::string html = "<div dir=\"ltr\">";
  for (const std::string& line : Lines(text)) {
    html += "<div>" + (line.empty() ? std::string("<br>") : HtmlEscaped(line)) + "</div>";
  }
  return html + "</div>\r\n";
}

inline std::string Headers(std::string_view content_type, std::string_view encoding) {
  return "Return-Path: <bob@example.org>\r\nFrom: Bob <bob@example.org>\r\nTo: "
         "alice@example.org\r\nSubject: Re: noon\r\n  (folded)\r\nMIME-Version: 1.0\r\n"
         "Content-Type: " +
         std::string(content_type) + "\r\nContent-Transfer-Encoding: " + std::string(encoding) +
         "\r\n\r\n";
}

// The text with the letter `offset` characters after `mark` changed to another letter: a block
// damaged on its way, whatever encoding it travels in.
inline std::string ChangedAfter(std::string text, std::string_view mark, std::size_t offset) {
  char& c = text.at(text.find(mark) + mark.size() + offset);
  c = c == 'A' ? 'B' : 'A';
  return text;
}

// The readings a reader meets that a mail program would have undone, with what they do.
inline const std::vector<Mangling>& MailSourceReadings() {
  static const std::vector<Mangling> readings = {
      {"a pager's + marks at 40 columns",
       [](std::string_view t) { return PagerWrapped(t, 40, "+"); }},
      {"a pager's + marks at 60 columns, quoted",
       [](std::string_view t) { return PagerWrapped(Prefixed(t, "> "), 60, "+"); }},
      {"a pager's \\ marks at 50 columns",
       [](std::string_view t) { return PagerWrapped(t, 50, "\\"); }},
      {"a pager's arrows at 30 columns",
       [](std::string_view t) { return PagerWrapped(t, 30, "\u21AA "); }},
      {"a quoted-printable body, a soft break inside the first line",
       [](std::string_view t) {
         return Headers("text/plain; charset=utf-8", "quoted-printable") + QuotedPrintable(t);
       }},
      {"a base64 body",
       [](std::string_view t) {
         return Headers("text/plain; charset=\"UTF-8\"", "base64") + Base64Lines(t);
       }},
      {"multipart: quoted-printable text and base64 HTML",
       [](std::string_view t) {
         return "From: Bob <bob@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: "
                "multipart/alternative;\r\n boundary=\"b1_x\"\r\n\r\nThis is a MIME "
                "message.\r\n--b1_x\r\nContent-Type: text/plain; charset=utf-8\r\n"
                "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                QuotedPrintable(Prefixed(t, "> ")) +
                "--b1_x\r\nContent-Type: text/html; charset=utf-8\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\n" +
                Base64Lines(HtmlWithBreaks(t)) + "--b1_x--\r\n";
       }},
      {"HTML source with <br> and &nbsp;", [](std::string_view t) { return HtmlWithBreaks(t); }},
      {"HTML source with a <div> a line", [](std::string_view t) { return HtmlWithDivs(t); }},
      {"HTML source in quoted-printable, a soft break inside the first line",
       [](std::string_view t) { return QuotedPrintable(HtmlWithBreaks(t)); }},
      {"BEGIN&nbsp;QUILLNET",
       [](std::string_view t) {
         return Replace(std::string(t), "BEGIN QUILLNET", "BEGIN&nbsp;QUILLNET");
       }},
  };
  return readings;
}

}  // namespace quillnet::testing
