#pragma once
// The texts of the three back-end batch operations: button captions while they work, the report
// lines per site, the titles of the final report and the deletion questions.

#include <string>
#include <string_view>

namespace sq {

enum class BatchOperation : int { CreateCategories, DeleteCategories, DeleteArticles };

// Caption while logging in to a site.
std::string loginCaption(BatchOperation op, std::string_view domain);
// Caption after each item; name (the current category's name) is used by the creation only.
std::string progressCaption(BatchOperation op, std::string_view domain, int ok, int failed, std::string_view name = {});
// Report entry of a finished site and of a site that could not log in (each ends in CR LF).
std::string siteDoneLine(BatchOperation op, std::string_view domain, int ok, int failed);
std::string loginFailedLine(std::string_view domain);
// "站点 " + domain + " 创建失败的分类数据：" CR LF + lines + CR LF CR LF.
std::string creationFailureBlock(std::string_view domain, std::string_view failedLines);
// "全部创建完成！" or "全部删除完成！".
std::string reportTitle(BatchOperation op);
// "确定要删除 ID 从 " + start + " 到 " + end + " 的分类吗？" (" 的文章吗？" for articles).
std::string deleteQuestion(BatchOperation op, std::string_view startText, std::string_view endText);

} // namespace sq
