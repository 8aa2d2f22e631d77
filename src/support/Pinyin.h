#pragma once
// Chinese characters to Hanyu Pinyin in Latin letters without tone marks. The table covers the GB2312
// Chinese-character block (lead byte 0xB0-0xF7, trail byte 0xA1-0xFE); it is generated from the Unihan
// readings (tools/gen_pinyin.py), keeps the first reading of a character, and writes u-umlaut as "v" (lv, nv).

#include <string>
#include <string_view>

namespace sq {

// Pinyin of the character at the start of ch (lower case, no tone), or empty when that character lies
// outside the GB2312 Chinese block (ASCII, punctuation, full-width forms, GBK extension characters...).
std::string_view pinyinOf(std::string_view ch);

// Case modes of toPinyin.
enum PinyinCase : int {
    PinyinNone = 0,         // no conversion: the result is empty
    PinyinFirstCapital = 1, // first letter of the first syllable of the whole text capitalised
    PinyinEachCapital = 2,  // first letter of every syllable capitalised
    PinyinUpper = 3,        // every syllable in upper case
    PinyinLower = 4,        // every syllable in lower case
};

// Converts text line by line (lines end at CR LF, joined again by CR LF). Every character with a pinyin becomes
// its syllable (or only its first letter with initialsOnly), cased as caseMode says; other characters pass
// unchanged. The separator sets a syllable off from its neighbours but never starts or ends a line, and two
// neighbouring syllables get one separator between them.
std::string toPinyin(std::string_view text, int caseMode, bool initialsOnly = false, std::string_view separator = {});

} // namespace sq
