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
    EXPECT_EQ(toTraditional("国"), "國");
    EXPECT_EQ(toTraditional("发"), "發");
    EXPECT_EQ(toTraditional("后"), "後");
    EXPECT_EQ(toTraditional("中"), "中");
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
