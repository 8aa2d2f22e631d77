#include "ledger/AttemptLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sq {
namespace {

LoggedAttempt sample(std::int64_t id, const std::string& title)
{
    LoggedAttempt a;
    a.id = id;
    a.time = 1765700000 + id;
    a.category = static_cast<int>(id) * 3;
    a.runId = "2026-12-14-08-00-00-abcdef";
    a.runStart = "2026-12-14 08:00:00";
    a.domain = "a.test";
    a.user = "admin";
    a.contentHash = std::string(64, 'f');
    a.fileName = "文章.txt";
    a.title = title;
    a.alias = "";
    return a;
}

bool same(const LoggedAttempt& x, const LoggedAttempt& y)
{
    return x.id == y.id && x.time == y.time && x.category == y.category && x.runId == y.runId &&
           x.runStart == y.runStart && x.domain == y.domain && x.user == y.user && x.contentHash == y.contentHash &&
           x.fileName == y.fileName && x.title == y.title && x.alias == y.alias;
}

// Whatever a kill leaves at the end of the log, the whole records before it read back exactly and
// nothing after the first damaged byte is taken.
TEST(AttemptLogTest, OnlyWholeUndamagedRecordsAreReadBack)
{
    const std::vector<LoggedAttempt> records = {sample(1, "第一篇"), sample(2, std::string(300, 'x')), sample(3, "")};
    std::string bytes;
    std::vector<std::size_t> ends;
    for (const LoggedAttempt& a : records) {
        bytes += encodeLoggedAttempt(a);
        ends.push_back(bytes.size());
    }
    std::size_t intact = 0;
    const auto all = decodeLoggedAttempts(bytes, &intact);
    ASSERT_EQ(all.size(), records.size());
    for (std::size_t k = 0; k < records.size(); ++k)
        EXPECT_TRUE(same(all[k], records[k])) << k;
    EXPECT_EQ(intact, bytes.size());

    // Cut at every byte of the last record: the first two come back, nothing more.
    for (std::size_t cut = ends[1]; cut < ends[2]; ++cut) {
        const auto found = decodeLoggedAttempts(std::string_view(bytes).substr(0, cut), &intact);
        ASSERT_EQ(found.size(), 2u) << cut;
        EXPECT_EQ(intact, ends[1]);
    }
    // One changed byte anywhere in the second record ends the reading before it.
    for (std::size_t at = ends[0]; at < ends[1]; at += 7) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
        const auto found = decodeLoggedAttempts(damaged, &intact);
        ASSERT_EQ(found.size(), 1u) << at;
        EXPECT_EQ(intact, ends[0]);
    }
}

} // namespace
} // namespace sq
