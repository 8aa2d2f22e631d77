/*
 * Loads TextServiceSettings from the "外调接口" section of a SettingsStore through
 * loadTextServiceSettings and checks the values that come out. It covers defaults for a store with
 * no section, the mapping from stored window-control entries (radio pairs into targets and the
 * over-limit mode, a renamed key with its older fallback), address trimming, and
 * storeServiceAddress writing an address only when it differs from the default.
 */
#include "services/TextServiceSettings.h"
#include "app/SettingsStore.h"

#include <gtest/gtest.h>

namespace sq {
namespace {

std::string yes()
{
    // Boolean values are stored through boolToStored, so the test strings do not depend on its
    // stored form.
    return SettingsStore::boolToStored(true);
}
std::string no()
{
    return SettingsStore::boolToStored(false);
}

TEST(TextServiceSettingsTest, AnEmptySectionGivesTheDefaults)
{
    SettingsStore store;
    const TextServiceSettings s = loadTextServiceSettings(store);
    EXPECT_EQ(s.baiduTarget, 0);
    EXPECT_EQ(s.iflytekTarget, 2);
    EXPECT_EQ(s.coreword5118Target, 2);
    EXPECT_EQ(s.quenbyVersion, 1);
    EXPECT_TRUE(s.rewriteTitleToo);
    EXPECT_FALSE(s.skipOnRewriteFailure);
    EXPECT_EQ(s.overLimitMode, 2);
    EXPECT_EQ(s.hosts.baidu, "https://aip.baidubce.com");
    EXPECT_EQ(s.hosts.iflytek, "https://ltpapi.xfyun.cn");
    EXPECT_EQ(s.hosts.api5118, "http://apis.5118.com");
    EXPECT_EQ(s.hosts.quenby, "");
    EXPECT_EQ(s.baiduApiKey, "");
}

TEST(TextServiceSettingsTest, TheWindowsControlsBecomeTheSettings)
{
    SettingsStore store;
    // The buffer is in the store's section-and-key text form with CRLF line ends.
    store.setBuffer("[外调接口]\r\n"
                    "编辑框百度分词APPID=id1\r\n编辑框百度分词APIKey=ak1\r\n编辑框百度分词SecretKey=sk1\r\n"
                    "单选框百度标题=" +
                    no() + "\r\n单选框百度内容=" + yes() +
                    "\r\n"
                    "编辑框讯飞分词APPID=xid\r\n编辑框讯飞分词APIKey=xkey\r\n"
                    "单选框讯飞标题=" +
                    yes() +
                    "\r\n"
                    "编辑框5118分词APIKey=core\r\n单选框5118内容=" +
                    no() +
                    "\r\n"
                    "编辑框5118智能原创APIKey=older\r\n5118智能改写APIKey=rw\r\nQuenby秘钥=qk\r\n"
                    "组合框Quenby伪原创版本=2\r\n选择框同时伪原创标题=" +
                    no() +
                    "\r\n"
                    "选择框失败跳过更新=" +
                    yes() + "\r\n单选框超出截断=" + yes() +
                    "\r\n"
                    "百度接口地址=http://127.0.0.1:9/\r\nQuenby接口地址=http://127.0.0.1:10\r\n");
    const TextServiceSettings s = loadTextServiceSettings(store);
    EXPECT_EQ(s.baiduAppId + s.baiduApiKey + s.baiduSecretKey, "id1ak1sk1");
    // Baidu's body radio gives target 1 and iflytek's title radio gives 0. With the 5118 body
    // radio off and no title entry, the default 2 remains.
    EXPECT_EQ(s.baiduTarget, 1);
    EXPECT_EQ(s.iflytekAppId + s.iflytekApiKey, "xidxkey");
    EXPECT_EQ(s.iflytekTarget, 0);
    EXPECT_EQ(s.coreword5118Key, "core");
    EXPECT_EQ(s.coreword5118Target, 2);
    // The word-replacement key falls back to its earlier name.
    EXPECT_EQ(s.swap5118Key, "older");
    EXPECT_EQ(s.rewrite5118Key, "rw");
    EXPECT_EQ(s.quenbyKey, "qk");
    // The stored combo value 2 loads as version 3.
    EXPECT_EQ(s.quenbyVersion, 3);
    EXPECT_FALSE(s.rewriteTitleToo);
    EXPECT_TRUE(s.skipOnRewriteFailure);
    // The cut radio set gives overLimitMode 1, the mode that cuts in the rewrite tests.
    EXPECT_EQ(s.overLimitMode, 1);
    // The trailing slash is dropped; an address with no entry keeps its default.
    EXPECT_EQ(s.hosts.baidu, "http://127.0.0.1:9");
    EXPECT_EQ(s.hosts.quenby, "http://127.0.0.1:10");
    EXPECT_EQ(s.hosts.iflytek, "https://ltpapi.xfyun.cn");

    // The new key wins over the old one; "不处理" is neither radio.
    store.writeValue("外调接口", "5118智能换词APIKey", "newer", true);
    store.writeValue("外调接口", "单选框超出截断", no(), true);
    store.writeValue("外调接口", "单选框超出保留", no(), true);
    const TextServiceSettings t = loadTextServiceSettings(store);
    EXPECT_EQ(t.swap5118Key, "newer");
    // With both over-limit radios off the mode is 0.
    EXPECT_EQ(t.overLimitMode, 0);
}

TEST(TextServiceSettingsTest, AnAddressLeftEmptyMeansTheDefault)
{
    struct Case {
        const char* stored;
        std::string baidu;
    };
    for (const Case& c : {Case{"", "https://aip.baidubce.com"}, Case{"  ", "https://aip.baidubce.com"},
                          Case{" http://127.0.0.1:9/ ", "http://127.0.0.1:9"}}) {
        SettingsStore store;
        store.writeValue("外调接口", keyBaiduHost(), SettingsStore::textToStored(c.stored), true);
        store.writeValue("外调接口", keyQuenbyHost(), SettingsStore::textToStored(c.stored), true);
        const TextServiceSettings s = loadTextServiceSettings(store);
        EXPECT_EQ(s.hosts.baidu, c.baidu) << '"' << c.stored << '"';
        EXPECT_EQ(s.hosts.quenby, c.baidu == "https://aip.baidubce.com" ? "" : c.baidu) << '"' << c.stored << '"';
    }
    // The table names every address once and gives the defaults.
    EXPECT_EQ(serviceHostFields().size(), 4u);
    EXPECT_EQ(defaultServiceHosts().api5118, "http://apis.5118.com");
    EXPECT_EQ(defaultServiceHosts().quenby, "");
}

TEST(TextServiceSettingsTest, AStoredAddressIsWrittenOnlyWhenItChanged)
{
    SettingsStore store;
    const ServiceHostField& baidu = serviceHostFields()[0];
    // Storing an empty address, the same as the default, creates no section at all.
    storeServiceAddress(store, baidu, "");
    EXPECT_FALSE(store.hasSection("外调接口"));
    // A value that differs from the default is written, and both the stored-value reader and the
    // loader return it.
    storeServiceAddress(store, baidu, "http://127.0.0.1:9");
    EXPECT_EQ(storedServiceAddress(store, baidu), "http://127.0.0.1:9");
    EXPECT_EQ(loadTextServiceSettings(store).hosts.baidu, "http://127.0.0.1:9");
}

} // namespace
} // namespace sq
