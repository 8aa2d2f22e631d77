#!/usr/bin/env python3
"""Copies a C++ source, writing every non-ASCII character inside a plain narrow string or character
literal as octal escapes of its GB18030 bytes. Clang only compiles literals as UTF-8; after this
step it produces the same bytes as GCC with -fexec-charset=GB18030. Comments and prefixed literals
(u8, u, U, L) are copied unchanged.

Usage: gb18030_literals.py INPUT OUTPUT
"""
import sys


def convert(src: str) -> str:
    out = []
    i, n = 0, len(src)
    while i < n:
        c = src[i]
        if src.startswith("//", i):
            j = src.find("\n", i)
            j = n if j < 0 else j
            out.append(src[i:j])
            i = j
        elif src.startswith("/*", i):
            j = src.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(src[i:j])
            i = j
        elif c == 'R' and src.startswith('R"', i) and not (i > 0 and (src[i - 1].isalnum() or src[i - 1] == '_')):
            open_paren = src.find("(", i + 2)
            delim = src[i + 2:open_paren]
            end = src.find(")" + delim + '"', open_paren)
            j = end + len(delim) + 2
            out.append(escape_raw(src[i:j]))
            i = j
        elif c in "\"'":
            prefix_start = i
            while prefix_start > 0 and (src[prefix_start - 1].isalnum() or src[prefix_start - 1] == '_'):
                prefix_start -= 1
            prefix = src[prefix_start:i]
            j = i + 1
            while j < n and src[j] != c:
                j += 2 if src[j] == "\\" else 1
            body = src[i + 1:j]
            if prefix in ("", "R"):
                body = escape(body)
            out.append(c + body + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def escape(body: str) -> str:
    return "".join(ch if ord(ch) < 128 else "".join("\\%03o" % b for b in ch.encode("gb18030")) for ch in body)


def escape_raw(literal: str) -> str:
    if all(ord(ch) < 128 for ch in literal):
        return literal
    raise SystemExit("raw string literal with non-ASCII characters: not supported")


def main() -> None:
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    result = convert(text)
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(result)


if __name__ == "__main__":
    main()
