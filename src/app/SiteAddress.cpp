/*
 * Reduces an address to its bare host and path: spaces, scheme prefixes, every "//", outer slashes
 * and outer white space are removed, in that order.
 */
#include "app/SiteProfile.h"

#include "support/TextHelpers.h"

namespace sq {

std::string bareSiteAddress(std::string_view text)
{
    std::string s = replaceAll(text, " ", "");
    // Item by item: "http://", then "https://", then "//", letter case ignored.
    s = replaceEach(s, "http://|https://|//", "", false);
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && s[start] == '/')
        ++start;
    s.erase(0, start);
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && isSpace(s.back()))
        s.pop_back();
    start = 0;
    while (start < s.size() && isSpace(s[start]))
        ++start;
    return s.substr(start);
}

} // namespace sq
