#pragma once
// The dry run's output: one HTML page per (site, article) showing the article exactly as the run
// would send it (title, category, SEO keywords, tags, author, alias, body), and an index page
// linking them, in a folder of its own under the run directory's preview folder. Safe to call
// from several site workers at once.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace sq {

struct PreviewArticle {
    std::string site; // domain(user)
    std::string file; // the article file
    std::string title;
    int category = 0;
    std::string keywords, tags, author, alias;
    std::string body; // HTML as it would be sent
};

std::string previewFolderName(); // "发布预览"

class PreviewWriter {
public:
    // The pages go to runDir/发布预览/<folderName>/ (the folder is created at the first page).
    PreviewWriter(const std::filesystem::path& runDir, const std::string& folderName);

    // Writes the article's page; false when it cannot be written.
    bool add(const PreviewArticle& article);
    // Writes index.html (also when no page was written). Returns its path, empty on failure.
    std::filesystem::path writeIndex();

    std::filesystem::path folder() const { return m_folder; }
    int pageCount() const;

private:
    struct Entry {
        std::string site, title, fileName;
        int category;
    };
    std::filesystem::path m_folder;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace sq
