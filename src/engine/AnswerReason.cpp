#include "engine/AnswerReason.h"

#include "support/Codecs.h"
#include "support/TagMasker.h"
#include "support/TextHelpers.h"

namespace sq {

std::string answerReason(const std::string& answer)
{
    if (answer.empty())
        return "无应答（超时或连接断开）";
    // The back end's JSON answers carry their text in "msg" (login answers in "message").
    for (const char* key : {"\"msg\":\"", "\"message\":\""}) {
        const auto at = answer.find(key);
        if (at == std::string::npos)
            continue;
        const auto start = at + std::char_traits<char>::length(key);
        const auto end = answer.find('"', start);
        if (end != std::string::npos && end > start)
            return jsonUnescape(answer.substr(start, end - start));
    }
    TagMasker masker;
    std::string text = masker.mask(answer, {}, true);
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "后台返回空白页";
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    return leftChars(text, 80);
}

} // namespace sq
