#pragma once
// The layout of the settings file: section names, the profile sections and the flows that move
// profiles between a SiteList and a store.

#include <filesystem>
#include <string>
#include <string_view>

namespace sq {

class SettingsStore;
struct SiteList;

// GB18030 names (texts of the file format).
std::string settingsFileName();          // "Korvel·Sitequill.ini"
std::string sectionBasic();              // "基本配置": the main window's global options
std::string sectionSites();              // "站点配置": "站点数" and "现行项"
std::string sectionTextServices();       // "外调接口"
std::string sectionBatchTools();         // "批处理工具"
std::string sectionFailure();            // "失败信息"
std::string profileSection(int number);  // "站点序号_" + number (number = position + 1)
std::string keySiteCount();              // "站点数"
std::string keyCurrentRow();             // "现行项"
// The settings file in a run directory (the file name converted to a file-system name).
std::filesystem::path settingsFilePath(const std::filesystem::path& runDir);

// Writes "站点配置" ("站点数" = count, "现行项" = currentIndex) and every profile section in order.
// Runs as one batch: a kept-open store writes its file once at the end.
void saveSites(SettingsStore& store, const SiteList& list);
// Appends the store's profiles to the list (the carried-over keys of one working record) and returns
// the saved "现行项" (0 when missing). Only profile sections that are present count: "站点数" larger
// than the sections present loads the sections present, in number order.
int loadSites(SettingsStore& store, SiteList& list);
// True when text can be a settings file: empty, or text (no NUL byte) with at least one section header
// line. Binary garbage is not.
bool looksLikeSettingsText(std::string_view text);
// Where a damaged settings file is kept: "<name>.damaged-<time>" beside it (time as yyyyMMdd-hhmmss).
std::filesystem::path damagedFilePath(const std::filesystem::path& file, std::string_view time);
// The side-file folder of an exported settings file: beside it, named after it ("sites.ini" ->
// "sites.inibin"), so two exports in one folder keep their category trees apart.
std::filesystem::path exportSideFolder(const std::filesystem::path& file);
// True when store holds the site sections of a settings file ("站点配置" or a profile section).
bool hasSiteSections(const SettingsStore& store);

// Deletes the profile sections count + 1, count + 2, ... until one is missing, and their side files.
// Returns how many sections were deleted.
int removeStaleProfileSections(SettingsStore& store, int count);

} // namespace sq
