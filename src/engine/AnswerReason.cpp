#include "engine/AnswerReason.h"

#include "support/Codecs.h"
#include "support/JsonDoc.h"
#include "support/TagMasker.h"
#include "support/TextHelpers.h"

namespace sq {

namespace {

// Line breaks and tabs as spaces: the reason stands at the end of one log line and in one report cell.
std::string oneLineText(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return text;
}

} // namespace

std::string answerReason(const std::string& answer)
{
    if (answer.empty())
        return "无应答（超时或连接断开）";
    // The back end's JSON answers carry their text in "msg" (login answers in "message", the answer
    // of its exception handler in "kp_error"), \u-escaped.
    for (const char* key : {"msg", "message", "kp_error"}) {
        const std::string text = JsonDoc::queryText(answer, key);
        if (!text.empty())
            return leftChars(oneLineText(jsonUnescape(text)), 200);
    }
    // A page (an error page of a gateway, a proxy or PHP): its text, white space runs as one space.
    TagMasker masker;
    std::string text;
    for (const char c : oneLineText(masker.mask(answer, {}, true)))
        if (c != ' ' || text.empty() || text.back() != ' ')
            text += c;
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "后台返回空白页";
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    return leftChars(text, 80);
}

} // namespace sq
