#pragma once
// Reading a site's categories from the category drop-down of its "add article" page.

#include "app/CategoryTreeData.h"
#include "cms/CmsSite.h"

#include <atomic>
#include <string_view>
#include <vector>

namespace sq {

// The options of the first <select id="cid" name="cid"> of the page, in page order. Options whose
// value is 0 or not a number are skipped; the name loses entities, "|─" marks and spaces at both
// ends; the level is the number of full-width spaces + 1. A set stop flag ends the walk after the
// current option (the entries read so far are returned).
std::vector<CategoryEntry> parseCategoryOptions(std::string_view page, const std::atomic<bool>* stop = nullptr);

// GETs the add-article page of a logged-in site and parses its drop-down. Empty on any failure.
std::vector<CategoryEntry> readCategories(CmsSite& site, const std::atomic<bool>* stop = nullptr);

} // namespace sq
