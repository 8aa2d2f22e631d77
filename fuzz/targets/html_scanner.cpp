// HtmlScanner::findElements in list and single mode and attributeValue (read and set) on any page.

#include "FuzzInput.h"
#include "support/HtmlScanner.h"

using namespace sq;
using sq::fuzz::check;

// The input's layout is a flags byte, an nth byte, then four fields (tag, attribute name,
// attribute value, content filter), with all remaining bytes as the page.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    const std::uint8_t flags = in.byte();
    const std::uint8_t nth = in.byte();
    const std::string tag(in.field());
    const std::string attrName(in.field());
    const std::string attrValue(in.field());
    const std::string filter(in.field());
    const std::string page(in.rest());

    ElementQuery q;
    if (!attrName.empty()) {
        q.attrNames = {attrName};
        q.attrValues = {attrValue};
    }
    q.contentFilter = filter;
    q.valueContains = flags & 1;
    q.allAttributes = flags & 2;
    q.caseInsensitive = flags & 4;
    q.innerOnly = flags & 8;
    q.letterTagsOnly = flags & 16;
    q.keepSpacing = flags & 32;

    HtmlScanner scanner;
    // With nth at -1 the query runs in list mode, so elementCount and the per-element positions
    // below come from this scan.
    q.nth = -1;
    scanner.findElements(page, tag, q);
    const long pageSize = static_cast<long>(page.size());
    for (int i = 1; i <= scanner.elementCount(); ++i) {
        const long first = scanner.elementStart(i);
        const long last = scanner.elementEnd(i);
        // Positions are 1-based and inclusive, so an element over the page's first five bytes
        // gives first 1 and last 5; last may be first - 1 for an empty element.
        check(first >= 1 && last <= pageSize && last >= first - 1, "element positions inside the page");
        const std::string raw = scanner.elementText(i, true);
        check(raw == page.substr(first - 1, last - first + 1), "raw element text is the page's bytes");
        scanner.elementText(i);
        // Only the first nine elements are checked, which keeps each run short on pages with many
        // matches.
        if (i > 8)
            break;
    }

    // nth % 4 asks single mode for one of the first four matches, numbered 0 to 3.
    q.nth = nth % 4;
    const std::string element = scanner.findElements(page, tag, q);
    scanner.attributeValue(std::string_view(element), attrName);
    std::string edited = element;
    scanner.attributeValue(edited, attrName, attrValue, true);
    // The set value must appear only when neither it nor the name holds quotes, spaces or markup
    // characters and the element holds no quote or '=', so no other parse of the tag can hide it.
    if (!attrName.empty() && attrValue.find_first_of("\"' >") == std::string::npos && !attrValue.empty() &&
        attrName.find_first_of("\"' =<>") == std::string::npos && element.find_first_of("\"'=") == std::string::npos)
        check(edited.find(attrValue) != std::string::npos, "a set attribute value is in the tag");
    scanner.findElementsOfTags(page, tag, q);
    return 0;
}
