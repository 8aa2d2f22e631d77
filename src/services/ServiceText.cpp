/*
 * Stateless text steps shared by the service clients, each working only on its arguments.
 * keywordSource builds a request text from title and body, collectWords joins the items of a JSON
 * answer, and writeBackBoth stores a result. applyCharLimit cuts a rewrite request at a character
 * count, and splitTitleBody divides an answer at a separator. findText positions are 1-based and
 * are used directly as byte offsets after subtracting one.
 */
#include "services/ServiceText.h"

#include "support/JsonDoc.h"
#include "support/RegexObject.h"
#include "support/TagMasker.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

namespace sq {

// Target 0 returns the title as it is, tags and whitespace included. The body is masked only for
// the other targets.
std::string keywordSource(const std::string& title, const std::string& body, int target, bool removeBodyWhitespace)
{
    if (target == 0)
        return title;
    TagMasker masker;
    std::string bare = masker.mask(body, {}, true);
    if (removeBodyWhitespace)
        bare = RegexObject("\\s").replace(bare, "");
    // Any target other than 0 or 1 gives the combined form, so 5 behaves like 2.
    return target == 1 ? bare : title + "\r\n" + bare;
}

std::string collectWords(const JsonDoc& doc, const std::string& arrayPath, const std::string& suffix, int maxWords,
                         bool* limitReached)
{
    std::string words;
    const int count = doc.countItems(arrayPath);
    // Items are numbered from 1. For example, count 3 with maxWords 2 yields "a,b". The limit is
    // checked after appending, so count 2 with maxWords 2 also sets *limitReached. The flag is
    // never reset to false, so the caller must initialise it.
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            words += ',';
        words += doc.getText(arrayPath + ".[" + std::to_string(i) + "]" + suffix);
        if (maxWords >= 1 && i >= maxWords) {
            if (limitReached)
                *limitReached = true;
            break;
        }
    }
    return words;
}

void writeBackBoth(std::string& title, std::string& body, int target, const std::string& text)
{
    // Any target other than 0 or 1 writes both fields.
    if (target != 1)
        title = text;
    if (target != 0)
        body = text;
}

LimitedText applyCharLimit(const std::string& text, long limit, int overLimitMode)
{
    const long count = charCount(text, kEachBreak);
    // Mode 0, or any mode other than 1 and 2, returns the whole text with an empty rest even above
    // the limit. For example, with limit 5000 a 5003-character text in mode 2 sends 5000
    // characters and keeps 3 as rest.
    if (count <= limit || (overLimitMode != 1 && overLimitMode != 2))
        return {text, {}};
    LimitedText out;
    out.send = leftChars(text, limit, kEachBreak);
    // The rest starts where the sent part ends, so nothing is lost or doubled at the cut.
    if (overLimitMode == 2)
        out.rest = text.substr(out.send.size());
    return out;
}

void splitTitleBody(const std::string& text, std::string_view separator, std::string& title, std::string& body)
{
    // findText matches at character starts only: a backslash can be the trail byte of a character.
    const long at = findText(text, separator);
    // A result below 1 means the separator was not found, which includes empty text. For example,
    // "T\r\nB" split at "\r\n" gives at 2, title "T" and body "B". A separator at the very start
    // gives an empty title.
    if (at < 1) {
        title.clear();
        body = text;
        return;
    }
    title = text.substr(0, static_cast<std::size_t>(at) - 1);
    body = text.substr(static_cast<std::size_t>(at) - 1 + separator.size());
}

} // namespace sq
