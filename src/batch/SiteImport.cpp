/*
 * Reads site import lines into editor values through a fixed table of profile fields, splits
 * import text into its non-blank lines, and supplies the import dialog's prompt and summary.
 * parseImportLine pairs the i-th "|" part with the i-th table entry and converts the text by the
 * kind of control that field is bound to.
 */
#include "batch/SiteImport.h"

#include "app/SettingsStore.h"
#include "support/TextHelpers.h"

namespace sq {

namespace {

// The profile field of each import field, in line order.
constexpr const char* kImportFields[] = {
    "domain",        "user",           "password",      "siteEncoding", "adminPath",   "useHttps",
    "articleDir",    "fileFilter",     "fileEncoding",  "updateCount",  "intervalMin", "intervalMax",
    "deleteUpdated", "firstLineTitle", "paragraphTags", "rewriteType", "dripEnabled",  "dripQuotaMin",
    "dripQuotaMax",  "dripWindowStart", "dripWindowEnd",
};

} // namespace

int decimalInt(std::string_view text)
{
    // The text goes through SettingsStore's stored-number reading, and toInt32 makes an int of the
    // result.
    return toInt32(SettingsStore::storedToNumber(text));
}

std::vector<ImportValue> parseImportLine(std::string_view line)
{
    const std::vector<std::string> parts = splitText(line, "|");
    std::vector<ImportValue> values;
    // The loop runs over the 21 table entries, not over the parts, so extra parts are dropped and
    // missing ones read as empty.
    for (std::size_t i = 0; i < std::size(kImportFields); ++i) {
        const std::string text = i < parts.size() ? parts[i] : std::string();
        // Index 0, the domain, is kept even when empty; any other empty part adds no value, so its
        // control keeps its value.
        if (text.empty() && i > 0)
            continue;
        // The pointer is used below without a check, so every name in the table has to be a known
        // profile field.
        const ProfileField* field = findProfileField(kImportFields[i]);
        ImportValue& v = values.emplace_back(ImportValue{field, text});
        // A check box is ticked only by the exact text "真", so "假" and any other text untick it; a
        // combo box takes the decimal index; every other control keeps the text.
        if (field->binding == EditorBinding::CheckBox)
            v.value = text == "真";
        else if (field->binding == EditorBinding::ComboIndex)
            v.value = decimalInt(text);
    }
    return values;
}

std::vector<std::string> textLines(std::string_view text)
{
    std::vector<std::string> lines;
    // Splitting at LF and dropping one trailing CR handles both CR LF and LF line ends.
    for (std::string line : splitText(text, "\n")) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A line holding only spaces and tabs counts as blank and is left out; kept lines are not
        // trimmed.
        if (line.find_first_not_of(" \t") != std::string::npos)
            lines.push_back(std::move(line));
    }
    return lines;
}

std::string importPrompt()
{
    return "一行一个站点配置，每个站点配置的不同参数以‘|’隔开\r\n\r\n"
           "格式：域名|用户|密码|编码|后台|HTTPS|文章目录|文件过滤|文件编码|更新数量|每篇间隔秒1|每篇间隔秒2|"
           "删除已更新文章|文章首行当标题|加网页段落标签|伪原创类型|滴灌发布|每日篇数1|每日篇数2|时段开始|时段结束\r\n"
           "例子：www.example.com|admin|password123|0|admin.php|假|/home/admin/文章/站点1|*.*|0|0|0.01|0.03|真|假|假|0|真|3|6|08:00|22:30"
           "\r\n\r\n"
           "（留空的参数将默认使用主界面的当前设定值；复选框的值，打勾为‘真’，不打勾为‘假’；弹出框的值，从 0 "
           "开始按顺序；导入期间请不要操作主界面）";
}

std::string importSummary(int imported, int total)
{
    return "导入完成：导入了 " + std::to_string(imported) + " 个站点，现在总共有 " + std::to_string(total) + " 个站点";
}

} // namespace sq
