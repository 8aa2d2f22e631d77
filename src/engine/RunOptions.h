#pragma once
// The global options a group update reads while it runs. The front end keeps them current from its
// controls; the engine takes a snapshot whenever it needs a value, from any thread.

#include "net/HttpEngine.h"

#include <mutex>
#include <string>

namespace sq {

struct RunOptionValues {
    bool independentMode = false; // "先后独立更新[同时更新站点数]：" selected (else the synchronous loop)
    float cycleIntervalSeconds = 0.01f; // "编辑框循环间隔", read after every cycle
    int concurrentSites = 5;            // "编辑框同时站点数" as an integer (a value below 1 counts as 1)
    bool globalCountOn = false;         // "全局更新数量:"
    int globalCount = 0;                // its number (0 = all articles)
    bool retry = false;                 // "失败时重复尝试"
    bool readOrder = false;             // "按读入顺序发布"
    bool shutdownWhenDone = false;      // "更新完成关机"
    bool noRepeat = true;               // "不重复发布": an article already on a site is not sent there again
    int serverRequests = 4;             // "每台服务器同时请求数": requests in flight to one server (1 or more)
    std::string webhookUrl;             // "编辑框通知网址": receives the run's summary by POST (empty: none)
    // Chosen for one run by the front end, never loaded from the settings:
    bool dryRun = false;          // "预览不发布": previews only, no back end contacted, nothing deleted
    bool retryFailedOnly = false; // send only the articles whose last attempt failed in the previous run
};

class RunOptions {
public:
    RunOptions() = default;
    explicit RunOptions(const RunOptionValues& values) : m_values(values) {}

    RunOptionValues snapshot() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_values;
    }
    void set(const RunOptionValues& values)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_values = values;
    }
    // Changes some values in place: update([](RunOptionValues& v) { v.concurrentSites = 2; }).
    template <typename F> void update(F&& change)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        change(m_values);
    }

private:
    mutable std::mutex m_mutex;
    RunOptionValues m_values;
};

class SettingsStore;

// The options as the main window saved them (section "基本配置", keys = control names).
RunOptionValues loadRunOptions(const SettingsStore& store);
// The admin access mode saved with them ("组合框访问方式").
AccessMode loadAccessMode(const SettingsStore& store);
// The proxy of every request ("编辑框代理服务器"): an address such as "socks5://127.0.0.1:1080",
// empty for direct connections.
std::string loadProxy(const SettingsStore& store);
// Applies the saved access mode, proxy and requests per server to every later request of the process.
void applyConnectionSettings(const SettingsStore& store);

} // namespace sq
