#pragma once
// The credentials, options and host addresses of the outside text services, kept in the settings
// section "外调接口". The text-service window writes the section; loadTextServiceSettings reads it at
// start-up and whenever that window closes with changes. Keys are secrets: nothing here logs them.

#include <string>
#include <vector>

namespace sq {

class SettingsStore;

// Base addresses (scheme, host and an optional port, no trailing "/") of the four services.
struct ServiceHosts {
    std::string baidu;
    std::string iflytek;
    std::string api5118;
    std::string quenby; // no public address is known for it: empty until the user sets one
};

// One service address: its key in "外调接口" (also the name of the text-service window's field for
// it), the services it serves (the field's caption), its place in ServiceHosts and the address used
// when the settings name none. One table for loading, the defaults and the window's fields.
struct ServiceHostField {
    const char* key;            // GB18030
    const char* services;       // GB18030
    std::string ServiceHosts::*member;
    const char* defaultAddress; // "" for the Quenby service, which has no known public address
};
const std::vector<ServiceHostField>& serviceHostFields();

// The addresses used when the settings name none.
ServiceHosts defaultServiceHosts();

// The address of field that a stored or typed text gives: without surrounding spaces and trailing
// "/", the default when nothing is left.
std::string serviceAddress(const ServiceHostField& field, std::string text);

// The address text stored for field, as the user typed it ("" when none: the default serves).
std::string storedServiceAddress(const SettingsStore& store, const ServiceHostField& field);
// Stores text as field's address text; an unchanged text writes nothing.
void storeServiceAddress(SettingsStore& store, const ServiceHostField& field, const std::string& text);

struct TextServiceSettings {
    std::string baiduAppId, baiduApiKey, baiduSecretKey;
    int baiduTarget = 0; // 0 title, 1 body, 2 title and body
    std::string iflytekAppId, iflytekApiKey;
    int iflytekTarget = 2;
    std::string coreword5118Key;
    int coreword5118Target = 2;
    std::string swap5118Key;    // 5118 word replacement
    std::string rewrite5118Key; // 5118 full rewriting
    std::string quenbyKey;
    int quenbyVersion = 1; // 1..3
    bool rewriteTitleToo = true;
    bool skipOnRewriteFailure = false;
    int overLimitMode = 2; // 0 send everything, 1 cut at the limit, 2 keep the rest unchanged
    ServiceHosts hosts = defaultServiceHosts();
};

// Keys of the host addresses in "外调接口" (GB18030).
std::string keyBaiduHost();
std::string keyIflytekHost();
std::string key5118Host();
std::string keyQuenbyHost();

// Reads the section "外调接口" of store (explicit-section reads, so it may run beside workers).
TextServiceSettings loadTextServiceSettings(const SettingsStore& store);

// 0, 1 or 2 from a pair of radio keys: the first when its key is true, else the second, else 2.
int targetFromRadios(bool first, bool second);

} // namespace sq
