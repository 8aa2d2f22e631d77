// The status line of `sitequill-cli run`: kept at the bottom of a terminal while the log lines scroll,
// never in output to a pipe, switched by --progress and --quiet; the last line gives the counts.
#include "ProgramOnFakesFixture.h"

namespace sq::testing {
namespace {

class ProgressLineTest : public ProgramOnFakesFixture {};

TEST_F(ProgressLineTest, TheStatusLineShowsOnATerminalOnlyAndTheLastLineGivesTheCounts)
{
    const std::string clearLine = "\r\x1b[K";
    const struct {
        bool terminal;
        std::vector<std::string> args;
        bool statusLine;
        bool logLines;
    } cases[] = {
        {true, {}, true, true},
        {true, {"--progress=never"}, false, true},
        {true, {"--quiet"}, false, false},
        {false, {}, false, true},
        {false, {"--progress=auto"}, false, true},
        {false, {"--progress=always"}, true, true},
        {false, {"--quiet"}, false, false},
    };
    for (const auto& c : cases) {
        restart();
        fakes::FakeTwcms& fake = setUpSite(3);
        // Slow answers make the run last a few redraws.
        fake.setSlowAnswerMs(120);
        fake.setFault(fakes::FakeFault::SlowAnswer);
        std::vector<std::string> argv = {kCliProgram, "run", "--dir", dir.string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess::Options options;
        options.terminal = c.terminal;
        options.environment = {"TERM=xterm"};
        ChildProcess child(argv, options);
        const std::string what = std::string(c.terminal ? "terminal" : "pipe") + (c.args.empty() ? "" : " " + c.args[0]);
        ASSERT_EQ(child.wait(60000), 0) << what << "\n" << child.output();
        std::string out = fromUtf8(child.output());
        // The terminal's line discipline writes CR LF for each line break.
        for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;)
            out.replace(at, 2, "\n");

        EXPECT_EQ(out.find(clearLine) != std::string::npos, c.statusLine) << what << "\n" << out;
        EXPECT_EQ(out.find("\x1b") != std::string::npos, c.statusLine) << what;
        EXPECT_EQ(out.find("\t全局\t站群更新开始") != std::string::npos, c.logLines) << what;
        if (c.statusLine) {
            // The status line names sites, figures and the rate, and is redrawn as the run goes.
            // (How much remains when it is first drawn depends on whether the plan was read by then.)
            EXPECT_NE(out.find(clearLine + "站点 运行 1 完成 0/1 | 已发布 0 失败 0 剩余 "), std::string::npos) << out;
            EXPECT_NE(out.find(" 篇/分钟 | 预计 "), std::string::npos) << out;
            // What stays visible of each line (after its last clearing) is the log line alone: the
            // status text was cleared before it, and is drawn again under it.
            std::size_t lines = 0;
            for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
                std::string line = out.substr(start, end - start);
                const std::size_t cleared = line.rfind(clearLine);
                if (cleared != std::string::npos)
                    line.erase(0, cleared + clearLine.size());
                if (line.find("\t全局\t") == std::string::npos)
                    continue;
                ++lines;
                EXPECT_EQ(line.find("\t全局\t"), 8u) << line; // right after the time "hh:mm:ss"
            }
            EXPECT_GT(lines, 3u);
        }
        // Whatever was shown, the summary and the counts come last.
        EXPECT_NE(out.find("更新完成！总更新了 3 篇文章"), std::string::npos) << what << "\n" << out;
        const std::string counts = "已发布 3 篇，失败 0 篇，结果不明 0 篇，跳过 0 篇\n";
        ASSERT_GE(out.size(), counts.size());
        EXPECT_EQ(out.substr(out.size() - counts.size()), counts) << what << "\n" << out;
        EXPECT_EQ(sites[0].fake->articles().size(), 3u);
    }
}

} // namespace
} // namespace sq::testing
