/*
 * Tests HtmlScanner, which finds elements by tag name, attributes and content. A search either
 * returns one element's text or, with nth = -1, returns a count and keeps a numbered list read
 * through elementText, elementStart and elementEnd. An element's end is found by balancing
 * openings and closings of the same tag; one without a balanced end is its opening tag alone. The
 * scanner also reads and sets attribute values and normalises spacing around equals signs. It
 * keeps results between calls, so the order of calls within a test matters.
 */
#include "support/HtmlScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sq {
namespace {

// nth = -1 selects list mode: findElements returns the number of matches as text and keeps each
// match for elementText.
ElementQuery listAll()
{
    ElementQuery q;
    q.nth = -1;
    return q;
}

TEST(HtmlScanner, NestedElementsInListMode)
{
    const std::string page = "<body><div id=\"a\">x<div>y</div>z</div><div>w</div></body>";
    HtmlScanner scanner;
    EXPECT_EQ(scanner.findElements(page, "div", listAll()), "3");
    ASSERT_EQ(scanner.elementCount(), 3);
    // Indices start at 1, and 0 or an index past the count gives empty text. Elements are listed
    // by their opening tags, so the outer div precedes the one nested in it.
    EXPECT_EQ(scanner.elementText(1), "<div id=\"a\">x<div>y</div>z</div>");
    EXPECT_EQ(scanner.elementText(2), "<div>y</div>");
    EXPECT_EQ(scanner.elementText(3), "<div>w</div>");
    // Start and end are 1-based and inclusive: the div begins at byte offset 6, after "<body>", so
    // its position is 7, and its 32 bytes end at position 38.
    EXPECT_EQ(scanner.elementStart(1), 7);
    EXPECT_EQ(scanner.elementEnd(1), 38);
    EXPECT_EQ(scanner.elementText(0), "");
    EXPECT_EQ(scanner.elementText(4), "");

    ElementQuery inner = listAll();
    inner.innerOnly = true;
    EXPECT_EQ(scanner.findElements(page, "div", inner), "3");
    // innerOnly keeps only the text between the opening and closing tags.
    EXPECT_EQ(scanner.elementText(1), "x<div>y</div>z");
    EXPECT_EQ(scanner.elementText(2), "y");

    // append adds to the lists; a list-mode call without it starts afresh.
    ElementQuery more = listAll();
    more.append = true;
    // append adds the single body to the 3 divs kept from the call before, giving 4.
    EXPECT_EQ(scanner.findElements(page, "body", more), "4");
    EXPECT_EQ(scanner.findElements(page, "body", listAll()), "1");
}

TEST(HtmlScanner, ElementEnds)
{
    HtmlScanner scanner;
    // No closing tag: the opening tag alone.
    EXPECT_EQ(scanner.findElements("<p class=\"x\">text and more", "p"), "<p class=\"x\">");
    // An unbalanced nesting also leaves the opening tag alone.
    EXPECT_EQ(scanner.findElements("<div>a<div>b</div>", "div"), "<div>");
    // "/>" ends the element at once; its inner text is empty.
    EXPECT_EQ(scanner.findElements("<img src=\"a.jpg\"/><p>x</p>", "img"), "<img src=\"a.jpg\"/>");
    ElementQuery inner;
    inner.innerOnly = true;
    // A self-closed element's inner text is empty even when a closing tag follows, because "/>"
    // already ended it.
    EXPECT_EQ(scanner.findElements("<img src=\"a.jpg\"/></img>", "img", inner), "");
    EXPECT_EQ(scanner.findElements("<a href=x>link <b>b</b></a>", "a", inner), "link <b>b</b>");
    // lastElementText holds the text of the latest single-element search and is emptied when that
    // search finds nothing.
    EXPECT_EQ(scanner.lastElementText(), "link <b>b</b>");
    // Nothing found.
    EXPECT_EQ(scanner.findElements("<p>x</p>", "table"), "");
    EXPECT_EQ(scanner.lastElementText(), "");
}

TEST(HtmlScanner, ElementEndsOfOddNestings)
{
    struct Case {
        std::string page, tag;
        std::vector<std::string> elements;
    };
    // Each case lists the expected raw texts in list order. In "<b><b></b></b></b><b>" the outer b
    // pairs with the second closing and the inner b with the first. The third closing matches
    // nothing, and the last b has no end, so it stands alone.
    const Case cases[] = {
        // A closing inside the opening tag itself does not end the element.
        {"<a</a> x</a>", "a", {"<a</a> x</a>"}},
        {"<div><div></div>", "div", {"<div>", "<div></div>"}},
        {"<b><b></b></b></b><b>", "b", {"<b><b></b></b>", "<b></b>", "<b>"}},
        // An opening inside an attribute value counts as nesting.
        {"<a x=\"<a\">t</a></a>", "a", {"<a x=\"<a\">t</a></a>", "<a\">t</a>"}},
        {"</p><p>1<p>2</p>3</p><p>", "p", {"<p>1<p>2</p>3</p>", "<p>2</p>", "<p>"}},
        {"<ab><a>x</a></ab>", "a", {"<a>x</a>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        HtmlScanner scanner;
        scanner.findElements(c.page, c.tag, listAll());
        std::vector<std::string> found;
        for (int i = 1; i <= scanner.elementCount(); ++i)
            found.push_back(scanner.elementText(i, true));
        EXPECT_EQ(found, c.elements);
    }
}

TEST(HtmlScanner, LargePageOfUnclosedElements)
{
    // Thousands of rows that never close, then two that do: each unclosed row is its opening tag
    // alone. (Finding each end by a scan to the page's end once made such a page take minutes.)
    std::string page;
    for (int i = 0; i < 20000; ++i)
        page += "<tr><td>" + std::to_string(i);
    page += "<tr>a</tr><tr>b</tr>";
    HtmlScanner scanner;
    EXPECT_EQ(scanner.findElements(page, "tr", listAll()), "20002");
    EXPECT_EQ(scanner.elementText(1), "<tr>");
    EXPECT_EQ(scanner.elementText(20000), "<tr>");
    EXPECT_EQ(scanner.elementText(20001), "<tr>a</tr>");
    EXPECT_EQ(scanner.elementText(20002), "<tr>b</tr>");
    // Openings whose tags all end at the last ">".
    std::string opens;
    for (int i = 0; i < 30000; ++i)
        opens += "<a";
    // The 30000 "<a" openings share one ">", yet each is counted as an element of its own.
    EXPECT_EQ(scanner.findElements(opens + ">", "a", listAll()), "30000");
}

TEST(HtmlScanner, TagNameMustEndWhereThePatternEnds)
{
    HtmlScanner scanner;
    const std::string page = "<body><br><b1>no</b1><b>yes</b></body>";
    // "<br>" and "<b1>" are skipped because the name must end right after "b", so only "<b>"
    // matches.
    EXPECT_EQ(scanner.findElements(page, "b"), "<b>yes</b>");
    EXPECT_EQ(scanner.findElements(page, "b", listAll()), "1");
    // Letter case: found in either case unless asked otherwise; the page's own case comes back.
    EXPECT_EQ(scanner.findElements("<DIV Class=A>x</DIV>", "div"), "<DIV Class=A>x</DIV>");
    ElementQuery exact;
    exact.caseInsensitive = false;
    // With caseInsensitive off, "<DIV>" is passed over and the lower-case div is returned.
    EXPECT_EQ(scanner.findElements("<DIV>x</DIV><div>y</div>", "div", exact), "<div>y</div>");
    EXPECT_EQ(scanner.findElements("<bR><b>z</b>", "b", exact), "<b>z</b>");
}

TEST(HtmlScanner, AttributeTestsInTheirForms)
{
    struct Case {
        const char* page;
        const char* name;
        const char* value;
        bool contains;
        bool found;
    };
    // Each case gives an empty tag name, so any element qualifies by name. The value is compared
    // regardless of case and trimmed of surrounding spaces, whether in double, single or no
    // quotes. valueContains turns an exact match into a substring match. xname does not count as
    // name, and an empty value requires only that the attribute be present.
    const Case cases[] = {
        {"<input name=\"FORM_HASH\" value=\"1\">", "name", "form_hash", false, true},
        {"<input name='FORM_HASH' value=1>", "name", "FORM_HASH", false, true},
        {"<input value=1 name=FORM_HASH>", "name", "FORM_HASH", false, true},
        {"<input name=FORM_HASH value=1>", "name", "FORM_HASH", false, true},
        {"<input NAME=\" FORM_HASH \">", "name", "FORM_HASH", false, true},
        {"<input name=\"FORM_HASH2\">", "name", "FORM_HASH", false, false},
        {"<input name=\"FORM_HASH2\">", "name", "form_hash", true, true},
        {"<input name=\"other\">", "name", "FORM_HASH", true, false},
        {"<input xname=\"FORM_HASH\">", "name", "FORM_HASH", false, false},
        {"<img alt=\"\" src=\"a.jpg\">", "src", "", false, true},
        {"<img alt=\"\">", "src", "", false, false},
    };
    HtmlScanner scanner;
    for (const Case& c : cases) {
        ElementQuery q;
        q.attrNames = {c.name};
        q.attrValues = {c.value};
        q.valueContains = c.contains;
        const std::string found = scanner.findElements(c.page, "", q);
        EXPECT_EQ(!found.empty(), c.found) << c.page;
    }
}

TEST(HtmlScanner, SeveralAttributesAllOrAny)
{
    const std::string page = "<select id=\"cid\" name=\"x\">1</select><select id=\"cid\" name=\"cid\">2</select>";
    HtmlScanner scanner;
    ElementQuery q;
    q.attrNames = {"id", "name"};
    q.attrValues = {"cid", "cid"};
    // By default every listed attribute must match, so only the second select passes. With
    // allAttributes false the first select matching any of them is returned; once the first value
    // becomes "none", only name=cid can decide.
    EXPECT_EQ(scanner.findElements(page, "select", q), "<select id=\"cid\" name=\"cid\">2</select>");
    q.allAttributes = false;
    EXPECT_EQ(scanner.findElements(page, "select", q), "<select id=\"cid\" name=\"x\">1</select>");
    q.attrValues = {"none", "cid"};
    EXPECT_EQ(scanner.findElements(page, "select", q), "<select id=\"cid\" name=\"cid\">2</select>");
}

TEST(HtmlScanner, NthElementAndContentFilter)
{
    const std::string page = "<table><tr><td><a class=\"but3\" href=\"e1\">edit</a> <a class=\"but3\" href=\"v1\">view</a>"
                             "<a class=\"but2\" href=\"d1\">del</a></td></tr></table>";
    HtmlScanner scanner;
    ElementQuery q;
    q.attrNames = {"class"};
    q.attrValues = {"but3"};
    // nth counts only the elements that pass the filters, starting from 1. The second but3 link is
    // view, and there is no third, so the result is empty.
    q.nth = 2;
    EXPECT_EQ(scanner.findElements(page, "a", q), "<a class=\"but3\" href=\"v1\">view</a>");
    q.nth = 3;
    EXPECT_EQ(scanner.findElements(page, "a", q), "");

    // The content filter looks at the opening tag: all items, or any item when attributes need not all pass.
    ElementQuery content;
    // The filter's items are split by "|" and looked for in the opening tag; by default all must
    // occur, so only the del link has both. With allAttributes false one item is enough, and "V1"
    // finds v1, so case is ignored.
    content.contentFilter = "href|d1";
    EXPECT_EQ(scanner.findElements(page, "a", content), "<a class=\"but2\" href=\"d1\">del</a>");
    content.contentFilter = "zzz|V1";
    content.allAttributes = false;
    EXPECT_EQ(scanner.findElements(page, "a", content), "<a class=\"but3\" href=\"v1\">view</a>");
}

TEST(HtmlScanner, EveryTagAndLetterTagsOnly)
{
    const std::string page = "<!-- note --><p>x<br>y</p><?xml x?>";
    HtmlScanner scanner;
    ElementQuery letters = listAll();
    letters.letterTagsOnly = true;
    // With an empty name every tag counts, comments and processing instructions included, giving
    // 4. letterTagsOnly keeps tags whose name starts with a letter, leaving p and br; br has no
    // closing tag, so it is its opening tag alone.
    EXPECT_EQ(scanner.findElements(page, "", letters), "2");
    EXPECT_EQ(scanner.elementText(1), "<p>x<br>y</p>");
    EXPECT_EQ(scanner.elementText(2), "<br>");
    EXPECT_EQ(scanner.findElements(page, "", listAll()), "4");
    EXPECT_EQ(scanner.elementText(1), "<!-- note -->");

    // findElementsOfTags takes names split by "|" and returns the count as a number, listing
    // elements in page order.
    EXPECT_EQ(scanner.findElementsOfTags("<a href=1>a</a><img src=2><a href=3>b</a>", "a|img"), 3);
    EXPECT_EQ(scanner.elementText(3), "<img src=2>");
}

TEST(HtmlScanner, SpacingAroundEqualsIsNormalised)
{
    HtmlScanner scanner;
    // Spacing on either side of each =, including a line break, is removed, while spacing
    // elsewhere, as between "b" and c, is kept.
    EXPECT_EQ(scanner.normaliseSpacing("a = \"b\" c\xA1\xA1=\xA1\xA1 d\r\n=e"), "a=\"b\" c=d=e");
    const std::string page = "<input name = \"FORM_HASH\"  value =\t'abc'>";
    ElementQuery q;
    // Returned text is normalised by default, and keepSpacing returns the page text as it stands.
    // In list mode, elementText with true gives the raw text and without it the normalised text.
    EXPECT_EQ(scanner.findElements(page, "input", q), "<input name=\"FORM_HASH\"  value='abc'>");
    q.keepSpacing = true;
    EXPECT_EQ(scanner.findElements(page, "input", q), page);
    EXPECT_EQ(scanner.findElements(page, "input", listAll()), "1");
    EXPECT_EQ(scanner.elementText(1, true), page);
    EXPECT_EQ(scanner.elementText(1), "<input name=\"FORM_HASH\"  value='abc'>");
}

TEST(HtmlScanner, ReadAttributeValue)
{
    struct Case {
        const char* tag;
        const char* name;
        const char* expected;
    };
    // Values are read in double, single or no quotes and trimmed, and names match regardless of
    // case but only whole, so data-value and data-href are passed over. The input need not be a
    // tag: a bare attribute list or text containing title="..." also works. A missing attribute
    // gives an empty string.
    const Case cases[] = {
        {"<input name=\"FORM_HASH\" value=\"abc123\">", "value", "abc123"},
        {"<input value='abc' name=x>", "value", "abc"},
        {"<option value=12 selected>", "value", "12"},
        {"<option value=12>", "value", "12"},
        {"<option VALUE=\" 7 \">", "value", "7"},
        {"<option value=\"\" data-value=\"9\">", "value", ""},
        {"value=\"start\" x=1", "value", "start"},
        {"<a data-href=\"a\" href=\"b\">", "href", "b"},
        {"<a title=\"x\">", "href", ""},
        {"<p>中文 title=\"标题\"</p>", "title", "标题"},
    };
    HtmlScanner scanner;
    for (const Case& c : cases)
        EXPECT_EQ(scanner.attributeValue(c.tag, c.name), c.expected) << c.tag;
}

TEST(HtmlScanner, SetAttributeValue)
{
    struct Case {
        const char* tag;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"<img src=\"a.jpg\">", "src", "<img src=\"new\">"},
        {"<img src='a.jpg'>", "src", "<img src='new'>"},
        {"<a href=x title=y>", "href", "<a href=new title=y>"},
        {"<img alt=\"\">", "alt", "<img alt=\"new\">"},
        // A tag that lacks the attribute gets it, before "/>" or ">".
        {"<img src=\"a.jpg\">", "alt", "<img src=\"a.jpg\" alt=\"new\">"},
        {"<img src=\"a.jpg\" />", "alt", "<img src=\"a.jpg\"  alt=\"new\"/>"},
    };
    HtmlScanner scanner;
    for (const Case& c : cases) {
        std::string tag = c.tag;
        // With set true the value is replaced in the tag string itself, which is also returned,
        // keeping its quote style. A missing attribute is added in double quotes with a leading
        // space before "/>" or ">"; the space already before "/>" stays, giving two spaces.
        EXPECT_EQ(scanner.attributeValue(tag, c.name, "new", true), c.expected) << c.tag;
        EXPECT_EQ(tag, c.expected);
    }
    // Without set the call only reads.
    std::string tag = "<img src=\"a.jpg\">";
    // Without set the call returns the current value and leaves the tag unchanged.
    EXPECT_EQ(scanner.attributeValue(tag, "src", "new", false), "a.jpg");
    EXPECT_EQ(tag, "<img src=\"a.jpg\">");
}

TEST(HtmlScanner, ClearForgetsThePage)
{
    HtmlScanner scanner;
    scanner.findElements("<p>a</p>", "p", listAll());
    scanner.findElements("<p>a</p>", "p");
    // After clear, lastElementText and elementText(1) are empty, while elementCount still reports
    // 1.
    scanner.clear();
    EXPECT_EQ(scanner.lastElementText(), "");
    EXPECT_EQ(scanner.elementCount(), 1);
    EXPECT_EQ(scanner.elementText(1), "");
}

} // namespace
} // namespace sq
