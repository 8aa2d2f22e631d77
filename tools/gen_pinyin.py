#!/usr/bin/env python3
"""Generate data/pinyin.txt: the pinyin of every character of the GB2312 Chinese-character block.

Source: the kMandarin field of Unihan_Readings.txt (Debian package unicode-data,
/usr/share/unicode/Unihan_Readings.txt.bz2). kMandarin lists the customary reading first; only that
first reading is kept.

Output: one line per code of the block, lead byte 0xB0..0xF7, trail byte 0xA1..0xFE, in code order:
"<four hex digits of the GBK code> <syllable>". The syllable is lower-case ASCII without tone:
tone marks are stripped and u-umlaut is written as "v" (lv, nv, lve), the spelling pinyin keyboards and
URL aliases use, so "lv" and "lu" stay different. Codes with no character, or a character without a
kMandarin reading, are written with an empty syllable ("D7FA ").

Usage: tools/gen_pinyin.py [output]   (default: data/pinyin.txt beside this script's parent)
"""
import bz2
import os
import sys
import unicodedata

UNIHAN = "/usr/share/unicode/Unihan_Readings.txt.bz2"


def plain_syllable(reading):
    """zhōng -> zhong, lǜ -> lv, ń -> n."""
    decomposed = unicodedata.normalize("NFD", reading)
    decomposed = decomposed.replace("u\u0308", "v").replace("U\u0308", "v")
    out = "".join(c for c in decomposed if not unicodedata.combining(c)).lower()
    if not out.isascii() or not out.isalpha():
        raise SystemExit(f"unexpected reading {reading!r}")
    return out


def load_mandarin():
    readings = {}
    with bz2.open(UNIHAN, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or "\tkMandarin\t" not in line:
                continue
            code, _, value = line.rstrip("\n").split("\t")
            readings[chr(int(code[2:], 16))] = plain_syllable(value.split()[0])
    return readings


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "pinyin.txt")
    readings = load_mandarin()
    lines = []
    missing = []
    for lead in range(0xB0, 0xF8):
        for trail in range(0xA1, 0xFF):
            syllable = ""
            try:
                ch = bytes([lead, trail]).decode("gb2312")
            except UnicodeDecodeError:
                ch = None
            if ch is not None:
                syllable = readings.get(ch, "")
                if not syllable:
                    missing.append(ch)
            lines.append(f"{lead:02X}{trail:02X} {syllable}\n")
    with open(out_path, "w", encoding="ascii", newline="\n") as f:
        f.writelines(lines)
    print(f"{out_path}: {len(lines)} codes, {len(missing)} characters without reading {''.join(missing)}")


if __name__ == "__main__":
    main()
