#pragma once
// Records of failed publications: the back end's answer saved per site and title, the latest one
// saved again as "更新失败.htm", and the failed site's label kept in the settings.

#include <filesystem>
#include <string>

namespace sq {

class SettingsStore;
struct SiteProfile;

std::string failureFolderName();   // "更新失败记录"
std::string lastFailureFileName(); // "更新失败.htm"
std::string keyFailedSite();       // "更新失败的域名用户" (section "失败信息")

// runDir/更新失败记录/safeFileName(domain(user) + title).html
std::filesystem::path failureRecordPath(const std::filesystem::path& runDir, const SiteProfile& site,
                                        const std::string& title);

// Saves answer (its charset declaration changed to gb2312) as the record of site and title and as
// runDir/更新失败.htm, then writes the site's label to the settings (store may be nullptr). Existing
// files are overwritten; write failures are not reported. The caller serialises concurrent calls.
void writeFailureRecord(const std::filesystem::path& runDir, SettingsStore* store, const SiteProfile& site,
                        const std::string& title, const std::string& answer);

// The label saved by the last failure record ("" when none).
std::string lastFailedSite(const SettingsStore& store);

} // namespace sq
