/*
 * Checks that two failures of the same site and title write one record, overwriting the first. The
 * record lands in the failure folder, is named after site and title, has its declared charset
 * rewritten to gb2312, and is copied to the latest-failure page. The failing site is also stored
 * in the settings.
 */
#include "engine/FailureRecord.h"

#include "EngineFixture.h"
#include "app/SettingsStore.h"
#include "app/SiteProfile.h"

namespace sq::testing {
namespace {

class FailureRecordTest : public TempDirTest {};

TEST_F(FailureRecordTest, RecordLatestCopyAndSettingsKey)
{
    SiteProfile site;
    site.domain = "d.test";
    site.user = "admin";
    SettingsStore store;
    // Starts from empty settings, so the failure section found later can only come from the calls
    // below.
    store.setBuffer("");

    const std::string first = "<html><head><meta charset=\"utf-8\"></head><body>第一次</body></html>";
    const std::string second = "<html><head><meta charset=\"utf-8\"></head><body>第二次</body></html>";
    writeFailureRecord(dir, &store, site, "标题/../x", first);
    writeFailureRecord(dir, &store, site, "标题/../x", second);

    const auto record = failureRecordPath(dir, site, "标题/../x");
    EXPECT_EQ(record.parent_path(), dir / toUtf8("更新失败记录"));
    EXPECT_EQ(record.filename().string().rfind(toUtf8("d.test(admin)标题"), 0), 0u) << record;
    // Overwritten by the second failure of the same site and title; charset declared as gb2312.
    const std::string saved = readFile(record);
    EXPECT_NE(saved.find("第二次"), std::string::npos);
    EXPECT_EQ(saved.find("第一次"), std::string::npos);
    EXPECT_NE(saved.find("gb2312"), std::string::npos);
    EXPECT_EQ(saved.find("utf-8"), std::string::npos);
    EXPECT_EQ(readFile(dir / toUtf8("更新失败.htm")), saved);
    // The title's slash and ".." stay inside a single file name: the folder holds exactly one
    // entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(record.parent_path()), {}), 1);
    EXPECT_EQ(lastFailedSite(store), "d.test(admin)");
    EXPECT_NE(store.buffer().find("[失败信息]"), std::string::npos);
}

} // namespace
} // namespace sq::testing
