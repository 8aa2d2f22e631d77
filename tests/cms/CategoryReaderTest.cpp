/*
 * Tests how the category tree is read. parseCategoryOptions turns the options of the "cid"
 * drop-down into CategoryEntry values (name, cid, level, disabled). readCategories fetches that
 * page from the fake back end, logged in, in both UTF-8 and GBK. sameEntries and describe compare
 * the results and print them on failure.
 */
#include "CmsFixture.h"

#include "cms/AdminLogin.h"
#include "cms/CategoryReader.h"

#include <atomic>

namespace sq::testing {
namespace {

// Compares only name, cid, level and disabled, in order. Lists of different lengths are unequal at
// once.
bool sameEntries(const std::vector<CategoryEntry>& got, const std::vector<CategoryEntry>& want)
{
    if (got.size() != want.size())
        return false;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i].name != want[i].name || got[i].cid != want[i].cid || got[i].level != want[i].level ||
            got[i].disabled != want[i].disabled)
            return false;
    }
    return true;
}

// Builds one line per entry, such as "name[4] L3", to use as the failure message of the
// comparisons.
std::string describe(const std::vector<CategoryEntry>& entries)
{
    std::string out;
    for (const auto& e : entries)
        out += toUtf8(e.name) + "[" + std::to_string(e.cid) + "] L" + std::to_string(e.level) +
               (e.disabled ? " disabled" : "") + "\n";
    return out;
}

// Checks several rules. The select named "other" is ignored. The value-0 placeholder and the
// non-numeric value "x" give no entry. Level is one more than the number of indent characters
// before the branch mark, so none → 1 and three → 4. Names lose surrounding spaces and have &amp;
// &lt; &gt; decoded. A disabled option keeps its flag.
TEST(CategoryOptions, NestedDisabledAndSkippedOptions)
{
    const std::string page =
        "<form><select name=\"other\"><option value=\"9\">|─不是这个</option></select>"
        "<select name=\"cid\" id=\"cid\"><option value=\"0\">选择分类</option>"
        "<option value=\"1\" disabled=\"disabled\">|─新闻中心[频道]</option>"
        "<option value=\"2\">　|─国内新闻</option>"
        "<option value=\"4\">　　|─ 亚洲 </option>"
        "<option value=\"x\">|─坏值</option>"
        "<option value=\"7\">|─R&amp;D &lt;研发&gt;</option>"
        "<option value=\"8\">　　　|─深层</option>"
        "</select></form>";
    const std::vector<CategoryEntry> want = {
        {"新闻中心[频道]", 1, 1, true}, {"国内新闻", 2, 2, false},      {"亚洲", 4, 3, false},
        {"R&D <研发>", 7, 1, false},    {"深层", 8, 4, false},
    };
    const auto got = parseCategoryOptions(page);
    EXPECT_TRUE(sameEntries(got, want)) << describe(got);
}

// A page without the drop-down gives nothing, as does an empty string. A stop flag set before
// parsing gives nothing, and the same page with the flag cleared gives both options.
TEST(CategoryOptions, PageWithoutTheDropDownGivesNothingAndStopEndsEarly)
{
    EXPECT_TRUE(parseCategoryOptions("<html><body><script>top.location=\"index.php\"</script></body></html>").empty());
    EXPECT_TRUE(parseCategoryOptions("").empty());
    const std::string page = "<select id=\"cid\" name=\"cid\"><option value=\"1\">|─甲</option>"
                             "<option value=\"2\">|─乙</option></select>";
    std::atomic<bool> stop{true};
    EXPECT_TRUE(parseCategoryOptions(page, &stop).empty());
    stop = false;
    EXPECT_EQ(parseCategoryOptions(page, &stop).size(), 2u);
}

class CategoryReadTest : public CmsFixture {};

TEST_F(CategoryReadTest, ReadsTheBackEndsTreeInBothCharsets)
{
    const std::vector<CategoryEntry> want = {
        {"新闻中心[频道]", 1, 1, true}, {"国内新闻", 2, 2, false}, {"亚洲", 4, 3, false},
        {"国际新闻", 3, 2, false},      {"产品展示", 5, 1, false},
    };
    // startFake replaces the previous fake each round, so the GBK round logs in afresh to a back
    // end that answers in GBK. It must still yield the same five entries.
    for (const bool gbk : {false, true}) {
        SCOPED_TRACE(gbk ? "GBK" : "UTF-8");
        startFake("admin888", gbk);
        ASSERT_TRUE(login(*site, runDir));
        const auto got = readCategories(*site);
        EXPECT_TRUE(sameEntries(got, want)) << describe(got);
        // The last request shows the tree is read from the article-add form page.
        EXPECT_EQ(fake->requests().back().target, "/admin/index.php?u=article-add&r=1460714789819");
    }
}

// Without a login, and under each fault, the result is empty rather than partial. Clearing the
// fault then gives all five entries again, so a failed read leaves the session usable.
TEST_F(CategoryReadTest, NoSessionOrBrokenAnswerGivesAnEmptyList)
{
    startFake();
    EXPECT_TRUE(readCategories(*site).empty()); // not logged in
    ASSERT_TRUE(login(*site, runDir));
    for (const auto fault : {fakes::FakeFault::ExpiredSession, fakes::FakeFault::Http500, fakes::FakeFault::Garbage,
                             fakes::FakeFault::Truncated}) {
        fake->setFault(fault);
        EXPECT_TRUE(readCategories(*site).empty()) << static_cast<int>(fault);
    }
    fake->setFault(fakes::FakeFault::None);
    EXPECT_EQ(readCategories(*site).size(), 5u);
}

} // namespace
} // namespace sq::testing
