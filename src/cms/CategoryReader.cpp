/*
 * Reads category entries from the cid drop-down of an add-article page. The select is located,
 * each option's value becomes the id, and its visible text is cleaned into a name and a depth. Two
 * local helpers parse the value and trim the name character by character.
 */
#include "cms/CategoryReader.h"

#include "support/Codecs.h"
#include "support/HtmlScanner.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <cctype>

namespace sq {

namespace {

// Leading decimal digits after optional spaces; -1 when there are none.
int leadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    long long value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
        // Going above INT_MAX counts as no number, so a huge value is skipped like any other
        // non-number rather than wrapping. " 12abc" gives 12.
        if (value > 2147483647)
            return -1;
    }
    return digits == 0 ? -1 : static_cast<int>(value);
}

// Trims half-width and full-width spaces at both ends, walking whole characters.
std::string trimSpaces(const std::string& text)
{
    const std::string full = "　";
    std::size_t begin = std::string::npos;
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Stepping by whole characters lets the full-width space be compared as one unit and keeps
        // a multi-byte character from being cut at either end.
        const std::size_t len = charLengthAt(text, i);
        const bool space = text[i] == ' ' || text[i] == '\t' || text.compare(i, len, full) == 0;
        if (!space) {
            if (begin == std::string::npos)
                begin = i;
            end = i + len;
        }
        i += len;
    }
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

} // namespace

std::vector<CategoryEntry> parseCategoryOptions(std::string_view page, const std::atomic<bool>* stop)
{
    std::vector<CategoryEntry> entries;
    HtmlScanner scanner;
    ElementQuery selectQuery;
    selectQuery.attrNames = {"id", "name"};
    selectQuery.attrValues = {"cid", "cid"};
    const std::string select = scanner.findElements(page, "select", selectQuery);
    if (select.empty())
        return entries;

    ElementQuery optionQuery;
    optionQuery.nth = -1;
    scanner.findElements(select, "option", optionQuery);
    const int count = scanner.elementCount();
    for (int i = 1; i <= count; ++i) {
        if (stop && stop->load())
            break;
        const std::string option = scanner.elementText(i);
        const int cid = leadingNumber(scanner.attributeValue(option, "value"));
        // Covers both a value of 0 and a value with no leading digits (-1).
        if (cid <= 0)
            continue;
        std::string raw = replaceAll(decodeHtmlEntities(textBetween(option, ">", "<")), "|─", "");
        CategoryEntry entry;
        entry.cid = cid;
        // A "disabled" found anywhere in the option's markup marks the entry disabled.
        entry.disabled = findText(option, "disabled", 1, true) > 0;
        entry.level = static_cast<int>(countOccurrences(raw, "　")) + 1;
        entry.name = trimSpaces(raw);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<CategoryEntry> readCategories(CmsSite& site, const std::atomic<bool>* stop)
{
    // A failed request still yields a body that is passed on; without a cid select it parses to no
    // entries.
    return parseCategoryOptions(adminRequest(site, "/index.php?u=article-add&r=1460714789819").body, stop);
}

} // namespace sq
