#include "ledger/ArticleCopies.h"

#include "ledger/ContentHash.h"
#include "support/TextModel.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sq {

namespace {

std::filesystem::path folderOf(const std::filesystem::path& runDir)
{
    return runDir / toUtf8(articleCopyFolderName());
}

bool readAll(const std::filesystem::path& file, std::string& out)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return !in.bad();
}

// Writes bytes to a temporary name beside file and renames it over file.
bool writeWhole(const std::filesystem::path& file, const std::string& bytes)
{
    const std::filesystem::path temp = file.string() + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << bytes;
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    return !ec;
}

} // namespace

std::string articleCopyFolderName()
{
    return "已删除文章副本";
}

bool keepArticleCopy(const std::filesystem::path& runDir, const std::string& path)
{
    std::string bytes;
    if (!readAll(toUtf8(path), bytes))
        return false;
    const std::filesystem::path folder = folderOf(runDir);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string hash = contentHash(bytes);
    // The path first: a copy without its path would go back to the fallback place only.
    return writeWhole(folder / (hash + ".path"), path) && writeWhole(folder / hash, bytes);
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
    if (hash.empty() || !readAll(copy, bytes)) {
        problem = "没有保留副本";
        return false;
    }
    std::string original;
    readAll(copy.string() + ".path", original);
    std::error_code ec;
    const bool originalFolder =
        !original.empty() && std::filesystem::is_directory(std::filesystem::path(toUtf8(original)).parent_path(), ec);
    restoredTo = originalFolder ? original : fallbackPath;
    const std::filesystem::path target = toUtf8(restoredTo);
    if (std::filesystem::exists(target, ec)) {
        if (contentHashOfFile(restoredTo) != hash) {
            problem = "原位置已有另一个同名文件";
            return false;
        }
    } else if (!writeWhole(target, bytes)) {
        problem = "写不进去：" + fromUtf8(std::strerror(errno));
        return false;
    }
    std::filesystem::remove(copy, ec);
    std::filesystem::remove(copy.string() + ".path", ec);
    return true;
}

} // namespace sq
