#!/usr/bin/env python3
"""Fails when a header holds a narrow string or character literal with bytes outside ASCII.

The core compiles its literals as GB18030 and the windows as UTF-8, so such a literal in a header
would mean different bytes in different programs. Headers keep ASCII literals (or u8/u/U/L ones,
or QStringLiteral, which is UTF-16); non-ASCII texts live in .cpp files.

Usage: check_header_literals.py PATH...   (folders are searched for .h files)
The test run checks src/ and tests/fakes/; the headers of one test folder serve one program only.
"""
import os
import re
import sys

# A literal with its optional prefix; raw strings are taken whole.
TOKEN = re.compile(
    r'//[^\n]*'                                   # line comment
    r'|/\*.*?\*/'                                 # block comment
    r'|(?P<prefix>u8|u|U|L)?R"(?P<delim>[^(\s]*)\((?P<raw>.*?)\)(?P=delim)"'  # raw string
    r'|(?P<prefix2>u8|u|U|L)?"(?P<text>(?:\\.|[^"\\\n])*)"'                  # string
    r"|(?P<prefix3>u8|u|U|L)?'(?P<char>(?:\\.|[^'\\\n])*)'",                 # character
    re.S)


def offending(text):
    """(line, literal) of every narrow literal with a non-ASCII character."""
    found = []
    for m in TOKEN.finditer(text):
        if m.group(0).startswith(('//', '/*')):
            continue
        prefix = m.group('prefix') or m.group('prefix2') or m.group('prefix3')
        body = m.group('raw') if m.group('raw') is not None else (
            m.group('text') if m.group('text') is not None else m.group('char'))
        if prefix or body is None or body.isascii():
            continue
        if re.search(r'QStringLiteral\s*\(\s*$', text[max(0, m.start() - 40):m.start()]):
            continue
        found.append((text.count('\n', 0, m.start()) + 1, m.group(0)))
    return found


def headers(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for root, _, files in os.walk(path):
            for name in sorted(files):
                if name.endswith('.h'):
                    yield os.path.join(root, name)


def main(argv):
    bad = 0
    for path in headers(argv[1:]):
        with open(path, encoding='utf-8') as f:
            for line, literal in offending(f.read()):
                print(f'{path}:{line}: non-ASCII narrow literal {literal}')
                bad += 1
    print(f'{bad} non-ASCII narrow literal(s) in headers')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
