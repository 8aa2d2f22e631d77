#!/usr/bin/env python3
"""Generate data/chartables.txt: the seven character tables of the random Chinese text generator.

Output: seven lines (LF), line k holding table type k as GBK bytes, every entry one double-byte character.

How each table is made:
  0  498 most frequent characters. Rank: every character of jieba's word list (python3-jieba, dict.txt) scores
     the summed frequency of the words it occurs in. The table begins with the fixed characters
     的一是在不了有和人这中大, followed by the best ranked other characters.
  1  2500 common characters and
  2  1000 less common characters of the list of frequently used modern Chinese characters. Debian has no copy of
     that list; its 3500 characters are (nearly) the first level of the general standard Chinese character table,
     Unihan kTGH "2013:1".."2013:3500" (unicode-data, Unihan_OtherMappings.txt), which is ordered by stroke count
     and stroke order. Table 1 begins with 一乙二十丁厂七卜人入八九, table 2 with 匕刁丐歹戈夭仑讥冗邓艾夯; the other
     first-level characters are ranked as for table 0, the best 2488 join table 1 and the next 988 table 2, and
     each table keeps them in the standard table's stroke order behind its fixed beginning.
  3  tables 1 and 2 together (3500 characters).
  4  400 common surnames: the one-character surnames of the classical Hundred Family Surnames, in its order
     (beginning 赵钱孙李周吴郑王冯陈褚卫); no Debian package carries a surname list, so the text is written below.
  5  零一二三四五六七八九十
  6  零一二三四五六七八九十百千万亿
Every table is checked: exact size, fixed beginning, no duplicates, every entry a GBK double-byte character.

Usage: tools/gen_chartables.py [output]   (default: data/chartables.txt)
"""
import bz2
import os
import sys
from collections import Counter

JIEBA_DICT = "/usr/lib/python3/dist-packages/jieba/dict.txt"
UNIHAN_OTHER = "/usr/share/unicode/Unihan_OtherMappings.txt.bz2"

PREFIX_0 = "的一是在不了有和人这中大"
PREFIX_1 = "一乙二十丁厂七卜人入八九"
PREFIX_2 = "匕刁丐歹戈夭仑讥冗邓艾夯"

# The Hundred Family Surnames up to its two-character surnames, then the one-character surnames that
# follow among them. A character that appears twice is kept once; 鬱 (traditional form of 郁, already listed)
# is left out.
SURNAMES = (
    "赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施张孔曹严华金魏陶姜戚谢邹喻柏水窦章云苏潘葛奚范彭郎"
    "鲁韦昌马苗凤花方俞任袁柳酆鲍史唐费廉岑薛雷贺倪汤滕殷罗毕郝邬安常乐于时傅皮卞齐康伍余元卜顾孟平黄"
    "和穆萧尹姚邵湛汪祁毛禹狄米贝明臧计伏成戴谈宋茅庞熊纪舒屈项祝董梁杜阮蓝闵席季麻强贾路娄危江童颜郭"
    "梅盛林刁钟徐邱骆高夏蔡田樊胡凌霍虞万支柯昝管卢莫经房裘缪干解应宗丁宣贲邓郁单杭洪包诸左石崔吉钮龚"
    "程嵇邢滑裴陆荣翁荀羊於惠甄曲家封芮羿储靳汲邴糜松井段富巫乌焦巴弓牧隗山谷车侯宓蓬全郗班仰秋仲伊宫"
    "宁仇栾暴甘钭厉戎祖武符刘景詹束龙叶幸司韶郜黎蓟薄印宿白怀蒲邰从鄂索咸籍赖卓蔺屠蒙池乔阴胥能苍双"
    "闻莘党翟谭贡劳逄姬申扶堵冉宰郦雍卻璩桑桂濮牛寿通边扈燕冀郏浦尚农温别庄晏柴瞿阎充慕连茹习宦艾鱼容"
    "向古易慎戈廖庾终暨居衡步都耿满弘匡国文寇广禄阙东欧殳沃利蔚越夔隆师巩厍聂晁勾敖融冷訾辛阚那简饶空"
    "曾毋沙乜养鞠须丰巢关蒯相查后荆红游竺权逯盖益桓公"
    "晋楚闫法汝鄢涂钦岳帅缑亢况郈有琴商牟佘佴伯赏墨哈谯笪年爱阳佟言福"
)

NUMERALS_5 = "零一二三四五六七八九十"
NUMERALS_6 = "零一二三四五六七八九十百千万亿"


def unique(chars):
    seen = set()
    return "".join(c for c in chars if not (c in seen or seen.add(c)))


def char_scores():
    scores = Counter()
    with open(JIEBA_DICT, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2:
                for ch in parts[0]:
                    scores[ch] += int(parts[1])
    return scores


def first_level_chars():
    levels = {}
    with bz2.open(UNIHAN_OTHER, "rt", encoding="utf-8") as f:
        for line in f:
            if "\tkTGH\t" in line:
                code, _, value = line.rstrip("\n").split("\t")
                index = int(value.split()[0].split(":")[1])
                if index <= 3500:
                    levels[index] = chr(int(code[2:], 16))
    return "".join(levels[i] for i in sorted(levels))


def ranked(chars, scores):
    return sorted(chars, key=lambda c: (-scores[c], c))


def build_tables():
    scores = char_scores()
    hanzi = [c for c in scores if "\u4e00" <= c <= "\u9fa5"]
    rest0 = [c for c in ranked(hanzi, scores) if c not in PREFIX_0]
    table0 = PREFIX_0 + "".join(rest0[: 498 - len(PREFIX_0)])

    level1 = first_level_chars()
    fixed = set(PREFIX_1) | set(PREFIX_2)
    others = [c for c in level1 if c not in fixed]
    best = ranked(others, scores)
    common = set(best[: 2500 - len(PREFIX_1)])
    less = set(best[2500 - len(PREFIX_1): 3500 - len(PREFIX_1) - len(PREFIX_2)])
    table1 = PREFIX_1 + "".join(c for c in level1 if c in common)
    table2 = PREFIX_2 + "".join(c for c in level1 if c in less)

    surnames = unique(SURNAMES)[:400]
    return [table0, table1, table2, table1 + table2, surnames, NUMERALS_5, NUMERALS_6]


def check(tables):
    sizes = [498, 2500, 1000, 3500, 400, 11, 15]
    prefixes = [PREFIX_0, PREFIX_1, PREFIX_2, PREFIX_1, "赵钱孙李周吴郑王冯陈褚卫", NUMERALS_5, NUMERALS_6]
    for k, table in enumerate(tables):
        if len(table) != sizes[k]:
            raise SystemExit(f"table {k}: {len(table)} characters, want {sizes[k]}")
        if not table.startswith(prefixes[k]):
            raise SystemExit(f"table {k} does not begin with {prefixes[k]}")
        if len(set(table)) != len(table):
            raise SystemExit(f"table {k} holds a character twice")
        for c in table:
            encoded = c.encode("gbk")
            if len(encoded) != 2 or encoded[0] < 0x81:
                raise SystemExit(f"table {k}: {c} is not a GBK double-byte character")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "chartables.txt")
    tables = build_tables()
    check(tables)
    with open(out_path, "wb") as f:
        f.write(b"".join(t.encode("gbk") + b"\n" for t in tables))
    print(f"{out_path}: tables of {', '.join(str(len(t)) for t in tables)} characters")


if __name__ == "__main__":
    main()
