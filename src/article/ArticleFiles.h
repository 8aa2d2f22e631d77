#pragma once
// The article source: listing an article folder, reading one article file, and the title and
// category id carried by an article's file name. Paths are internal text (GB18030); they are
// converted to and from the file system's UTF-8 names at this edge.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sq {

// Full paths (folder + "/" + name) of the entries of folder that match filter: wildcard patterns
// ("*" and "?", letter case ignored) separated by "|", an empty filter meaning "*.*". Each pattern
// lists its matches in ascending name order (letter case ignored), so a file matched by two
// patterns is listed twice. The folder is not entered recursively. Files only, or, with
// directoriesOnly, directories only. A pattern ending in "*.htm" keeps only names ending in ".htm".
// Hidden entries (names starting with ".") are left out. A name that is not UTF-8 keeps its bytes
// (textFromFileName), so the path still opens and deletes that file. A missing folder, or none (an
// empty text), gives an empty list.
std::vector<std::string> listArticleFiles(std::string_view folder, std::string_view filter,
                                          bool directoriesOnly = false);

// True when name matches one wildcard pattern as the article listing matches it.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// The decoded text of an article file (decodeText with the site's file-encoding setting 0..4).
std::string readArticleFile(std::string_view path, int fileEncoding, int* detectedCode = nullptr);

// Title and category taken from an article's file name: "[#2#]title.txt" gives category 2 and the
// title "title"; a name without a "[#...#]" mark gives its stem and no category. A name that is not
// UTF-8 is read as GB18030 for its title.
struct FileNameTitle {
    std::string title;
    std::optional<int> categoryId;
};
FileNameTitle titleFromFileName(std::string_view path);

} // namespace sq
