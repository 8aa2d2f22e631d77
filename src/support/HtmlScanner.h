#pragma once
// Finds elements of an HTML page by tag, attributes and content, and reads or sets attribute
// values inside the text of one tag. Works on GB18030 byte strings (see TextModel.h); searching is
// done on a lower-cased copy when case-insensitive, returned text always comes from the page bytes.

#include "support/RegexObject.h"

#include <string>
#include <string_view>
#include <vector>

namespace sq {

// The optional arguments of HtmlScanner::findElements, in their usual order.
struct ElementQuery {
    // Attribute names and the wanted value at the same index. An empty wanted value (or a missing
    // one) only asks for the attribute to be present.
    std::vector<std::string> attrNames;
    std::vector<std::string> attrValues;
    // "|"-separated items that must occur in the opening tag (all of them with allAttributes,
    // else any of them).
    std::string contentFilter;
    // A wanted value only has to be contained in the attribute's value (ignoring letter case).
    bool valueContains = false;
    // Every attribute test must pass (else one is enough).
    bool allAttributes = true;
    // -1: list mode (every element into the position lists); 0: the first element; n > 0: the nth.
    int nth = 0;
    bool caseInsensitive = true;
    // Only the text between the opening and the closing tag.
    bool innerOnly = false;
    // Without a tag name: consider only tags whose name begins with a letter.
    bool letterTagsOnly = false;
    // Return element text as it is, without normalising the spacing around "=".
    bool keepSpacing = false;
    // List mode: add to the position lists instead of starting them afresh.
    bool append = false;
};

class HtmlScanner {
public:
    HtmlScanner();

    // Empties the page buffers and the last element text (the position lists stay).
    void clear();

    // Scans html for elements of tag (every tag when empty). List mode (query.nth == -1) fills the
    // position lists and returns their number of entries as text; single mode returns the text of
    // the element asked for (empty when there is none) and remembers it as the last element text.
    std::string findElements(std::string_view html, std::string_view tag, const ElementQuery& query = {});
    // findElements in list mode for each tag of a "|"-separated list, appending from the second tag
    // on (query.append applies to the first). Returns the number of entries.
    int findElementsOfTags(std::string_view html, std::string_view tags, const ElementQuery& query = {});

    int elementCount() const;
    // Text of element i (1-based) as it stands in the page; unless raw, with normalised spacing.
    // Empty when i is outside 1 .. elementCount().
    std::string elementText(int i, bool raw = false) const;
    // 1-based first and last byte position of element i in the page; -1 outside the range. An
    // element with empty inner text (innerOnly) has last = first - 1.
    long elementStart(int i) const;
    long elementEnd(int i) const;
    const std::string& lastElementText() const { return m_lastText; }

    // The value of attribute name inside tagText (read mode), trimmed of spaces; empty when absent.
    std::string attributeValue(std::string_view tagText, std::string_view name) const;
    // With set, replaces the attribute's value by newValue in tagText (adding the attribute when
    // the tag lacks it) and returns the changed text; without set, reads as above.
    std::string attributeValue(std::string& tagText, std::string_view name, std::string_view newValue,
                               bool set) const;

    // Every "=" with up to ten half-width or full-width spaces on either side becomes a bare "=".
    std::string normaliseSpacing(std::string_view text) const;

private:
    std::string m_page;
    std::string m_lower;
    std::vector<long> m_starts; // 0-based first byte
    std::vector<long> m_ends;   // 0-based one past the last byte
    std::string m_lastText;
    RegexObject m_spacing;
};

} // namespace sq
