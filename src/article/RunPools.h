#pragma once
// The run-wide pools that the sites of one group update share: article lists per folder, custom-title
// lists, and the lines of list files read once per run. The run controller owns them; the site worker
// and the article steps take references. Entries change their text only under the run's shared lock.

#include "app/SiteProfile.h"

#include <string>
#include <string_view>
#include <vector>

namespace sq {

// One file of an article folder. `taken` is set while a site that deletes published articles has the
// file out (being sent, published, or of unclear fate), so no other site takes it.
struct PoolFile {
    std::string path; // full path
    bool taken = false;
};

// Files of one article folder.
struct ArticlePool {
    std::string folder;
    std::vector<PoolFile> files;
    int userCount = 0;
};

// Custom titles of one source (a list file's path, or empty for an inline list). A used title carries
// the prefix "{#}" when used titles are deleted.
struct TitlePool {
    std::string source;
    std::vector<std::string> titles;
};

// A list file read once per run and shared by every site naming the same path.
struct ListFileCache {
    std::string path;
    std::vector<std::string> lines;
};

struct RunPools {
    std::vector<ArticlePool> articlePools;
    std::vector<TitlePool> titlePools;
    std::vector<ListFileCache> listFileCache;

    void clear()
    {
        articlePools.clear();
        titlePools.clear();
        listFileCache.clear();
    }
};

// True when text names an existing regular file (internal text converted to a file-system path).
bool isExistingFile(std::string_view path);
// True when text names an existing directory.
bool isExistingDirectory(std::string_view path);

// The items of a list text: its lines, ended by CR LF or by LF alone (files saved on this platform).
// A line break at the very end adds no empty item; an empty text gives no items.
std::vector<std::string> splitCrLf(std::string_view text);

// Loads a list setting for a run: when text names an existing file, the list-file cache entry of that
// path (read with automatic decoding and split at CR LF when the cache has none yet) and cacheIndex is
// its 1-based index; otherwise the text split at CR LF into items, cacheIndex 0. Sets count and resets
// the bag. Changes the cache: the caller holds the shared lock in independent mode.
void loadListSetting(std::string_view text, ListSettingRun& run, RunPools& pools);

// The items of a loaded list setting: its inline items, or the lines of its cache entry.
const std::vector<std::string>& listItems(const ListSettingRun& run, const RunPools& pools);

// Item k (1-based) of a loaded list setting; empty outside 1 .. size.
std::string listItem(const ListSettingRun& run, const RunPools& pools, int k);

// Draws the next item of a list setting: position pick(1, count) of its bag. Empty when the list has no
// items.
std::string pickListItem(ListSettingRun& run, const RunPools& pools);

} // namespace sq
