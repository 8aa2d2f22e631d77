#!/usr/bin/env python3
"""Generate data/dictionary.txt: the built-in keyword dictionary (exactly 40 554 entries).

Source: jieba's word list (Debian package python3-jieba, /usr/lib/python3/dist-packages/jieba/dict.txt;
lines "word frequency tag").

Selection:
  * words of 2 to 8 characters that GBK (code page 936) can encode and that hold no white space;
  * Latin letters are lower-cased, because the extractor matches against a lower-cased copy of the text;
    a word that then equals an earlier one is dropped (c# and C#);
  * the 40 554 most frequent of those (equal frequencies keep jieba's order).
Order: by GBK byte length, longest first, so the first entry that matches at a position is the longest;
within one length by frequency, highest first.

Output format: the GBK bytes of the whole list as one line, each entry preceded and followed by a single
space (one space between neighbours), no line break.

Usage: tools/gen_dictionary.py [output]   (default: data/dictionary.txt)
"""
import os
import sys

JIEBA_DICT = "/usr/lib/python3/dist-packages/jieba/dict.txt"
ENTRY_COUNT = 40554


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "dictionary.txt")
    candidates = []
    seen = set()
    with open(JIEBA_DICT, encoding="utf-8") as f:
        for index, line in enumerate(f):
            parts = line.split()
            if len(parts) < 2:
                continue
            word, freq = parts[0].lower(), int(parts[1])
            if not 2 <= len(word) <= 8 or word in seen or any(c.isspace() for c in word):
                continue
            try:
                encoded = word.encode("gbk")
            except UnicodeEncodeError:
                continue
            seen.add(word)
            candidates.append((freq, index, encoded))
    candidates.sort(key=lambda c: (-c[0], c[1]))
    chosen = candidates[:ENTRY_COUNT]
    if len(chosen) != ENTRY_COUNT:
        raise SystemExit(f"only {len(chosen)} words qualify")
    chosen.sort(key=lambda c: (-len(c[2]), -c[0], c[1]))
    data = b" " + b" ".join(c[2] for c in chosen) + b" "
    with open(out_path, "wb") as f:
        f.write(data)
    print(f"{out_path}: {len(chosen)} entries, {len(data)} bytes, lowest frequency {candidates[ENTRY_COUNT - 1][0]}")


if __name__ == "__main__":
    main()
