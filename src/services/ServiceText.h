#pragma once
// Text steps the service clients share: the source text of a keyword request, byte cuts that keep
// characters whole (wholeCharsPrefix of the text model), the word list of an answer, the write-back of results and the character limit
// of the rewriting services. Internal text (GB18030) throughout.

#include "support/TextModel.h"

#include <string>
#include <string_view>

namespace sq {

class JsonDoc;

// What a keyword request is made of: the title (target 0), the body without its HTML tags
// (target 1), or title, CR LF and that body (target 2). removeBodyWhitespace also deletes every
// whitespace character of the body part.
std::string keywordSource(const std::string& title, const std::string& body, int target, bool removeBodyWhitespace);

// getText of arrayPath.[i] + suffix for i = 1 .. the array's count, joined by ","; it stops once i
// reaches maxWords (when 1 or more), and then sets *limitReached.
std::string collectWords(const JsonDoc& doc, const std::string& arrayPath, const std::string& suffix, int maxWords,
                         bool* limitReached = nullptr);

// text into the title (target 0), the body (target 1) or both (target 2).
void writeBackBoth(std::string& title, std::string& body, int target, const std::string& text);

// The text a rewriting service gets under its character limit (every CR and LF counts):
// mode 0 sends everything; 1 and 2 send the first `limit` characters, and mode 2 keeps the rest.
struct LimitedText {
    std::string send;
    std::string rest;
};
LimitedText applyCharLimit(const std::string& text, long limit, int overLimitMode);

// Splits text at the first separator: title before it, body after it. Without a separator the title
// is empty and the whole text is the body.
void splitTitleBody(const std::string& text, std::string_view separator, std::string& title, std::string& body);

} // namespace sq
