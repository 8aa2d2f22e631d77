#!/usr/bin/env python3
"""Generate data/pinyin.txt and data/pinyin_words.txt, the pinyin tables of the GB2312 Chinese block.

Sources (Debian packages, needed only to regenerate; see tools/README.md):
- rime-data-luna-pinyin: /usr/share/rime-data/luna_pinyin.dict.yaml, one line per reading with a
  weight ("长<TAB>chang<TAB>60.26%"), and multi-character words with their readings, written in
  traditional characters.
- opencc and libopencc-data: s2t.json and t2s.json, run through the opencc program.
- unicode-data: kMandarin of Unihan_Readings.txt.bz2, for characters the dictionary lacks.

Single characters: the heaviest reading, where readings without a weight share what the listed
percentages leave of 100 %. Where the weights do not decide, the customary reading of Unihan
kMandarin wins when it is one of the tied readings. The dictionary describes
traditional text: a simplified character whose traditional form (OpenCC s2t, one character at a
time) is another character takes the readings of that form, because its own entries describe the
rare old character of the same shape (汉 has "nv 100%" of its own, 漢 has han; 么 yao, 麼 me).

Words: every multi-character entry, mapped to simplified characters with OpenCC t2s, whose
characters all lie in the GB2312 block and whose reading has one syllable per character. When two
entries map to the same simplified word, or one word lists several readings, the heavier one is kept,
then the one that agrees with more of its characters' own readings, then the first one.

Output (ASCII / UTF-8, "\\n" line ends):
- data/pinyin.txt: one line per code of the block, lead byte 0xB0..0xF7, trail 0xA1..0xFE, in code
  order: "<four hex digits of the GBK code> <syllable>"; an empty syllable for the five empty codes.
- data/pinyin_words.txt: "<word in UTF-8> <syllable> <syllable> ...", sorted by word.
Syllables are lower-case ASCII without tone; u-umlaut is written as "v" (lv, nv, lve).

Usage: tools/gen_pinyin.py [output-folder]   (default: data/ beside this script's parent)
"""
import bz2
import collections
import os
import subprocess
import sys
import unicodedata

LUNA = "/usr/share/rime-data/luna_pinyin.dict.yaml"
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


def parse_weight(text):
    """'60.26%' -> 60.26; an absolute weight '3' -> 3.0; none -> None."""
    text = text.strip()
    if not text:
        return None
    try:
        return float(text[:-1]) if text.endswith("%") else float(text)
    except ValueError:
        return None


def load_luna():
    """Returns (characters: char -> [(syllable, weight)], words: word -> [(syllables, weight)])."""
    chars = collections.defaultdict(list)
    words = collections.defaultdict(list)
    started = False
    with open(LUNA, encoding="utf-8") as f:
        for line in f:
            if not started:
                started = line.startswith("...")
                continue
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 2:
                continue
            text, tokens = fields[0], fields[1].split()
            weight = parse_weight(fields[2]) if len(fields) > 2 else None
            # One line writes its weight after the code with spaces instead of a TAB.
            if tokens and tokens[-1].endswith("%"):
                weight = parse_weight(tokens.pop())
            syllables = [plain_syllable(s) for s in tokens]
            if len(text) == 1:
                if len(syllables) == 1:
                    chars[text].append((syllables[0], weight))
            else:
                words[text].append((syllables, weight))
    return chars, words


def choose(entries, customary):
    """The reading with the largest weight. Readings without a weight share what the percentages of
    the others leave of 100 % (疊: da 1 % and die unweighted make die 99 %). Where the weights do not
    decide, the customary reading of Unihan wins when it is one of the tied readings, else the first
    listed of them."""
    share = 0.0
    unweighted = [r for r, w in entries if w is None]
    if unweighted:
        share = max(0.0, 100.0 - sum(w for _, w in entries if w is not None)) / len(unweighted)
    weighted = [(r, share if w is None else w) for r, w in entries]
    top = max(w for _, w in weighted)
    tied = [r for r, w in weighted if w == top]
    return customary if customary in tied else tied[0]


def opencc(config, texts):
    """Converts each text with the opencc program (one text per line)."""
    result = subprocess.run(["opencc", "-c", config], input="\n".join(texts) + "\n", capture_output=True,
                            text=True, check=True)
    out = result.stdout.split("\n")[: len(texts)]
    if len(out) != len(texts):
        raise SystemExit("opencc returned a different number of lines")
    return out


def gb2312_char(lead, trail):
    try:
        return bytes([lead, trail]).decode("gb2312")
    except UnicodeDecodeError:
        return None


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data")
    chars, words = load_luna()
    mandarin = load_mandarin()

    block = [(lead, trail, gb2312_char(lead, trail)) for lead in range(0xB0, 0xF8) for trail in range(0xA1, 0xFF)]
    present = [ch for _, _, ch in block if ch]
    traditional = dict(zip(present, opencc("s2t.json", present)))

    lines = []
    missing = []
    from_unihan = 0
    for lead, trail, ch in block:
        syllable = ""
        if ch:
            trad = traditional.get(ch, ch)
            own = chars.get(ch, [])
            theirs = chars.get(trad, []) if len(trad) == 1 and trad != ch else []
            if theirs or own:
                syllable = choose(theirs or own, mandarin.get(ch))
            else:
                syllable = mandarin.get(ch, "")
                from_unihan += bool(syllable)
            if not syllable:
                missing.append(ch)
        lines.append(f"{lead:02X}{trail:02X} {syllable}\n")
    with open(os.path.join(out_dir, "pinyin.txt"), "w", encoding="ascii", newline="\n") as f:
        f.writelines(lines)

    in_block = set(present)
    single = {ch: line.split(" ", 1)[1].strip() for (_, _, ch), line in zip(block, lines) if ch}
    names = list(words)
    simplified = opencc("t2s.json", names)
    chosen = {}
    for trad, simp in zip(names, simplified):
        if len(simp) != len(trad) or not all(c in in_block for c in simp):
            continue
        for syllables, weight in words[trad]:
            if len(syllables) != len(simp):
                continue
            # Heavier first; between equal weights the reading closer to the characters' own ones
            # (什麼 lists "she me" and "shen me" without weights).
            agree = sum(s == single[c] for s, c in zip(syllables, simp))
            rank = (weight if weight is not None else -1.0, agree)
            if simp not in chosen or rank > chosen[simp][0]:
                chosen[simp] = (rank, syllables)
    with open(os.path.join(out_dir, "pinyin_words.txt"), "w", encoding="utf-8", newline="\n") as f:
        for word in sorted(chosen):
            f.write(word + " " + " ".join(chosen[word][1]) + "\n")
    print(f"pinyin.txt: {len(lines)} codes, {from_unihan} readings from Unihan, "
          f"{len(missing)} characters without reading {''.join(missing)}; pinyin_words.txt: {len(chosen)} words")


if __name__ == "__main__":
    main()
