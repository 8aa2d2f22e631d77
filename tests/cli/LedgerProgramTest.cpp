// The publish ledger under the real sitequill-cli program. The run directory's file system runs full
// in the middle of a group update: no article goes out without its ledger row, the run ends as failed
// with SQLite's reason in the log, a run started while the disk is still full sends nothing (not even
// a login), and once space is back a last run leaves every article on its back end exactly once.
// Another process holding the ledger keeps a run from starting.
//
// The file system is a small tmpfs in a user and mount namespace of a holder process, which the
// program joins (no root needed where the system allows user namespaces), filled and emptied by the
// test through /proc/<holder>/root. Where namespaces are not allowed, a cap on the size of the
// files the program writes stands in for the full disk; SQLite then reports "disk I/O error" for
// most writes (the cap's EFBIG) and "database or disk is full" only for a write cut short.
#include "ProgramOnFakesFixture.h"

#include "ledger/PublishLedger.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace sq::testing {
namespace {

using std::chrono::milliseconds;

// A file system of its own for the run directory.
class SmallDisk {
public:
    // mountPoint: an empty folder; the run directory lives on it.
    explicit SmallDisk(std::filesystem::path mountPoint) : m_mountPoint(std::move(mountPoint))
    {
        std::filesystem::create_directories(m_mountPoint);
        m_holder = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/unshare", "-Urm", "/bin/sh", "-c",
            "mount -t tmpfs -o size=8m tmpfs \"$1\" && touch \"$1/.mounted\" && exec sleep 3600", "sh",
            m_mountPoint.string()});
        for (int n = 0; n < 500 && m_holder->running() && !std::filesystem::exists(seen(".mounted")); ++n)
            std::this_thread::sleep_for(milliseconds(10));
        m_tmpfs = m_holder->running() && std::filesystem::exists(seen(".mounted"));
        if (!m_tmpfs)
            m_holder.reset();
    }

    // True: a real file system that runs full (ENOSPC); false: a file size cap stands in for it.
    bool tmpfs() const { return m_tmpfs; }
    // The run directory as the program sees it.
    const std::filesystem::path& runDir() const { return m_mountPoint; }
    // The same, as this process reaches it.
    std::filesystem::path seen(const std::string& name = {}) const
    {
        if (!m_holder)
            return name.empty() ? m_mountPoint : m_mountPoint / name;
        std::filesystem::path p = "/proc/" + std::to_string(m_holder->pid()) + "/root" + m_mountPoint.string();
        return name.empty() ? p : p / name;
    }

    // Starts `sitequill-cli run --dir <run directory>` on the disk.
    std::unique_ptr<ChildProcess> startCli()
    {
        const std::vector<std::string> run = {kCliProgram, "run", "--dir", m_mountPoint.string()};
        if (m_tmpfs) {
            std::vector<std::string> argv = {"/usr/bin/nsenter",      "-t", std::to_string(m_holder->pid()), "-U", "-m",
                                             "--preserve-credentials"};
            argv.insert(argv.end(), run.begin(), run.end());
            return std::make_unique<ChildProcess>(argv);
        }
        ChildProcess::Options options;
        options.fileSizeLimit = m_full ? 1 : rlim_t(1) << 40; // SIGXFSZ ignored either way
        auto child = std::make_unique<ChildProcess>(run, options);
        m_cli = child->pid();
        return child;
    }

    // Fills the disk (for the program started last, when it is a cap).
    void fill()
    {
        m_full = true;
        if (!m_tmpfs) {
            const rlimit cap{1, 1};
            EXPECT_EQ(prlimit(m_cli, RLIMIT_FSIZE, &cap, nullptr), 0) << std::strerror(errno);
            return;
        }
        FILE* f = std::fopen(seen("filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::string block(64 * 1024, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        const std::string byte(1, 'x');
        while (std::fwrite(byte.data(), 1, 1, f) == 1) {
        }
        EXPECT_EQ(errno, ENOSPC);
        std::fclose(f);
    }
    void free()
    {
        m_full = false;
        if (m_tmpfs)
            std::filesystem::remove(seen("filler"));
    }

    // What SQLite says when the ledger cannot write.
    bool isFullReason(const std::string& output, const std::string& before) const
    {
        if (output.find(before + "（database or disk is full）") != std::string::npos)
            return true;
        return !m_tmpfs && output.find(before + "（disk I/O error）") != std::string::npos;
    }

private:
    std::filesystem::path m_mountPoint;
    std::unique_ptr<ChildProcess> m_holder;
    bool m_tmpfs = false;
    bool m_full = false;
    pid_t m_cli = -1;
};

class LedgerProgramTest : public ProgramOnFakesFixture {
protected:
    std::size_t publishRequests() const
    {
        std::size_t n = 0;
        for (const Site& s : sites)
            n += s.fake->countRequests("u=article-add-ajax-1");
        return n;
    }
    std::size_t allRequests() const
    {
        std::size_t n = 0;
        for (const Site& s : sites)
            n += s.fake->countRequests("");
        return n;
    }
    static RunResult finish(ChildProcess& child)
    {
        RunResult r;
        r.exitCode = child.wait(120000);
        r.output = fromUtf8(child.output());
        return r;
    }
};

TEST_F(LedgerProgramTest, AFullRunDirectoryStopsTheSitesAndNoArticleGoesOutTwice)
{
    // Three sites of 20 articles whose back ends answer a little slowly, so the disk fills mid-run.
    for (int s = 0; s < 3; ++s) {
        fakes::FakeTwcms& fake = addSite(20);
        fake.setSlowAnswerMs(20);
        fake.setFault(fakes::FakeFault::SlowAnswer);
    }
    saveSettings();
    SmallDisk disk(dir / "disk");
    if (!disk.tmpfs())
        std::printf("[ note ] no user namespace here: a file size cap stands in for the full disk\n");
    std::filesystem::copy_file(settingsFilePath(dir), disk.seen(settingsFilePath(dir).filename().string()));

    // Full after a few articles.
    auto first = disk.startCli();
    when([this] { return sites.front().fake->articles().size() >= 4; }, [&] { disk.fill(); });
    const RunResult r1 = finish(*first);
    stopWatchers();
    EXPECT_EQ(r1.exitCode, 2) << toUtf8(r1.output);
    EXPECT_TRUE(disk.isFullReason(r1.output, "发布记录写不进去")) << toUtf8(r1.output);
    EXPECT_TRUE(logged(r1, "本次更新失败：发布记录记不下这次运行")) << toUtf8(r1.output);
    const int publishedFirst = expectArticlesSafe();
    EXPECT_LT(publishedFirst, 60);

    // Still full: the run does not start.
    const std::size_t requestsBefore = allRequests();
    const RunResult r2 = finish(*disk.startCli());
    EXPECT_EQ(r2.exitCode, 2) << toUtf8(r2.output);
    EXPECT_TRUE(disk.isFullReason(r2.output, "发布记录打不开")) << toUtf8(r2.output);
    EXPECT_TRUE(logged(r2, "为防止重复发布，本次不更新。")) << toUtf8(r2.output);
    EXPECT_TRUE(logged(r2, "站群更新没有开始：")) << toUtf8(r2.output);
    EXPECT_EQ(allRequests(), requestsBefore); // no login, nothing sent
    EXPECT_EQ(expectArticlesSafe(), publishedFirst);

    // Space is back: everything goes out, once.
    disk.free();
    for (const Site& s : sites)
        s.fake->setFault(fakes::FakeFault::None);
    const std::size_t publishedRequests = publishRequests();
    const RunResult r3 = finish(*disk.startCli());
    EXPECT_EQ(r3.exitCode, 0) << toUtf8(r3.output);
    EXPECT_EQ(expectArticlesSafe(), 60);
    for (const Site& s : sites) {
        for (int n = 1; n <= s.count; ++n)
            EXPECT_EQ(onBackEnd(s, n), 1) << toUtf8(title(n));
        EXPECT_TRUE(std::filesystem::is_empty(s.folder));
    }
    // Only what had not gone out was sent.
    EXPECT_EQ(publishRequests() - publishedRequests, static_cast<std::size_t>(60 - publishedFirst));
}

TEST_F(LedgerProgramTest, AnotherProcessHoldingTheLedgerKeepsTheRunFromStarting)
{
    fakes::FakeTwcms& fake = setUpSite(3);
    {
        PublishLedger other; // this test process, as a second program would
        ASSERT_TRUE(other.open(dir));
        const RunResult r = runCli();
        EXPECT_EQ(r.exitCode, 2) << toUtf8(r.output);
        EXPECT_TRUE(logged(
            r, "发布记录打不开（database is locked），为防止重复发布，本次不更新。另一个程序正在使用这个运行目录"))
            << toUtf8(r.output);
        EXPECT_TRUE(fake.requests().empty());
        EXPECT_EQ(expectArticlesSafe(), 0);
    }
    const RunResult r = runCli();
    EXPECT_EQ(r.exitCode, 0) << toUtf8(r.output);
    EXPECT_EQ(expectArticlesSafe(), 3);
}

} // namespace
} // namespace sq::testing
