/*
 * File checks plus the loading and reading of list settings. loadListSetting gives a run either a
 * 1-based index into the shared list-file cache or its own inline items, with index 0. listItems,
 * listItem and pickListItem then read through whichever one is set.
 */
#include "article/RunPools.h"

#include "article/TextPieces.h"
#include "support/Decoder.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <sys/stat.h>

namespace sq {

namespace {

bool statPath(std::string_view path, struct stat& st)
{
    if (path.empty())
        return false;
    // An empty path returns false without calling stat. Any other path is converted to UTF-8 for
    // the call.
    return ::stat(toUtf8(path).c_str(), &st) == 0;
}

} // namespace

bool isExistingFile(std::string_view path)
{
    struct stat st {};
    return statPath(path, st) && S_ISREG(st.st_mode);
}

bool isExistingDirectory(std::string_view path)
{
    struct stat st {};
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

std::vector<std::string> splitCrLf(std::string_view text)
{
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        const LineSpan line = lineAt(text, pos);
        lines.emplace_back(text.substr(pos, line.end - pos));
        pos = line.next;
    }
    return lines;
}

void loadListSetting(std::string_view text, ListSettingRun& run, RunPools& pools)
{
    run.items.clear();
    run.cacheIndex = 0;
    if (isExistingFile(text)) {
        std::size_t i = 0;
        // Linear search by exact path. A path that is already cached reuses its lines, so each
        // file is read and decoded once per run.
        while (i < pools.listFileCache.size() && pools.listFileCache[i].path != text)
            ++i;
        if (i == pools.listFileCache.size())
            pools.listFileCache.push_back({std::string(text), splitCrLf(decodeText(text))});
        // The index is 1-based so that 0 can mean inline items; the first cache entry gives 1.
        run.cacheIndex = static_cast<int>(i) + 1;
    } else {
        run.items = splitCrLf(text);
    }
    run.count = static_cast<int>(listItems(run, pools).size());
    run.bag.reset();
}

const std::vector<std::string>& listItems(const ListSettingRun& run, const RunPools& pools)
{
    // An index of 0, or one past the cache's size, falls back to the run's inline items.
    if (run.cacheIndex >= 1 && static_cast<std::size_t>(run.cacheIndex) <= pools.listFileCache.size())
        return pools.listFileCache[static_cast<std::size_t>(run.cacheIndex) - 1].lines;
    return run.items;
}

std::string listItem(const ListSettingRun& run, const RunPools& pools, int k)
{
    const auto& items = listItems(run, pools);
    if (k < 1 || static_cast<std::size_t>(k) > items.size())
        return {};
    return items[static_cast<std::size_t>(k) - 1];
}

std::string pickListItem(ListSettingRun& run, const RunPools& pools)
{
    if (run.count < 1)
        return {};
    // An empty list returns an empty string. Otherwise the bag's draw in 1..count goes to
    // listItem, which returns empty outside the current items.
    return listItem(run, pools, run.bag.pick(1, run.count));
}

} // namespace sq
