#pragma once
// Reading back the run reports of a run directory (engine/RunReport writes them): one per run, named
// after the run's start, so the newest are the last by name.

#include <filesystem>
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

} // namespace sq
