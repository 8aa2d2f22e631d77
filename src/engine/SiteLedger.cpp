#include "engine/SiteLedger.h"

#include "app/SiteList.h"
#include "article/ArticleContext.h"
#include "engine/AnswerReason.h"
#include "engine/SiteWorker.h"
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
    return m_ctx.sites[static_cast<std::size_t>(m_i - 1)]->ledgerArticles[m_hash];
}

void SiteLedger::mark(LedgerState state)
{
    LedgerBrief& b = known();
    b.lastId = m_attempt;
    b.lastState = state;
    b.everPosted = b.everPosted || state == LedgerState::Posted;
}

LedgerVerdict SiteLedger::check(const std::string& path, const std::string* fileBytes)
{
    if (!active())
        return LedgerVerdict::Send;
    m_hash = fileBytes ? contentHash(*fileBytes) : std::string();
    SiteRun& run = *m_ctx.sites[static_cast<std::size_t>(m_i - 1)];
    if (run.retryOnlyFailed && !run.retryHashes.count(m_hash))
        return LedgerVerdict::NotWanted;
    if (m_hash.empty())
        return LedgerVerdict::Send; // unreadable: the article steps report it
    if (!run.ledgerRead) {
        run.ledgerArticles = m_ctx.ledger.siteArticles(site());
        run.ledgerRead = true;
    }
    const auto found = run.ledgerArticles.find(m_hash);
    if (found == run.ledgerArticles.end())
        return LedgerVerdict::Send;
    const LedgerBrief brief = found->second;
    const SiteProfile& profile = m_ctx.list.at(m_i - 1);
    const auto log = [&](const std::string& message) { m_ctx.log.write(message, m_i); };
    const std::string name = fromUtf8(std::filesystem::path(toUtf8(path)).filename().string());

    if (brief.everPosted) {
        if (profile.deleteUpdated) {
            log("已发布过，删除文章文件：" + name);
            deletePublishedFile(m_ctx, m_i, path);
        } else if (m_ctx.noRepeat) {
            log("已发布过，跳过：" + name);
        } else {
            return LedgerVerdict::Send;
        }
        run.skipped += 1;
        return LedgerVerdict::Skip;
    }
    if (brief.lastState != LedgerState::Sending && brief.lastState != LedgerState::Unclear)
        return LedgerVerdict::Send;

    // The last attempt's answer never came: the back end may hold the article already.
    const LedgerAttempt last = m_ctx.ledger.attempt(brief.lastId);
    m_attempt = last.id;
    const IndexMatch match = matchArticleInIndex(fetchArticleIndex(*run.cms), profile, last.title);
    switch (match.result) {
    case IndexLookup::Found:
        m_ctx.ledger.markPosted(last.id, match.address);
        mark(LedgerState::Posted);
        log("上次发送结果不明，已在站点文章列表中找到，不再发送：" + last.title);
        if (profile.deleteUpdated)
            deletePublishedFile(m_ctx, m_i, path);
        run.skipped += 1;
        return LedgerVerdict::Skip;
    case IndexLookup::NotFound:
        m_ctx.ledger.markFailed(last.id, "站点文章列表中没有，重新发送");
        mark(LedgerState::Failed);
        return LedgerVerdict::Send;
    case IndexLookup::Unreadable:
        break;
    }
    log("上次发送结果不明，读不到站点文章列表，本次不发送：" + last.title);
    run.unclear += 1;
    run.lastError = "结果不明：" + last.title;
    return LedgerVerdict::Skip;
}

void SiteLedger::beginAttempt(const ArticleDraft& draft, const std::string& fileName)
{
    if (!active())
        return;
    const SiteProfile& p = m_ctx.list.at(m_i - 1);
    m_attempt = m_ctx.ledger.beginAttempt(site(), m_hash, fileName, draft.title, p.currentCategoryId, p.articleAlias);
    if (m_attempt == 0)
        m_ctx.log.write("发布记录写不进去（" + fromUtf8(m_ctx.ledger.error()) + "），这次发送没有记录：" + draft.title, m_i);
    mark(LedgerState::Sending);
}

void SiteLedger::failed(const std::string& answer)
{
    if (!active())
        return;
    m_ctx.ledger.markFailed(m_attempt, answerReason(answer));
    mark(LedgerState::Failed);
}

IndexLookup SiteLedger::settleLostAnswer(const std::string& title)
{
    SiteRun& run = *m_ctx.sites[static_cast<std::size_t>(m_i - 1)];
    const IndexLookup result = matchArticleInIndex(fetchArticleIndex(*run.cms), m_ctx.list.at(m_i - 1), title).result;
    if (!active())
        return result;
    if (result == IndexLookup::NotFound) {
        m_ctx.ledger.markFailed(m_attempt, "无应答，站点文章列表中没有");
        mark(LedgerState::Failed);
    } else if (result == IndexLookup::Unreadable) {
        m_ctx.ledger.markUnclear(m_attempt, "无应答，站点文章列表读不到");
        mark(LedgerState::Unclear);
    }
    return result;
}

void SiteLedger::posted(const std::string& address)
{
    if (!active())
        return;
    m_ctx.ledger.markPosted(m_attempt, address);
    mark(LedgerState::Posted);
}

void flushLedger(RunContext& ctx, int i)
{
    if (ctx.ledgerActive && !ctx.ledger.flush())
        ctx.log.write("发布记录写不进去（" + fromUtf8(ctx.ledger.error()) + "），最近的发布结果留到下次运行时核对", i);
}

bool deletePublishedFile(RunContext& ctx, int i, const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::remove(toUtf8(path), ec) || !ec)
        return true;
    ctx.log.write("删除已发布的文章文件失败：" + path + "（" + fromUtf8(ec.message()) + "）", i);
    return false;
}

} // namespace sq
