#include "batch/TextTools.h"

#include <gtest/gtest.h>

namespace sq {
namespace {

TEST(TextToolsTest, PinyinConverterOptions)
{
    PinyinToolOptions lettersAndSpaces;
    lettersAndSpaces.lettersOnly = true;
    lettersAndSpaces.keepSpaces = true;
    PinyinToolOptions withBreaks = lettersAndSpaces;
    withBreaks.keepBreaks = true;
    PinyinToolOptions plain;
    PinyinToolOptions initials;
    initials.caseMode = 2;
    initials.initialsOnly = true;
    initials.lettersOnly = true;
    const struct {
        const char* in;
        PinyinToolOptions options;
        const char* out;
    } cases[] = {
        {"中国好", lettersAndSpaces, "zhong guo hao"},
        {"中国\r\n好", lettersAndSpaces, "zhong guohao"}, // line breaks go
        {"中 国", lettersAndSpaces, "zhong   guo"},       // separator, the space itself, separator
        {"中国\r\n好", withBreaks, "zhong guo\r\nhao"},
        {"中国，12好!", plain, "zhong guo ，12 hao !"}, // without the filter punctuation and digits stay
        {"中国，好", initials, "ZGH"},
        {"丂中", lettersAndSpaces, " zhong"}, // a GBK extension character (trail byte 0x40) leaves nothing behind
    };
    for (const auto& c : cases)
        EXPECT_EQ(pinyinToolText(c.in, c.options), c.out) << c.in;
}

} // namespace
} // namespace sq
