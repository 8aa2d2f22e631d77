/*
 * Shared helpers for the command handlers: they parse the argument list into a CliOptions, open
 * the settings file of a run directory and load its site list, find one site from the --site text,
 * and make text fit for a terminal. parseCliOptions or takeValueOption work on the raw arguments
 * first. openCliSettings then fills the SettingsStore and SiteList that findSite searches.
 * terminalSafe is the last step of both terminalText and oneLine.
 */
#include "cli/CliSupport.h"

#include "app/SettingsFile.h"
#include "app/SiteList.h"
#include "support/TextModel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sq {

// Removes every "name value" pair from args, and the last value wins; value is left untouched when
// name is absent. A trailing name without a value fails, and any pairs found before it are already
// removed.
bool takeValueOption(std::vector<std::string>& args, const std::string& name, std::optional<std::string>& value,
                     std::string& problem)
{
    for (auto it = args.begin(); it != args.end();) {
        if (*it != name) {
            ++it;
            continue;
        }
        if (it + 1 == args.end()) {
            problem = u8text(u8"缺少 ") + name + u8text(u8" 后面的值");
            return false;
        }
        value = *(it + 1);
        it = args.erase(it, it + 2);
    }
    return true;
}

bool parseCliOptions(const std::vector<std::string>& args, const std::vector<std::string>& allowedSwitches,
                     bool filesAllowed, CliOptions& out, std::string& problem)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The value is whatever the next argument is, so "--dir --quiet" sets the directory to
        // "--quiet". A repeated --dir or --site keeps the last one.
        if (a == "--dir" || a == "--site") {
            if (i + 1 >= args.size()) {
                problem = u8text(u8"缺少 ") + a + u8text(u8" 后面的值");
                return false;
            }
            if (a == "--dir")
                out.dir = std::filesystem::path(args[++i]);
            else
                out.site = args[++i];
        } else if (std::find(allowedSwitches.begin(), allowedSwitches.end(), a) != allowedSwitches.end()) {
            out.switches.insert(a);
        } else if (a.rfind("--", 0) == 0) {
            problem = u8text(u8"不认识的选项 ") + a;
            return false;
        } else if (filesAllowed) {
            out.files.push_back(a);
        } else {
            problem = u8text(u8"多余的参数 ") + a;
            return false;
        }
    }
    // Checked after the loop, so --dir may stand anywhere among the arguments.
    if (out.dir.empty()) {
        problem = u8text(u8"必须用 --dir 给出运行目录");
        return false;
    }
    return true;
}

bool openCliSettings(const std::filesystem::path& dir, StoreMode mode, SettingsStore& store, SiteList& list,
                     std::string& problem)
{
    if (!std::filesystem::is_directory(dir)) {
        problem = u8text(u8"没有这个目录：") + dir.string();
        return false;
    }
    const auto settings = settingsFilePath(dir);
    if (!std::filesystem::exists(settings)) {
        problem = u8text(u8"目录里没有设置文件：") + dir.string();
        return false;
    }
    // A Locked bind result makes an opened store fail only in KeptOpen mode.
    if (!store.open(settings, mode) || (mode == StoreMode::KeptOpen && store.bindResult() == BindResult::Locked)) {
        problem = u8text(store.bindResult() == BindResult::Locked ? u8"设置文件正被另一个程序使用："
                                                                  : u8"设置文件打不开：") +
                  settings.string();
        return false;
    }
    // The selected row is kept, so a save from here writes it back unchanged.
    list.currentIndex = loadSites(store, list);
    return true;
}

int findSite(const SiteList& list, const std::string& nameUtf8)
{
    const bool numeric = !nameUtf8.empty() && std::all_of(nameUtf8.begin(), nameUtf8.end(), [](unsigned char c) {
        return std::isdigit(c) != 0;
    });
    if (numeric) {
        // More than nine digits counts as 0, which, like "0" itself, gives -1; "3" gives index 2.
        const long n = nameUtf8.size() > 9 ? 0 : std::stol(nameUtf8);
        return list.valid(static_cast<int>(n) - 1) ? static_cast<int>(n) - 1 : -1;
    }
    // Compared after fromUtf8 with each row's text and its domain; the first match wins.
    const std::string name = fromUtf8(nameUtf8);
    for (int i = 0; i < list.count(); ++i) {
        if (list.at(i).rowText() == name || list.at(i).domain == name)
            return i;
    }
    return -1;
}

std::string terminalSafe(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    char escaped[8];
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned char>(utf8[++i]));
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string terminalText(const std::string& text)
{
    return terminalSafe(toUtf8(text));
}

std::string oneLine(const std::string& text, std::size_t maxBytes)
{
    std::string s = toUtf8(text);
    // Line breaks and tabs become spaces before escaping, so they read as spaces rather than as
    // \x0A.
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    if (s.size() > maxBytes) {
        std::size_t cut = maxBytes;
        // Steps back to a lead byte. Example: with maxBytes 10 and a three-byte character starting
        // at byte 9, cut becomes 9. The result can exceed maxBytes by the three dots and by any
        // escapes.
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut; // never split a UTF-8 character
        s = s.substr(0, cut) + "...";
    }
    return terminalSafe(s);
}

} // namespace sq
