#pragma once

// What a pasted text looks like in a mail program, for the texts that are not what a mail
// program shows but its source: a whole message with its headers, a quoted-printable or base64
// body, multipart parts, or HTML. A mail-safe block inside such a text is hidden by the
// encodings (a soft line break inside the begin line, "BEGIN&nbsp;QUILLNET", a base64 body),
// and comes to light in one of these readings.
//
// Nothing here fails: a text that is no message, no quoted-printable and no HTML simply has no
// other reading, and malformed input gives what a tolerant mail program would show. Every
// function takes time linear in the size of its input.

#include <string>
#include <string_view>
#include <vector>

namespace quillnet {

// The texts that a pasted text may stand for as a mail program shows it, UTF-8 where the text
// says its charset, in the order a reader should try them. The text itself is not among them, no
// two are the same, and none is empty. In order, each where it applies:
//
// 1. The body of a message source, as a mail program shows it: the text begins (after blank
//    lines, and an mbox "From " line) with header lines "Name: value", folded or not, and an
//    empty line, LF or CR LF. The MIME structure is walked (multipart/* by their boundary,
//    message/rfc822 parts as the messages they hold, at most 16 levels deep); every text/* part
//    is decoded from its transfer encoding, converted from its charset (UTF-8 and US-ASCII as
//    they stand, ISO-8859-1 and Windows-1252 converted, others left as bytes), taken out of its
//    HTML for text/html, and the parts are joined by "\n". A pasted part whose message headers
//    were cut off above (its own header block first, or its delimiter line and header block) is
//    taken for a message of that one part.
// 2. The text decoded as quoted-printable, when it holds a soft line break or an escape and no
//    escape gives a control character that no text holds (so that a mail-safe block's checksum
//    line "=10k8" is not taken for the escape "=10").
// 3. The text as HTML shown as text, when it holds a tag or an entity.
// 4. The reading of 2 as HTML shown as text, when it holds a tag or an entity.
std::vector<std::string> MailViews(std::string_view text);

// The building blocks, public for the tests and for callers that know which one applies.

// Quoted-printable decoded: soft line breaks ("=" and a line break, LF or CR LF, with spaces or
// tabs allowed before it) removed, "=XX" (hexadecimal, either case) as its byte; anything else,
// a lone "=" included, kept as it is.
std::string DecodeQuotedPrintable(std::string_view text);

// A base64 body decoded: white space is skipped, an "=" ends a group (what bits it leaves over
// are dropped, so bodies joined after their padding still decode), and the first character that
// is neither base64, "=" nor white space ends the text.
std::string DecodeBase64Body(std::string_view text);

// HTML as a mail program shows it as text: tags removed, and with them what <head>, <style>,
// <script> and comments hold; a line break for <br> and for the start or end of a block (div, p,
// tr, li, h1 to h6, blockquote, pre, table, ul, ol, hr), one where several boundaries meet;
// numeric entities and the named ones mail uses decoded to UTF-8 (&nbsp; to U+00A0), an unknown
// entity kept as it is. White space is kept as it stands. Malformed HTML is read as a browser
// would where it can: a "<" that opens no tag, or whose ">" is not within 1000 bytes, is text, and
// so is a stray ">".
std::string HtmlToText(std::string_view html);

}  // namespace quillnet
