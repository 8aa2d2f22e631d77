#include "support/Traditional.h"

#include "TestData.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace sq {
namespace {

TEST(Traditional, MapsCharacterForCharacterWithTheSameLength)
{
    // A dozen common characters; those whose rare traditional senses would be wrong in most
    // contexts (出 -> 齣, 了 -> 瞭, 面 -> 麵, 才 -> 纔) stay as they are.
    struct Case {
        const char* simplified;
        const char* traditional;
    } cases[] = {
        {"国", "國"}, {"发", "發"}, {"后", "後"}, {"说", "說"}, {"这", "這"}, {"们", "們"}, {"时", "時"},
        {"会", "會"}, {"中", "中"}, {"出", "出"}, {"了", "了"}, {"面", "面"}, {"才", "才"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toTraditional(c.simplified), c.traditional) << toUtf8(c.simplified);
    EXPECT_EQ(toTraditional("a中国b发c"), "a中國b發c");
    // Already traditional text, ASCII, a four-byte character and a stray lead byte stay as they are.
    EXPECT_EQ(toTraditional("國發"), "國發");
    const std::string mixed = "x\x95\x32\x82\x36y\xB9";
    EXPECT_EQ(toTraditional(mixed), mixed);
    EXPECT_EQ(toTraditional(""), "");
}

TEST(Traditional, EveryPairOfTheGeneratedTableIsApplied)
{
    std::ifstream in(SQ_PROJECT_DIR "/data/traditional.txt");
    ASSERT_TRUE(in) << "data/traditional.txt missing";
    std::string line;
    int pairs = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::string gb = fromUtf8(line);
        ASSERT_EQ(gb.size(), 4u) << line;
        EXPECT_EQ(toTraditional(gb.substr(0, 2)), gb.substr(2, 2)) << line;
        ++pairs;
    }
    EXPECT_GT(pairs, 2000);
}

} // namespace
} // namespace sq
