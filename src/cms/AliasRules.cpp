#include "cms/AliasRules.h"

#include "support/TextModel.h"

namespace sq {

std::string acceptedAlias(std::string_view text)
{
    // Character by character: the trail bytes of a double-byte character (長 is 0x E9 4C) and the
    // digits inside a four-byte one are no letters of their own.
    std::string out;
    for (std::size_t i = 0; i < text.size() && out.size() < kMaxAliasLength;) {
        const std::size_t len = charLengthAt(text, i);
        const char c = text[i];
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (len == 1 && word)
            out += c;
        i += len;
    }
    return out;
}

bool aliasRefusedAsTaken(std::string_view answer)
{
    // "分类别名已经被使用", "已经被其它分类别名使用", "已经被其它内容别名使用", "已经被标签URL使用",
    // "已经被评论URL使用" and "不允许使用保留关键词".
    return answer.find("已经被") != std::string_view::npos || answer.find("保留关键词") != std::string_view::npos;
}

std::string aliasWithSuffix(std::string_view alias, std::string_view suffix)
{
    const std::size_t room = kMaxAliasLength > suffix.size() + 1 ? kMaxAliasLength - suffix.size() - 1 : 0;
    return std::string(alias.substr(0, room)) + "_" + std::string(suffix);
}

} // namespace sq
