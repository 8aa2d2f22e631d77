/*
 * Maps the settings-file layout onto names and paths, and moves a SiteList to and from a
 * SettingsStore. Every profile read or write goes to the store's current section. So saveSites and
 * loadSites first select "站点配置" for the count and current row, then select each "站点序号_N" section
 * just before saveProfile or loadProfile runs. profileNumbersPresent finds profile sections by
 * scanning the store's section names. removeStaleProfileSections drops trailing sections and the
 * side files of their Bytes fields.
 */
#include "app/SettingsFile.h"

#include "app/ProfileFields.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "support/TextModel.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <vector>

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
    // The name is kept in the format's encoding, so toUtf8 converts it before it becomes part of
    // the path.
    return runDir / std::filesystem::path(toUtf8(settingsFileName()));
}

void saveSites(SettingsStore& store, const SiteList& list)
{
    // The batch holds back the file write of a kept-open store until this scope ends, so a save of
    // many profiles of many keys each writes the file once instead of once per key.
    SettingsStore::BatchScope batch(store);
    store.selectSection(sectionSites());
    store.writeNumber(keySiteCount(), list.count());
    store.writeNumber(keyCurrentRow(), list.currentIndex);
    for (int i = 0; i < list.count(); ++i) {
        // Sections are numbered from 1: row 0 goes into "站点序号_1", row 4 into "站点序号_5".
        store.selectSection(profileSection(i + 1));
        saveProfile(store, list.at(i));
    }
}

namespace {

// The numbers N of the "站点序号_" + N sections present, ascending, without repeats.
std::vector<int> profileNumbersPresent(const SettingsStore& store)
{
    // profileSection(0) is "站点序号_0"; dropping its last byte leaves the prefix "站点序号_" without
    // spelling it out a second time.
    const std::string prefix = profileSection(0).substr(0, profileSection(0).size() - 1);
    std::vector<int> numbers;
    for (const std::string& name : store.sectionNames()) {
        // Requiring a name longer than the prefix skips a bare "站点序号_" and guarantees
        // digits.front() below has a character to look at.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view digits = std::string_view(name).substr(prefix.size());
        // Only 1 to 9 digits without a leading zero pass: "站点序号_07" and "站点序号_0" are skipped, and
        // nine digits stay below the int range, so std::stoi cannot throw.
        if (digits.size() > 9 || digits.front() == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        numbers.push_back(std::stoi(std::string(digits)));
    }
    // Sorting and then unique gives ascending, distinct numbers, so a name listed twice by
    // sectionNames still loads one profile.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

} // namespace

int loadSites(SettingsStore& store, SiteList& list)
{
    store.selectSection(sectionSites());
    // toInt32 truncates and clamps, so a stored "3.7" counts as 3 and a missing key as 0.
    const int count = toInt32(store.readNumber(keySiteCount(), 0));
    const int current = toInt32(store.readNumber(keyCurrentRow(), 0));
    // One working record for all sections: keys marked carried over keep the previous profile's value.
    // Only sections that are there count, so a damaged count never makes empty profiles.
    SiteProfile working;
    for (const int n : profileNumbersPresent(store)) {
        // The numbers are ascending, so the first one past the count ends the loop. Gaps are
        // skipped, not padded: with count 4 and sections 1, 2, 4, 7, the list gets three profiles
        // (1, 2, 4) and stops at 7.
        if (n > count)
            break;
        store.selectSection(profileSection(n));
        // working is reused for the next section, so the values just appended are what
        // carried-over keys keep when the next section lacks them.
        loadProfile(store, working);
        list.append(working);
    }
    // The stored row is returned as read; it is not compared with the number of profiles loaded.
    return current;
}

bool looksLikeSettingsText(std::string_view text)
{
    // Empty text counts as a settings file, as a freshly created one is empty.
    if (text.empty())
        return true;
    // A NUL byte marks binary content, whatever else the text holds.
    if (text.find('\0') != std::string_view::npos)
        return false;
    // Using <= lets a last line without a trailing newline be examined; when the text ends in
    // '\n', pos reaches the end and an empty line is checked.
    for (std::size_t pos = 0; pos <= text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // CRLF lines lose their '\r', so "[站点配置]\r" still ends with ']'.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // One line that starts with '[' and ends with ']' is enough, wherever it stands.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            return true;
        pos = end + 1;
    }
    return false;
}

std::filesystem::path damagedFilePath(const std::filesystem::path& file, std::string_view time)
{
    std::filesystem::path out = file;
    // Appending to the whole name keeps the extension: "sites.ini" becomes
    // "sites.ini.damaged-<time>" in the same folder.
    out += ".damaged-";
    out += std::string(time);
    return out;
}

std::filesystem::path exportSideFolder(const std::filesystem::path& file)
{
    // stem drops only the last extension: "dir/sites.ini" gives "dir/sites", and then
    // "dir/sites.inibin".
    std::filesystem::path folder = file.parent_path() / file.stem();
    folder += ".inibin";
    return folder;
}

bool hasSiteSections(const SettingsStore& store)
{
    // Either form counts, so a file whose "站点配置" section is gone but whose profile sections remain
    // is still recognised.
    return store.hasSection(sectionSites()) || !profileNumbersPresent(store).empty();
}

int removeStaleProfileSections(SettingsStore& store, int count)
{
    SettingsStore::BatchScope batch(store);
    int removed = 0;
    // The walk goes up from count + 1 and stops at the first section whose deletion does not
    // report Done. A gap therefore ends it: with count 2 and sections 3, 4, 6, only 3 and 4 are
    // removed.
    for (int n = count + 1;; ++n) {
        const std::string section = profileSection(n);
        if (store.deleteEntry(section, {}) != EditResult::Done)
            break;
        ++removed;
        // Side files of the removed section would otherwise outlive it.
        for (const ProfileField& f : profileFields())
            if (f.kind == FieldKind::Bytes) {
                // The error_code overload keeps a missing or undeletable side file from throwing;
                // such a failure is ignored.
                std::error_code ec;
                const auto file = store.sideFilePath(section, f.key);
                // An empty path means the store gives no side-file location for this key, so
                // nothing is removed.
                if (!file.empty())
                    std::filesystem::remove(file, ec);
            }
    }
    return removed;
}

} // namespace sq
