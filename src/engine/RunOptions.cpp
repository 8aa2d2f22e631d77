/*
 * Reads the run options, access mode and proxy from the basic section of the settings, each key
 * with a default for when it was never saved, and applies the connection ones to the HTTP engine
 * for the whole process.
 */
#include "engine/RunOptions.h"

#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "cms/CmsSite.h"

#include <algorithm>
#include <cstdlib>

namespace sq {

namespace {

std::string text(const SettingsStore& store, const char* key, const char* def)
{
    return SettingsStore::storedToText(store.readValue(sectionBasic(), key, def));
}

bool flag(const SettingsStore& store, const char* key, bool def = false)
{
    return SettingsStore::storedToBool(store.readValue(sectionBasic(), key, SettingsStore::boolToStored(def)));
}

} // namespace

RunOptionValues loadRunOptions(const SettingsStore& store)
{
    RunOptionValues v;
    // The synchronous radio button is the default; the independent one wins when it is saved checked.
    v.independentMode = flag(store, "单选框先后独立") && !flag(store, "单选框同步循环");
    // strtof and atoi give 0 for text that is not a number, so an unreadable interval or count
    // becomes 0; concurrentSites is not clamped here.
    v.cycleIntervalSeconds = std::strtof(text(store, "编辑框循环间隔", "0.01").c_str(), nullptr);
    v.concurrentSites = std::atoi(text(store, "编辑框同时站点数", "5").c_str());
    v.globalCountOn = flag(store, "选择框全局更新数量");
    v.globalCount = std::atoi(text(store, "编辑框全局更新数量", "0").c_str());
    v.retry = flag(store, "选择框失败时重复尝试");
    v.readOrder = flag(store, "选择框按读入顺序发布");
    v.shutdownWhenDone = flag(store, "选择框完成关机");
    v.noRepeat = flag(store, "选择框不重复发布", true);
    // Clamped: a saved "0" or a non-number gives 1 request per server.
    v.serverRequests = std::max(1, std::atoi(text(store, "编辑框每台服务器同时请求数", "4").c_str()));
    v.webhookUrl = text(store, "编辑框通知网址", "");
    return v;
}

std::string loadProxy(const SettingsStore& store)
{
    return text(store, "编辑框代理服务器", "");
}

void applyConnectionSettings(const SettingsStore& store)
{
    setAdminAccessMode(loadAccessMode(store));
    HttpEngine::setProxy(loadProxy(store));
    HttpEngine::setServerLimit(loadRunOptions(store).serverRequests);
}

AccessMode loadAccessMode(const SettingsStore& store)
{
    // The stored index is truncated toward zero before it is mapped, so 1.7 selects index 1.
    const double index = SettingsStore::storedToNumber(store.readValue(sectionBasic(), "组合框访问方式", "0"));
    return accessModeFromIndex(static_cast<int>(index));
}

} // namespace sq
