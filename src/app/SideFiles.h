#pragma once
// The byte values of the settings store, each in a file of its own: "<folder>/<section>-<key>.ibn"
// (the name in UTF-8), the folder "inibin" beside the settings file unless set otherwise.
//
// Files are written atomically, mode 0600, in a folder of mode 0700; a write of unchanged content
// touches nothing. Deferred writes (the store's batches) go to temporaries that replace their
// targets together at flush, with one sync for all; reads in between see them.
// Failures keep their errno in the error slot the owner gives at construction.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace sq {

class SideFiles {
public:
    explicit SideFiles(int& lastError) : m_lastError(lastError) {}

    // The settings file they belong to (empty: none, so no side files); forgets a folder set before.
    void bind(const std::filesystem::path& settingsFile);
    // Empty: "inibin" beside the settings file again.
    void setFolder(const std::filesystem::path& folder);
    std::filesystem::path folder() const;
    // "" when unbound, or when the name would not stay one file inside the folder.
    std::filesystem::path pathOf(std::string_view section, std::string_view key) const;

    // The content; "" when the file is missing or cannot be read.
    std::string read(std::string_view section, std::string_view key) const;
    // An empty value removes the file. deferred: to a temporary that flush puts in place; a later
    // write of the same file replaces it.
    bool write(std::string_view section, std::string_view key, std::string_view value, bool deferred);
    // Puts the deferred writes in place.
    void flush();

private:
    int& m_lastError;
    std::filesystem::path m_settingsFile;
    std::filesystem::path m_folder; // empty: "inibin" beside m_settingsFile
    bool m_folderReady = false;
    // Deferred writes: target -> its temporary.
    std::map<std::filesystem::path, std::filesystem::path> m_pending;
};

} // namespace sq
