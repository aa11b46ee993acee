"""Puts the page together: the stylesheet and the scripts inlined into the HTML, the core's
WebAssembly module as base64 text in a data block (a script element of a type the browser does
not run), and a Content-Security-Policy that allows exactly these and no connection at all.

The texts the page shares with the desktop program (Online Help, About and the notices) come
from the files of texts/ (texts/texts.py reads them), found beside this folder or in the folder
given as an eighth argument:

    assemble.py PAGE CSS CORE_JS WASM SCRIPT VERSION OUT [TEXTS_DIR]"""
import base64
import hashlib
import html
import json
import os
import sys

if len(sys.argv) not in (8, 9):
    sys.exit("usage: assemble.py PAGE CSS CORE_JS WASM SCRIPT VERSION OUT [TEXTS_DIR]")
page_path, css_path, core_path, wasm_path, script_path, version, out_path = sys.argv[1:8]
texts_dir = (sys.argv[8] if len(sys.argv) > 8
             else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "texts"))
sys.path.insert(0, texts_dir)
import texts  # noqa: E402  (found only once texts_dir is on the path)
from write_file import write_replacing  # noqa: E402  (beside texts.py)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"


# How each kind of entry of texts/online-help.txt is shown: its element and classes.
HELP_LOOK = {
    "title": ('h2 id="OnlineHelpTitle"', "h2"),
    "topic": ('h3 class="red"', "h3"),
    "instructions": ('h3 class="red centre"', "h3"),
    "steps": ('h4 class="navy"', "h4"),
    "step": ('p class="indent"', "p"),
    "text": ("p", "p"),
    "important": ('p class="red bold"', "p"),
}
ABOUT_LOOK = {
    "maker": 'p class="maker navy bold"',
    "detail": "p",
    "summary": 'p class="navy"',
    "licence": 'p class="navy underlined"',
}


def element(opening, closing, text):
    return "  <" + opening + ">" + html.escape(text, quote=False) + "</" + closing + ">"


def online_help(entries):
    out = []
    for entry in texts.edition(entries, "page"):
        if entry.kind not in HELP_LOOK:
            sys.exit("assemble: online help has no look for [" + entry.kind + "]")
        opening, closing = HELP_LOOK[entry.kind]
        out.append(element(opening, closing, entry.text()))
    return "\n".join(out)


# The makers' line, then the details in a box of their own; the product line is the name and the
# version side by side.
def about(entries):
    out = []
    details = []
    for entry in texts.edition(entries, "page"):
        if entry.kind == "maker":
            out.append(element(ABOUT_LOOK["maker"], "p", entry.text()))
        elif entry.kind == "product":
            if len(entry.lines) != 2:
                sys.exit("assemble: [product] must be the name and the version")
            name, version_line = (html.escape(line, quote=False) for line in entry.lines)
            details.append('    <p><span class="maroon bold">' + name + '</span> <span class="bold">'
                           + version_line + "</span></p>")
        elif entry.kind in ABOUT_LOOK:
            details.append("  " + element(ABOUT_LOOK[entry.kind], "p", entry.text()))
        else:
            sys.exit("assemble: About has no look for [" + entry.kind + "]")
    return "\n".join(out + ['  <div class="about-details">'] + details + ["  </div>"])


# A data block the page's script reads: each notice by its name. "</" cannot end the element.
def notices(entries):
    data = json.dumps({e.kind: e.text() for e in texts.edition(entries, "page")})
    return ('<script type="application/json" id="QuillnetNotices">' + data.replace("</", "<\\/")
            + "</script>")


try:
    help_html = online_help(texts.read(os.path.join(texts_dir, "online-help.txt")))
    about_html = about(texts.read(os.path.join(texts_dir, "about.txt")))
    notices_html = notices(texts.read(os.path.join(texts_dir, "notices.txt")))
except (texts.TextError, OSError) as error:
    sys.exit("assemble: " + str(error))

css = "\n" + read(css_path)
scripts = ["\n" + read(core_path), "\n" + read(script_path)]
with open(wasm_path, "rb") as f:
    wasm = base64.b64encode(f.read()).decode()
for text in scripts:
    if "</script" in text.lower():
        sys.exit("assemble: a script holds </script")

policy = "; ".join([
    "default-src 'none'",
    "script-src " + " ".join(digest(s) for s in scripts) + " 'wasm-unsafe-eval'",
    "style-src " + digest(css),
    "img-src data:",
    "connect-src 'none'",
    "form-action 'none'",
    "base-uri 'none'",
])
page = read(page_path).replace("@VERSION@", version)
help_html = help_html.replace("@VERSION@", version)
about_html = about_html.replace("@VERSION@", version)
for marker, value in [
    ("@ONLINE_HELP@", help_html),
    ("@ABOUT@", about_html),
    ("@NOTICES@", notices_html),
    ("@POLICY@", policy),
    ("@STYLE@", "<style>" + css + "</style>"),
    ("@SCRIPTS@", '<script type="application/octet-stream" id="QuillnetWasm">' + wasm + "</script>"
     + "".join("<script>" + s + "</script>" for s in scripts)),
]:
    if page.count(marker) != 1:
        sys.exit("assemble: " + marker + " must appear once in the page")
    page = page.replace(marker, value)

write_replacing(out_path, page)
