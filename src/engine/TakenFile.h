#pragma once
// An article file a site has taken from its folder's pool for one article. While the site deletes
// published files, the pool entry is marked taken, so no other site sends the same file; the guard
// gives the file back (clears the mark) when it ends, unless the article was committed: published,
// of unclear fate, or not to be sent again in this run.

#include "article/RunPools.h"

#include <cstddef>
#include <mutex>
#include <string>

namespace sq {

class TakenFile {
public:
    // entry is the 0-based pool index of the file; marked tells whether this site set its mark (and
    // so must clear it). lock, when given, is the run's shared lock that guards the pool's entries.
    TakenFile(ArticlePool* pool, std::size_t entry, std::string path, bool marked, std::mutex* lock);
    TakenFile(TakenFile&& other) noexcept;
    TakenFile& operator=(TakenFile&&) = delete;
    TakenFile(const TakenFile&) = delete;
    TakenFile& operator=(const TakenFile&) = delete;
    ~TakenFile();

    const std::string& path() const { return m_path; }
    // The file stays taken for the rest of the run.
    void commit() { m_open = false; }
    // The file may be picked again, by this site or another (once; later calls do nothing).
    void giveBack();

private:
    ArticlePool* m_pool;
    std::size_t m_entry;
    std::string m_path;
    bool m_open;
    std::mutex* m_lock;
};

} // namespace sq
