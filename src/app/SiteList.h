#pragma once
// The ordered site profiles and the state of their list (selection, the row the editor shows).

#include "app/SiteProfile.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace sq {

struct SiteList {
    // Position = row in the list control; position + 1 = section number in the settings file.
    // Records are held by pointer so their addresses stay put while workers use them.
    std::vector<std::unique_ptr<SiteProfile>> sites;
    int currentIndex = -1; // selected row, -1 none
    int shownIndex = -1;   // row whose profile the editor shows, -1 none
    int anchorIndex = -1;  // row selected before the current one (Shift range checking)
    bool suppressCommit = false;
    std::string editorSnapshot;
    // Set by everything that changes saved data; a save that wrote clears it.
    std::atomic<bool> settingsDirty{false};

    int count() const { return static_cast<int>(sites.size()); }
    bool valid(int row) const { return row >= 0 && row < count(); }
    SiteProfile& at(int row) { return *sites[static_cast<std::size_t>(row)]; }
    const SiteProfile& at(int row) const { return *sites[static_cast<std::size_t>(row)]; }
    SiteProfile& append(const SiteProfile& profile);
    void remove(int row);
    void swapRows(int a, int b);
    void clear();
    // "TWCMS网站列表(" + count + ")" followed by the Shift hint.
    std::string caption() const;
};

} // namespace sq
