#include "cms/AliasRules.h"

namespace sq {

std::string acceptedAlias(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (word && out.size() < kMaxAliasLength)
            out += c;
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
