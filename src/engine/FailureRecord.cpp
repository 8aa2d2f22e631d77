/*
 * Names the failure-record files and the settings key, writes a failed answer both as a per-site,
 * per-title page and as the run directory's latest-failure page, and stores and reads back the
 * label of the site that failed last.
 */
#include "engine/FailureRecord.h"

#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteProfile.h"
#include "cms/AdminLogin.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

namespace sq {

std::string failureFolderName()
{
    return "更新失败记录";
}

std::string lastFailureFileName()
{
    return "更新失败.htm";
}

std::string keyFailedSite()
{
    return "更新失败的域名用户";
}

std::filesystem::path failureRecordPath(const std::filesystem::path& runDir, const SiteProfile& site,
                                        const std::string& title)
{
    // The name passes through safeFileName as a whole, so a title can never leave the folder.
    return runFilePath(runDir / toUtf8(failureFolderName()), site.rowText() + title + ".html");
}

void writeFailureRecord(const std::filesystem::path& runDir, SettingsStore* store, const SiteProfile& site,
                        const std::string& title, const std::string& answer)
{
    // One converted page feeds both writes below, so the per-title record and the latest-failure
    // page have the same content.
    const std::string page = forceGb2312Charset(answer);
    writeRunFile(runDir / toUtf8(failureFolderName()), site.rowText() + title + ".html", page);
    writeRunFile(runDir, lastFailureFileName(), page);
    // The label is converted with textToStored here and turned back with storedToText in
    // lastFailedSite. Without a store, only the two files are written.
    if (store)
        store->writeValue(sectionFailure(), keyFailedSite(), SettingsStore::textToStored(site.rowText()), true);
}

std::string lastFailedSite(const SettingsStore& store)
{
    return SettingsStore::storedToText(store.readValue(sectionFailure(), keyFailedSite()));
}

} // namespace sq
