#pragma once
// One status line kept at the bottom of a terminal while log lines scroll above it: each log line
// clears the status line, takes its place and gets the status line drawn again under it. The text
// is cut to the terminal's width so it never wraps (a wrapped line could not be redrawn in place).
// A disabled status line passes log lines through unchanged. All calls may come from any thread.

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace sq {

class StatusLine {
public:
    // Redraws of a changed status text come at most this often.
    static constexpr std::chrono::milliseconds kRedrawInterval{250};

    // fd: the terminal's descriptor, asked for its width at every redraw (80 columns when it cannot
    // tell).
    StatusLine(std::ostream& out, bool enabled, int fd = 1);

    bool enabled() const { return m_enabled; }
    // Writes one UTF-8 line (without its line break) above the status line.
    void printLine(const std::string& line);
    // A new status text (UTF-8); drawn now unless the last redraw was less than kRedrawInterval ago.
    void update(const std::string& text);
    // Removes the status line, so what follows starts on a clean line.
    void clear();

private:
    void drawLocked();
    std::size_t columns() const;

    std::ostream& m_out;
    const bool m_enabled;
    const int m_fd;
    std::mutex m_mutex;
    std::string m_text;  // the latest status text
    std::string m_drawn; // the text last drawn
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_lastDraw{};
};

// The width in terminal columns of UTF-8 text: East Asian wide characters count two.
std::size_t displayWidth(std::string_view utf8);
// The longest start of UTF-8 text at most `columns` wide, cut between characters.
std::string cutToWidth(const std::string& utf8, std::size_t columns);

} // namespace sq
