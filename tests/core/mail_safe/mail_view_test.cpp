/*
 * Checks how mail text is turned into alternative readings, so that a mail-safe block which a mail
 * program has encoded or marked up can still be found. One constant block is wrapped by small
 * helpers into the shapes that mail takes; MailViews then gives a list of views, and ReadMailSafe,
 * called through Reading, tells whether a view holds the five bytes again. Other tests pin the
 * list itself: its order, its first entry for a message source, how deep nested parts are
 * followed, and when it must be empty. The decoders for quoted-printable, base64 and HTML are also
 * called directly with tables of input and output. The tests share the constant block and the
 * helpers but no changing state, so they can run in any order.
 */
#include "core/mail_safe/mail_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail_safe/mail_safe.h"
#include "support/mail_manglings.h"
#include "support/test_data.h"

namespace quillnet {
namespace {

using testing::Manglings;
using testing::ReferenceBase64;
using testing::Replace;

// The five bytes "abcde" as a mail-safe block.
const std::string kBlock =
    "-----BEGIN QUILLNET MESSAGE-----\nYWJjZGU=\n=10k8\n-----END QUILLNET MESSAGE-----";

// What a text's block reads to: the bytes, "(no block)" or "(damaged)".
std::string Reading(std::string_view text) {
  // Folding the three outcomes into one string lets a test compare them with a single EXPECT.
  // Another type of exception is not caught here and fails the test that called.
  try {
    return ReadMailSafe(text).value_or("(no block)");
  } catch (const MailSafeDamaged&) {
    return "(damaged)";
  }
}

// The promises every list of views keeps: the text is not among them, none is empty, no two are
// the same.
void ExpectViewsKeepTheirPromises(std::string_view text, const std::vector<std::string>& views) {
  // Each view is compared with the ones before it, so each pair is checked once. An empty list
  // passes, so a test that needs a view must ask for one itself.
  for (std::size_t k = 0; k < views.size(); ++k) {
    EXPECT_NE(views[k], text) << "view " << k;
    EXPECT_FALSE(views[k].empty()) << "view " << k;
    for (std::size_t j = 0; j < k; ++j) EXPECT_NE(views[j], views[k]) << "views " << j << ", " << k;
  }
}

// The first view whose block reads to "abcde", or -1.
int FirstReadingView(const std::vector<std::string>& views) {
  // The index matters as much as the hit: it tells which reading found the block, since the list
  // has a fixed order. The scan stops at the first hit, so later views may read as well.
  for (std::size_t k = 0; k < views.size(); ++k) {
    if (Reading(views[k]) == "abcde") return static_cast<int>(k);
  }
  return -1;
}

// ---- How senders' programs hide the block ----

// Quoted-printable as encoders write it: every "=" as "=3D".
std::string Qp(std::string_view text) { return Replace(std::string(text), "=", "=3D"); }

// A soft line break inside the first QUILLNET.
std::string SoftBreakInBeginLine(std::string_view qp, std::string_view line_break = "\n") {
  // Gives "BEGIN Q=" at the end of one line and "UILLNET" on the next. The text must already have
  // passed through Qp: encoding it afterwards would turn the soft break's own "=" into "=3D" and
  // it would no longer join the lines.
  return Replace(std::string(qp), "BEGIN QUILLNET",
                 "BEGIN Q=" + std::string(line_break) + "UILLNET");
}

// Base64 in lines of 76 characters.
std::string Base64Lines(std::string_view bytes) {
  const std::string base64 = ReferenceBase64(bytes);
  std::string lines;
  // The last, shorter line gets its line break too, so a delimiter line can be appended directly.
  // The block's 78 bytes make 104 base64 characters, which become one line of 76 and one of 28.
  // Empty input gives an empty string.
  for (std::size_t at = 0; at < base64.size(); at += 76) lines += base64.substr(at, 76) + "\n";
  return lines;
}

// The block as an HTML mail writes it: a <div> a line, the first space a no-break space.
std::string BlockInDivs() {
  // The inner Replace runs on the plain block; the outer one then closes and reopens a <div> at
  // each line break. The outermost pair supplies the first opening and the last closing tag, so
  // the four lines of the block become four complete elements.
  return "<div>" +
         Replace(Replace(kBlock, "BEGIN QUILLNET", "BEGIN&nbsp;QUILLNET"), "\n", "</div>\n<div>") +
         "</div>";
}

// One message that carries the block twice, each copy hidden differently: quoted-printable with a
// soft break in the text/plain part, and <div> lines inside base64 in the text/html part.
std::string Alternative() {
  // The boundary has to be quoted because it contains a space and "=" signs. After the
  // quoted-printable copy an explicit line break is added, since the block ends without one; the
  // base64 copy already ends in one.
  return "MIME-Version: 1.0\n"
         "Content-Type: multipart/alternative; boundary=\"==alt 1==\"\n"
         "\n"
         "This is a multi-part message in MIME format.\n"
         "--==alt 1==\n"
         "Content-Type: text/plain; charset=\"utf-8\"\n"
         "Content-Transfer-Encoding: quoted-printable\n"
         "\n" +
         SoftBreakInBeginLine(Qp(kBlock)) +
         "\n"
         "--==alt 1==\n"
         "Content-Type: text/html; charset=utf-8\n"
         "Content-Transfer-Encoding: base64\n"
         "\n" +
         Base64Lines("<html><body>" + BlockInDivs() + "</body></html>") +
         "--==alt 1==--\n"
         "The epilogue.\n";
}

// One way of hiding the block, together with the view that is expected to uncover it.
struct Hidden {
  // Goes into SCOPED_TRACE, so a failure names its case.
  const char* what;
  std::string text;
  int first_reading;  // the first view that reads the block
};

// The expected index depends on which views exist. A text with mail headers has its body as view
// 0. Without headers the list starts with the quoted-printable reading or, where that changes
// nothing, with the HTML one. That is why the bare quoted-printable and bare HTML cases expect 0
// as well.
std::vector<Hidden> HiddenBlocks() {
  // Ends in a line break, so the multipart cases can put their next delimiter right behind it.
  const std::string base64_body = Base64Lines(kBlock);
  return {
      {"quoted-printable, a soft line break inside the begin line",
       SoftBreakInBeginLine(Qp(kBlock)), 0},
      {"quoted-printable, =3D for the padding and the checksum", Qp(kBlock), 0},
      {"quoted-printable, blanks between a soft break's = and its line break",
       Replace(Qp(kBlock), "BEGIN QUILLNET", "BEGIN QUILL= \t\nNET"), 0},
      {"a base64 body",
       "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n" +
           base64_body,
       0},
      {"multipart/alternative: text/plain quoted-printable, text/html base64", Alternative(), 0},
      {"multipart/alternative: the block in the base64 text/html part alone",
       "Content-Type: multipart/alternative; BOUNDARY=b\n\n--b\nContent-Type: text/plain\n\n"
       "Your mail program shows the HTML part.\n--b\nContent-Type: text/html\n"
       "Content-Transfer-Encoding: BASE64\n\n" +
           Base64Lines(BlockInDivs()) + "--b--\n",
       0},
      {"a forwarded message/rfc822 inside multipart/mixed",
       "From: Alice <alice@example.org>\nTo: Carol <carol@example.org>\nSubject: Fwd: noon\n"
       "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=outer\n\n"
       "--outer\nContent-Type: text/plain\n\nHere is Bob's message.\n"
       "--outer\nContent-Type: message/rfc822\nContent-Disposition: inline\n\n"
       "From: Bob <bob@example.org>\nSubject: noon\nMIME-Version: 1.0\n"
       "Content-Type: text/plain; charset=us-ascii\nContent-Transfer-Encoding: base64\n\n" +
           base64_body + "--outer--\n",
       0},
      {"multipart/digest, whose parts are messages unless they say otherwise",
       "Content-Type: multipart/digest; boundary=d\n\n--d\n\nSubject: one\n\nNothing here.\n"
       "--d\n\nSubject: two\nContent-Transfer-Encoding: base64\n\n" +
           base64_body + "--d--\n",
       0},
      {"HTML source, <br> after each line",
       "<html><body>" + Replace(kBlock, "\n", "<br>") + "<BR/></body></html>", 0},
      {"HTML source, each line a <div>", BlockInDivs(), 0},
      {"HTML source, &nbsp; between BEGIN and QUILLNET",
       Replace(kBlock, "BEGIN QUILLNET", "BEGIN&nbsp;QUILLNET"), 0},
      {"HTML source, &#160; between BEGIN and QUILLNET and a <p> a line",
       "<p>" + Replace(Replace(kBlock, "BEGIN QUILLNET", "BEGIN&#160;QUILLNET"), "\n", "</p><p>") +
           "</p>",
       0},
      // Decoded, the text still shows the entity; shown as HTML, the soft break remains: only
      // both together read.
      {"HTML source in quoted-printable",
       "<html><head><style>div { margin: 0 }</style></head><body>" +
           Replace(Qp(BlockInDivs()), "QUILLNET", "QUIL=\nLNET") + "</body></html>",
       2},
      {"windows-1252, a no-break space byte between BEGIN and QUILLNET",
       "Content-Type: text/plain; charset=windows-1252\nContent-Transfer-Encoding: 8bit\n\n" +
           Replace(kBlock, "BEGIN QUILLNET", "BEGIN\xA0QUILLNET"),
       0},
      {"ISO-8859-1 quoted-printable, =A0 between BEGIN and QUILLNET",
       "Content-Type: text/plain; charset=ISO-8859-1\nContent-Transfer-Encoding: "
       "quoted-printable\n\n" +
           Replace(Qp(kBlock), "BEGIN QUILLNET", "BEGIN=A0QUILLNET"),
       0},
      {"CR LF line breaks everywhere", Replace(Alternative(), "\n", "\r\n"), 0},
      {"headers folded over lines",
       "Subject: a long subject\n folded once\n\tand twice\nContent-Type: multipart/mixed;\n"
       "  boundary=\"folded\"\n\n--folded\nContent-Type: text/plain;\n charset=utf-8\n"
       "Content-Transfer-Encoding:\n\tbase64\n\n" +
           base64_body + "--folded--\n",
       0},
      {"an mbox \"From \" line first",
       "From bob@example.org Mon Dec 14 10:00:00 2026\nFrom: Bob <bob@example.org>\n"
       "Content-Transfer-Encoding: base64\n\n" +
           base64_body,
       0},
      {"blank lines before the headers",
       "\n  \n\r\nContent-Transfer-Encoding: base64\n\n" + base64_body, 0},
      {"a part pasted without the message's headers",
       "Content-Transfer-Encoding: quoted-printable\n\n" + SoftBreakInBeginLine(Qp(kBlock)) +
           "\n--b\nContent-Type: image/png\n",
       0},
      {"a part pasted from its delimiter line on",
       "--b1\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n" + base64_body +
           "--b1--\n",
       0},
      {"an HTML mail of many parts: mixed, alternative, related",
       "Content-Type: multipart/mixed; boundary=m\n\n--m\n"
       "Content-Type: multipart/alternative; boundary=a\n\n--a\n"
       "Content-Type: text/plain\n\nSee the HTML.\n--a\n"
       "Content-Type: multipart/related; boundary=r\n\n--r\n"
       "Content-Type: text/html; charset=\"windows-1252\"\n"
       "Content-Transfer-Encoding: quoted-printable\n\n"
       "<p class=3DMsoNormal>-----BEGIN&nbsp;QUILLNET MESSAGE-----<o:p></o:p></p>\n"
       "<p class=3DMsoNormal>YWJjZGU=3D<o:p></o:p></p>\n"
       "<p class=3DMsoNormal>=3D10k8<o:p></o:p></p>\n"
       "<p class=3DMsoNormal>-----END QUILLNET MESSAGE-----<o:p></o:p></p>\n"
       "--r\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n\niVBORw0KGgo=\n"
       "--r--\n--a--\n--m\nContent-Type: application/pdf\n\n%PDF\n--m--\n",
       0},
  };
}

// For each case the text itself must fail to read, and a view at exactly the expected index must
// succeed.
TEST(MailViewTest, SomeViewReadsEachHiddenBlock) {
  for (const Hidden& hidden : HiddenBlocks()) {
    // Both "(no block)" and "(damaged)" satisfy the check that follows; it matters just that the
    // bytes do not come out.
    SCOPED_TRACE(hidden.what);
    // The case hides the block: as it stands, the text does not read.
    EXPECT_NE(Reading(hidden.text), "abcde");
    const std::vector<std::string> views = MailViews(hidden.text);
    ExpectViewsKeepTheirPromises(hidden.text, views);
    // Compares the position, so the test also fails if an earlier view starts to read the block,
    // for instance after a change in the order of views.
    EXPECT_EQ(FirstReadingView(views), hidden.first_reading);
  }
}

// Guards against views that would spoil an intact block. MailViews has to be stricter than
// DecodeQuotedPrintable: the decoder would join "YWJjZGU=" to the next line and turn "=10" into a
// control character, which destroys both the padding and the checksum line. So the written block
// must yield no view at all.
TEST(MailViewTest, NoViewOfAWrittenBlockReadsAnythingElse) {
  // The plain block's "=\n" and "=10" are no quoted-printable.
  EXPECT_TRUE(MailViews(kBlock).empty());
  EXPECT_TRUE(MailViews(kBlock + "\n").empty());
  // The manglings change the block's text in ways defined by the test support code. A mangled text
  // may have no views, which passes; but a view that does exist must still read to the original
  // bytes.
  for (const testing::Mangling& mangling : Manglings()) {
    SCOPED_TRACE(mangling.what);
    const std::string text = mangling.apply(kBlock + "\n");
    const std::vector<std::string> views = MailViews(text);
    ExpectViewsKeepTheirPromises(text, views);
    for (const std::string& view : views) EXPECT_EQ(Reading(view), "abcde") << view;
  }
}

// The counterpart of the hidden blocks: ordinary text must give an empty list, even where it
// resembles headers, quoted-printable or HTML.
TEST(MailViewTest, TextWithoutAnyConstructHasNoView) {
  // Most rows are near misses. "Dear Bob: we meet at noon." has a colon and a blank line after it,
  // as headers do, but a space inside the name. "Hi:" lacks the blank line. "=G1" has no two hex
  // digits, and "&unknown;" has the shape of an entity but no known name. The last row makes sure
  // that invalid UTF-8 passes through without producing a view.
  const char* const texts[] = {
      "",
      "Hello Bob,\nsee you at noon.\n",
      "Dear Bob: we meet at noon.\n\nAlice\n",
      "Hi:\nno blank line follows, so these are no headers\n",
      "Subject: headers alone, never ended by a blank line\nTo: bob@example.org\n",
      "a = b, x == y, 2 + 2 = 4, =G1 and = at the end =",
      "=10 and =7F give control characters, so they are no quoted-printable",
      "if a < b and c > d, 50% & more; AT&T; &unknown; &#; &#x; &#12345678901;",
      "an unclosed < tag or </ one, <3, <<>>",
      "-- \nsignature\n",
      "caf\xC3\xA9 \xFF\xFE invalid UTF-8 \xC3",
  };
  for (const char* text : texts) {
    EXPECT_EQ(MailViews(text), std::vector<std::string>{}) << text;
  }
}

// ---- The body of a message source ----

struct Source {
  const char* what;
  std::string text;
  std::string body;  // the first view
};

// Compares just the first view, which for a text with headers is the decoded body. Further views,
// such as the whole source read as HTML, may follow it and are covered by the general promises
// alone.
TEST(MailViewTest, TheFirstViewOfAMessageSourceIsItsBody) {
  // Two rules explain most multipart rows: the line break before a delimiter belongs to the
  // delimiter, and shown parts are joined with one line break. So "one\n" before "--b b" gives
  // "one", the HTML part gives "two&three\n", the image is skipped, and the result is
  // "one\ntwo&three\n". An empty part still counts in the joining, which is why "--b\n--b\n\nx"
  // gives "\nx". Transfer encoding is undone before the charset: "=E9" first becomes the byte 0xE9
  // and then an e with an acute accent.
  const Source sources[] = {
      {"a plain message", "From: a@b\nSubject: hi\n\nHello\nBob\n", "Hello\nBob\n"},
      {"CR LF", "From: a@b\r\nSubject: hi\r\n\r\nHello\r\n", "Hello\r\n"},
      {"CR LF in a multipart: the line break before a delimiter is the delimiter's",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\none\r\n--b \r\n\r\ntwo\r\n"
       "--b--\r\n",
       "one\ntwo"},
      {"a name with no space after its colon", "X-Mailer:Mutt\n\nHello", "Hello"},
      {"text parts joined, preamble, epilogue and other parts left out",
       "Content-Type: multipart/mixed; boundary=\"b b\"\n\npreamble\n--b b\n\none\n--b b\n"
       "Content-Type: text/html\n\n<p>two&amp;three</p>\n--b b  \nContent-Type: image/png\n\n"
       "PNG\n--b b--\nepilogue\n",
       "one\ntwo&three\n"},
      {"a boundary that begins another one is not it",
       "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--bb\ny\n--b--\n", "x\n--bb\ny"},
      {"a last part never closed runs to the end",
       "Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b\n\ntwo\n", "one\ntwo\n"},
      {"an empty part", "Content-Type: multipart/mixed; boundary=b\n\n--b\n--b\n\nx\n--b--", "\nx"},
      {"a part without headers or blank line is all body",
       "Content-Type: multipart/mixed; boundary=b\n\n--b\nno headers\n--b--", "no headers"},
      {"multipart without delimiters is shown as it stands",
       "Content-Type: multipart/mixed; boundary=b\n\nnothing parted\n", "nothing parted\n"},
      {"multipart without a boundary is shown as it stands",
       "Content-Type: multipart/mixed\n\nnothing parted\n", "nothing parted\n"},
      {"the first Content-Type counts, names in any case",
       "CONTENT-TYPE: text/html\ncontent-type: text/plain\n\n<b>x</b>&lt;", "x<"},
      {"parameters quoted, escaped, bare, with comments",
       "Content-Type: Text/HTML (a comment); Name=\"a;b\"; CHARSET = \"Windows-1252\" "
       "(comment)\n\n\x80 &euro;",
       "\u20AC \u20AC"},
      {"a quoted boundary with an escaped quote and a semicolon",
       "Content-Type: multipart/mixed; boundary=\"a\\\"b;c\"; x=y\n\n--a\"b;c\n\nx\n--a\"b;c--\n",
       "x"},
      {"a Content-Type without a subtype is text/plain", "Content-Type: text\n\n<b>x</b>",
       "<b>x</b>"},
      {"iso-8859-1 converted", "Content-Type: text/plain; charset=iso-8859-1\n\ncaf\xE9 \xA0",
       "caf\u00E9 \u00A0"},
      {"latin1 converted, 0x80 to 0x9F as Windows-1252",
       "Content-Type: text/plain; charset=latin1\n\n\x80\x96\x9F", "\u20AC\u2013\u0178"},
      {"UTF-8 as it stands", "Content-Type: text/plain; charset=UTF-8\n\ncaf\xC3\xA9",
       "caf\xC3\xA9"},
      {"another charset left as bytes", "Content-Type: text/plain; charset=koi8-r\n\n\xC1\xC2",
       "\xC1\xC2"},
      {"quoted-printable, then the charset",
       "Content-Type: text/plain; charset=cp1252\nContent-Transfer-Encoding: "
       "Quoted-Printable\n\ncaf=E9=\n!",
       "caf\u00E9!"},
      {"7bit, 8bit and binary as they stand", "Content-Transfer-Encoding: 8bit\n\na=3D\n",
       "a=3D\n"},
      {"a forwarded message in base64",
       "Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\n" +
           ReferenceBase64("Subject: inner\n\ninner body"),
       "inner body"},
      {"a forwarded message without headers is shown as text",
       "Content-Type: message/rfc822\n\njust text", "just text"},
      {"a part's other content types are not shown, with or without text beside",
       "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: application/json\n\n"
       "{}\n--b\n\nshown\n--b--",
       "shown"},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.what);
    const std::vector<std::string> views = MailViews(source.text);
    ExpectViewsKeepTheirPromises(source.text, views);
    // ASSERT rather than EXPECT, because front() on an empty vector is undefined behaviour.
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(views.front(), source.body);
  }
}

// A text part inside `levels` multiparts.
std::string Nested(int levels) {
  // Starts with the innermost part and wraps outwards, so the boundary with the highest number
  // ends up outermost.
  std::string text = "Content-Type: text/plain\n\ndeep\n";
  for (int k = 0; k < levels; ++k) {
    // Each level needs a boundary of its own; with a shared one, the first closing delimiter
    // inside would end the outer multipart as well.
    const std::string boundary = "x" + std::to_string(k);
    text = "Content-Type: multipart/mixed; boundary=" + boundary + "\n\n--" + boundary + "\n" +
           text + "--" + boundary + "--\n";
  }
  return text;
}

// The text part counts as a level itself: 15 multiparts and the text make 16 and are still read,
// while one more multipart puts the text out of reach.
TEST(MailViewTest, MultipartsAreWalkedSixteenLevelsDeep) {
  // The result is "deep" without its line break, because that break belongs to the closing
  // delimiter "--x0--".
  EXPECT_EQ(MailViews(Nested(15)), std::vector<std::string>{"deep"});
  // Past the limit there is no partial body or fallback. The source has no quoted-printable or
  // HTML either, so the list stays empty.
  EXPECT_EQ(MailViews(Nested(16)), std::vector<std::string>{});
  // Far beyond the limit the outcome is the same, so the depth of the input does not decide how
  // deep the walk goes.
  EXPECT_EQ(MailViews(Nested(500)), std::vector<std::string>{});
}

// Fixes the order on which the expected indexes of the hidden blocks rest.
TEST(MailViewTest, ViewsComeInOrderBodyQuotedPrintableHtmlBoth) {
  // One header, one "=3D" and one "&amp;" make all four readings differ. The body view drops the
  // Subject line and decodes nothing, since no transfer encoding is declared and the type defaults
  // to plain text. The other three work on the whole source, so they keep the Subject line.
  const std::string text = "Subject: x\n\na=3Db&amp;c";
  EXPECT_EQ(MailViews(text), (std::vector<std::string>{
                                 "a=3Db&amp;c",
                                 "Subject: x\n\na=b&amp;c",
                                 "Subject: x\n\na=3Db&c",
                                 "Subject: x\n\na=b&c",
                             }));
  // A view the same as an earlier one is left out.
  EXPECT_EQ(MailViews("a&amp;b"), std::vector<std::string>{"a&b"});
  // The HTML reading equals the text itself, and both steps together equal the quoted-printable
  // reading, so one view of the possible ones is left.
  EXPECT_EQ(MailViews("a=3Db"), std::vector<std::string>{"a=b"});
}

// ---- The building blocks ----

struct Decoding {
  std::string in, out;
};

// The decoder never rejects input: an "=" that starts neither two hex digits nor a soft line break
// stays as it is.
TEST(MailViewTest, DecodeQuotedPrintable) {
  // In "==41" the first "=" is kept and scanning resumes right after it, so "=41" still becomes
  // "A". Blanks between "=" and the line break are dropped with it, but a CR without LF is no line
  // break, so "= \r" stays whole. The row with "\xFF" splits its literal because a following "A"
  // would be taken as another hex digit of the escape.
  const Decoding cases[] = {
      {"a=\nb", "ab"},
      {"a=\r\nb", "ab"},
      {"a= \t \nb=\t\r\nc", "abc"},
      {"=3D=3d=41=7e", "==A~"},
      {"caf=C3=A9 caf=c3=a9", "caf\xC3\xA9 caf\xC3\xA9"},
      {"==41", "=A"},
      {"=", "="},
      {"end=", "end="},
      {"=4", "=4"},
      {"=4G =G4 =  x", "=4G =G4 =  x"},
      {"=\rx", "=\rx"},
      {"= \r", "= \r"},
      {"line  \nnext", "line  \nnext"},
      {"\xFF=41\xFE",
       "\xFF"
       "A\xFE"},
      {"=00", std::string(1, '\0')},
  };
  for (const Decoding& c : cases) EXPECT_EQ(DecodeQuotedPrintable(c.in), c.out) << c.in;
}

// Whitespace is skipped, and decoding ends quietly at the first character that is neither base64
// nor padding, keeping what came before.
TEST(MailViewTest, DecodeBase64Body) {
  // Padding ends a group, not the input: "YQ==YmM=" gives "a" and then "bc". Without padding, two
  // leftover characters give one byte and three give two. A single leftover character holds just
  // six bits, too few for a byte, so "YWJjZ" gives "abc". In "YWJj-ZGU=" the hyphen ends the
  // decoding after "abc".
  const Decoding cases[] = {
      {"YWJjZGU=", "abcde"},
      {" YW\tJj\r\nZG\vU=\f", "abcde"},
      {"YQ==YmM=", "abc"},
      {"YWJjZA", "abcd"},
      {"YWJjZGU", "abcde"},
      {"YWJjZ", "abc"},
      {"YWJj!ZGU=", "abc"},
      {"YWJj-ZGU=", "abc"},
      {"-YWJj", ""},
      {"", ""},
      {"+/+/", "\xFB\xFF\xBF"},
      {ReferenceBase64(testing::AllBytes()), testing::AllBytes()},
  };
  for (const Decoding& c : cases) EXPECT_EQ(DecodeBase64Body(c.in), c.out) << c.in;
}

// The converter never fails: what it does not recognize as markup or as an entity stays in the
// text byte for byte.
TEST(MailViewTest, HtmlToText) {
  // A <br> adds a line break each time, but a block element adds one just where the output is not
  // already at the start of a line. So "<div>a</div><div>b</div>" gives "a\nb\n", without a blank
  // line. Line breaks of the source are kept, which is where the empty line between two <p>
  // elements comes from. Entities are decoded once: "&amp;lt;" gives "&lt;" and not "<". A tag's
  // length is bounded: 999 letters before ">" are still a tag, 1000 are text.
  const Decoding cases[] = {
      // Line breaks.
      {"a<br>b<BR/>c<br clear=all>d", "a\nb\nc\nd"},
      {"<br><br>", "\n\n"},
      {"<div>a</div><div>b</div>", "a\nb\n"},
      {"<p>a</p>\n<p>b</p>", "a\n\nb\n"},
      {"a<hr>b<ul><li>c<li>d</ul>e", "a\nb\nc\nd\ne"},
      {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "ab\nc\n"},
      {"<h1>T</h1><H6>t</H6><blockquote>q</blockquote><pre> p </pre><ol><li>x</li></ol>",
       "T\nt\nq\n p \nx\n"},
      // Tags removed, hidden content removed.
      {"<a href=\"https://example.org/\">link</a> <b>bold</b> <o:p></o:p>", "link bold "},
      {"<!DOCTYPE html><?xml version=\"1.0\"?><html><head><title>T</title>"
       "<meta charset=utf-8></head><body>x</body></html>",
       "x"},
      {"<style type=\"text/css\">p { color: red }</STYLE >a<script>if (a<b) f();</script>b", "ab"},
      {"<head/>x", "x"},
      {"a<!-- a comment <b> -->b<!---->c<!-->d", "abcd"},
      {"a<!-- never closed > b", "a b"},
      {"a<style>never closed", "anever closed"},
      {"a<stylesheet>b</stylesheet>c", "abc"},
      // Entities.
      {"&nbsp;&amp;&lt;&gt;&quot;&apos;", "\u00A0&<>\"'"},
      {"&shy;&ensp;&emsp;&thinsp;&copy;&reg;&hellip;&mdash;&ndash;",
       "\u00AD\u2002\u2003\u2009\u00A9\u00AE\u2026\u2014\u2013"},
      {"&lsquo;&rsquo;&ldquo;&rdquo;&laquo;&raquo;&bull;&middot;&euro;",
       "\u2018\u2019\u201C\u201D\u00AB\u00BB\u2022\u00B7\u20AC"},
      {"&eacute;&Eacute;&szlig;&yuml;&Yuml;&trade;&ZeroWidthSpace;",
       "\u00E9\u00C9\u00DF\u00FF\u0178\u2122\u200B"},
      {"&#65;&#x42;&#X43;&#x1F600;&#0065;", "ABC\U0001F600A"},
      {"&#128;&#x9F;", "\u20AC\u0178"},
      {"&#0;&#xD800;&#x110000;", "\uFFFD\uFFFD\uFFFD"},
      {"&amp;lt;", "&lt;"},
      {"&foo; &NBSP; &amp &#65 &#; &#x; &#123456789; & ;",
       "&foo; &NBSP; &amp &#65 &#; &#x; "
       "&#123456789; & ;"},
      {"AT&T &eacuteX;", "AT&T &eacuteX;"},
      // Malformed: never fails, keeps what is no markup.
      {"a < b > c", "a < b > c"},
      {"x<y", "x<y"},
      {"<1> <=> <", "<1> <=> <"},
      {"</", "</"},
      {"<" + std::string(999, 'a') + ">b", "b"},
      {"<" + std::string(1000, 'a') + ">b", "<" + std::string(1000, 'a') + ">b"},
      {"\xFF<b>\xFE</b>\xC3", "\xFF\xFE\xC3"},
  };
  for (const Decoding& c : cases) EXPECT_EQ(HtmlToText(c.in), c.out) << c.in;
}

// ---- Large inputs ----

// How often `what` stands in `text`, no two overlapping.
std::size_t Occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  // The search resumes behind the last match, so matches cannot overlap. `what` must not be empty:
  // an empty string is found again at the same place and the loop would not end.
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// No time is measured here. A reader that searched to the end again for each unclosed construct
// would show up as a test that takes far too long; the checks themselves make sure that no content
// is lost.
TEST(MailViewTest, AMebibyteOfMarkupEscapesAndBoundariesIsReadInOnePass) {
  // Everything that makes a reader look ahead, never ended: "<" without ">", "&" without ";",
  // "=" without digits, comments, hidden elements and end tags never closed, delimiter lines
  // of parts without headers.
  const std::string piece =
      "<a <b &#1 &amp =4 =\n<!-- <style> <head> <script> </x <br> =3D &nbsp; =  \n--b\n";
  // The first delimiter is written here, and each piece ends with the next one, so every piece
  // becomes a part of its own.
  std::string text = "Content-Type: multipart/mixed; boundary=b\n\n--b\n";
  std::size_t pieces = 0;
  // Pieces are counted instead of computed, because the last one may pass the mebibyte; the count
  // is what the views are compared with below.
  for (; text.size() < (1u << 20); ++pieces) text += piece;
  // A run of 262,144 "<" in which none begins a tag, the worst case for a search that looks for a
  // closing ">" each time.
  text += std::string(1 << 18, '<');
  // The block comes last and in base64, so it can be read just from the body view, and only if the
  // walk gets through all the parts before it.
  text += "\n--b\nContent-Transfer-Encoding: base64\n\n" + Base64Lines(kBlock) + "--b--\n";
  const std::vector<std::string> views = MailViews(text);
  ExpectViewsKeepTheirPromises(text, views);
  // Stops the test here if the number is wrong, since the lines below index all four views.
  ASSERT_EQ(views.size(), 4u);
  EXPECT_EQ(Reading(views[0]), "abcde");
  // The other readings are whole too: every piece decoded, every no-break space there.
  EXPECT_EQ(Occurrences(views[1], DecodeQuotedPrintable(piece)), pieces);
  // Each piece holds one "&nbsp;", placed after the unclosed comment, <style>, <head> and
  // <script>. If one of these swallowed the text behind it, no-break spaces would be missing from
  // the count.
  EXPECT_EQ(Occurrences(views[2], "\u00A0"), pieces);
  EXPECT_EQ(Occurrences(views[3], "\u00A0"), pieces);
  // The run of "<" has to survive as text in full length; a single lost character would make the
  // count 0.
  EXPECT_EQ(Occurrences(views[2], std::string(1 << 18, '<')), 1u);
}

}  // namespace
}  // namespace quillnet
