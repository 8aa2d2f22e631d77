#pragma once
// Site import lines: one site per line, up to 21 fields separated by "|" in the order
// 域名|用户|密码|编码|后台|HTTPS|文章目录|文件过滤|文件编码|更新数量|每篇间隔秒1|每篇间隔秒2|
// 删除已更新文章|文章首行当标题|加网页段落标签|伪原创类型|滴灌发布|每日篇数1|每日篇数2|时段开始|时段结束.
// Each field sets one editor control.

#include "app/ProfileFields.h"

#include <string>
#include <string_view>
#include <vector>

namespace sq {

// One editor value an import line sets: the profile field (whose editor control takes it) and the
// value as that control takes it (text for edit boxes, an item index for combo boxes, a bool for
// check boxes).
struct ImportValue {
    const ProfileField* field;
    FieldValue value;
};

// The values of one line, in field order. The domain is always set (also when empty); any other
// empty field is left out, so its control keeps the value it has. Fields after the 21st are
// ignored. A check box is ticked exactly by "真"; combo indices and numbers read as decimal.
std::vector<ImportValue> parseImportLine(std::string_view line);

// The lines of an import text (CR LF or LF), blank lines left out.
std::vector<std::string> textLines(std::string_view text);

// The import dialog's prompt (with its line breaks and one example line).
std::string importPrompt();

// "导入完成：导入了 N 个站点，现在总共有 M 个站点".
std::string importSummary(int imported, int total);

// The leading decimal number of text, truncated to a 32-bit integer; 0 for a non-number.
int decimalInt(std::string_view text);

} // namespace sq
