#pragma once
// What the category creation sends: category lines with their parent id, taken from the dialog
// or from files named by the parent id, and the cursor that hands consecutive slices of the list
// to consecutive sites.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sq {

// One category to create: its parent's id and its line "名称|别名|描述|SEO标题|SEO关键字|SEO描述|
// 列表或频道模板|内容模板".
struct CategoryLine {
    int parentId = 0;
    std::string line;
};

// Every non-blank line of text (CR LF or LF) under parentId.
std::vector<CategoryLine> categoryLines(std::string_view text, int parentId);

// The parent id a category file's name gives: the name without folder and extension, read as a
// decimal integer (a name that is not a number gives 0, the top level).
int parentIdFromFileName(std::string_view path);

// The name of a line's category (its first slot, as written).
std::string categoryName(std::string_view line);

// Hands out slices of a list for "每个站点创建不同栏目": it starts at the first line, wraps to the
// first after the last, and keeps its place from one site to the next.
class CategoryCursor {
public:
    // The next n lines (at most as many as the list holds; none for n <= 0).
    std::vector<CategoryLine> take(const std::vector<CategoryLine>& lines, int n);

private:
    std::size_t m_next = 0;
};

// The prompt of the "创建分类" dialog.
std::string categoryDialogPrompt();

} // namespace sq
