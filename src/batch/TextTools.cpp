#include "batch/TextTools.h"

#include "support/Pinyin.h"
#include "support/TextModel.h"

namespace sq {

std::string pinyinToolText(std::string_view text, const PinyinToolOptions& options)
{
    const std::string converted = toPinyin(text, options.caseMode, options.initialsOnly, " ");
    if (!options.lettersOnly)
        return converted;
    std::string kept;
    // Character by character, so a trail byte that looks like a letter never survives its character.
    for (std::size_t i = 0; i < converted.size(); i += charLengthAt(converted, i)) {
        const char c = converted[i];
        if (charLengthAt(converted, i) > 1)
            continue;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || (options.keepSpaces && c == ' ') || (options.keepBreaks && (c == '\r' || c == '\n')))
            kept += c;
    }
    return kept;
}

} // namespace sq
