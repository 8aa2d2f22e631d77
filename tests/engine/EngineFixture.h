/*
 * Shared helpers for the engine tests. Files are read and written as raw bytes, and CR LF text is
 * split into lines. A gtest fixture gives each test its own fresh directory and deletes it
 * afterwards. A RunSink keeps every engine callback behind one mutex. The engine may call the sink
 * from other threads, so each getter returns a copy taken under the lock, and tests inspect that
 * copy.
 */
#pragma once
// Helpers of the engine tests: a temporary run directory, file helpers and a sink that records what
// the engine reports.

#include "engine/RunSink.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace sq::testing {

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // Missing parent folders are created first, so a nested path can be written in one call; trunc
    // replaces any earlier content.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Lines of a CR LF text (no empty last line).
inline std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The loop skips the two-byte separator each time. A trailing CR LF ends the loop, so
    // "a\r\n\r\nb\r\n" gives {"a", "", "b"}. A lone LF stays inside its line.
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, test name and process id together keep concurrent tests and processes out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() / ("sq-engine-" + std::string(info->test_suite_name()) + "-" +
                                                        info->name() + "-" + std::to_string(::getpid()));
        // Clears anything left by an earlier run that stopped before TearDown.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
};

// Thread-safe record of everything the engine reports.
class RecordingSink : public RunSink {
public:
    struct Line {
        std::string label;
        std::string message;
    };

    // The first argument is ignored; lines keep their arrival order.
    void logLine(const std::string&, const std::string& label, const std::string& message) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines.push_back({label, message});
    }
    void logFileOpened(const std::string& path) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_logFile = path;
    }
    void runStateChanged(RunState state) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_states.push_back(state);
    }
    void siteRowEnabled(int row, bool enabled) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Only the latest enabled state of each row is kept.
        m_rows[row] = enabled;
    }
    void stopSiteButtonEnabled(bool) override {}
    void customTitlesSaved(int row, const std::string& text) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_titles[row] = text;
    }
    void runFinished(const RunSummary& summary) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_summaries.push_back(summary);
    }

    std::vector<Line> lines() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_lines;
    }
    // Messages logged against one label, in order.
    std::vector<std::string> messagesOf(const std::string& label) const
    {
        std::vector<std::string> out;
        // Filters a snapshot taken by lines(), so the lock is not held during the loop.
        for (const Line& l : lines())
            if (l.label == label)
                out.push_back(l.message);
        return out;
    }
    std::string openedLogFile() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_logFile;
    }
    std::vector<RunState> states() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_states;
    }
    std::map<int, bool> rows() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_rows;
    }
    std::map<int, std::string> savedTitles() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_titles;
    }
    std::vector<RunSummary> summaries() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_summaries;
    }

private:
    // Declared mutable so the const getters can lock it.
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
    std::string m_logFile;
    std::vector<RunState> m_states;
    std::map<int, bool> m_rows;
    std::map<int, std::string> m_titles;
    std::vector<RunSummary> m_summaries;
};

} // namespace sq::testing
