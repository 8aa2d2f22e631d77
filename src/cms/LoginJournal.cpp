/*
 * Appends one tab-separated line per login to a journal file in the run directory and reads the
 * journal back. noteLogin rolls a full file over to the ".1" name under a process-wide lock, then
 * appends its line with a single write; readLoginJournal reads the ".1" file and then the current
 * one, so entries come oldest first. Both derive the file's path from the same run directory and
 * file name.
 */
#include "cms/LoginJournal.h"

#include "app/SiteProfile.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>

namespace sq {

namespace {

std::mutex g_rolling; // one renaming at a time within the process

// Converts to UTF-8 and turns tabs and line breaks into spaces, so a value can neither split its
// line nor shift the later columns.
std::string field(const std::string& text)
{
    std::string s = toUtf8(text);
    for (char& c : s)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return s;
}

std::filesystem::path journalPath(const std::filesystem::path& runDir)
{
    return runDir / toUtf8(loginJournalFileName());
}

// A missing file reads as nothing. A line is kept only with at least four columns, a status of
// "ok" or "failed", and a time above 0, so unparsable times, which atoll gives as 0, are dropped
// too.
void readFile(const std::filesystem::path& path, std::vector<LoginEntry>& out)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> parts = splitText(line, "\t");
        if (parts.size() < 4 || (parts[1] != "ok" && parts[1] != "failed"))
            continue;
        LoginEntry e;
        e.time = std::atoll(parts[0].c_str());
        e.ok = parts[1] == "ok";
        e.domain = fromUtf8(parts[2]);
        e.user = fromUtf8(parts[3]);
        e.answer = parts.size() > 4 ? fromUtf8(parts[4]) : std::string();
        if (e.time > 0)
            out.push_back(std::move(e));
    }
}

} // namespace

std::string loginJournalFileName()
{
    return "登录记录.txt";
}

std::string noteLogin(const std::filesystem::path& runDir, const SiteProfile& site, bool ok, const std::string& answer)
{
    // Successes record an empty answer column.
    const std::string cut = ok ? std::string() : std::string(wholeCharsPrefix(answer, kJournalAnswerBytes));
    const std::string line = std::to_string(static_cast<long long>(std::time(nullptr))) + '\t' +
                             (ok ? "ok" : "failed") + '\t' + field(site.domain) + '\t' + field(site.user) + '\t' +
                             field(cut) + '\n';
    const std::filesystem::path path = journalPath(runDir);
    std::error_code ec;
    {
        std::lock_guard<std::mutex> g(g_rolling);
        // For a missing file, file_size sets ec and returns the largest value; the !ec test keeps
        // that from triggering a rename.
        if (std::filesystem::file_size(path, ec) > kJournalRollBytes && !ec)
            std::filesystem::rename(path, path.string() + ".1", ec);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int error = fd < 0 ? errno : 0;
    ssize_t written = -1;
    if (fd >= 0) {
        written = ::write(fd, line.data(), line.size());
        error = written < 0 ? errno : 0;
        // An error from close is reported only when the write itself did not fail, so the first
        // cause is kept.
        if (::close(fd) != 0 && error == 0)
            error = errno;
    }
    // A short write has no errno and falls through to the fixed "not finished" reason.
    if (error == 0 && written == static_cast<ssize_t>(line.size()))
        return {};
    const std::string why = error ? fromUtf8(std::strerror(error)) : std::string("没有写完");
    return "登录记录写不进去（" + why + "）：" + fromUtf8(path.string());
}

std::vector<LoginEntry> readLoginJournal(const std::filesystem::path& runDir)
{
    std::vector<LoginEntry> out;
    const std::filesystem::path path = journalPath(runDir);
    readFile(path.string() + ".1", out);
    readFile(path, out);
    return out;
}

} // namespace sq
