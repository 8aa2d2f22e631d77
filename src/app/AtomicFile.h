#pragma once
// Whole files: reads, and writes that never leave a torn file: the content goes to a temporary file
// beside the target (mode 0600), is synced, and replaces the target by rename; the directory is
// synced too.

#include <filesystem>
#include <string>
#include <string_view>

namespace sq {

// Reads the whole file into out. False when it cannot be opened or read (a folder opens but cannot
// be read).
bool readWholeFile(const std::filesystem::path& file, std::string& out);
// Replaces target with data atomically. False (target unchanged) on any failure, with errno telling why.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view data);
// Writes data to a fresh temporary beside target (synced when sync is set) and gives its path.
bool writeTempFile(const std::filesystem::path& target, std::string_view data, bool sync,
                   std::filesystem::path& temp);
// Flushes everything written to the file system that holds path (one call for many temporaries).
void syncFileSystemOf(const std::filesystem::path& path);
void syncDirectory(const std::filesystem::path& dir);
// Removes temporaries of target left behind by a writer that was killed.
void removeStaleTemporaries(const std::filesystem::path& target);
// The same for every file of a directory.
void removeStaleTemporariesIn(const std::filesystem::path& dir);

} // namespace sq
