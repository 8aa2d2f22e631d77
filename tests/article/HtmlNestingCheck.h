#pragma once
// A strict HTML nesting checker for tests of the steps that write into HTML bodies, independent of the
// code under test (regular expressions, no implied end tags). It reports an end tag that does not
// close the innermost open element, an element left open, a block element inside a p or a heading,
// text standing directly in ul, ol, table, tbody or tr, and, when asked, text outside every element.

#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace sq::test {

inline std::vector<std::string> nestingErrors(const std::string& html, bool textOnlyInElements)
{
    static const std::set<std::string> voids{"br", "img", "hr", "input", "meta", "link"};
    static const std::set<std::string> blocks{"p",  "div", "h1",         "h2",     "h3",      "h4",     "h5", "h6",
                                              "ul", "ol",  "li",         "table",  "tbody",   "tr",     "td", "th",
                                              "hr", "pre", "blockquote", "figure", "section", "article"};
    static const std::set<std::string> phrasingOnly{"p", "h1", "h2", "h3", "h4", "h5", "h6"};
    static const std::set<std::string> noText{"ul", "ol", "table", "thead", "tbody", "tfoot", "tr"};
    static const std::regex token(
        R"(<!--[\s\S]*?-->|<(script|style)\b[\s\S]*?</\1>|<(/?)([A-Za-z][A-Za-z0-9]*)[^>]*?(/?)>)", std::regex::icase);
    std::vector<std::string> open;
    std::vector<std::string> errors;
    const auto text = [&](std::size_t from, std::size_t to) {
        std::string t = html.substr(from, to - from);
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
            t.pop_back();
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front())))
            t.erase(0, 1);
        if (t.empty())
            return;
        if (open.empty()) {
            if (textOnlyInElements)
                errors.push_back("text outside every element: " + t);
        } else if (noText.count(open.back())) {
            errors.push_back("text directly in <" + open.back() + ">: " + t);
        }
    };
    std::size_t pos = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), token); it != std::sregex_iterator(); ++it) {
        const auto at = static_cast<std::size_t>(it->position());
        text(pos, at);
        pos = at + static_cast<std::size_t>(it->length());
        if ((*it)[3].length() == 0)
            continue; // a comment, script or style element
        std::string name = (*it)[3].str();
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((*it)[2] == "/") {
            if (open.empty() || open.back() != name)
                errors.push_back("</" + name + "> closes " + (open.empty() ? "nothing" : "<" + open.back() + ">"));
            else
                open.pop_back();
            continue;
        }
        if (blocks.count(name))
            for (const std::string& outer : open)
                if (phrasingOnly.count(outer))
                    errors.push_back("<" + name + "> inside <" + outer + ">");
        if (!voids.count(name) && (*it)[4] != "/")
            open.push_back(name);
    }
    text(pos, html.size());
    for (const std::string& name : open)
        errors.push_back("<" + name + "> never closed");
    return errors;
}

} // namespace sq::test
