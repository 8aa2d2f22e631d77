#pragma once
// Copies of the article files a run deletes after publishing them ("删除已更新文章"), so that taking
// a run back can put the files where they were and they can be published again. One copy per
// article, named after its content hash (the ledger's identity of the article), in the folder
// "已删除文章副本" of the run directory, with the file's original path beside it:
//   <hash>       the file's bytes
//   <hash>.path  the original path (internal text, as the run used it)
// A copy is written to a temporary name and renamed, so a copy that exists is whole. Copies are kept
// until they are restored; the folder grows by the deleted files' size.

#include <filesystem>
#include <string>

namespace sq {

std::string articleCopyFolderName(); // "已删除文章副本"

// Keeps a copy of the file at path (internal text). False when it could not be read or written.
bool keepArticleCopy(const std::filesystem::path& runDir, const std::string& path);

// Whether a copy of the article is kept.
bool hasArticleCopy(const std::filesystem::path& runDir, const std::string& contentHash);

// Puts the copy back at its original path (or at fallbackPath when the original folder is gone) and
// removes the copy. A file already at the place is left alone (and counts as restored when its bytes
// are the article's). restoredTo receives the path (internal text). False with a reason in `problem`.
bool restoreArticleCopy(const std::filesystem::path& runDir, const std::string& contentHash,
                        const std::string& fallbackPath, std::string& restoredTo, std::string& problem);

} // namespace sq
