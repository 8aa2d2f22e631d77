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

    const std::string text = readFile(expected);
    const std::vector<std::string> lines = splitLines(text);
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(lines[0].substr(8), "\t全局\t站群更新开始");
    EXPECT_EQ(lines[1].substr(8), "\td.test(admin)\t登录成功！");
    EXPECT_EQ(lines[2], std::string(35, '-'));
    EXPECT_EQ(lines[3].substr(8), "\t\tbeyond");
    EXPECT_EQ(lines[0][2], ':');
    EXPECT_EQ(lines[0][5], ':');

    // The list gets a row for every write, the separator as an empty message.
    const auto rows = sink.lines();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].label, "a.test(root)");
    EXPECT_EQ(rows[2].message, "");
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
    EXPECT_EQ(sink.lines().size(), 1u);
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
