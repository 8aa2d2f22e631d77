#pragma once
// Text in UTF-8 among the internal text of the core (GB18030 in std::string, TextModel.h): SQLite's
// messages, file paths meant for the user. A type of its own so that the two never mix unnoticed:
// it converts to and from std::string only by name (bytes(), the explicit constructor), and
// fromUtf8 turns it into internal text.

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>

namespace sq {

class Utf8Text {
public:
    Utf8Text() = default;
    explicit Utf8Text(std::string bytes) : m_bytes(std::move(bytes)) {}
    // The path's bytes as the file system has them (UTF-8 on this platform).
    static Utf8Text ofPath(const std::filesystem::path& path) { return Utf8Text(path.string()); }

    const std::string& bytes() const { return m_bytes; }
    bool empty() const { return m_bytes.empty(); }
    std::filesystem::path path() const { return std::filesystem::path(m_bytes); }

    friend bool operator==(const Utf8Text&, const Utf8Text&) = default;
    // The bytes, e.g. to a terminal or a file that takes UTF-8.
    friend std::ostream& operator<<(std::ostream& out, const Utf8Text& text) { return out << text.m_bytes; }

private:
    std::string m_bytes;
};

// The text as internal text.
std::string fromUtf8(const Utf8Text& text);

} // namespace sq
