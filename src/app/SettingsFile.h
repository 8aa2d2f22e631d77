#pragma once
// The layout of the settings file: section names, the profile sections and the flows that move
// profiles between a SiteList and a store.

#include <filesystem>
#include <string>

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
// the saved "现行项" (0 when missing).
int loadSites(SettingsStore& store, SiteList& list);
// Deletes the profile sections count + 1, count + 2, ... until one is missing, and their side files.
// Returns how many sections were deleted.
int removeStaleProfileSections(SettingsStore& store, int count);

} // namespace sq
