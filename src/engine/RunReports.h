#pragma once
// Reading back the run reports of a run directory (engine/RunReport writes them): one per run, named
// after the run's start, so the newest are the last by name.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sq {

struct ReportedSite {
    std::string site; // domain(user), internal text
    int published = 0, failed = 0, skipped = 0, unclear = 0;
    std::string lastError;
};

struct ReportedRun {
    std::filesystem::path path;
    std::string started; // "Y-M-D h:m:s"
    std::vector<ReportedSite> sites;
};

// The fields of one CSV line as the report writes it (quotes undone, the apostrophe that guards a
// formula removed), in UTF-8.
std::vector<std::string> parseReportLine(const std::string& line);

// The newest `limit` reports of runDir, newest first. Unreadable files are skipped.
std::vector<ReportedRun> readRecentReports(const std::filesystem::path& runDir, std::size_t limit);

// Whether the site got nothing out in that run: articles failed, or the site itself failed
// (settings, login) before any article was tried. Unclear answers alone are no failure.
bool siteFailedInRun(const ReportedSite& site);

// Per site (domain(user)), the newest runs in a row in which it failed; runs (newest first) that do
// not list a site neither break nor extend its streak. Sites without a failed newest run are absent.
std::map<std::string, int> failureStreaks(const std::vector<ReportedRun>& runs);

} // namespace sq
