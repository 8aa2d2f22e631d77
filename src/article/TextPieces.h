#pragma once
// Small text pieces shared by the article steps.

#include <cstddef>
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

// The line of text that starts at pos: its end (CR LF or a lone LF excluded) and where the next line
// starts (text.size() + 1 when it is the last line). Lines end at CR LF; files written on this
// platform often end them with LF alone, which counts the same.
struct LineSpan {
    std::size_t end;
    std::size_t next;
};
inline LineSpan lineAt(std::string_view text, std::size_t pos)
{
    const std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos)
        return {text.size(), text.size() + 1};
    return {lf > pos && text[lf - 1] == '\r' ? lf - 1 : lf, lf + 1};
}

} // namespace sq
