#pragma once
// The login journal: one line per login to a site's admin back end (group updates, checks and the
// one-site commands alike), appended to a file in the run directory, so the site health can tell the
// last successful login, the last failure and its answer, and a run of wrong passwords that gets the
// machine's address locked out — without asking any site. Lines are UTF-8:
//   unix-seconds TAB "ok"|"failed" TAB domain TAB user TAB the back end's answer (failures only; cut
//   to kJournalAnswerBytes, tabs and line breaks made spaces)
// Each line is one write to a file opened for appending, so lines of several threads or programs
// never mix. When the file passes kJournalRollBytes it is renamed to the ".1" name (the one before
// is dropped) and a new one begins. A line that cannot be written is lost, and the caller is told
// why (the journal serves the overview only, never a decision to send).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sq {

struct SiteProfile;

constexpr std::size_t kJournalAnswerBytes = 300;
constexpr std::uintmax_t kJournalRollBytes = 4u << 20;

std::string loginJournalFileName(); // "登录记录.txt"

struct LoginEntry {
    std::int64_t time = 0; // Unix seconds
    bool ok = false;
    std::string domain, user; // internal text
    std::string answer;       // internal text, cut
};

// Appends one line for the site.
// Returns empty when the line was written, else the line to log (internal text).
std::string noteLogin(const std::filesystem::path& runDir, const SiteProfile& site, bool ok, const std::string& answer);

// Every entry of the journal (the rolled-over file first), oldest first; lines that cannot be read
// are skipped.
std::vector<LoginEntry> readLoginJournal(const std::filesystem::path& runDir);

} // namespace sq
