#pragma once
// The sites of the group-update benchmarks: a folder of small HTML articles per site and a profile
// that publishes them to category 2 of a fake back end.

#include "app/SiteList.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace sq::bench {

// count files "a<n>.txt" in folder, each "<p>article n of site s<suffix></p>".
inline void writeBenchArticles(const std::filesystem::path& folder, int site, int count, const std::string& suffix = {})
{
    std::filesystem::create_directories(folder);
    for (int n = 0; n < count; ++n)
        std::ofstream(folder / ("a" + std::to_string(n) + ".txt"), std::ios::binary)
            << "<p>article " << n << " of site " << site << suffix << "</p>";
}

// A ticked profile on domain (host:port) publishing the .txt files of folder.
inline SiteProfile benchSite(const std::string& domain, const std::filesystem::path& folder)
{
    SiteProfile p;
    p.enabled = true;
    p.domain = domain;
    p.user = "admin";
    p.password = "admin888";
    p.adminPath = "admin";
    p.articleDir = folder.string();
    p.fileFilter = "*.txt";
    p.categoryIds = "2";
    p.authorGroup = "author";
    return p;
}

} // namespace sq::bench
