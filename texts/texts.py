"""The texts that both the desktop program and the browser page show: Online Help, About and the
notices, each kept once in a file of this folder.

A file holds entries. An entry starts with a line [KIND], or [KIND desktop] / [KIND page] for one
that only that edition shows, and its lines follow; blank lines and lines that begin with # are
skipped. Every text is Windows-1252 text, as the desktop's windows show it.

    python3 texts.py header OUT FILE...   writes the C++ header the desktop program is built with

The page's assemble.py imports this module and reads the same files."""
import os
import re
import sys

from write_file import write_replacing

EDITIONS = ("desktop", "page")
FOLDER = os.path.dirname(os.path.abspath(__file__))
HEADER = re.compile(r"\[([a-z][a-z-]*)(?: (desktop|page))?\]")


class TextError(Exception):
    pass


class Entry:
    def __init__(self, kind, edition):
        self.kind = kind
        self.edition = edition  # None for both editions
        self.lines = []

    def text(self):
        """The entry as one paragraph: its lines joined with spaces."""
        return " ".join(self.lines)


def read(path):
    """The entries of a text file, in order."""
    entries = []
    with open(path, encoding="utf-8", newline="") as f:
        for number, line in enumerate(f, 1):
            where = "%s:%d" % (path, number)
            line = line.rstrip("\n")
            if "\r" in line or "\t" in line:
                raise TextError(where + ": a line holds a carriage return or a tab")
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("["):
                found = HEADER.fullmatch(line)
                if not found:
                    raise TextError(where + ": not an entry's first line: " + line)
                entries.append(Entry(found[1], found[2]))
                continue
            if not entries:
                raise TextError(where + ": text before the first [KIND] line")
            if line != line.strip():
                raise TextError(where + ": a line begins or ends with a space")
            try:
                line.encode("cp1252")
            except UnicodeEncodeError:
                raise TextError(where + ": a character the Windows-1252 code page lacks") from None
            entries[-1].lines.append(line)
    for entry in entries:
        if not entry.lines:
            raise TextError("%s: the entry [%s] has no text" % (path, entry.kind))
    return entries


def edition(entries, name):
    """The entries that the edition `name` shows."""
    assert name in EDITIONS
    return [e for e in entries if e.edition in (None, name)]


def named(entries, kind):
    """The one entry of a kind, as for notices."""
    found = [e for e in entries if e.kind == kind]
    if len(found) != 1:
        raise TextError("there are %d entries [%s], not one" % (len(found), kind))
    return found[0]


def read_named(name):
    """The entries of this folder's NAME.txt."""
    return read(os.path.join(FOLDER, name + ".txt"))


def _cpp_string(text):
    out = []
    for byte in text.encode("cp1252"):
        char = chr(byte)
        if char in '"\\':
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F:
            out.append(char)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def _cpp_name(path):
    stem = os.path.splitext(os.path.basename(path))[0]
    return "".join(part.capitalize() for part in re.split(r"[-_]", stem))


def header(paths):
    """The C++ header: for each file NAME.txt, the desktop's entries as kNameLines (a line each,
    with its entry's kind) and kNameEntries (an entry each, its lines joined with spaces)."""
    out = [
        "// Made by texts/texts.py from the files of texts/; change those, not this.",
        "#pragma once",
        "",
        "#include <cstddef>",
        "#include <stdexcept>",
        "#include <string_view>",
        "",
        "namespace quillnet::texts {",
        "",
        "struct Text {",
        "  std::string_view kind;",
        "  std::string_view text;",
        "};",
        "",
        "// The text of the one entry of a kind; a kind that is not there does not compile where",
        "// the text is asked for in a constant expression.",
        "template <std::size_t n>",
        "constexpr std::string_view Named(const Text (&entries)[n], std::string_view kind) {",
        "  for (const Text& entry : entries) {",
        "    if (entry.kind == kind) return entry.text;",
        "  }",
        '  throw std::logic_error("no text of that kind");',
        "}",
    ]
    for path in paths:
        entries = edition(read(path), "desktop")
        name = _cpp_name(path)
        out += ["", "// " + os.path.basename(path)]
        out.append("inline constexpr Text k%sLines[] = {" % name)
        for entry in entries:
            for line in entry.lines:
                out.append("    {%s, %s}," % (_cpp_string(entry.kind), _cpp_string(line)))
        out.append("};")
        out.append("inline constexpr Text k%sEntries[] = {" % name)
        for entry in entries:
            out.append("    {%s, %s}," % (_cpp_string(entry.kind), _cpp_string(entry.text())))
        out.append("};")
    out += ["", "}  // namespace quillnet::texts", ""]
    return "\n".join(out)


def main(argv):
    if len(argv) < 3 or argv[0] != "header":
        sys.exit("usage: texts.py header OUT FILE...")
    try:
        text = header(argv[2:])
    except (TextError, OSError) as error:
        sys.exit("texts.py: " + str(error))
    out_path = argv[1]
    # Rewritten only when it changes, so that an unchanged text rebuilds nothing.
    try:
        with open(out_path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    write_replacing(out_path, text)


if __name__ == "__main__":
    main(sys.argv[1:])
