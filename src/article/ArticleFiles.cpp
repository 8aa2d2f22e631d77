#include "article/ArticleFiles.h"

#include "support/Decoder.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <dirent.h>
#include <locale.h>
#include <sys/stat.h>

namespace sq {
namespace {

// Unicode-aware upper-casing, so that names compare without regard to case beyond ASCII too
// (the file names come from the file system as UTF-8).
locale_t utf8Locale()
{
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

char32_t foldChar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    if (c >= 0xDC80 && c <= 0xDCFF)
        return c; // a byte that was not valid UTF-8 (see foldedUtf8)
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), utf8Locale()));
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Appends a UTF-8 name with every character upper-cased, again as UTF-8: byte order of these keys
// is code point order, so one plain comparison sorts without regard to case. A byte that is not part
// of a valid sequence stands for itself as U+DC80..U+DCFF, so no two different names share a key.
void appendFolded(std::string& out, std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out += static_cast<char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
            ++i;
            continue;
        }
        std::size_t len = 0;
        char32_t c = 0;
        if ((b & 0xE0) == 0xC0) {
            len = 2;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            c = b & 0x07;
        }
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (!ok) {
            appendUtf8(out, 0xDC00 + b);
            ++i;
            continue;
        }
        appendUtf8(out, foldChar(c));
        i += len;
    }
}

std::string foldedUtf8(std::string_view s)
{
    std::string out;
    appendFolded(out, s);
    return out;
}

// Length of the (folded) UTF-8 character at i.
std::size_t utf8Length(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return std::min(len, s.size() - i);
}

// "*" any run of characters, "?" exactly one character; both sides already folded.
bool globMatch(std::string_view pat, std::string_view name)
{
    std::size_t p = 0;
    std::size_t s = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starS = 0;
    while (s < name.size()) {
        const std::size_t len = utf8Length(name, s);
        if (p < pat.size() && pat[p] == '?') {
            ++p;
            s += len;
        } else if (p < pat.size() && pat[p] != '*' && pat.substr(p, len) == name.substr(s, len) &&
                   utf8Length(pat, p) == len) {
            p += len;
            s += len;
        } else if (p < pat.size() && pat[p] == '*') {
            starP = p++;
            starS = s;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            starS += utf8Length(name, starS);
            s = starS;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*')
        ++p;
    return p == pat.size();
}

// Matching as the desktop file system does it: besides the plain wildcard match, a pattern ending
// in ".*" also takes names without that dot ("*.*" lists every file, "a.*" lists "a").
bool patternMatches(std::string_view pat, std::string_view name)
{
    if (globMatch(pat, name))
        return true;
    if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*")
        return globMatch(pat.substr(0, pat.size() - 2), name);
    return false;
}

bool endsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// One directory entry; its UTF-8 name and its folded key (the sort key) live in a shared buffer, so
// a folder of 100 000 files costs no allocation per file.
struct Entry {
    std::uint32_t namePos, nameLen, keyPos, keyLen;
};

} // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    return patternMatches(foldedUtf8(toUtf8(pattern)), foldedUtf8(toUtf8(name)));
}

std::vector<std::string> listArticleFiles(std::string_view folder, std::string_view filter, bool directoriesOnly)
{
    std::vector<std::string> list;
    // No folder set means no articles, not the entries of the file-system root.
    if (folder.empty())
        return list;
    std::string base(folder);
    if (base.back() != '/')
        base += '/';

    const std::string fsBase = toUtf8(base);
    std::vector<Entry> entries;
    std::string pool;
    DIR* dir = opendir(fsBase.c_str());
    if (!dir)
        return list;
    while (const dirent* d = readdir(dir)) {
        const std::string_view name = d->d_name;
        // Hidden entries (".", "..", sidecars such as "._name.txt") are no articles.
        if (name.empty() || name.front() == '.')
            continue;
        bool isDir = d->d_type == DT_DIR;
        if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
            // The type is not in the entry (or it is a link): ask for the target's type.
            struct stat st {};
            isDir = stat((fsBase + d->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir != directoriesOnly)
            continue;
        Entry e{};
        e.namePos = static_cast<std::uint32_t>(pool.size());
        e.nameLen = static_cast<std::uint32_t>(name.size());
        pool += name;
        e.keyPos = static_cast<std::uint32_t>(pool.size());
        appendFolded(pool, name);
        e.keyLen = static_cast<std::uint32_t>(pool.size() - e.keyPos);
        entries.push_back(e);
    }
    closedir(dir);
    const std::string_view all = pool;
    const auto nameOf = [all](const Entry& e) { return all.substr(e.namePos, e.nameLen); };
    const auto keyOf = [all](const Entry& e) { return all.substr(e.keyPos, e.keyLen); };
    // One sort serves every pattern; ties (names equal but for case) keep a fixed order.
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const int c = keyOf(a).compare(keyOf(b));
        return c != 0 ? c < 0 : nameOf(a) < nameOf(b);
    });

    const std::string effective = filter.empty() ? std::string("*.*") : std::string(filter);
    for (const std::string& pattern : splitText(effective, "|")) {
        const std::string pat = foldedUtf8(toUtf8(pattern));
        const bool onlyHtm = !directoriesOnly && endsWith(pat, "*.HTM");
        for (const Entry& e : entries) {
            const std::string_view key = keyOf(e);
            if (!patternMatches(pat, key))
                continue;
            if (onlyHtm && !endsWith(key, ".HTM"))
                continue;
            list.push_back(base + textFromFileName(nameOf(e)));
        }
    }
    return list;
}

std::string readArticleFile(std::string_view path, int fileEncoding, int* detectedCode)
{
    return decodeText(path, fileEncoding, detectedCode);
}

FileNameTitle titleFromFileName(std::string_view path)
{
    FileNameTitle result;
    // A name that is not UTF-8 reads as GB18030.
    result.title = fileNameReading(fileStem(path, true));
    const std::string mark = textBetween(result.title, "[#", "#]");
    if (mark.empty())
        return result;
    // The id is the leading number of the mark; a mark without digits gives 0.
    std::size_t i = 0;
    while (i < mark.size() && (mark[i] == ' ' || mark[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < mark.size() && (mark[i] == '-' || mark[i] == '+'))
        negative = mark[i++] == '-';
    long long id = 0;
    while (i < mark.size() && mark[i] >= '0' && mark[i] <= '9' && id < 1000000000LL)
        id = id * 10 + (mark[i++] - '0');
    id = std::min(id, 2147483647LL);
    result.categoryId = static_cast<int>(negative ? -id : id);
    const long close = findText(result.title, "#]");
    result.title.erase(0, static_cast<std::size_t>(close - 1) + 2);
    return result;
}

} // namespace sq
