#!/usr/bin/env python3
"""Checks what the documents (README.md, docs/*.md) point at: every link to a file of the
repository and every picture leads to one that exists, every #anchor to a heading of its
document, every file of the repository named in code (`core/files/*.cpp`, `bench/x.sh`) exists,
and every command block's -DQUILLNET_ option and --preset name one that CMakeLists.txt and
CMakePresets.json declare. Prints each fault and exits 1 when there is one."""
import glob
import json
import os
import re
import sys

TOP_FOLDERS = ('app', 'bench', 'cli', 'cmake', 'core', 'docs', 'fuzz', 'packaging', 'scripts',
               'tests', 'texts', 'ui', 'web', '.ci')
FENCE = re.compile(r'^```.*?^```[ \t]*$', re.M | re.S)
LINK = re.compile(r'!?\[[^\]]*\]\(([^)\s]+)\)')
CODE_SPAN = re.compile(r'`([^`\n]+)`')
PATH = re.compile(r'(?<![\w./-])(?:\./)?((?:%s)/[\w.*/+-]*[\w*])' % '|'.join(re.escape(f) for f in TOP_FOLDERS))


def anchors_of(text):
    """The anchors a Markdown renderer gives the headings of a text, as GitHub makes them."""
    seen = {}
    result = set()
    for heading in re.findall(r'^#+ +(.+?) *$', FENCE.sub('', text), re.M):
        slug = re.sub(r'[^\w\- ]', '', heading.lower()).replace(' ', '-')
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f'{slug}-{count}')
    return result


def link_faults(top, document, text):
    prose = FENCE.sub('', text)
    for target in LINK.findall(prose):
        if re.match(r'[a-z]+:', target):
            continue
        path, _, anchor = target.partition('#')
        file = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
        if not os.path.isfile(os.path.join(top, file)):
            yield f'{document}: the link {target} leads to no file'
        elif anchor and file.endswith('.md'):
            with open(os.path.join(top, file), encoding='utf-8') as linked:
                if anchor not in anchors_of(linked.read()):
                    yield f'{document}: the link {target} leads to no heading of {file}'


def placeholder(path):
    # NAME_command.cpp, tests/core/NAME_test.cpp: a pattern the text explains, not a file.
    return re.search(r'[A-Z]{3,}', path) is not None


def path_faults(top, document, text):
    named = CODE_SPAN.findall(FENCE.sub('', text)) + FENCE.findall(text)
    for piece in named:
        for path in PATH.findall(piece):
            path = path.rstrip('.')
            if placeholder(path) or path.startswith('build'):
                continue
            # A test program is named by its source: tests/web/page_reference.
            if not glob.glob(os.path.join(top, path)) and not glob.glob(os.path.join(top, path + '.cpp')):
                yield f'{document}: {path} names no file of the repository'


def command_faults(top, document, text):
    with open(os.path.join(top, 'CMakeLists.txt'), encoding='utf-8') as lists:
        options = set(re.findall(r'option\((QUILLNET_\w+)', lists.read()))
    with open(os.path.join(top, 'CMakePresets.json'), encoding='utf-8') as presets_file:
        presets = json.load(presets_file)
    preset_names = {preset['name'] for kind in ('configurePresets', 'buildPresets', 'testPresets')
                    for preset in presets.get(kind, [])}
    for block in FENCE.findall(text):
        for option in re.findall(r'-D(QUILLNET_\w+)=', block):
            if option not in options:
                yield f'{document}: -D{option} is no option of CMakeLists.txt'
        for preset in re.findall(r'--preset[ =](\S+)', block):
            if preset not in preset_names:
                yield f'{document}: --preset {preset} is no preset of CMakePresets.json'


def main():
    top = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else '.')
    documents = ['README.md'] + sorted(os.path.relpath(path, top)
                                       for path in glob.glob(os.path.join(top, 'docs', '*.md')))
    faults = []
    for document in documents:
        with open(os.path.join(top, document), encoding='utf-8') as file:
            text = file.read()
        for check in (link_faults, path_faults, command_faults):
            faults += check(top, document, text)
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f'documents: {len(documents)} checked, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
