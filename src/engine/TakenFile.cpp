/*
 * Clears a site's taken mark on a file pool entry when the guard ends. A move hands that duty to
 * the new object. The first effective giveBack, or the destructor, clears the mark under the
 * shared lock.
 */
#include "engine/TakenFile.h"

#include <utility>

namespace sq {

TakenFile::TakenFile(ArticlePool* pool, std::size_t entry, std::string path, bool marked, std::mutex* lock)
    : m_pool(pool), m_entry(entry), m_path(std::move(path)), m_open(marked), m_lock(lock)
{
}

TakenFile::TakenFile(TakenFile&& other) noexcept
    : m_pool(other.m_pool), m_entry(other.m_entry), m_path(std::move(other.m_path)), m_open(other.m_open),
      m_lock(other.m_lock)
{
    // The moved-from guard must not clear the mark as well, or its destructor would free a file
    // the new owner still holds.
    other.m_open = false;
}

TakenFile::~TakenFile()
{
    giveBack();
}

void TakenFile::giveBack()
{
    if (!m_open)
        return;
    // Cleared before locking, so later calls and the destructor return at once.
    m_open = false;
    std::unique_lock<std::mutex> guard;
    if (m_lock)
        guard = std::unique_lock<std::mutex>(*m_lock);
    // The pool is emptied when its last site finishes; the entry is gone then.
    if (m_entry < m_pool->files.size() && m_pool->files[m_entry].path == m_path)
        m_pool->files[m_entry].taken = false;
}

} // namespace sq
