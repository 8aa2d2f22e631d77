// The time-point list: editing rules and its file.
#include "scheduler/ScheduleList.h"
#include "app/TempDir.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace sq {
namespace {

// Reads in binary, so the CRLF line ends and the raw GBK bytes are compared exactly, with no
// text-mode translation.
std::string readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each saved line holds the text, the value and the tick mark joined by "||" and ended by CRLF; an
// added point starts with value 0 and ticked (真), and the point unticked here is written 假.
TEST(ScheduleList, FileLinesAreTextValueAndMarkInGbk)
{
    test::TempDir dir;
    ScheduleList list;
    list.add("12:12:12");
    list.add("2024-05-01 08:30");
    list.setTicked(1, false);
    const auto file = scheduleFilePath(dir.path());
    // scheduleFilePath puts a fixed file name under the given folder; the path's name is compared
    // with the literal after toUtf8.
    EXPECT_EQ(file.filename().string(), toUtf8("时间点.计划任务"));
    ASSERT_TRUE(list.save(file));
    // The test's literals are GB18030 like the core's, so these are the file's GBK bytes.
    EXPECT_EQ(readAll(file), "12:12:12||0||真\r\n2024-05-01 08:30||0||假\r\n");
}

TEST(ScheduleList, LoadingReadsEachLineLeniently)
{
    // Traced line by line: a blank line gives no entry, missing fields mean value 0 and ticked,
    // "x" reads as 0, "12ab" as its leading 12, any mark but 假 counts as ticked, a fourth field is
    // ignored, and a bare LF ends a line as CRLF does.
    const ScheduleList list = ScheduleList::fromFileText("8:30||7||假\r\n"
                                                         "\r\n"
                                                         "9:00\r\n"
                                                         "10:00||x||真\r\n"
                                                         "11:00||12ab||no\n"
                                                         "12:00||-3||假||extra\r\n"
                                                         "13:00||\r\n");
    struct Want {
        const char* text;
        int value;
        bool ticked;
    };
    const Want want[] = {{"8:30", 7, false},  {"9:00", 0, true},    {"10:00", 0, true},
                         {"11:00", 12, true}, {"12:00", -3, false}, {"13:00", 0, true}};
    // Seven lines give six entries, because the empty line is dropped.
    ASSERT_EQ(list.count(), static_cast<int>(std::size(want)));
    for (int i = 0; i < list.count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.at(i).text, want[i].text);
        EXPECT_EQ(list.at(i).value, want[i].value);
        EXPECT_EQ(list.at(i).ticked, want[i].ticked);
    }
}

// The value 42 read from the file survives load and save unchanged, and the added point is
// appended after the loaded ones.
TEST(ScheduleList, LoadedValuesAreWrittenBackUnchanged)
{
    test::TempDir dir;
    const auto file = scheduleFilePath(dir.path());
    {
        std::ofstream out(file, std::ios::binary);
        out << "8:30||42||假\r\n9:00||0||真\r\n";
    }
    ScheduleList list;
    ASSERT_TRUE(list.load(file));
    list.add("10:00");
    ASSERT_TRUE(list.save(file));
    EXPECT_EQ(readAll(file), "8:30||42||假\r\n9:00||0||真\r\n10:00||0||真\r\n");
}

// Loading a file that does not exist succeeds and still drops the earlier entry, so load replaces
// the list rather than adding to it.
TEST(ScheduleList, MissingFileIsAnEmptyList)
{
    test::TempDir dir;
    ScheduleList list;
    list.add("stale");
    EXPECT_TRUE(list.load(scheduleFilePath(dir.path())));
    EXPECT_EQ(list.count(), 0);
}

TEST(ScheduleList, RemovingSelectsTheSamePositionOrTheLast)
{
    struct Case {
        int count;
        int remove;
        int selected;
        int left;
    };
    // Each case gives the count, the index removed, the selection returned and the count left:
    // removing index 2 of 3 selects 1, the new last; removing the only point gives -1; the indexes
    // 5 and -1 remove nothing and return -1.
    const Case cases[] = {{3, 0, 0, 2}, {3, 1, 1, 2}, {3, 2, 1, 2}, {1, 0, -1, 0}, {2, 5, -1, 2}, {2, -1, -1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " remove " << c.remove);
        ScheduleList list;
        for (int i = 0; i < c.count; ++i)
            list.add(std::to_string(i) + ":00");
        EXPECT_EQ(list.remove(c.remove), c.selected);
        EXPECT_EQ(list.count(), c.left);
    }
    ScheduleList list;
    list.add("1:00");
    list.add("2:00");
    list.add("3:00");
    // After the middle point goes, the later ones move down one place.
    list.remove(1);
    EXPECT_EQ(list.at(1).text, "3:00");
}

} // namespace
} // namespace sq
