/*
 * Writes the run log: openForRun takes the site labels and opens a fresh file named by the start
 * time, and each write stamps a line, appends it to the file while the file still takes lines and
 * passes it to the sink. One mutex guards the file, the labels and the pending failure note, so
 * threads may write at the same time.
 */
#include "engine/RunLog.h"

#include "app/SiteList.h"
#include "engine/RunSink.h"
#include "support/TextModel.h"

#include <cerrno>
#include <cstring>

namespace sq {

std::string logFolderName()
{
    return "日志";
}

// Site indices are 1-based, with 0 for the whole run: with three sites, index 3 reads at(2) and
// index 4 gives the empty text.
std::string siteLabel(const SiteList& list, int siteIndex)
{
    if (siteIndex == 0)
        return "全局";
    if (siteIndex < 0 || siteIndex > list.count())
        return {};
    return list.at(siteIndex - 1).rowText();
}

RunLog::RunLog(std::filesystem::path runDir, RunSink* sink) : m_runDir(std::move(runDir)), m_sink(sink) {}

RunLog::~RunLog() = default;

bool RunLog::openForRun(const SiteList& list, std::optional<DateTime> start)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_file.is_open())
        m_file.close();
    m_labels.assign(1, siteLabel(list, 0));
    for (int i = 1; i <= list.count(); ++i)
        m_labels.push_back(siteLabel(list, i));

    const std::filesystem::path folder = m_runDir / toUtf8(logFolderName());
    m_path = folder / toUtf8(formatTime(TimeDateAndClock, "-", start) + ".txt");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Resets the error flags that a failed previous run left, so the new open is not judged by
    // them.
    m_file.clear();
    m_file.open(m_path, std::ios::binary | std::ios::trunc);
    m_fileFailed = !m_file.is_open();
    // The note waits in m_fileProblem until the first write hands it to the sink.
    m_fileProblem = m_fileFailed ? failureNotice(std::strerror(errno)) : std::string();
    if (m_sink)
        m_sink->logFileOpened(fromUtf8(m_path.string()));
    return m_file.is_open();
}

std::string RunLog::label(int siteIndex) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (siteIndex < 0 || siteIndex >= static_cast<int>(m_labels.size()))
        return siteIndex == 0 ? "全局" : std::string();
    return m_labels[static_cast<std::size_t>(siteIndex)];
}

void RunLog::write(const std::string& message, int siteIndex)
{
    const std::string time = formatTime(TimeClockOnly);
    // Taken before locking, because label locks the same non-recursive mutex itself.
    const std::string label = this->label(siteIndex);
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_file.is_open() && !m_fileFailed) {
        // Cleared so that a stale errno is not reported as the cause; a stream failure without
        // errno is called a write error.
        errno = 0;
        // The file is read by people, with cat or an editor of a UTF-8 desktop: UTF-8 without a mark.
        if (message.empty())
            m_file << std::string(35, '-') << "\r\n";
        else
            m_file << toUtf8(time + '\t' + label + '\t' + message) << "\r\n";
        m_file.flush();
        if (!m_file) {
            m_fileFailed = true;
            m_fileProblem = failureNotice(errno != 0 ? std::strerror(errno) : "write error");
        }
    }
    if (m_sink) {
        m_sink->logLine(time, label, message);
        if (!m_fileProblem.empty())
            m_sink->logLine(time, m_labels.empty() ? std::string("全局") : m_labels[0], m_fileProblem);
    }
    // The note is dropped after one line even when there is no sink, so it is shown at most once.
    m_fileProblem.clear();
}

std::string RunLog::failureNotice(const char* reason) const
{
    return "日志文件写不进去（" + std::string(reason) + "），以后的日志只显示、不保存：" + fromUtf8(m_path.string());
}

void RunLog::close()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_file.is_open())
        m_file.close();
}

std::filesystem::path RunLog::path() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_path;
}

} // namespace sq
