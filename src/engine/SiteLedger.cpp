/*
 * Ledger decisions for one site, where i is a 1-based index into the run's site lists. check
 * decides from the file's content hash whether the article goes out. beginAttempt then records an
 * attempt before the request, and failed, notSent, settleLostAnswer or posted record outcomes
 * against that attempt id. m_hash and m_attempt carry the article between these calls. mark keeps
 * the site's in-memory brief in step with each state change, so a later file with the same bytes
 * in this run sees it. Ledger failures go through trouble, which logs the database's reason with
 * advice and sets the site's last error.
 */
#include "engine/SiteLedger.h"

#include "app/SiteList.h"
#include "article/ArticleContext.h"
#include "engine/AnswerReason.h"
#include "engine/SiteWorker.h"
#include "ledger/ArticleCopies.h"
#include "ledger/ContentHash.h"
#include "support/TextModel.h"

namespace sq {

SiteLedger::SiteLedger(RunContext& ctx, int i) : m_ctx(ctx), m_i(i) {}

bool SiteLedger::active() const
{
    return m_ctx.ledgerActive;
}

LedgerSite SiteLedger::site() const
{
    const SiteProfile& p = m_ctx.list.at(m_i - 1);
    return {p.domain, p.user};
}

LedgerBrief& SiteLedger::known()
{
    // operator[] creates an empty brief for a hash not seen before, so mark can record a new
    // article.
    return m_ctx.sites[static_cast<std::size_t>(m_i - 1)]->ledgerArticles[m_hash];
}

void SiteLedger::trouble(const std::string& what, const std::string& consequence)
{
    const std::string reason = fromUtf8(m_ctx.ledger.error());
    // The log line has the form what (reason), consequence. It is followed by the advice for the
    // ledger's fault kind.
    m_ctx.log.write(what + "（" + reason + "），" + consequence + "。" + ledgerAdvice(m_ctx.ledger, m_ctx.runDir), m_i);
    m_ctx.sites[static_cast<std::size_t>(m_i - 1)]->lastError = "发布记录出错：" + reason;
}

void SiteLedger::mark(LedgerState state)
{
    LedgerBrief& b = known();
    b.lastId = m_attempt;
    b.lastState = state;
    // everPosted only ever turns on. A later failed attempt of the same content does not clear it.
    b.everPosted = b.everPosted || state == LedgerState::Posted;
}

LedgerVerdict SiteLedger::check(const std::string& path, const std::string* fileBytes)
{
    // With no ledger at all, every article is sent. A dry run with the ledger open read-only still
    // applies the skips below.
    if (!active() && !m_ctx.ledgerReadOnly)
        return LedgerVerdict::Send;
    m_hash = fileBytes ? contentHash(*fileBytes) : std::string();
    SiteRun& run = *m_ctx.sites[static_cast<std::size_t>(m_i - 1)];
    // In a retry of the previous run's failures, an article not on the retry list is passed over
    // before anything else is checked.
    if (run.retryOnlyFailed && !run.retryHashes.count(m_hash))
        return LedgerVerdict::NotWanted;
    if (m_hash.empty())
        return LedgerVerdict::Send; // unreadable: the article steps report it
    // The site's briefs are read from the ledger once, at its first hashed article, and kept up to
    // date by mark after that.
    if (!run.ledgerRead) {
        if (!m_ctx.ledger.siteArticles(site(), run.ledgerArticles)) {
            trouble("发布记录读不出来", "本站点停止更新，以免重复发布");
            return LedgerVerdict::Stop;
        }
        run.ledgerRead = true;
    }
    const auto found = run.ledgerArticles.find(m_hash);
    if (found == run.ledgerArticles.end())
        return LedgerVerdict::Send;
    const LedgerBrief brief = found->second;
    const SiteProfile& profile = m_ctx.list.at(m_i - 1);
    const auto log = [&](const std::string& message) { m_ctx.log.write(message, m_i); };
    const std::string name = fromUtf8(std::filesystem::path(toUtf8(path)).filename().string());

    // Already posted: the file is deleted when the site deletes updated files and the ledger is
    // writable. Otherwise it is skipped under the no-repeat option, or else sent again.
    if (brief.everPosted) {
        if (profile.deleteUpdated && active()) {
            log("已发布过，删除文章文件：" + name);
            deletePublishedFile(m_ctx, m_i, path);
        } else if (m_ctx.noRepeat) {
            log("已发布过，跳过：" + name);
        } else {
            return LedgerVerdict::Send;
        }
        run.skipped += 1;
        m_ctx.progress.skipped(m_i);
        return LedgerVerdict::Skip;
    }
    // Only an attempt left in Sending or Unclear needs a look at the site. An attempt that failed
    // is simply sent again.
    if (brief.lastState != LedgerState::Sending && brief.lastState != LedgerState::Unclear)
        return LedgerVerdict::Send;
    if (!active()) {
        // A dry run does not log in: the next run reads the site's index before it sends this.
        log("上次发送结果不明，下次运行会先核对站点文章列表，预览不含这篇：" + name);
        run.skipped += 1;
        m_ctx.progress.skipped(m_i);
        return LedgerVerdict::Skip;
    }

    // The last attempt's answer never came: the back end may hold the article already.
    const LedgerAttempt last = m_ctx.ledger.attempt(brief.lastId);
    // An id of 0 means the attempt row could not be read, so the site stops rather than guess.
    if (last.id == 0) {
        trouble("发布记录读不出来", "本站点停止更新，以免重复发布");
        return LedgerVerdict::Stop;
    }
    // Later marks for this article point at the old attempt's row.
    m_attempt = last.id;
    // The index is searched for the title stored with the attempt, the form the back end keeps.
    const IndexMatch match = matchArticleInIndex(fetchArticleIndex(*run.cms), profile, last.title);
    switch (match.result) {
    case IndexLookup::Found:
        // The article is skipped even when the posted mark cannot be written, because the site
        // holds it already.
        if (!m_ctx.ledger.markPosted(last.id, match.address))
            trouble("发布记录写不进去", "已在站点文章列表中找到的文章没有记下：" + last.title);
        mark(LedgerState::Posted);
        log("上次发送结果不明，已在站点文章列表中找到，不再发送：" + last.title);
        if (profile.deleteUpdated)
            deletePublishedFile(m_ctx, m_i, path);
        run.skipped += 1;
        m_ctx.progress.skipped(m_i);
        return LedgerVerdict::Skip;
    case IndexLookup::NotFound:
        // Sent again only once this is on record; a ledger that cannot write this cannot write the
        // new attempt's row either.
        if (!m_ctx.ledger.markFailed(last.id, "站点文章列表中没有，重新发送")) {
            trouble("发布记录写不进去", "本站点停止更新，这篇文章没有重新发送：" + last.title);
            return LedgerVerdict::Stop;
        }
        mark(LedgerState::Failed);
        return LedgerVerdict::Send;
    case IndexLookup::Unreadable:
        break;
    }
    // Unreadable index: the article is neither sent nor re-marked. Its row stays as it was for the
    // next run, and it counts as unclear in this one.
    log("上次发送结果不明，读不到站点文章列表，本次不发送：" + last.title);
    run.unclear += 1;
    m_ctx.progress.unclear(m_i);
    run.lastError = "结果不明：" + last.title;
    return LedgerVerdict::Skip;
}

bool SiteLedger::beginAttempt(const ArticleDraft& draft, const std::string& storedTitle, const std::string& fileName)
{
    if (!active())
        return true;
    // An id of 0 means no row was committed, so the caller must not send.
    m_attempt = m_ctx.ledger.beginAttempt(site(), m_hash, fileName, storedTitle, draft.categoryId, draft.alias);
    if (m_attempt == 0) {
        trouble("发布记录写不进去", "这篇文章没有发送，本站点停止更新：" + draft.title);
        return false;
    }
    // The brief shows Sending at once, so a duplicate file later in this run goes through the
    // index check.
    mark(LedgerState::Sending);
    return true;
}

void SiteLedger::failed(const std::string& answer)
{
    if (!active())
        return;
    // The brief is marked Failed even when the row cannot be written. The row itself still says
    // Sending, and unrecorded logs that.
    if (!m_ctx.ledger.markFailed(m_attempt, answerReason(answer)))
        unrecorded();
    mark(LedgerState::Failed);
}

void SiteLedger::notSent()
{
    if (!active())
        return;
    if (!m_ctx.ledger.markFailed(m_attempt, "没有送到后台（服务器拒绝连接或忙）"))
        unrecorded();
    mark(LedgerState::Failed);
}

IndexLookup SiteLedger::settleLostAnswer(const std::string& title)
{
    SiteRun& run = *m_ctx.sites[static_cast<std::size_t>(m_i - 1)];
    // Found leaves the row unchanged here. The caller records the article through posted.
    const IndexLookup result = matchArticleInIndex(fetchArticleIndex(*run.cms), m_ctx.list.at(m_i - 1), title).result;
    if (!active())
        return result;
    if (result == IndexLookup::NotFound) {
        if (!m_ctx.ledger.markFailed(m_attempt, "无应答，站点文章列表中没有"))
            unrecorded();
        mark(LedgerState::Failed);
    } else if (result == IndexLookup::Unreadable) {
        if (!m_ctx.ledger.markUnclear(m_attempt, "无应答，站点文章列表读不到"))
            unrecorded();
        mark(LedgerState::Unclear);
    }
    return result;
}

void SiteLedger::posted(const std::string& address)
{
    if (!active())
        return;
    if (!m_ctx.ledger.markPosted(m_attempt, address))
        unrecorded();
    mark(LedgerState::Posted);
}

void SiteLedger::unrecorded()
{
    // The row still says sending: the next run looks for the article in the site's index first.
    trouble("发布记录写不进去", "这篇文章的结果没有记下，下次运行会先核对站点文章列表，不会重复发布");
}

std::string ledgerAdvice(const PublishLedger& ledger, const std::filesystem::path& runDir)
{
    // The run directory is shown in every piece of advice so the user knows which folder to act
    // on.
    const std::string dir = fromUtf8(runDir.string());
    switch (ledger.fault()) {
    case LedgerFault::DiskFull:
        return "请腾出运行目录所在磁盘的空间后再运行：" + dir;
    case LedgerFault::WriteError:
        return "请检查运行目录所在的磁盘（剩余空间、文件大小限制、磁盘错误）后再运行：" + dir;
    case LedgerFault::NotWritable:
        return "请确认运行目录可以写入后再运行：" + dir;
    case LedgerFault::Busy:
        return "另一个程序正在使用这个运行目录，请等它结束后再运行：" + dir;
    case LedgerFault::Damaged:
        // A damaged ledger names its own file inside the run directory and explains that moving it
        // starts a fresh record.
        return "发布记录文件已损坏：" + fromUtf8((runDir / toUtf8(PublishLedger::fileName())).string()) +
               "。把它移到别处后再运行，会开始一份新的发布记录（以前发布过的文章将认不出来）";
    // None and Other get the generic advice below.
    case LedgerFault::None:
    case LedgerFault::Other:
        break;
    }
    return "请检查运行目录：" + dir;
}

bool deletePublishedFile(RunContext& ctx, int i, const std::string& path)
{
    // A failed copy is only logged. The file is still deleted.
    if (!keepArticleCopy(ctx.runDir, path)) // kept so that an undo of the run can put the file back
        ctx.log.write("删除前没能保留文章副本（撤回本次发布时无法恢复此文件）：" + path, i);
    std::error_code ec;
    // remove returns false without an error when the file was already gone, and that also counts
    // as success.
    if (std::filesystem::remove(toUtf8(path), ec) || !ec)
        return true;
    ctx.log.write("删除已发布的文章文件失败：" + path + "（" + fromUtf8(ec.message()) + "）", i);
    return false;
}

} // namespace sq
