#pragma once
// The run log: one line per event of a group update, written to the run's log file and handed to the
// front end's list. Writers on any thread are serialised by a mutex.

#include "support/TimeFormat.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sq {

class RunSink;
struct SiteList;

// Name of the folder of the log files under the run directory.
std::string logFolderName(); // "日志"
// The label of a log line: "全局" for index 0, domain + "(" + user + ")" for site index i >= 1 (1-based
// position in the list), the empty text beyond the list.
std::string siteLabel(const SiteList& list, int siteIndex);

class RunLog {
public:
    // sink may be nullptr (file only).
    RunLog(std::filesystem::path runDir, RunSink* sink);
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Creates (truncates) runDir/日志/<start time as "Y-M-D h-m-s">.txt, creating missing folders, and
    // takes the site labels of the list for this run. A folder or file that cannot be created leaves
    // the file closed: lines then go to the sink only, and the first of them is followed by one that
    // says so. Returns whether the file is open.
    bool openForRun(const SiteList& list, std::optional<DateTime> start = std::nullopt);
    // One line "hh:mm:ss" TAB label TAB message CR LF, in UTF-8 (the sink gets internal text); an empty
    // message writes a line of 35 dashes.
    // When the file takes no more (a full disk), the sink is told once and the file is left alone.
    void write(const std::string& message, int siteIndex);
    void close();

    // The file of the current or last run (empty before the first run).
    std::filesystem::path path() const;
    // The label of a site index as taken at openForRun.
    std::string label(int siteIndex) const;

private:
    std::string failureNotice(const char* reason) const;

    std::filesystem::path m_runDir;
    RunSink* m_sink;
    mutable std::mutex m_mutex;
    std::ofstream m_file;
    std::filesystem::path m_path;
    std::vector<std::string> m_labels; // index 0 = "全局"
    std::string m_fileProblem;         // why the file takes no lines, until the sink is told
    bool m_fileFailed = false;
};

} // namespace sq
