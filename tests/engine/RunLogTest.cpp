#include "engine/RunLog.h"

#include "EngineFixture.h"
#include "app/SiteList.h"
#include "engine/RunSink.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <thread>

namespace sq::testing {
namespace {

class RunLogTest : public TempDirTest {};

TEST_F(RunLogTest, FileNamedAfterTheStartTimeWithLabelledLinesAndSeparator)
{
    SiteList list;
    SiteProfile a;
    a.domain = "a.test";
    a.user = "root";
    SiteProfile d;
    d.domain = "d.test";
    d.user = "admin";
    list.append(a);
    list.append(d);

    RecordingSink sink;
    RunLog log(dir, &sink);
    ASSERT_TRUE(log.openForRun(list, DateTime{2020, 11, 13, 9, 5, 7}));
    const auto expected = dir / toUtf8("日志") / "2020-11-13 09-05-07.txt";
    EXPECT_EQ(log.path(), expected);
    log.write("站群更新开始", 0);
    log.write("登录成功！", 2);
    log.write("", 1);
    log.write("beyond", 3);
    log.close();
    log.write("after close", 0); // goes to the sink only

    // People read the file with cat and less on a UTF-8 desktop: UTF-8, no byte-order mark.
    const std::string text = readFile(expected);
    const std::vector<std::string> lines = splitLines(text);
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(lines[0].substr(8), toUtf8("\t全局\t站群更新开始"));
    EXPECT_EQ(lines[1].substr(8), toUtf8("\td.test(admin)\t登录成功！"));
    EXPECT_EQ(lines[2], std::string(35, '-'));
    EXPECT_EQ(lines[3].substr(8), "\t\tbeyond");
    EXPECT_EQ(lines[0][2], ':');
    EXPECT_EQ(lines[0][5], ':');

    // The list gets a row for every write, the separator as an empty message.
    const auto rows = sink.lines();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].label, "a.test(root)");
    EXPECT_EQ(rows[2].message, "");
    EXPECT_EQ(rows[0].message, "站群更新开始"); // the list gets internal text
    EXPECT_EQ(rows[4].message, "after close");
    EXPECT_EQ(sink.openedLogFile(), fromUtf8(expected.string()));
}

TEST_F(RunLogTest, UncreatableFolderLeavesTheFileClosedButTheListWorks)
{
    // A plain file where the log folder should be.
    writeFile(dir / toUtf8("日志"), "x");
    SiteList list;
    RecordingSink sink;
    RunLog log(dir, &sink);
    EXPECT_FALSE(log.openForRun(list));
    log.write("still listed", 0);
    log.write("and this", 0);
    // The first line is followed by one saying the file is not kept; later lines come alone.
    const auto rows = sink.lines();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].message, "still listed");
    EXPECT_EQ(rows[1].message.rfind("日志文件写不进去（", 0), 0u) << rows[1].message;
    EXPECT_EQ(rows[1].label, "全局");
    EXPECT_EQ(rows[2].message, "and this");
}

TEST_F(RunLogTest, AFullDiskIsToldOnceAndTheListGoesOn)
{
    const DateTime start{2020, 11, 13, 9, 5, 7};
    std::filesystem::create_directories(dir / toUtf8("日志"));
    // The log file is the device that is always full: every write fails with ENOSPC.
    std::filesystem::create_symlink("/dev/full", dir / toUtf8("日志") / "2020-11-13 09-05-07.txt");
    SiteList list;
    RecordingSink sink;
    RunLog log(dir, &sink);
    ASSERT_TRUE(log.openForRun(list, start));
    for (int n = 0; n < 3; ++n)
        log.write("line " + std::to_string(n), 0);
    const auto rows = sink.lines();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].message, "line 0");
    EXPECT_NE(rows[1].message.find("No space left on device"), std::string::npos) << rows[1].message;
    EXPECT_EQ(rows[2].message, "line 1");
    EXPECT_EQ(rows[3].message, "line 2");
}

TEST_F(RunLogTest, ConcurrentWritersNeverInterleaveALine)
{
    SiteList list;
    RunLog log(dir, nullptr);
    ASSERT_TRUE(log.openForRun(list));
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&log, t] {
            for (int n = 0; n < 200; ++n)
                log.write(std::string(50, static_cast<char>('a' + t)), 0);
        });
    for (auto& w : writers)
        w.join();
    log.close();
    const auto lines = splitLines(readFile(log.path()));
    ASSERT_EQ(lines.size(), 800u);
    for (const auto& line : lines) {
        const std::string message = line.substr(line.rfind('\t') + 1);
        ASSERT_EQ(message, std::string(50, message[0]));
    }
}

} // namespace
} // namespace sq::testing
