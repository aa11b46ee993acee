"""Puts the page together: the stylesheet and the scripts inlined into the HTML, the core's
WebAssembly module as base64 text in a data block (a script element of a type the browser does
not run), and a Content-Security-Policy that allows exactly these and no connection at all."""
import base64
import hashlib
import os
import sys

page_path, css_path, core_path, wasm_path, script_path, version, out_path = sys.argv[1:8]


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"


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
for marker, value in [
    ("@POLICY@", policy),
    ("@STYLE@", "<style>" + css + "</style>"),
    ("@SCRIPTS@", '<script type="application/octet-stream" id="QuillnetWasm">' + wasm + "</script>"
     + "".join("<script>" + s + "</script>" for s in scripts)),
]:
    if page.count(marker) != 1:
        sys.exit("assemble: " + marker + " must appear once in the page")
    page = page.replace(marker, value)

# Written beside the page under a new name, then renamed over it in one step.
temporary = out_path + ".new"
if os.path.lexists(temporary):
    os.unlink(temporary)
fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o644)
with os.fdopen(fd, "w", encoding="utf-8") as f:
    f.write(page)
os.replace(temporary, out_path)
