/*
 * Pre-flight checks of sites. checkSite logs in, reads the back end's categories when any category
 * is wanted, and lists the article folder, turning the first problem into a message for the user.
 * checkSites runs checkSite over the enabled rows on a few threads that take slots from a shared
 * atomic counter. Each result slot is written only by the thread that took it, so the verdicts
 * keep list order. connectionProblem tries a bare non-blocking TCP connect to explain a login that
 * got no answer.
 */
#include "engine/SiteCheck.h"

#include "app/CategoryTreeData.h"
#include "app/SiteList.h"
#include "article/ArticleFiles.h"
#include "cms/AdminLogin.h"
#include "cms/CategoryReader.h"
#include "engine/AnswerReason.h"
#include "engine/RunTime.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <thread>

namespace sq {

namespace {

struct HostPort {
    std::string host;
    std::string port;
};

// "host", "host:port", "host/path" or "[v6]:port" of a bare site address.
HostPort hostPortOf(const SiteProfile& profile)
{
    // Anything after the first slash is a path and is dropped. The port defaults to 443 or 80 by
    // scheme.
    std::string address = profile.domain.substr(0, profile.domain.find('/'));
    HostPort hp{address, profile.useHttps ? "443" : "80"};
    // Bracketed IPv6: the host is what lies inside the brackets, and a port counts only when a
    // colon follows the closing bracket directly. Example: "[::1]:8080" gives host "::1" and port
    // "8080".
    if (!address.empty() && address[0] == '[') {
        const auto close = address.find(']');
        hp.host = address.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos && close + 1 < address.size() && address[close + 1] == ':')
            hp.port = address.substr(close + 2);
    } else if (const auto colon = address.rfind(':'); colon != std::string::npos) {
        // The last colon splits host and port: "example.com:81" gives "example.com" and "81". With
        // no colon, the whole address and the default port stay.
        hp.host = address.substr(0, colon);
        hp.port = address.substr(colon + 1);
    }
    return hp;
}

std::string loginProblem(const SiteProfile& profile, const std::string& answer, std::int64_t elapsedMs,
                         double timeoutSeconds)
{
    // An empty answer means no page came back. A fresh TCP connect, capped at 10 seconds, tells an
    // unreachable host apart from a back end that took the connection but said nothing.
    if (answer.empty()) {
        const std::string unreachable = connectionProblem(profile, static_cast<int>(std::min(timeoutSeconds, 10.0) * 1000));
        if (!unreachable.empty())
            return unreachable;
        // An elapsed time within one second of the limit counts as a time-out. With a 30 s limit,
        // 29000 ms or more counts. A shorter failure is reported as a cut connection.
        if (elapsedMs + 1000 >= static_cast<std::int64_t>(timeoutSeconds * 1000))
            return "超时：后台 " + formatDuration(static_cast<std::int64_t>(timeoutSeconds * 1000)) + "内没有应答";
        return "后台没有应答（连接被断开）";
    }
    if (loginRefusalOf(answer) == LoginRefusal::LockedOut)
        return "登录被锁定：失败次数太多，请稍后再试";
    // A wrong password is recognised by two fragments of the answer, and a stale login form by an
    // expiry fragment. Anything else gets the generic message, with the reason taken from the
    // answer.
    if (answer.find("密码") != std::string::npos && answer.find("不正确") != std::string::npos)
        return "用户名或密码错误";
    if (answer.find("过期") != std::string::npos)
        return "登录表单已过期，后台不接受登录";
    return "登录失败，后台地址不对或不是 TWCMS 后台（后台回答：" + answerReason(answer) + "）";
}

std::string categoryProblem(const std::vector<CategoryEntry>& entries, int id)
{
    // An id missing from the back end's list no longer exists. A disabled entry is a channel that
    // takes no articles.
    const auto it = std::find_if(entries.begin(), entries.end(), [id](const CategoryEntry& e) { return e.cid == id; });
    if (it == entries.end())
        return "分类 " + std::to_string(id) + " 已不存在";
    if (it->disabled)
        return "分类 " + std::to_string(id) + " 是频道，不能发布文章";
    return {};
}

std::string folderProblem(const SiteProfile& profile, std::vector<std::string>& files)
{
    // An empty path counts as a missing folder. files is filled only when the folder exists, and
    // is left as it was otherwise.
    if (profile.articleDir.empty() || !std::filesystem::is_directory(toUtf8(profile.articleDir)))
        return "文章目录不存在：" + profile.articleDir;
    files = listArticleFiles(profile.articleDir, profile.fileFilter);
    if (files.empty())
        return "文章目录中没有符合“" + profile.fileFilter + "”的文件：" + profile.articleDir;
    return {};
}

} // namespace

std::string connectionProblem(const SiteProfile& profile, int timeoutMs)
{
    const HostPort hp = hostPortOf(profile);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // An empty host, a failed lookup and an empty result list are all reported as a name that does
    // not resolve.
    if (hp.host.empty() || getaddrinfo(hp.host.c_str(), hp.port.c_str(), &hints, &found) != 0 || !found)
        return "无法连接：域名 " + hp.host + " 无法解析";
    // Starts as the refused message. A poll time-out on any address switches it to the time-out
    // message, and later refusals do not switch it back. A successful connect to any address
    // clears it.
    std::string problem = "无法连接：" + hp.host + ":" + hp.port + " 拒绝连接";
    for (addrinfo* a = found; a; a = a->ai_next) {
        // Non-blocking, so connect can return EINPROGRESS and the wait is bounded by poll with
        // timeoutMs.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            rc = ::poll(&p, 1, timeoutMs);
            if (rc == 0) {
                problem = "无法连接：连接 " + hp.host + ":" + hp.port + " 超时";
                ::close(fd);
                continue;
            }
            int err = 0;
            socklen_t len = sizeof err;
            // Being writable is not enough: SO_ERROR holds the outcome of the connect, and only a
            // zero error counts as connected. A poll error counts as a failure.
            rc = (rc > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) ? 0 : -1;
        }
        ::close(fd);
        if (rc == 0) {
            problem.clear();
            break;
        }
    }
    // Reached on every path after a successful lookup, so the address list is freed whether or not
    // a connect worked.
    freeaddrinfo(found);
    return problem;
}

SiteCheckResult checkSite(const SiteProfile& profile, const std::filesystem::path& runDir, double timeoutSeconds)
{
    SiteCheckResult result;
    result.label = profile.rowText();
    // Every exit goes through verdict, so ok is true exactly when problem is empty.
    const auto verdict = [&](std::string problem) {
        result.ok = problem.empty();
        result.problem = std::move(problem);
        return result;
    };
    if (profile.domain.empty() || profile.user.empty() || profile.password.empty())
        return verdict("站点配置信息不足：域名、用户名或密码为空");

    CmsSite site(profile);
    site.timeoutLimit = timeoutSeconds;
    std::string answer;
    // The login is timed so that loginProblem can tell a time-out from an early cut.
    const std::int64_t start = steadyMs();
    if (!login(site, runDir, &answer))
        return verdict(loginProblem(profile, answer, steadyMs() - start, timeoutSeconds));

    const std::vector<int> ticked = parseCategoryIds(profile.categoryIds);
    std::vector<std::string> files;
    // The folder is listed here because the category ids marked in file names are needed. Its
    // problem is returned only after the category checks, so a category problem is reported first.
    const std::string folder = folderProblem(profile, files);
    // Files may carry their own category ([#id#] in the name); those ids must take articles too.
    std::vector<int> wanted = ticked;
    bool unmarked = false;
    for (const std::string& file : files) {
        const FileNameTitle t = titleFromFileName(file);
        if (t.categoryId && std::find(wanted.begin(), wanted.end(), *t.categoryId) == wanted.end())
            wanted.push_back(*t.categoryId);
        // Notes whether any file lacks its own category mark. Such files need a ticked category.
        unmarked = unmarked || !t.categoryId;
    }
    // Categories are read only when some id is wanted. An empty list read back is treated as a
    // failed read.
    if (!wanted.empty()) {
        const std::vector<CategoryEntry> entries = readCategories(site);
        if (entries.empty())
            return verdict("读取分类列表失败：后台没有给出分类");
        for (int id : wanted)
            if (std::string problem = categoryProblem(entries, id); !problem.empty())
                return verdict(problem);
    }
    if (!folder.empty())
        return verdict(folder);
    // With no ticked category, files without a mark have nowhere to go. A folder with no matching
    // files has already been reported above.
    if (ticked.empty() && unmarked)
        return verdict("没有勾选分类，文件名中也没有分类标记");
    return verdict({});
}

std::vector<SiteCheckResult> checkSites(const SiteList& list, const std::filesystem::path& runDir,
                                        const SiteCheckOptions& options, int onlyRow)
{
    // Only enabled rows are checked, and only onlyRow when it is 0 or above. rows keeps the list
    // indices so that each verdict can carry its row.
    std::vector<int> rows;
    for (int row = 0; row < list.count(); ++row)
        if (list.at(row).enabled && (onlyRow < 0 || row == onlyRow))
            rows.push_back(row);
    std::vector<SiteCheckResult> results(rows.size());
    // A vector of char rather than vector<bool>. Bits packed together would let threads writing
    // neighbouring slots race.
    std::vector<char> done(rows.size(), 0); // one byte per slot: threads write apart
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // Each fetch_add hands out a distinct slot, so no two threads check the same site.
        for (std::size_t k = next.fetch_add(1); k < rows.size(); k = next.fetch_add(1)) {
            // After a stop, slots not yet started stay unfilled. Their done flag stays 0 and they
            // are dropped below.
            if (options.stop && options.stop->load())
                return;
            SiteCheckResult r = checkSite(list.at(rows[k]), runDir, options.timeoutSeconds);
            r.row = rows[k];
            // onResult runs on the thread that checked the site, before the result is stored.
            if (options.onResult)
                options.onResult(r);
            results[k] = std::move(r);
            done[k] = 1;
        }
    };
    // The thread count is the concurrency clamped to at least 1 and at most the number of rows.
    // The calling thread works as one of them. With no rows, n is 0, no thread starts and work
    // returns at once.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, options.concurrency)), rows.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < n; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    // Only completed slots are returned, still in list order, so a stopped check yields a shorter
    // list.
    std::vector<SiteCheckResult> finished;
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (done[k])
            finished.push_back(std::move(results[k]));
    return finished;
}

} // namespace sq
