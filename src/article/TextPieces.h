#pragma once
// Small text pieces shared by the article steps.

#include <string_view>

namespace sq {

// text without spaces at both ends; with whiteToo also without TAB, CR and LF.
inline std::string_view trimmed(std::string_view text, bool whiteToo = false)
{
    const auto blank = [whiteToo](char c) { return c == ' ' || (whiteToo && (c == '\t' || c == '\r' || c == '\n')); };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace sq
