/*
 * Keeps and restores copies of deleted article files in a folder of the run directory, each named
 * by the content hash of its bytes. keepArticleCopy reads the file and writes its path beside the
 * bytes. hasArticleCopy checks only for the bytes file. restoreArticleCopy reads both files and
 * chooses the original path when its folder still exists, otherwise fallbackPath. It writes the
 * bytes there unless a file is already present, then deletes both copy files.
 */
#include "ledger/ArticleCopies.h"

#include "app/AtomicFile.h"
#include "ledger/ContentHash.h"
#include "support/TextModel.h"

#include <cerrno>
#include <cstring>

namespace sq {

namespace {

std::filesystem::path folderOf(const std::filesystem::path& runDir)
{
    // The folder name is internal text, so it is converted to UTF-8 before it joins the path.
    return runDir / toUtf8(articleCopyFolderName());
}

} // namespace

std::string articleCopyFolderName()
{
    return "已删除文章副本";
}

bool keepArticleCopy(const std::filesystem::path& runDir, const std::string& path)
{
    std::string bytes;
    if (!readWholeFile(toUtf8(path), bytes))
        return false;
    const std::filesystem::path folder = folderOf(runDir);
    std::error_code ec;
    // An error here is not returned on its own: if the folder is missing, the writes below fail
    // and keepArticleCopy returns false.
    std::filesystem::create_directories(folder, ec);
    const std::string hash = contentHash(bytes);
    // The path first: a copy without its path would go back to the fallback place only.
    return writeFileAtomically(folder / (hash + ".path"), path) && writeFileAtomically(folder / hash, bytes);
}

bool hasArticleCopy(const std::filesystem::path& runDir, const std::string& contentHash)
{
    std::error_code ec;
    return !contentHash.empty() && std::filesystem::is_regular_file(folderOf(runDir) / contentHash, ec);
}

bool restoreArticleCopy(const std::filesystem::path& runDir, const std::string& hash, const std::string& fallbackPath,
                        std::string& restoredTo, std::string& problem)
{
    const std::filesystem::path copy = folderOf(runDir) / hash;
    std::string bytes;
    if (hash.empty() || !readWholeFile(copy, bytes)) {
        problem = "没有保留副本";
        return false;
    }
    std::string original;
    // A missing or unreadable .path file leaves original empty, which sends the restore to
    // fallbackPath.
    readWholeFile(copy.string() + ".path", original);
    std::error_code ec;
    const bool originalFolder =
        !original.empty() && std::filesystem::is_directory(std::filesystem::path(toUtf8(original)).parent_path(), ec);
    restoredTo = originalFolder ? original : fallbackPath;
    const std::filesystem::path target = toUtf8(restoredTo);
    if (std::filesystem::exists(target, ec)) {
        // A matching hash means the article itself is already there. That counts as restored, and
        // the copy is removed below like any other restore.
        if (contentHashOfFile(restoredTo) != hash) {
            problem = "原位置已有另一个同名文件";
            return false;
        }
    } else if (!writeFileAtomically(target, bytes)) {
        problem = "写不进去：" + fromUtf8(std::strerror(errno));
        return false;
    } else {
        // Back as an ordinary article file, readable as the others are (the atomic write makes 0600).
        using std::filesystem::perms;
        std::filesystem::permissions(target, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read,
                                     ec);
    }
    // Removal errors go into ec and do not change the result, since the article is already in
    // place.
    std::filesystem::remove(copy, ec);
    std::filesystem::remove(copy.string() + ".path", ec);
    return true;
}

} // namespace sq
