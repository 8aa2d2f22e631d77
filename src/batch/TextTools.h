#pragma once
// The conversion of the pinyin converter window.

#include <string>
#include <string_view>

namespace sq {

struct PinyinToolOptions {
    int caseMode = 4; // PinyinCase: 1 首字母大写, 2 拼音首大写, 3 全部大写, 4 全部小写, 0 none
    bool initialsOnly = false; // "首拼模式"
    bool lettersOnly = false;  // "清除非字母": only letters (and the kept separators) remain
    bool keepSpaces = false;   // "保留空格" (with lettersOnly)
    bool keepBreaks = false;   // "保留换行" (with lettersOnly)
};

// toPinyin of text (lines joined by CR LF) with a space between syllables, then with lettersOnly
// every character but A-Z, a-z and the kept spaces and line breaks removed.
std::string pinyinToolText(std::string_view text, const PinyinToolOptions& options);

} // namespace sq
