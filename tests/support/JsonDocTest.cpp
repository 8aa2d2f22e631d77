/*
 * Exercises JsonDoc, which parses a JSON text into a flat node list and answers dotted-path
 * queries against it, and the static queryText, which answers the same paths straight from the
 * text. Each test parses first and then queries, because getText, countItems and the relative
 * calls read the tree that the last parse left, and a later parse replaces that tree. Array
 * elements are addressed as "[n]" segments. A path that finds nothing yields an empty string or a
 * zero count. Values come back close to their source text: escapes are left as written, not
 * decoded.
 */
#include "support/JsonDoc.h"

#include <gtest/gtest.h>

#include <string>

namespace sq {
namespace {

// With the default numbering the first element is "[1]", so "[0]" and "[3]" both fall outside the
// two items, and the number log_id comes back as its digits.
const char* const kItems = R"({ "log_id": 12, "items" : [ {"item": "a", "pos": "n"}, { "item" : "b" } ] })";

TEST(JsonDocTest, ArrayElementsAreNamedFromOneByDefault)
{
    JsonDoc doc;
    doc.parse(kItems);
    EXPECT_EQ(doc.countItems("items"), 2);
    EXPECT_EQ(doc.getText("items.[1].item"), "a");
    EXPECT_EQ(doc.getText("items.[2].item"), "b");
    EXPECT_EQ(doc.getText("items.[0].item"), "");
    EXPECT_EQ(doc.getText("items.[3].item"), "");
    EXPECT_EQ(doc.getText("log_id"), "12");

    // The true argument switches the same text to zero-based names, so "[0]" now finds the first
    // item and "[2]" runs past the end.
    doc.parse(kItems, true);
    EXPECT_EQ(doc.getText("items.[0].item"), "a");
    EXPECT_EQ(doc.getText("items.[1].item"), "b");
    EXPECT_EQ(doc.getText("items.[2].item"), "");
}

TEST(JsonDocTest, NodeListIsInDocumentOrderWithLevels)
{
    JsonDoc doc;
    doc.parse(R"([1, "x", {"y": [true, null]}, []])");
    // The root is named "JSON" at level 1. Array elements are named "[n]" from one and object
    // members by their key. kind is compared as a plain number: in this document that is 0 for
    // scalars, 1 for the object and 2 for arrays. childCount counts direct children only, so the
    // root has 4 although 8 nodes are listed.
    const struct {
        const char* name;
        int kind, level, children;
        const char* raw;
    } expected[] = {
        {"JSON", 2, 1, 4, R"([1,"x",{"y":[true, null]},[]])"},
        {"[1]", 0, 2, 0, "1"},
        {"[2]", 0, 2, 0, R"("x")"},
        {"[3]", 1, 2, 1, R"({"y":[true, null]})"},
        {"y", 2, 3, 2, "[true, null]"},
        {"[1]", 0, 4, 0, "true"},
        {"[2]", 0, 4, 0, "null"},
        {"[4]", 2, 2, 0, "[]"},
    };
    const auto& nodes = doc.nodes();
    // ASSERT rather than EXPECT, because the loop indexes expected by the node count and would
    // read past the table if the two sizes differed.
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i].name, expected[i].name);
        EXPECT_EQ(nodes[i].kind, expected[i].kind);
        EXPECT_EQ(nodes[i].level, expected[i].level);
        EXPECT_EQ(nodes[i].childCount, expected[i].children);
        EXPECT_EQ(doc.rawValue(nodes[i]), expected[i].raw);
    }
}

TEST(JsonDocTest, ValuesComeBackAsWritten)
{
    JsonDoc doc;
    doc.parse(R"({"q": "say \"hi\"", "esc": "a\n\/\u4e2d", "pad": "  padded  ", "wide": "　词　",
                 "o": {"x": 1, "y": [1, 2]}, "empty": "", "num": -1.50e3, "back": "c:\\"})");
    EXPECT_EQ(doc.getText("q"), R"(say \"hi\")");
    EXPECT_EQ(doc.getText("esc"), R"(a\n\/\u4e2d)");
    EXPECT_EQ(doc.getText("pad"), "padded");
    EXPECT_EQ(doc.getText("wide"), "词");
    EXPECT_EQ(doc.getText("o"), R"({"x": 1,"y":[1, 2]})");
    EXPECT_EQ(doc.getText("o.y"), "[1, 2]");
    EXPECT_EQ(doc.getText("empty"), "");
    EXPECT_EQ(doc.getText("num"), "-1.50e3");
    EXPECT_EQ(doc.getText("back"), R"(c:\\)");
    // Structure characters inside strings are text, and the spaces around them stay.
    doc.parse(R"({"t": "a [b] {c}, d: \"e\"", "n": 2})");
    EXPECT_EQ(doc.getText("t"), R"(a [b] {c}, d: \"e\")");
    EXPECT_EQ(doc.getText("n"), "2");
}

TEST(JsonDocTest, ChineseTrailBytesAreNotStructure)
{
    // GBK characters whose second byte is "]", "\" or "{": a byte-wise scan would misread them.
    const std::string text = std::string("{\"k\":\"\x81\x5D\x81\x5C\",\"m\":[\"\x81\x7B\"],\"n\":1}");
    JsonDoc doc;
    doc.parse(text);
    EXPECT_EQ(doc.getText("k"), "\x81\x5D\x81\x5C");
    EXPECT_EQ(doc.countItems("m"), 1);
    EXPECT_EQ(doc.getText("m.[1]"), "\x81\x7B");
    EXPECT_EQ(doc.getText("n"), "1");
    // queryText scans the raw text rather than the tree, so it has to step over the same trail
    // bytes as parse.
    EXPECT_EQ(JsonDoc::queryText(text, "n"), "1");
}

TEST(JsonDocTest, PathsAndCounts)
{
    JsonDoc doc;
    doc.parse(R"({"a.b": {"c": "v"}, "a": {"b": {"c": "w"}}, "list": [[1, 2], [3]], "dup": 1, "dup": 2})");
    // A segment quoted in double quotes or doubled single quotes keeps its dot as part of the key
    // and reaches the "a.b" member, while unquoted a.b.c walks three levels. When a key appears
    // twice, the first one wins.
    EXPECT_EQ(doc.getText("\"a.b\".c"), "v");
    EXPECT_EQ(doc.getText("''a.b''.c"), "v");
    EXPECT_EQ(doc.getText("a.b.c"), "w");
    EXPECT_EQ(doc.getText(" a . b . c "), "w");
    EXPECT_EQ(doc.getText("list.[1].[2]"), "2");
    EXPECT_EQ(doc.getText("list.[2].[1]"), "3");
    EXPECT_EQ(doc.getText("dup"), "1");
    // Names are matched exactly and only one level down per segment.
    EXPECT_EQ(doc.getText("A.b.c"), "");
    EXPECT_EQ(doc.getText("c"), "");
    EXPECT_EQ(doc.getText("a.c"), "");

    // The empty path counts the root's members, five here with both dup entries included. A scalar
    // such as dup, a missing name and an out-of-range index all count zero.
    EXPECT_EQ(doc.countItems(""), 5);
    EXPECT_EQ(doc.countItems("list"), 2);
    EXPECT_EQ(doc.countItems("list.[1]"), 2);
    EXPECT_EQ(doc.countItems("missing"), 0);
    EXPECT_EQ(doc.countItems("list.[9]"), 0);
    EXPECT_EQ(doc.countItems("dup"), 0);
}

TEST(JsonDocTest, RelativeQueries)
{
    JsonDoc doc;
    doc.parse(R"({"data": {"ke": [{"word": "甲"}, {"word": "乙"}]}})");
    // The base path prefixes later *Rel queries, so "[2].word" resolves as data.ke.[2].word.
    // Setting an empty base makes them absolute again.
    doc.setBasePath("data.ke");
    EXPECT_EQ(doc.countItemsRel(""), 2);
    EXPECT_EQ(doc.getTextRel("[2].word"), "乙");
    EXPECT_EQ(doc.getTextRel("[3].word"), "");
    doc.setBasePath("");
    EXPECT_EQ(doc.getTextRel("data.ke.[1].word"), "甲");
}

TEST(JsonDocTest, SingleQuotedDocument)
{
    JsonDoc doc;
    // The third argument accepts single-quoted strings. A double quote inside one comes back
    // escaped, and an escaped single quote keeps its backslash.
    doc.parse(R"({'a': 'it "x"', 'b': ['p', 'q'], 'c': 'don\'t'})", false, true);
    EXPECT_EQ(doc.getText("a"), R"(it \"x\")");
    EXPECT_EQ(doc.getText("b.[2]"), "q");
    EXPECT_EQ(doc.getText("c"), R"(don\'t)");
}

TEST(JsonDocTest, QueryTextReadsWithoutATree)
{
    const std::string token = R"({"refresh_token":"r.1", "access_token" : "24.abc\/def", "expires_in":2592000,
                                  "nested": {"list": [ {"v": "x"}, {"v": "y"} ]}})";
    EXPECT_EQ(JsonDoc::queryText(token, "access_token"), R"(24.abc\/def)");
    EXPECT_EQ(JsonDoc::queryText(token, "expires_in"), "2592000");
    EXPECT_EQ(JsonDoc::queryText(token, "nested.list.[2].v"), "y");
    // The true argument numbers elements from zero, as it does in parse, so "[1]" is the second
    // element here.
    EXPECT_EQ(JsonDoc::queryText(token, "nested.list.[1].v", true), "y");
    EXPECT_EQ(JsonDoc::queryText(token, "nested.list"), R"([{"v":"x"},{"v":"y"}])");
    EXPECT_EQ(JsonDoc::queryText(token, "missing"), "");
    // A path that continues below a scalar finds nothing.
    EXPECT_EQ(JsonDoc::queryText(token, "expires_in.x"), "");
    EXPECT_EQ(JsonDoc::queryText(R"( { "a" : [ 1 ] } )", ""), R"({"a":[ 1 ]})");

    // The same answers as the tree gives.
    JsonDoc doc;
    doc.parse(token);
    for (const char* path : {"access_token", "nested", "nested.list.[1]", "refresh_token", "nope"})
        EXPECT_EQ(JsonDoc::queryText(token, path), doc.getText(path)) << path;
}

TEST(JsonDocTest, IndexDots)
{
    // withIndexDots inserts a dot before each "[digits]" that directly follows a name, giving the
    // form getText expects. Non-numeric or empty brackets, an already dotted index and a leading
    // index are left alone, and withoutIndexDots removes dots only before numeric indexes.
    const struct {
        const char* plain;
        const char* dotted;
    } cases[] = {
        {"items[1].item", "items.[1].item"},
        {"data[12]", "data.[12]"},
        {"a[1]b[2]", "a.[1]b.[2]"},
        {"a.[1]", "a.[1]"},
        {"[1]", "[1]"},
        {"a[x]", "a[x]"},
        {"a[]", "a[]"},
        {"词[3].值", "词.[3].值"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonDoc::withIndexDots(c.plain), c.dotted) << c.plain;
    EXPECT_EQ(JsonDoc::withoutIndexDots("items.[1].item.[2]"), "items[1].item[2]");
    EXPECT_EQ(JsonDoc::withoutIndexDots("a.b.[x]"), "a.b.[x]");
    EXPECT_EQ(JsonDoc::withoutIndexDots("词.[3]"), "词[3]");
}

TEST(JsonDocTest, BrokenInputNeverCrashes)
{
    // For each case the tree and queryText must give the same value for the path, and the tree
    // must give the listed root member count. Truncated input keeps what was read: an unterminated
    // string runs to the end of the text, and members before a missing close still count. Text
    // after the root is ignored. The two 100000-byte nestings must still finish with the listed
    // result.
    const struct {
        std::string text;
        const char* path;
        const char* value;
        int rootCount;
    } cases[] = {
        {"", "a", "", 0},
        {"{", "a", "", 0},
        {"[", "[1]", "", 0},
        {"}", "a", "", 0},
        {"]]]", "[1]", "", 0},
        {"{\"a\":", "a", "", 1},
        {"{\"a\":1,\"b\":", "a", "1", 2},
        {"{\"a\":\"unterminated", "a", "unterminated", 1},
        {"{\"a\":[1,2}", "a.[2]", "2", 1},
        {"{\"a\":1}}}]", "a", "1", 1},
        {"{\"a\":1} trailing", "a", "1", 1},
        {"[,,]", "[2]", "", 2},
        {"{:}", "a", "", 1},
        {"{\"k\" \"v\"}", "k", "", 1},
        {"\"\\", "a", "", 0},
        {"{\"a\":\"x\\\"}", "a", "x\\\"}", 1},
        {"plain text", "a", "", 0},
        {std::string("{\"a\":\"\0\",\"b\":2}", 15), "b", "2", 2},
        {"\xFF\xFE{\x81", "a", "", 0},
        {std::string(100000, '['), "a", "", 1},
        {std::string(50000, '{') + std::string(50000, '}'), "a", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        JsonDoc doc;
        doc.parse(c.text);
        EXPECT_EQ(doc.getText(c.path), c.value);
        EXPECT_EQ(doc.countItems(""), c.rootCount);
        EXPECT_EQ(JsonDoc::queryText(c.text, c.path), c.value);
        // This reparse with both switches has no expected value; the call only has to return.
        doc.parse(c.text, true, true);
        doc.getText(c.path);
    }
}

} // namespace
} // namespace sq
