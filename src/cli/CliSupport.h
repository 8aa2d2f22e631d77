#pragma once
// What the commands of sitequill-cli share: argument parsing, opening a run directory's settings,
// finding a site, and printing internal texts on one terminal line.

#include "app/SettingsStore.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sq {

struct SiteList;

struct CliOptions {
    std::filesystem::path dir;
    std::string site;                // UTF-8; empty: not given
    std::set<std::string> switches;  // the switches given, e.g. "--dry-run"
    std::vector<std::string> files;  // other arguments (UTF-8)
};

// Parses "--dir D", "--site N", the allowed switches and, when filesAllowed, other arguments.
// False with a one-line reason.
bool parseCliOptions(const std::vector<std::string>& args, const std::vector<std::string>& allowedSwitches,
                     bool filesAllowed, CliOptions& out, std::string& problem);

// Takes every "name VALUE" out of args; value gets the last one given (unset when none). False with
// a one-line reason when a name has no value after it.
bool takeValueOption(std::vector<std::string>& args, const std::string& name, std::optional<std::string>& value,
                     std::string& problem);

// Opens the settings file of dir and loads its sites. False with a one-line reason.
bool openCliSettings(const std::filesystem::path& dir, StoreMode mode, SettingsStore& store, SiteList& list,
                     std::string& problem);

// The row of the site named by position (1-based), domain or "domain(user)"; -1 when none.
int findSite(const SiteList& list, const std::string& nameUtf8);

// A u8 literal as the bytes the terminal gets: this library compiles its plain literals as GB18030,
// and the program's own messages, like its arguments and paths, are UTF-8.
inline std::string u8text(std::u8string_view text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// One line of text for the terminal: internal text to UTF-8, line breaks flattened, control
// characters escaped (terminalSafe), cut short.
std::string oneLine(const std::string& text, std::size_t maxBytes = 300);

// UTF-8 text that cannot drive the terminal: C0 controls, DEL and the C1 controls U+0080-U+009F
// (ESC and CSI sequences among them) are written as "\xNN" or "\u00NN". Texts that come from back
// ends (category names, answers, titles) go through it before they are printed.
std::string terminalSafe(std::string_view utf8);
// Internal text (GB18030) made terminal-safe UTF-8.
std::string terminalText(const std::string& text);

} // namespace sq
