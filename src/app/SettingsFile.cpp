#include "app/SettingsFile.h"

#include "app/ProfileFields.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "support/TextModel.h"

#include <algorithm>
#include <system_error>

namespace sq {

std::string settingsFileName()
{
    return "Korvel·Sitequill.ini";
}

std::string sectionBasic()
{
    return "基本配置";
}

std::string sectionSites()
{
    return "站点配置";
}

std::string sectionTextServices()
{
    return "外调接口";
}

std::string sectionBatchTools()
{
    return "批处理工具";
}

std::string sectionFailure()
{
    return "失败信息";
}

std::string profileSection(int number)
{
    return "站点序号_" + std::to_string(number);
}

std::string keySiteCount()
{
    return "站点数";
}

std::string keyCurrentRow()
{
    return "现行项";
}

std::filesystem::path settingsFilePath(const std::filesystem::path& runDir)
{
    return runDir / std::filesystem::path(toUtf8(settingsFileName()));
}

void saveSites(SettingsStore& store, const SiteList& list)
{
    SettingsStore::BatchScope batch(store);
    store.selectSection(sectionSites());
    store.writeNumber(keySiteCount(), list.count());
    store.writeNumber(keyCurrentRow(), list.currentIndex);
    for (int i = 0; i < list.count(); ++i) {
        store.selectSection(profileSection(i + 1));
        saveProfile(store, list.at(i));
    }
}

int loadSites(SettingsStore& store, SiteList& list)
{
    store.selectSection(sectionSites());
    // A damaged count must not make the program build millions of empty profiles.
    constexpr int kMaxProfiles = 100000;
    const int count = std::min(toInt32(store.readNumber(keySiteCount(), 0)), kMaxProfiles);
    const int current = toInt32(store.readNumber(keyCurrentRow(), 0));
    // One working record for all sections: keys marked carried over keep the previous profile's value.
    SiteProfile working;
    for (int i = 1; i <= count; ++i) {
        store.selectSection(profileSection(i));
        loadProfile(store, working);
        list.append(working);
    }
    return current;
}

int removeStaleProfileSections(SettingsStore& store, int count)
{
    SettingsStore::BatchScope batch(store);
    int removed = 0;
    for (int n = count + 1;; ++n) {
        const std::string section = profileSection(n);
        if (store.deleteEntry(section, {}) != 0)
            break;
        ++removed;
        // Side files of the removed section would otherwise outlive it.
        for (const ProfileField& f : profileFields())
            if (f.kind == FieldKind::Bytes) {
                std::error_code ec;
                const auto file = store.sideFilePath(section, f.key);
                if (!file.empty())
                    std::filesystem::remove(file, ec);
            }
    }
    return removed;
}

} // namespace sq
