/*
 * Turns a RunReport into CSV text and writes it to a new file in the report folder under the run
 * directory. Each field is encoded by reportCsvField(), csvLine() joins fields with commas and
 * ends each record with CR LF, and runReportCsv() puts the byte-order mark and the header before
 * one record per row. writeRunReport() picks a file name not yet used and writes the text.
 */
#include "engine/RunReport.h"

#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <fstream>

namespace sq {

namespace {

std::string csvLine(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += reportCsvField(fields[i]);
    }
    return line + "\r\n";
}

} // namespace

std::string reportCsvField(const std::string& text)
{
    std::string s = toUtf8(text);
    // The guard goes on before quoting, so in a quoted field the apostrophe sits inside the
    // quotes.
    if (!s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@'))
        s = "'" + s;
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string quoted = "\"";
    for (char c : s) {
        // A quote inside a quoted field is written twice.
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string reportFolderName()
{
    return "更新报告";
}

std::string runReportCsv(const RunReport& report)
{
    std::string out = "\xEF\xBB\xBF";
    out += csvLine({"站点", "已发布", "失败", "跳过", "不明", "最后错误", "开始时间", "结束时间", "耗时"});
    for (const SiteReportRow& r : report.rows)
        out += csvLine({r.site, std::to_string(r.published), std::to_string(r.failed), std::to_string(r.skipped),
                        std::to_string(r.unclear), r.lastError, report.started, report.ended, report.elapsed});
    return out;
}

std::filesystem::path writeRunReport(const std::filesystem::path& runDir, const RunReport& report)
{
    const std::filesystem::path folder = runDir / toUtf8(reportFolderName());
    std::error_code ec;
    // A failure here is not reported on its own; it shows up as the write below failing.
    std::filesystem::create_directories(folder, ec);
    // Colons in the start time become dashes before safeFileName() is applied.
    const std::string stem = safeFileName(replaceAll(report.started, ":", "-"));
    // A run started in the same second as an earlier one (a drip publication beside a group update)
    // gets "_2", "_3", ..., which sort after it, so neither report replaces the other.
    std::filesystem::path path = folder / toUtf8(stem + ".csv");
    // The loop checks up to _98 and stops at _99, and that name is then written whether or not it
    // exists.
    for (int n = 2; std::filesystem::exists(path, ec) && n < 100; ++n)
        path = folder / toUtf8(stem + "_" + std::to_string(n) + ".csv");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << runReportCsv(report);
    out.close();
    // Checks the stream after close(), so a failed open or write returns an empty path.
    return out ? path : std::filesystem::path();
}

} // namespace sq
