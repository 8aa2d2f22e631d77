/*
 * Builds category lines from dialog text under one parent id, reads a parent id from a file name,
 * takes a line's category name, and slices the line list across sites with a cursor that wraps
 * around.
 */
#include "batch/CategoryPlan.h"

#include "batch/SiteImport.h"
#include "support/TextHelpers.h"

namespace sq {

std::vector<CategoryLine> categoryLines(std::string_view text, int parentId)
{
    std::vector<CategoryLine> lines;
    for (std::string& line : textLines(text))
        lines.push_back({parentId, std::move(line)});
    return lines;
}

int parentIdFromFileName(std::string_view path)
{
    // The stem that fileStem(path, true) returns is read by decimalInt; a stem such as 12 gives
    // parent id 12.
    return decimalInt(fileStem(path, true));
}

std::string categoryName(std::string_view line)
{
    // Everything before the first "|", or the whole line when it has none.
    return std::string(line.substr(0, line.find('|')));
}

std::vector<CategoryLine> CategoryCursor::take(const std::vector<CategoryLine>& lines, int n)
{
    std::vector<CategoryLine> slice;
    if (lines.empty() || n <= 0)
        return slice;
    const std::size_t count = std::min(lines.size(), static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < count; ++i) {
        // The modulo also covers a cursor left beyond the end by a longer list passed in an
        // earlier call.
        slice.push_back(lines[m_next % lines.size()]);
        m_next = (m_next + 1) % lines.size();
    }
    return slice;
}

std::string categoryDialogPrompt()
{
    return "请输入分类名列表，一行一个，将创建在父分类ID之下，父分类ID为0则创建的分类均为顶级分类。点击确定后开始创建："
           "\r\n（如果 每个站点创建不同分类 ，则这里的分类列表循环创建于不同站点）\r\n\r\n"
           "数据格式：分类名称|分类别名|分类描述|SEO标题|SEO关键字|SEO描述|列表或频道模板|内容模板\r\n\r\n"
           "留空的项目使用默认值。";
}

} // namespace sq
