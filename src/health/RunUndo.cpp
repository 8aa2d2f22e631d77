/*
 * Takes back what a run posted. planUndo groups the run's Posted ledger attempts into one UndoSite
 * per domain and user. executeUndo hands each site to undoSite, which logs in, resolves each
 * article's id and category, and deletes it. It then records the withdrawal in the ledger and
 * settles the article file through settleFile. The UndoPlan is filled in place, so the calls go
 * planUndo, then executeUndo, then describeUndoResult.
 */
#include "health/RunUndo.h"

#include "app/SiteList.h"
#include "cms/AdminLogin.h"
#include "cms/ArticleList.h"
#include "cms/CmsSite.h"
#include "cms/SiteMaintenance.h"
#include "cms/StoredText.h"
#include "ledger/ArticleCopies.h"
#include "ledger/ContentHash.h"
#include "support/Codecs.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <algorithm>
#include <climits>
#include <map>

namespace sq {

namespace {

// How far back the article list is searched for an article whose address was not recorded.
constexpr int kTitleSearchPages = 10;

int findSiteRow(const SiteList& list, const LedgerSite& site)
{
    // Domain and user must both match; the first matching row wins, and -1 means none did.
    for (int i = 0; i < list.count(); ++i)
        if (list.at(i).domain == site.domain && list.at(i).user == site.user)
            return i;
    return -1;
}

std::string listPage(CmsSite& site, int number)
{
    RequestOptions options;
    options.timeoutSeconds = 20;
    // Page numbers start at 1; only the response body is returned.
    return adminRequest(site, "/index.php?u=article-index-page-" + std::to_string(number), options).body;
}

// The (id, category) of the newest row of the list showing the title; (0, 0) when none does in the
// pages searched.
std::pair<int, int> findByTitle(CmsSite& site, const std::string& title)
{
    // The title as the site stores it in its own encoding; an empty result means nothing can be
    // searched for.
    const std::string stored = storedTitle(title, site.profile().siteEncoding);
    if (stored.empty())
        return {0, 0};
    for (int number = 1; number <= kTitleSearchPages; ++number) {
        const std::string page = listPage(site, number);
        std::vector<std::string> rows;
        // The search ends at the first page that cannot be split into rows or has none.
        if (!articleListRows(page, rows) || rows.empty())
            break;
        for (const std::string& row : rows) {
            // The row is entity-decoded before the substring search, so the stored title is
            // compared with plain text.
            if (findText(decodeHtmlEntities(row), stored) < 0)
                continue;
            // Wrapping the single row in a tb2 table lets the page parser read just that row; its
            // first (id, category) is the answer.
            const ArticleListPage one = parseArticleListPage("<table class=\"tb2\">" + row + "</table>");
            if (!one.rows.empty())
                return one.rows.front();
        }
        const ArticleListPage parsed = parseArticleListPage(page);
        // This stops once the pages read cover the reported total. Example: 20 rows per page and a
        // total of 35 stop after page 2, since 2 * 20 = 40 >= 35.
        if (parsed.total > 0 && number * static_cast<int>(rows.size()) >= parsed.total)
            break;
    }
    return {0, 0};
}

std::string fileInFolder(const SiteProfile* profile, const std::string& fileName)
{
    if (!profile || profile->articleDir.empty())
        return {};
    // Joins the folder and the file name as UTF-8 paths and turns the result back into internal
    // text; empty without a profile or folder.
    return fromUtf8((std::filesystem::path(toUtf8(profile->articleDir)) / toUtf8(fileName)).string());
}

// The article's file after its withdrawal: still there, put back from its copy, or lost.
void settleFile(UndoArticle& a, const SiteProfile* profile, const std::filesystem::path& runDir)
{
    a.file = fileInFolder(profile, a.attempt.fileName);
    std::error_code ec;
    // The file counts as present only when its content hash still equals the recorded one. A
    // same-named file with other content goes on to the restore step.
    if (!a.file.empty() && contentHashOfFile(a.file) == a.attempt.contentHash) {
        a.fileThere = true;
        return;
    }
    std::string restoredTo, problem;
    // The kept copy is looked up by content hash under runDir; on success, file points to where it
    // was put back.
    if (restoreArticleCopy(runDir, a.attempt.contentHash, a.file, restoredTo, problem)) {
        a.file = restoredTo;
        a.fileRestored = a.fileThere = true;
        return;
    }
    // fileThere stays false here, and the problem notes when the site has no article folder.
    a.fileProblem = a.file.empty() ? "站点没有文章目录，" + problem : problem;
}

void withdraw(UndoArticle& a, PublishLedger& ledger, UndoArticle::Outcome outcome, const char* reason)
{
    // The ledger is written after the site deletion, so a failed write marks the article Failed
    // even though it is already off the site.
    if (!ledger.markWithdrawn(a.attempt.id, reason)) {
        a.outcome = UndoArticle::Outcome::Failed;
        a.problem = "站点上已删除，但发布记录写不进去（" + fromUtf8(ledger.error()) + "）";
        return;
    }
    a.outcome = outcome;
}

void undoSite(UndoSite& s, PublishLedger& ledger, const SiteList& list, const std::filesystem::path& runDir,
              const std::function<void(const std::string&)>& say, const std::atomic<bool>* stop)
{
    // A site missing from the list is never contacted. Its articles stay Pending, and
    // describeUndoResult counts them all as failed through problem.
    if (s.row < 0) {
        s.problem = "站点列表中已没有这个站点";
        return;
    }
    SiteProfile profile = list.at(s.row);
    CmsSite cms(profile);
    cms.stop = stop;
    bool loggedIn = false;
    // At most two login tries, and none once stop is set.
    for (int attempt = 0; attempt < 2 && !loggedIn && !(stop && stop->load()); ++attempt)
        loggedIn = login(cms, runDir);
    if (!loggedIn) {
        s.problem = "登录失败";
        say(s.label + "：登录失败，本站点没有删除");
        return;
    }
    // The real category of every article, as the batch delete reads it; ids found by title first.
    std::vector<std::string> rows;
    // Only checks that the first list page can be read before anything is deleted; its rows are
    // not used afterwards.
    if (!articleListRows(listPage(cms, 1), rows)) {
        s.problem = "读不到站点的文章列表";
        say(s.label + "：读不到站点的文章列表，本站点没有删除");
        return;
    }
    // categories maps article id to category. low and high bound the ids that still need one;
    // INT_MAX lets the first id become low.
    std::map<int, int> categories;
    int low = INT_MAX, high = 0;
    for (UndoArticle& a : s.articles) {
        // Articles without an id from their address are searched by title, and their category
        // comes from that same row.
        if (a.articleId == 0) {
            const auto [id, cid] = findByTitle(cms, a.attempt.title);
            a.articleId = id;
            if (id > 0)
                categories[id] = cid;
        }
        // Example: unresolved ids 40, 42 and 57 give one range read over 40..57.
        if (a.articleId > 0 && !categories.count(a.articleId)) {
            low = std::min(low, a.articleId);
            high = std::max(high, a.articleId);
        }
    }
    // high stays 0 when no id is left to read, so the range read is skipped.
    if (high > 0) {
        const std::map<int, int> read = readArticleCategories(cms, low, high, stop);
        // insert keeps the title-found entry when the range read returns the same id.
        categories.insert(read.begin(), read.end());
    }
    for (UndoArticle& a : s.articles) {
        if (stop && stop->load())
            break;
        // An unknown id, or one the reads did not return, is treated as already gone from the
        // site.
        const auto it = a.articleId > 0 ? categories.find(a.articleId) : categories.end();
        if (it == categories.end()) {
            withdraw(a, ledger, UndoArticle::Outcome::AlreadyGone, "撤回：站点上已没有");
            say(s.label + "：站点上已没有：" + a.attempt.title);
        } else if (deleteArticle(cms, a.articleId, it->second)) {
            withdraw(a, ledger, UndoArticle::Outcome::Deleted, "撤回：已删除");
            say(s.label + "：已删除：" + a.attempt.title);
        } else {
            a.outcome = UndoArticle::Outcome::Failed;
            a.problem = "删除请求没有成功";
            say(s.label + "：删除失败：" + a.attempt.title);
            // The article is still published, so its file is left untouched.
            continue;
        }
        // withdraw may have set Failed on a ledger error, so the file is settled only when the
        // withdrawal was recorded.
        if (a.outcome != UndoArticle::Outcome::Failed)
            settleFile(a, &list.at(s.row), runDir);
    }
    // Caches are rebuilt once per site, and only when something was actually deleted; a site with
    // only AlreadyGone articles skips it.
    if (std::any_of(s.articles.begin(), s.articles.end(), [](const auto& a) {
            return a.outcome == UndoArticle::Outcome::Deleted;
        }))
        rebuildCaches(cms);
}

} // namespace

int UndoSite::count(UndoArticle::Outcome outcome) const
{
    return static_cast<int>(
        std::count_if(articles.begin(), articles.end(), [outcome](const UndoArticle& a) { return a.outcome == outcome; }));
}

int UndoPlan::articleCount() const
{
    int n = 0;
    for (const UndoSite& s : sites)
        n += static_cast<int>(s.articles.size());
    return n;
}

int articleIdFromAddress(const std::string& address)
{
    // Example: "...show--cid-3-id-125.html" gives 125, because atoi stops at the first non-digit.
    // Both "-id-" and "cid-" must appear, otherwise the result is 0.
    const auto at = address.find("-id-");
    if (at == std::string::npos || address.find("cid-") == std::string::npos)
        return 0;
    return std::atoi(address.c_str() + at + 4);
}

UndoPlan planUndo(const PublishLedger& ledger, const SiteList& list, const std::string& runId)
{
    UndoPlan plan;
    const std::vector<std::pair<std::string, std::string>> runs = ledger.runs();
    // "last" takes the final entry of ledger.runs() as the newest run; any other id must match
    // exactly.
    const auto run = runId == "last" ? (runs.empty() ? runs.end() : runs.end() - 1)
                                     : std::find_if(runs.begin(), runs.end(),
                                                    [&](const auto& r) { return r.first == runId; });
    if (run == runs.end()) {
        plan.problem = runs.empty() ? "发布记录中还没有运行" : "发布记录中没有运行“" + runId + "”";
        return plan;
    }
    plan.runId = run->first;
    plan.runStart = run->second;
    std::map<std::string, std::size_t> bySite;
    // Sites appear in the order of their first posted attempt, and articles keep ledger order.
    for (const LedgerAttempt& a : ledger.attemptsOfRun(plan.runId)) {
        if (a.state != LedgerState::Posted)
            continue;
        // Domain and user joined by a newline form one map key.
        const std::string key = a.domain + "\n" + a.user;
        auto it = bySite.find(key);
        if (it == bySite.end()) {
            UndoSite s;
            s.site = {a.domain, a.user};
            s.label = a.domain + "(" + a.user + ")";
            s.row = findSiteRow(list, s.site);
            // The map holds an index into plan.sites, not a pointer, because push_back may move
            // the vector's elements.
            it = bySite.emplace(key, plan.sites.size()).first;
            plan.sites.push_back(std::move(s));
        }
        UndoArticle article;
        article.attempt = a;
        article.articleId = articleIdFromAddress(a.address);
        plan.sites[it->second].articles.push_back(std::move(article));
    }
    // A run with no Posted attempts leaves an empty plan that carries a problem.
    if (plan.sites.empty())
        plan.problem = "运行“" + plan.runId + "”没有发布过文章（或都已撤回）";
    return plan;
}

std::string describeUndoPlan(const UndoPlan& plan)
{
    if (!plan.problem.empty())
        return plan.problem + "\n";
    std::string out = "运行 " + plan.runId + "（" + plan.runStart + " 开始）发布的 " +
                      std::to_string(plan.articleCount()) + " 篇文章将从站点上删除：\n";
    for (const UndoSite& s : plan.sites) {
        out += s.label + "：" + std::to_string(s.articles.size()) + " 篇" + (s.row < 0 ? "（站点列表中已没有这个站点）" : "") + "\n";
        for (const UndoArticle& a : s.articles)
            out += "  " + a.attempt.title + " [分类:" + std::to_string(a.attempt.category) + "] " + a.attempt.fileName +
                   (a.attempt.address.empty() ? std::string() : " " + a.attempt.address) + "\n";
    }
    return out;
}

void executeUndo(UndoPlan& plan, PublishLedger& ledger, const SiteList& list, const std::filesystem::path& runDir,
                 const std::function<void(const std::string&)>& progress, const std::atomic<bool>* stop)
{
    // Lets callers pass an empty progress function.
    const auto say = [&progress](const std::string& line) {
        if (progress)
            progress(line);
    };
    for (UndoSite& s : plan.sites) {
        // stop is checked between sites here, and between articles inside undoSite.
        if (stop && stop->load())
            break;
        undoSite(s, ledger, list, runDir, say, stop);
    }
}

std::string describeUndoResult(const UndoPlan& plan)
{
    using O = UndoArticle::Outcome;
    std::string out;
    for (const UndoSite& s : plan.sites) {
        // A site-wide problem counts every one of the site's articles as failed, on top of the
        // per-article failures; a failed login with 4 articles shows 4.
        out += s.label + "：已删除 " + std::to_string(s.count(O::Deleted)) + " 篇，站点上已没有 " +
               std::to_string(s.count(O::AlreadyGone)) + " 篇，失败 " +
               std::to_string(s.count(O::Failed) + (s.problem.empty() ? 0 : static_cast<int>(s.articles.size()))) +
               " 篇" + (s.problem.empty() ? std::string() : "（" + s.problem + "）") + "\n";
        // Each article gets at most one line: failure, restored file, or lost file. A file still
        // in place prints nothing.
        for (const UndoArticle& a : s.articles) {
            if (a.outcome == O::Failed)
                out += "  删除失败：" + a.attempt.title + "（" + a.problem + "）\n";
            else if (a.fileRestored)
                out += "  文件已恢复：" + a.file + "\n";
            else if ((a.outcome == O::Deleted || a.outcome == O::AlreadyGone) && !a.fileThere)
                out += "  文件无法恢复：" + a.attempt.fileName + "（" + a.fileProblem + "）\n";
        }
    }
    return out;
}

} // namespace sq
