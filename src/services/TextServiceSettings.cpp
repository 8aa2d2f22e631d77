#include "services/TextServiceSettings.h"

#include "app/SettingsFile.h"
#include "app/SettingsStore.h"

#include <cmath>

namespace sq {

ServiceHosts defaultServiceHosts()
{
    return {"https://aip.baidubce.com", "https://ltpapi.xfyun.cn", "http://apis.5118.com", ""};
}

std::string keyBaiduHost()
{
    return "百度接口地址";
}

std::string keyIflytekHost()
{
    return "讯飞接口地址";
}

std::string key5118Host()
{
    return "5118接口地址";
}

std::string keyQuenbyHost()
{
    return "Quenby接口地址";
}

int targetFromRadios(bool first, bool second)
{
    return first ? 0 : second ? 1 : 2;
}

namespace {

// A host address without the "/" a user may leave at its end.
std::string bareHost(std::string host)
{
    while (!host.empty() && (host.back() == '/' || host.back() == ' '))
        host.pop_back();
    return host;
}

} // namespace

TextServiceSettings loadTextServiceSettings(const SettingsStore& store)
{
    const std::string section = sectionTextServices();
    auto text = [&](const std::string& key, const std::string& def = {}) {
        return SettingsStore::storedToText(store.readValue(section, key, SettingsStore::textToStored(def)));
    };
    auto flag = [&](const char* key, bool def) {
        return SettingsStore::storedToBool(store.readValue(section, key, SettingsStore::boolToStored(def)));
    };

    TextServiceSettings s;
    struct TextField {
        const char* key;
        std::string TextServiceSettings::*member;
    };
    static const TextField textFields[] = {
        {"编辑框百度分词APPID", &TextServiceSettings::baiduAppId},
        {"编辑框百度分词APIKey", &TextServiceSettings::baiduApiKey},
        {"编辑框百度分词SecretKey", &TextServiceSettings::baiduSecretKey},
        {"编辑框讯飞分词APPID", &TextServiceSettings::iflytekAppId},
        {"编辑框讯飞分词APIKey", &TextServiceSettings::iflytekApiKey},
        {"编辑框5118分词APIKey", &TextServiceSettings::coreword5118Key},
        {"5118智能改写APIKey", &TextServiceSettings::rewrite5118Key},
        {"Quenby秘钥", &TextServiceSettings::quenbyKey},
    };
    for (const TextField& f : textFields)
        s.*f.member = text(f.key);
    // The word-replacement key had an earlier name; its value serves until the new key exists.
    s.swap5118Key = text("5118智能换词APIKey", text("编辑框5118智能原创APIKey"));

    s.baiduTarget = targetFromRadios(flag("单选框百度标题", true), flag("单选框百度内容", false));
    s.iflytekTarget = targetFromRadios(flag("单选框讯飞标题", false), flag("单选框讯飞内容", false));
    s.coreword5118Target = targetFromRadios(flag("单选框5118标题", false), flag("单选框5118内容", false));

    const double version = SettingsStore::storedToNumber(store.readValue(section, "组合框Quenby伪原创版本", "0"));
    s.quenbyVersion = std::isfinite(version) && version >= 0 && version <= 2 ? static_cast<int>(version) + 1 : 1;
    s.rewriteTitleToo = flag("选择框同时伪原创标题", true);
    s.skipOnRewriteFailure = flag("选择框失败跳过更新", false);
    s.overLimitMode = flag("单选框超出截断", false) ? 1 : flag("单选框超出保留", true) ? 2 : 0;

    const ServiceHosts defaults = defaultServiceHosts();
    s.hosts.baidu = bareHost(text(keyBaiduHost(), defaults.baidu));
    s.hosts.iflytek = bareHost(text(keyIflytekHost(), defaults.iflytek));
    s.hosts.api5118 = bareHost(text(key5118Host(), defaults.api5118));
    s.hosts.quenby = bareHost(text(keyQuenbyHost(), defaults.quenby));
    return s;
}

} // namespace sq
