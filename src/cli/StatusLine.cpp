#include "cli/StatusLine.h"

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

namespace sq {

namespace {

// "Erase to the end of the line" after a carriage return: the status line's place, emptied.
const char* const kClearLine = "\r\x1b[K";

std::size_t sequenceLength(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Characters from U+1100 on that terminals show two columns wide: the Hangul, CJK and full-width
// blocks, and the emoji planes (three- and four-byte sequences cover them; a few narrow ones among
// the three-byte sequences are counted wide, which only cuts the line a little earlier).
std::size_t widthOf(unsigned char lead)
{
    return lead >= 0xE1 ? 2 : 1;
}

} // namespace

std::size_t displayWidth(std::string_view utf8)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size(); i += sequenceLength(static_cast<unsigned char>(utf8[i])))
        width += widthOf(static_cast<unsigned char>(utf8[i]));
    return width;
}

std::string cutToWidth(const std::string& utf8, std::size_t columns)
{
    std::size_t width = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (width + widthOf(lead) > columns)
            break;
        width += widthOf(lead);
        i += sequenceLength(lead);
    }
    return utf8.substr(0, std::min(i, utf8.size()));
}

StatusLine::StatusLine(std::ostream& out, bool enabled, int fd) : m_out(out), m_enabled(enabled), m_fd(fd) {}

std::size_t StatusLine::columns() const
{
    winsize size{};
    if (::ioctl(m_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        return size.ws_col;
    return 80;
}

void StatusLine::drawLocked()
{
    // One column stays free: a line that fills the last column moves the cursor on in some terminals.
    m_out << kClearLine << cutToWidth(m_text, columns() - 1);
    m_out.flush();
    m_shown = true;
    m_drawn = m_text;
    m_lastDraw = std::chrono::steady_clock::now();
}

void StatusLine::printLine(const std::string& line)
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_shown)
        m_out << kClearLine;
    m_out << line << "\n";
    // The same text again under the new line: its place moved, its content did not change.
    if (m_enabled && !m_text.empty())
        drawLocked();
    else
        m_out.flush();
}

void StatusLine::update(const std::string& text)
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_enabled)
        return;
    m_text = text;
    if (m_text != m_drawn && std::chrono::steady_clock::now() - m_lastDraw >= kRedrawInterval)
        drawLocked();
}

void StatusLine::clear()
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_shown)
        m_out << kClearLine;
    m_out.flush();
    m_shown = false;
    m_text.clear();
    m_drawn.clear();
}

} // namespace sq
