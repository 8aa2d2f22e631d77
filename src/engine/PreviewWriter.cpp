/*
 * Writes dry-run preview pages. add turns each article into a UTF-8 HTML page with a field table
 * above the rendered body, names it after a running number, the site and the title, and records an
 * entry. writeIndex then lists all entries as links in index.html. The mutex serialises numbering,
 * folder creation, writing and the entry list across site workers.
 */
#include "engine/PreviewWriter.h"

#include "support/Codecs.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <fstream>

namespace sq {

namespace {

std::string page(const std::string& title, const std::string& content)
{
    return "<!DOCTYPE html>\r\n<html><head><meta charset=\"UTF-8\"><title>" + toUtf8(escapeHtmlText(title)) +
           "</title></head>\r\n<body>\r\n" + content + "</body></html>\r\n";
}

bool writeUtf8(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    // Tested after close, so a failure to open, write or flush all return false.
    return static_cast<bool>(out);
}

// The page's file name: the text made safe and cut, on a character boundary, until its UTF-8 form
// with ".html" fits the 255 bytes a file name may have (a long Chinese title would not).
std::string pageFileName(const std::string& text)
{
    constexpr std::size_t kMaxNameBytes = 255;
    const std::string suffix = ".html";
    std::string name = safeFileName(text, true);
    // Cuts one character per pass from the end. Example: 100 three-byte characters give 300 + 5
    // bytes; the loop stops at 83 characters, 249 + 5 = 254 ≤ 255.
    for (long chars = charCount(name); chars > 0 && toUtf8(name).size() + suffix.size() > kMaxNameBytes; --chars)
        name = leftChars(name, chars - 1);
    return name + suffix;
}

} // namespace

std::string previewFolderName()
{
    return "发布预览";
}

PreviewWriter::PreviewWriter(const std::filesystem::path& runDir, const std::string& folderName)
    : m_folder(runDir / toUtf8(previewFolderName()) / toUtf8(safeFileName(folderName)))
{
}

bool PreviewWriter::add(const PreviewArticle& a)
{
    std::string rows;
    const auto row = [&rows](const char* name, const std::string& value) {
        // Field values are HTML-escaped, while the body is inserted unescaped so that it renders.
        rows += "<tr><th>" + toUtf8(name) + "</th><td>" + toUtf8(escapeHtmlText(value)) + "</td></tr>\r\n";
    };
    row("站点", a.site);
    row("文件", a.file);
    row("标题", a.title);
    row("分类", std::to_string(a.category));
    row("SEO关键词", a.keywords);
    row("标签", a.tags);
    row("作者", a.author);
    row("别名", a.alias);
    // The body is shown rendered, as the site will show it.
    const std::string content = "<h1>" + toUtf8(escapeHtmlText(a.title)) + "</h1>\r\n<table border=\"1\">\r\n" + rows +
                                "</table>\r\n<hr>\r\n" + toUtf8(a.body) + "\r\n";

    std::lock_guard<std::mutex> g(m_mutex);
    std::error_code ec;
    // An error here is ignored; it shows up as the page write failing below.
    std::filesystem::create_directories(m_folder, ec);
    // Numbers count only pages written so far, so a failed write leaves its number to the next
    // page. The leading number keeps names apart even for equal site and title, because cutting
    // only removes characters from the end.
    const int n = static_cast<int>(m_entries.size()) + 1;
    const std::string name = pageFileName(std::to_string(n) + " " + a.site + " " + a.title);
    if (!writeUtf8(m_folder / toUtf8(name), page(a.title, content)))
        return false;
    m_entries.push_back({a.site, a.title, name, a.category});
    return true;
}

int PreviewWriter::pageCount() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return static_cast<int>(m_entries.size());
}

std::filesystem::path PreviewWriter::writeIndex()
{
    std::lock_guard<std::mutex> g(m_mutex);
    std::string list = "<h1>" + toUtf8("发布预览") + "</h1>\r\n<p>" + toUtf8("共 " + std::to_string(m_entries.size()) +
                                                                           " 篇，未发送任何文章") + "</p>\r\n<ol>\r\n";
    for (const Entry& e : m_entries) {
        // Names hold no quote or "<" (safeFileName), but "&", "#" and "%" must not be taken for markup
        // or address parts.
        std::string href;
        for (unsigned char c : toUtf8(e.fileName)) {
            if (c == '%' || c == '#' || c == '&' || c == '?' || c == ' ' || c == '\'') {
                static const char* const hex = "0123456789ABCDEF";
                href += '%';
                // Example: '%' (0x25) becomes "%25" and a space becomes "%20".
                href += hex[c >> 4];
                href += hex[c & 0x0F];
            } else {
                href += static_cast<char>(c);
            }
        }
        list += "<li>" + toUtf8(escapeHtmlText(e.site)) + " &mdash; <a href=\"" + href + "\">" + toUtf8(escapeHtmlText(e.title)) +
                "</a> [" + std::to_string(e.category) + "]</li>\r\n";
    }
    list += "</ol>\r\n";
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    const std::filesystem::path index = m_folder / "index.html";
    // An index is written even with no entries, showing a count of 0. Failure returns an empty
    // path, which endRecords reports.
    return writeUtf8(index, page("发布预览", list)) ? index : std::filesystem::path();
}

} // namespace sq
