#include "ledger/SqliteDb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace sq {
namespace {

// Commits whose log writes are gathered into one write call must land whole, whatever their size:
// the system layer below takes at most 128 KiB per write call.
TEST(WalWriteBufferTest, CommitsOfAnySizeLandWholeAndReadBackAfterReopening)
{
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("sq-walbuffer-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "t.db").string();
    // Row sizes around and well past the limits of one write call and of the gathering buffer.
    const std::size_t sizes[] = {10, 100 * 1024, 131000, 140 * 1024, 600 * 1024, 3 * 1024 * 1024};
    {
        SqliteDb db;
        ASSERT_TRUE(db.openWithWalBuffer(path, 1 << 20)) << db.error();
        ASSERT_TRUE(db.exec("PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; "
                            "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT NOT NULL);"))
            << db.error();
        SqliteStatement insert = db.prepare("INSERT INTO t(id, body) VALUES(?1, ?2)");
        int id = 0;
        for (const std::size_t size : sizes)
            ASSERT_TRUE(insert.bind(1, ++id).bind(2, std::string(size, static_cast<char>('a' + id))).run())
                << size << ": " << db.error();
        // Many small rows in one transaction: a commit of many pages.
        ASSERT_TRUE(db.exec("BEGIN"));
        for (int n = 0; n < 2000; ++n)
            ASSERT_TRUE(insert.bind(1, 100 + n).bind(2, std::string(300, 'x')).run()) << db.error();
        ASSERT_TRUE(db.exec("COMMIT")) << db.error();
    }
    SqliteDb db;
    ASSERT_TRUE(db.open(path)) << db.error();
    SqliteStatement read = db.prepare("SELECT length(body), substr(body, 1, 1) FROM t WHERE id = ?1");
    for (std::size_t k = 0; k < std::size(sizes); ++k) {
        ASSERT_TRUE(read.bind(1, static_cast<int>(k + 1)).step()) << sizes[k];
        EXPECT_EQ(read.integer(0), static_cast<std::int64_t>(sizes[k]));
        EXPECT_EQ(read.text(1), std::string(1, static_cast<char>('a' + k + 1)));
        read.reset();
    }
    SqliteStatement count = db.prepare("SELECT count(*) FROM t WHERE id >= 100");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.integer(0), 2000);
    db.close();
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace sq
