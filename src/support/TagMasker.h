#pragma once
// Takes the HTML tags out of a text, replacing each by a placeholder, and puts them back later; and
// tells where a text's markup lies, so steps that must touch only visible text can keep out of it.
// Works on GB18030 byte strings (see TextModel.h).

#include <string>
#include <string_view>
#include <vector>

namespace sq {

// One stretch of markup, as byte offsets [begin, end) of the scanned text.
struct MarkupSpan {
    enum Kind {
        Tag,      // "<" name ... ">"; quoted attribute values may hold ">" (<img alt="a>b">)
        Comment,  // "<!--" ... "-->"
        RawText,  // a whole script or style element: its content is not text
        Head,     // a whole head element (its tags also have spans of their own)
        Link,     // a whole a element, link text included (its tags also have spans of their own)
        Entity,   // a character reference: "&nbsp;", "&#20013;", "&#x4E2D;"
    };
    std::size_t begin;
    std::size_t end;
    Kind kind;
};

class TagMasker {
public:
    // Every stretch of markup of text, ordered by begin. Head and link spans enclose the spans of
    // their own tags; nothing inside a comment or a script or style element has a span of its own.
    // A "<" that does not open a tag, comment or end tag ("1 < 2") and an "&" that does not start a
    // complete reference are text. An element that is never closed runs to the end of the text.
    static std::vector<MarkupSpan> markupSpans(std::string_view text);

    // True for the span kinds that are not visible text (tags, comments, script and style, the head).
    static bool hidesText(MarkupSpan::Kind kind) { return kind != MarkupSpan::Link && kind != MarkupSpan::Entity; }

    // Used when mask is given an empty placeholder: ten bytes of value 0xFF.
    static std::string defaultPlaceholder();

    // Replaces every tag ("<" ... ">") of text by placeholder (the default one when empty) and
    // returns the result. Unless discard, the tags are kept for restore (replacing those of an
    // earlier mask). With discard and an empty placeholder the tags are simply removed.
    std::string mask(std::string_view text, std::string_view placeholder = {}, bool discard = false);

    // Puts the kept tags back, each in place of the placeholder at its position (the first
    // placeholder gets the first tag of the masked text). Placeholders beyond the kept tags stay.
    // Tags left over (the text lost placeholders) are appended in their order with
    // appendLeftovers, else dropped.
    std::string restore(std::string_view text, bool appendLeftovers = false) const;

    // The tags kept by the last mask, from the end of the text towards its beginning.
    const std::vector<std::string>& keptTags() const { return m_tags; }

private:
    std::string m_placeholder;
    std::vector<std::string> m_tags;
};

} // namespace sq
