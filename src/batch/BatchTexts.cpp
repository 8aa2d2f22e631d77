/*
 * Builds the captions, per-site report lines, failure block, report title and deletion question of
 * the three batch operations from the operation, the domain and the counts. Only the creation
 * caption carries a category name.
 */
#include "batch/BatchTexts.h"

namespace sq {

namespace {

// Decimal text of a count, to keep the concatenations below short.
std::string n(int value)
{
    return std::to_string(value);
}

} // namespace

std::string loginCaption(BatchOperation op, std::string_view domain)
{
    // Article deletion keeps the domain and the login note on one line; both category operations
    // put the note on a second line.
    return std::string(domain) + (op == BatchOperation::DeleteArticles ? " 登录中..." : "\r\n登录中...");
}

std::string progressCaption(BatchOperation op, std::string_view domain, int ok, int failed, std::string_view name)
{
    const std::string d(domain);
    // Each operation has its own punctuation: creation adds "个" after the counts and appends the
    // category name, category deletion uses a full-width semicolon, and article deletion an ASCII
    // one.
    switch (op) {
    case BatchOperation::CreateCategories:
        return d + "\r\n成功 " + n(ok) + " 个；失败 " + n(failed) + " 个；" + std::string(name);
    case BatchOperation::DeleteCategories:
        return d + "\r\n 成功 " + n(ok) + "；失败 " + n(failed);
    case BatchOperation::DeleteArticles:
        return d + "\r\n 成功 " + n(ok) + " ;失败 " + n(failed);
    }
    // Reached only for a value outside the three named operations; the caption is then the bare
    // domain.
    return d;
}

std::string siteDoneLine(BatchOperation op, std::string_view domain, int ok, int failed)
{
    const std::string d(domain);
    switch (op) {
    case BatchOperation::CreateCategories:
        return d + " 成功 " + n(ok) + " 个；失败 " + n(failed) + " 个\r\n";
    case BatchOperation::DeleteCategories:
        return d + " 删除成功 " + n(ok) + "；失败 " + n(failed) + "\r\n";
    case BatchOperation::DeleteArticles:
        return d + " 已删除成功 " + n(ok) + " ;失败 " + n(failed) + "\r\n";
    }
    // Like the caption above, an unnamed operation still gets a line that ends in CR LF.
    return d + "\r\n";
}

std::string loginFailedLine(std::string_view domain)
{
    return std::string(domain) + " 登录失败\r\n";
}

std::string creationFailureBlock(std::string_view domain, std::string_view failedLines)
{
    return "站点 " + std::string(domain) + " 创建失败的分类数据：\r\n" + std::string(failedLines) + "\r\n\r\n";
}

std::string reportTitle(BatchOperation op)
{
    // Both deletions, of categories and of articles, share the deletion title.
    return op == BatchOperation::CreateCategories ? "全部创建完成！" : "全部删除完成！";
}

std::string deleteQuestion(BatchOperation op, std::string_view startText, std::string_view endText)
{
    // The two texts go in as typed, not as the parsed ids, so the question repeats what the user
    // entered.
    return "确定要删除 ID 从 " + std::string(startText) + " 到 " + std::string(endText) +
           (op == BatchOperation::DeleteArticles ? " 的文章吗？" : " 的分类吗？");
}

} // namespace sq
