#include "support/TagMasker.h"

#include <gtest/gtest.h>

namespace sq {
namespace {

TEST(TagMasker, MaskAndRestoreRoundTrip)
{
    TagMasker masker;
    const std::string html = "<p class=\"a\">中文<b>粗</b></p>\r\n<br/>尾";
    const std::string masked = masker.mask(html, "{x}");
    EXPECT_EQ(masked, "{x}中文{x}粗{x}{x}\r\n{x}尾");
    // Kept from the end of the text towards its beginning.
    const std::vector<std::string> kept = {"<br/>", "</p>", "</b>", "<b>", "<p class=\"a\">"};
    EXPECT_EQ(masker.keptTags(), kept);
    EXPECT_EQ(masker.restore(masked), html);
    // A rewritten text with the placeholders in place gets each tag back at its own place.
    EXPECT_EQ(masker.restore("{x}Chinese{x}bold{x}{x}\r\n{x}end"),
              "<p class=\"a\">Chinese<b>bold</b></p>\r\n<br/>end");
}

TEST(TagMasker, StrayAngleBracketsAreNotTags)
{
    TagMasker masker;
    EXPECT_EQ(masker.mask("a > b <i>c</i>", "{x}"), "a > b {x}c{x}");
    EXPECT_EQ(masker.mask("x<a>y>z", "{x}"), "x{x}y>z");
    EXPECT_EQ(masker.mask("1 < 2 <b>3</b> > 0", "{x}"), "1 < 2 {x}3{x} > 0");
    EXPECT_EQ(masker.restore("1 < 2 {x}3{x} > 0"), "1 < 2 <b>3</b> > 0");
    EXPECT_EQ(masker.mask("no tags at all", "{x}"), "no tags at all");
    EXPECT_TRUE(masker.keptTags().empty());
}

TEST(TagMasker, DefaultPlaceholderAndDiscard)
{
    TagMasker masker;
    const std::string ff(10, '\xFF');
    EXPECT_EQ(TagMasker::defaultPlaceholder(), ff);
    EXPECT_EQ(masker.mask("<b>x</b>"), ff + "x" + ff);
    EXPECT_EQ(masker.restore(ff + "y" + ff), "<b>y</b>");

    // Discard strips the tags and leaves the kept tags of the earlier mask alone.
    EXPECT_EQ(masker.mask("<p>a<br>b</p>", "", true), "ab");
    EXPECT_EQ(masker.mask("<p>a</p>", "[t]", true), "[t]a[t]");
    EXPECT_EQ(masker.restore(ff + "z" + ff), "<b>z</b>");
}

TEST(TagMasker, RestoreWithLostOrExtraPlaceholders)
{
    TagMasker masker;
    ASSERT_EQ(masker.mask("<h1>t</h1><p>a</p>", "{x}"), "{x}t{x}{x}a{x}");
    // The text lost its last two placeholders: the leftover tags go to the end in their order, or away.
    EXPECT_EQ(masker.restore("{x}T{x}A"), "<h1>T</h1>A");
    EXPECT_EQ(masker.restore("{x}T{x}A", true), "<h1>T</h1>A<p></p>");
    EXPECT_EQ(masker.restore("nothing", true), "nothing<h1></h1><p></p>");
    // Placeholders beyond the kept tags stay as they are.
    EXPECT_EQ(masker.restore("{x}{x}{x}{x}{x}{x}"), "<h1></h1><p></p>{x}{x}");
}

} // namespace
} // namespace sq
