/*
 * Reads the run reports back. readRecentReports() lists the .csv files of the report folder and
 * sorts them by name in descending order. It splits each file into records, splits records into
 * fields with parseReportLine(), and builds ReportedRun values. failureStreaks() walks those runs,
 * newest first, with siteFailedInRun() to count each site's unbroken failures.
 */
#include "engine/RunReports.h"

#include "app/AtomicFile.h"
#include "engine/RunReport.h"
#include "support/TextModel.h"

#include <algorithm>

namespace sq {

namespace {

int number(const std::string& text)
{
    // Empty or non-numeric text gives 0.
    return std::atoi(text.c_str());
}

} // namespace

std::vector<std::string> parseReportLine(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
        } else if (c != '\r' && c != '\n') {
            field += c;
        }
    }
    fields.push_back(std::move(field));
    // Undoes the guard of reportCsvField(): the apostrophe is removed only when one of the four
    // formula characters follows it.
    for (std::string& f : fields)
        if (f.size() > 1 && f[0] == '\'' && (f[1] == '=' || f[1] == '+' || f[1] == '-' || f[1] == '@'))
            f.erase(0, 1);
    return fields;
}

std::vector<ReportedRun> readRecentReports(const std::filesystem::path& runDir, std::size_t limit)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(runDir / toUtf8(reportFolderName()), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().extension() == ".csv")
            files.push_back(it->path());
    }
    // "_" sorts after ".", so "stem_2.csv" comes before "stem.csv" in this descending order.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.filename() > b.filename(); });
    std::vector<ReportedRun> runs;
    for (const auto& file : files) {
        // Only files read successfully use up the limit; unreadable ones are skipped and do not
        // count.
        if (runs.size() >= limit)
            break;
        std::string text;
        if (!readWholeFile(file, text))
            continue;
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        // Records end with CR LF; a quoted field may hold line breaks of its own.
        std::vector<std::string> records;
        std::string record;
        bool quoted = false;
        for (char c : text) {
            // A doubled quote toggles twice, so an escaped quote leaves the state unchanged.
            if (c == '"')
                quoted = !quoted;
            // Text after the last newline is never added as a record; a file ending in CR LF loses
            // nothing.
            if (c == '\n' && !quoted) {
                records.push_back(std::move(record));
                record.clear();
            } else {
                record += c;
            }
        }
        if (records.empty())
            continue;
        ReportedRun run;
        run.path = file;
        // Record 0 is the header. The field order matches runReportCsv(): site, published, failed,
        // skipped, unclear, last error, start.
        for (std::size_t r = 1; r < records.size(); ++r) {
            const std::vector<std::string> f = parseReportLine(records[r]);
            if (f.size() < 7)
                continue;
            run.sites.push_back({fromUtf8(f[0]), number(f[1]), number(f[2]), number(f[3]), number(f[4]), fromUtf8(f[5])});
            if (run.started.empty())
                run.started = fromUtf8(f[6]);
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

bool siteFailedInRun(const ReportedSite& s)
{
    if (s.published > 0)
        return false;
    // An error with no counts at all means the site failed before any article was tried. Example:
    // 0 published, 0 failed, 0 skipped, 0 unclear, and an error counts as failed. The same error
    // with 1 skipped does not.
    return s.failed > 0 || (s.skipped == 0 && s.unclear == 0 && !s.lastError.empty());
}

std::map<std::string, int> failureStreaks(const std::vector<ReportedRun>& runs)
{
    std::map<std::string, int> streaks;
    std::map<std::string, bool> open;
    for (const ReportedRun& run : runs) {
        for (const ReportedSite& s : run.sites) {
            // The first listing of a site, in its newest run, opens its entry. After the first run
            // it did not fail in, it is no longer counted. Example (newest first): failed, failed,
            // ok, failed gives 2.
            const auto it = open.emplace(s.site, true).first;
            if (!it->second)
                continue;
            if (siteFailedInRun(s))
                streaks[s.site] += 1;
            else
                it->second = false;
        }
    }
    return streaks;
}

} // namespace sq
