#pragma once
// The run report: at the end of every group update, one CSV file in the report folder of the run
// directory with one row per ticked site (published, failed, skipped and unclear articles, the last
// error) and the run's times. UTF-8 with a byte-order mark and CR LF lines, so spreadsheets open it
// with the right characters.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sq {

struct SiteReportRow {
    std::string site; // domain(user)
    int published = 0;
    int failed = 0;
    int skipped = 0; // already on the site (found in the ledger or its article index)
    int unclear = 0; // the answer was lost and the site's index could not be read
    std::string lastError;
};

struct RunReport {
    std::string started; // "Y-M-D h:m:s"
    std::string ended;
    std::string elapsed; // as the log's total line writes it
    std::vector<SiteReportRow> rows;
};

std::string reportFolderName(); // "更新报告"

// One CSV field as the report writes it: internal text to UTF-8, a leading apostrophe before what a
// spreadsheet would take for a formula (=, +, -, @), quoted when it holds a comma, a quote or a line break.
std::string reportCsvField(const std::string& text);

// The file's text (UTF-8, BOM first): a header line, then one line per site. Fields holding a comma,
// a quote or a line break are quoted; a field that a spreadsheet would take for a formula (it begins
// with =, +, -, @) gets a leading apostrophe, since error texts come from the back ends.
std::string runReportCsv(const RunReport& report);

// Writes runDir/更新报告/<start time as "Y-M-D h-m-s">.csv (the folder is created); a report of a run
// started in the same second as one already there is "<time>_2.csv" (then _3, ...). Returns the
// path, empty when it could not be written.
std::filesystem::path writeRunReport(const std::filesystem::path& runDir, const RunReport& report);

} // namespace sq
