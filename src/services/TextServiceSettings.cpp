/*
 * Describes the four service-address settings and loads the text-service settings from a
 * SettingsStore. One static table gives each address its key, label, ServiceHosts member and
 * default. defaultServiceHosts, the key functions and the loader all reach the hosts through that
 * table's member pointers and positions. loadTextServiceSettings reads every value with a default,
 * turns radio pairs into targets, and maps the version and overflow options to numbers. It then
 * normalises each stored address with serviceAddress, so an empty field falls back to its default.
 * storeServiceAddress writes an address only when it differs from the stored text.
 */
#include "services/TextServiceSettings.h"

#include "app/SettingsFile.h"
#include "app/SettingsStore.h"

#include <cmath>

namespace sq {

const std::vector<ServiceHostField>& serviceHostFields()
{
    // Row order matters because the key functions below pick rows by index 0 to 3. Quenby's
    // default is empty, so without a stored address its host stays empty.
    static const std::vector<ServiceHostField> fields = {
        {"百度接口地址", "百度分词", &ServiceHosts::baidu, "https://aip.baidubce.com"},
        {"讯飞接口地址", "讯飞提词", &ServiceHosts::iflytek, "https://ltpapi.xfyun.cn"},
        {"5118接口地址", "5118提词、5118智能换词和智能改写", &ServiceHosts::api5118, "http://apis.5118.com"},
        {"Quenby接口地址", "QuenbyAI伪原创", &ServiceHosts::quenby, ""},
    };
    return fields;
}

ServiceHosts defaultServiceHosts()
{
    ServiceHosts hosts;
    for (const ServiceHostField& f : serviceHostFields())
        hosts.*f.member = f.defaultAddress;
    return hosts;
}

std::string keyBaiduHost()
{
    // Returns the key of row 0, so reordering the table changes which key each function returns.
    return serviceHostFields()[0].key;
}

std::string keyIflytekHost()
{
    return serviceHostFields()[1].key;
}

std::string key5118Host()
{
    return serviceHostFields()[2].key;
}

std::string keyQuenbyHost()
{
    return serviceHostFields()[3].key;
}

std::string serviceAddress(const ServiceHostField& field, std::string text)
{
    // A host address without the spaces and the "/" a user may leave around it.
    while (!text.empty() && (text.back() == '/' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    const std::size_t start = text.find_first_not_of(" \t");
    text.erase(0, start == std::string::npos ? text.size() : start);
    return text.empty() ? std::string(field.defaultAddress) : text;
}

int targetFromRadios(bool first, bool second)
{
    // first wins over second, and both false gives 2.
    return first ? 0 : second ? 1 : 2;
}

std::string storedServiceAddress(const SettingsStore& store, const ServiceHostField& field)
{
    return SettingsStore::storedToText(store.readValue(sectionTextServices(), field.key));
}

void storeServiceAddress(SettingsStore& store, const ServiceHostField& field, const std::string& text)
{
    // Compares with the stored text so that an unchanged value is not written again.
    if (text != storedServiceAddress(store, field))
        store.writeValue(sectionTextServices(), field.key, SettingsStore::textToStored(text));
}

TextServiceSettings loadTextServiceSettings(const SettingsStore& store)
{
    const std::string section = sectionTextServices();
    auto text = [&](const std::string& key, const std::string& def = {}) {
        // The default goes through textToStored because readValue takes its default in stored
        // form.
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

    // Baidu defaults to title only, giving 0. The other two default to both radios off, giving 2.
    s.baiduTarget = targetFromRadios(flag("单选框百度标题", true), flag("单选框百度内容", false));
    s.iflytekTarget = targetFromRadios(flag("单选框讯飞标题", false), flag("单选框讯飞内容", false));
    s.coreword5118Target = targetFromRadios(flag("单选框5118标题", false), flag("单选框5118内容", false));

    const double version = SettingsStore::storedToNumber(store.readValue(section, "组合框Quenby伪原创版本", "0"));
    // A stored index 0 to 2 becomes version 1 to 3. A fraction truncates, so 1.5 gives 2.
    // Negative, too large or non-finite values give 1.
    s.quenbyVersion = std::isfinite(version) && version >= 0 && version <= 2 ? static_cast<int>(version) + 1 : 1;
    s.rewriteTitleToo = flag("选择框同时伪原创标题", true);
    s.skipOnRewriteFailure = flag("选择框失败跳过更新", false);
    // The truncate radio is checked first. With the default "keep" set to true, the result is 2,
    // and both flags off give 0.
    s.overLimitMode = flag("单选框超出截断", false) ? 1 : flag("单选框超出保留", true) ? 2 : 0;

    // The window's address fields save an untouched field as the empty text: that means the default.
    for (const ServiceHostField& f : serviceHostFields())
        s.hosts.*f.member = serviceAddress(f, text(f.key));
    return s;
}

} // namespace sq
