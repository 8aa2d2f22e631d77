/*
 * Runs one site's part of a group update. prepare checks the profile, logs in and attaches the
 * site to the shared article, list and title pools. publishNext then takes one file at a time,
 * lets the ledger decide, shapes the article, sends it with retries and records the outcome, until
 * finish ends the site. All sites share the RunContext, and the pools are locked only in
 * independent mode (sharedGuard). Server trouble is timed per site from its first unanswered
 * request, alongside the process-wide gate, and becomes a give-up once it lasts the gate's give-up
 * time.
 */
#include "engine/SiteWorker.h"

#include "app/ProfileFields.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "article/ArticleFiles.h"
#include "article/ArticlePipeline.h"
#include "article/ArticleShaping.h"
#include "article/KeywordInsertion.h"
#include "article/LineBreakHint.h"
#include "cms/AdminLogin.h"
#include "cms/AliasRules.h"
#include "cms/Publisher.h"
#include "cms/StoredText.h"
#include "engine/AnswerReason.h"
#include "engine/FailureRecord.h"
#include "engine/RunTime.h"
#include "engine/SiteLedger.h"
#include "engine/TakenFile.h"
#include "net/ServerGate.h"
#include "support/Decoder.h"
#include "support/FileBytes.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace sq {

namespace {

// Holds the run's shared lock in independent mode; nothing in synchronous mode.
std::unique_lock<std::mutex> sharedGuard(RunContext& ctx)
{
    // A null mutex, as in synchronous mode, yields an empty lock that guards and releases nothing.
    std::mutex* m = ctx.lockOrNull();
    return m ? std::unique_lock<std::mutex>(*m) : std::unique_lock<std::mutex>();
}

// The list settings of a site with the switch that makes prepare load them.
struct ListSlot {
    std::string SiteProfile::*text;
    ListSettingRun SiteProfile::*run;
    bool SiteProfile::*when; // nullptr: always
};
// Each entry names a list text, its run state and an optional switch. The keyword, tag and author
// groups have no switch and are always loaded.
const ListSlot kListSlots[] = {
    {&SiteProfile::keywordGroup, &SiteProfile::keywordGroupRun, nullptr},
    {&SiteProfile::tagGroup, &SiteProfile::tagGroupRun, nullptr},
    {&SiteProfile::authorGroup, &SiteProfile::authorGroupRun, nullptr},
    {&SiteProfile::bodyKeywordList, &SiteProfile::bodyKeywordRun, &SiteProfile::bodyKeywordInsert},
    {&SiteProfile::titleKeywordList, &SiteProfile::titleKeywordRun, &SiteProfile::titleKeywordInsert},
};

bool listWanted(const SiteProfile& site, const ListSlot& slot)
{
    // A slot with no switch is always wanted. Otherwise the site's flag decides.
    return !slot.when || site.*slot.when;
}

// The tail list is loaded as a list unless article blocks take its place.
bool tailListWanted(const SiteProfile& site)
{
    // With article blocks on, the tail text is split into blocks in loadPools instead of being
    // loaded as a list.
    return site.tailKeywordInsert && !site.tailArticleBlock;
}

bool titleFileSource(const SiteProfile& site)
{
    return isExistingFile(site.customTitleList);
}

bool fileExists(const std::string& path)
{
    return !path.empty() && isExistingFile(path);
}

// Bounds are accepted in either order and both ends are inclusive. Example: (3000, 1000) draws
// from 1000 to 3000.
int randomBetween(int low, int high, std::mt19937& rng)
{
    if (high < low)
        std::swap(low, high);
    return std::uniform_int_distribution<int>(low, high)(rng);
}

} // namespace

void reservePoolSlots(RunContext& ctx)
{
    RunPools& pools = ctx.pools;
    // Pools are rebuilt from scratch for each run. ownTitlePool is set to 0 for every site, so a
    // disabled site never keeps an old slot.
    pools.clear();
    ctx.titlePoolLoaded.clear();
    const int n = ctx.list.count();
    pools.articlePools.reserve(static_cast<std::size_t>(n));
    pools.titlePools.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        SiteProfile& site = ctx.list.at(i - 1);
        SiteRun& run = *ctx.sites[static_cast<std::size_t>(i - 1)];
        run.ownTitlePool = 0;
        if (!site.enabled)
            continue;
        bool known = false;
        // One article pool per distinct folder, so sites sharing a folder draw from one file list.
        for (const ArticlePool& pool : pools.articlePools)
            known = known || pool.folder == site.articleDir;
        if (!known)
            pools.articlePools.push_back({site.articleDir, {}, 0});

        if (site.customTitles) {
            // A custom title list that names an existing file shares one pool with every site
            // naming the same file. An inline list always gets a pool of its own, stored 1-based
            // in ownTitlePool.
            const std::string source = titleFileSource(site) ? site.customTitleList : std::string();
            bool shared = false;
            for (const TitlePool& pool : pools.titlePools)
                shared = shared || (!source.empty() && pool.source == source);
            if (!shared) {
                pools.titlePools.push_back({source, {}});
                // titlePoolLoaded runs parallel to titlePools, one flag per pool.
                ctx.titlePoolLoaded.push_back(false);
            }
            if (source.empty())
                run.ownTitlePool = static_cast<int>(pools.titlePools.size());
        }

        // List files are read once per run; reading them here keeps the cache table fixed later.
        ListSettingRun scratch;
        // scratch is thrown away. The calls are made only so that each list file is read into the
        // pools now, before the sites' threads start.
        for (const ListSlot& slot : kListSlots)
            if (listWanted(site, slot) && isExistingFile(site.*slot.text))
                loadListSetting(site.*slot.text, scratch, pools);
        if (tailListWanted(site) && isExistingFile(site.tailKeywordList))
            loadListSetting(site.tailKeywordList, scratch, pools);
    }
}

int SiteWorker::updateLimit(const SiteProfile& site, const RunOptionValues& options)
{
    // The run's global count, when it is on, overrides each site's own update count.
    return options.globalCountOn ? options.globalCount : site.updateCount;
}

SiteProfile& SiteWorker::profile(int i)
{
    return m_ctx.list.at(i - 1);
}

SiteRun& SiteWorker::run(int i)
{
    return *m_ctx.sites[static_cast<std::size_t>(i - 1)];
}

void SiteWorker::logFailureNotes(int i)
{
    for (const std::string& note : run(i).cms->takeFailureNotes())
        m_ctx.log.write(note, i);
}

std::string SiteWorker::serverOf(int i)
{
    // The gate's key for the site's server, taking the current proxy into account.
    return processGate().serverOf(adminBaseUrl(profile(i)), HttpEngine::proxy());
}

bool SiteWorker::waitForServer(int i)
{
    SiteRun& state = run(i);
    // False tells the caller to stop waiting: on a stop, when the site has finished, or when its
    // server has been given up.
    if (stopping(i) || state.finished.load() || serverGivenUp(i))
        return false;
    // The pause is shown and logged once per stretch of trouble. serverAnswered clears the flag.
    if (!state.pausedForServer) {
        state.pausedForServer = true;
        m_ctx.progress.waitingServer(i);
        m_ctx.log.write("服务器 " + serverOf(i) + " 暂时不接收请求或没有应答，本站点暂停发布，等服务器恢复后继续（连续 " +
                            formatDuration(processGate().policy().giveUpAfterMs) + "没有正常应答就放弃）",
                        i);
    }
    return true;
}

void SiteWorker::serverAnswered(int i)
{
    SiteRun& state = run(i);
    if (!state.pausedForServer)
        return;
    state.pausedForServer = false;
    m_ctx.progress.publishing(i);
    m_ctx.log.write("服务器恢复应答，继续发布", i);
}

void SiteWorker::troubleBegins(int i)
{
    SiteRun& state = run(i);
    // Only the first failure of a streak sets the start. -1 means the site's own requests are
    // being answered.
    if (state.troubleSinceMs < 0)
        state.troubleSinceMs = processGate().now();
}

std::int64_t SiteWorker::serverTroubleMs(int i)
{
    const SiteRun& state = run(i);
    if (state.troubleSinceMs < 0)
        return 0; // its own requests are answered: the server's streak belongs to other sites
    ServerGate& gate = processGate();
    // The longer of the server's failing time at the gate and this site's own streak.
    return std::max(gate.failingForMs(serverOf(i)), gate.now() - state.troubleSinceMs);
}

bool SiteWorker::serverGivenUp(int i)
{
    const SiteRun& state = run(i);
    if (state.troubleSinceMs < 0)
        return false;
    ServerGate& gate = processGate();
    // Given up when the gate has given up on the server, or when the site's own streak reaches the
    // give-up time.
    return gate.givenUp(serverOf(i)) || gate.now() - state.troubleSinceMs >= gate.policy().giveUpAfterMs;
}

void SiteWorker::giveUpForServer(int i)
{
    SiteRun& state = run(i);
    // serverGivenUp keeps finish from refreshing the sitemap on a server that does not answer.
    state.siteFailed = true;
    state.serverGivenUp = true;
    state.lastError = "服务器 " + serverOf(i) + " 连续 " + formatDuration(serverTroubleMs(i)) + "没有正常应答";
    m_ctx.log.write(state.lastError + "，本站点放弃本次更新，没发出去的文章留给下次运行", i);
    m_ctx.progress.giveUp(i, state.lastError);
    finish(i);
}

bool SiteWorker::stopping(int i)
{
    return m_ctx.stopAll.load() || run(i).stopRequested.load();
}

bool SiteWorker::prepare(int i, int attempt)
{
    SiteProfile& site = profile(i);
    SiteRun& state = run(i);
    const auto log = [&](const std::string& message) { m_ctx.log.write(message, i); };

    // The HTTP state is reset on every pass, including passes that only log in again.
    state.http.reset();
    if (site.domain.empty() || site.user.empty() || site.password.empty()) {
        log("站点配置信息不足，请检查域名、用户名、密码是否正确！将被忽略更新！");
        state.siteFailed = true;
        state.lastError = "站点配置信息不足";
        finish(i);
        return false;
    }
    if (m_ctx.dryRun)
        log("预览不发布：不登录站点");
    else if (!logIn(i, attempt))
        return false;
    if (state.finished.load())
        return false;
    if (m_ctx.stopAll.load()) {
        finish(i);
        return false;
    }
    // A second or third pass comes after too many failures. It only logs in again and keeps the
    // pools, cursor and counts of the first pass.
    if (attempt >= 2)
        return true;

    loadPools(i);

    site.categoryIdList.clear();
    // Each comma-separated part becomes an int, and a part that is not a number becomes 0.
    for (const std::string& part : splitText(site.categoryIds, ","))
        site.categoryIdList.push_back(std::atoi(part.c_str()));
    // Whatever a split of an empty text yields is discarded, so no categories leaves the list
    // empty.
    if (site.categoryIds.empty())
        site.categoryIdList.clear();
    site.categoryBag.reset();

    const int limit = updateLimit(site, m_ctx.options.snapshot());
    // In a retry of failed articles, the planned number is at most the size of the retry list.
    m_ctx.progress.planned(i, limit, state.retryOnlyFailed ? std::min<int>(site.articlesRead, state.retryHashes.size())
                                                           : site.articlesRead);
    if (site.articlesRead > 0) {
        log("读取待更新文章列表成功，总共 " + std::to_string(site.articlesRead) + " 篇文章！当前设置本站点更新" +
            (limit > 0 ? " " + std::to_string(limit) + " 篇" : std::string("本次读取到的所有文章")));
    } else {
        log("待更新文章数量为 0，请检查文章目录或文件过滤选项！将被忽略更新！当前的文件过滤为“" + site.fileFilter +
            "”，文章目录为“" + site.articleDir + "”");
    }
    return true;
}

bool SiteWorker::logIn(int i, int attempt)
{
    SiteRun& state = run(i);
    const auto log = [&](const std::string& message) { m_ctx.log.write(message, i); };
    m_ctx.progress.loggingIn(i);
    log(attempt >= 2 ? "开始登录(第 " + std::to_string(attempt) + " 次尝试)" : std::string("开始登录"));
    const auto giveUp = [&](const std::string& message) {
        log(message);
        state.siteFailed = true;
        state.lastError = "登录失败";
        finish(i);
        return false;
    };

    // Wrong passwords are counted per server (the address the back end sees is the same for every
    // site there), so the back end's lock-out is never reached.
    const std::string server = processGate().serverOf(adminBaseUrl(profile(i)), {});
    const auto stopped = [&] { return stopping(i) || state.finished.load(); };
    constexpr int kTries = 3;
    std::int64_t pauseMs = LoginBudget::kFirstPauseMs;
    bool loggedIn = false;
    for (int tries = 1; !loggedIn; ++tries) {
        // The budget may refuse the login for this server (Exhausted) or end on a stop. stopped is
        // passed in so that a wait inside can end early.
        const LoginBudget::Turn turn = m_ctx.loginBudget.take(server, stopped);
        if (turn == LoginBudget::Turn::Exhausted)
            return giveUp("本次运行中此站点所在服务器（" + server + "）已有 " +
                              std::to_string(m_ctx.loginBudget.wrongPasswords(server)) +
                              " 次密码错误或已被锁定，为免后台锁定该服务器上所有站点的登录，不再登录此站点！将被忽略更新！");
        if (turn == LoginBudget::Turn::Stopped)
            break;
        std::string answer;
        loggedIn = login(*state.cms, m_ctx.runDir, &answer);
        // A successful login counts as neither a wrong password nor a lock-out.
        const LoginRefusal refusal = loggedIn ? LoginRefusal::Other : loginRefusalOf(answer);
        m_ctx.loginBudget.done(server, refusal == LoginRefusal::Credentials, refusal == LoginRefusal::LockedOut);
        logFailureNotes(i);
        if (loggedIn || stopped())
            break;
        if (refusal == LoginRefusal::Credentials)
            return giveUp("用户名或密码不正确（" + answerReason(answer) +
                              "），本次运行不再尝试登录此站点，以免后台锁定登录！将被忽略更新！");
        if (refusal == LoginRefusal::LockedOut)
            return giveUp("后台因密码错误次数太多已锁定本机的登录（约 15 分钟后解除），本次运行不再登录此站点！将被忽略更新！");
        // Three tries at most. The pause starts at LoginBudget::kFirstPauseMs and doubles after
        // each failed try.
        if (tries >= kTries)
            break;
        // A struggling server gets its next login only after a pause that doubles each time.
        log("登录失败，正在重试..（" + std::to_string(pauseMs / 1000) + " 秒后）");
        // The pause is waited in 100 ms steps, so a stop or the site finishing ends it early.
        for (const std::int64_t end = steadyMs() + pauseMs; !stopped() && steadyMs() < end;)
            waitMs(100, m_ctx.stopAll);
        pauseMs *= 2;
    }
    // Three failed tries and a stop both end here as a failed login.
    if (!loggedIn)
        return giveUp("经过多次重试依然登录失败！将被忽略更新！");
    log("登录成功！");
    state.loggedIn = true;
    return true;
}

void SiteWorker::loadPools(int i)
{
    SiteProfile& site = profile(i);
    SiteRun& state = run(i);
    RunPools& pools = m_ctx.pools;
    // Held for the whole function in independent mode, because the pools are shared by all sites'
    // threads.
    const auto guard = sharedGuard(m_ctx);

    // Article list: join the folder's pool while it has files, else (re)build it.
    site.articlePoolIndex = 0;
    for (std::size_t p = 0; p < pools.articlePools.size(); ++p) {
        ArticlePool& pool = pools.articlePools[p];
        if (pool.folder != site.articleDir)
            continue;
        // A pool that has files is joined. An empty pool was never filled, or was emptied when its
        // last user finished, so it is listed again or filled from the run's given files.
        if (!pool.files.empty()) {
            pool.userCount += 1;
        } else {
            pool.files.clear();
            const std::vector<std::string> paths =
                m_ctx.givenFiles.empty() ? listArticleFiles(site.articleDir, site.fileFilter) : m_ctx.givenFiles;
            for (const std::string& path : paths)
                pool.files.push_back({path, false});
            pool.userCount = 1;
        }
        // articlePoolIndex is 1-based. 0 means no pool matched the folder, and the site then has
        // no articles.
        site.articlePoolIndex = static_cast<int>(p) + 1;
        site.articlesRead = static_cast<int>(pool.files.size());
        break;
    }
    if (site.articlePoolIndex == 0)
        site.articlesRead = 0;
    site.articleCursor = 0;
    site.articleBag.reset();

    // List settings.
    for (const ListSlot& slot : kListSlots)
        if (listWanted(site, slot))
            loadListSetting(site.*slot.text, site.*slot.run, pools);
    // Blocks from a previous pass are dropped before the tail setting is loaded again.
    site.tailBlocks.clear();
    if (site.tailKeywordInsert) {
        if (site.tailArticleBlock) {
            // Article blocks take the place of the tail list: the text is split into blocks and
            // the list's run state is reset.
            site.tailBlocks = loadTailBlocks(splitCrLf(site.tailKeywordList), site.tailBlockSeparator);
            site.tailKeywordRun = ListSettingRun{};
            m_ctx.log.write("尾部插入，读取文章块 " + std::to_string(site.tailBlocks.size()) + " 个", i);
        } else {
            loadListSetting(site.tailKeywordList, site.tailKeywordRun, pools);
        }
    }

    // Custom titles: the shared pool of a title file, or the site's own pool of its inline list.
    site.titlePoolIndex = 0;
    site.titleCount = 0;
    if (site.customTitles) {
        site.titleBag.reset();
        site.titleCursor = 0;
        // An inline list uses the site's own slot from reservePoolSlots. A title file looks for
        // the pool of the same file.
        int slot = state.ownTitlePool;
        if (slot == 0) {
            for (std::size_t p = 0; p < pools.titlePools.size() && slot == 0; ++p)
                if (!pools.titlePools[p].source.empty() && pools.titlePools[p].source == site.customTitleList)
                    slot = static_cast<int>(p) + 1;
        }
        if (slot > 0) {
            TitlePool& pool = pools.titlePools[static_cast<std::size_t>(slot) - 1];
            // Each title pool is filled once per run, by the first site that reaches it. Later
            // sites see the same titles.
            if (!m_ctx.titlePoolLoaded[static_cast<std::size_t>(slot) - 1]) {
                // An inline list's text is split directly, while a title file is decoded first.
                pool.titles = splitCrLf(pool.source.empty() ? site.customTitleList : decodeText(pool.source));
                m_ctx.titlePoolLoaded[static_cast<std::size_t>(slot) - 1] = true;
            }
            site.titlePoolIndex = slot;
            site.titleCount = static_cast<int>(pool.titles.size());
        }
    }
}

bool SiteWorker::publishNext(int i, bool synchronous)
{
    SiteProfile& site = profile(i);
    SiteRun& state = run(i);
    if (!site.enabled || state.finished.load())
        return true;
    const RunOptionValues options = m_ctx.options.snapshot();
    m_ctx.progress.publishing(i);
    // An article the ledger passes over does not use the site's turn: the next file follows at once.
    // Every round takes another file, so the rounds end with the folder.
    FileStep step = FileStep::PassedOver;
    // Passed-over files do not use the site's turn. The bound of articlesRead + 1 rounds ends the
    // loop even if every file is passed over.
    for (int round = 0; step == FileStep::PassedOver && round <= site.articlesRead && !state.finished.load(); ++round)
        step = publishOneFile(i, options);
    if (step == FileStep::TooManyFailures)
        return false;
    // The interval is waited only in independent mode, after a step that went to the back end,
    // whether it succeeded, failed or stayed unclear.
    if (step == FileStep::Sent && !synchronous) {
        // Seconds to milliseconds, truncated: 1.5 s becomes 1500 ms.
        const int low = static_cast<int>(std::trunc(site.intervalMin * 1000.0f));
        const int high = static_cast<int>(std::trunc(site.intervalMax * 1000.0f));
        const int ms = randomBetween(low, high, state.rng);
        m_ctx.progress.waitingInterval(i);
        if (ms > 0)
            waitMs(ms, m_ctx.stopAll);
    }
    return true;
}

SiteWorker::FileStep SiteWorker::publishOneFile(int i, const RunOptionValues& options)
{
    // Checked before a file is taken, so a given-up server ends the site without touching the
    // pool.
    if (!m_ctx.dryRun && serverGivenUp(i)) {
        giveUpForServer(i);
        return FileStep::Done;
    }
    std::optional<TakenFile> file = takeFile(i, options);
    if (!file)
        return FileStep::Done;
    // Read once: the ledger's content hash and the article's body come from the same bytes.
    std::string fileBytes;
    // Null bytes tell both the ledger and the shaping step that the file could not be read.
    const std::string* bytes = readFileBytes(file->path(), fileBytes) ? &fileBytes : nullptr;
    SiteLedger ledger(m_ctx, i);
    switch (ledger.check(file->path(), bytes)) {
    case LedgerVerdict::Send:
        break;
    case LedgerVerdict::NotWanted:
        return FileStep::PassedOver;
    // Skip commits the take, since the article needs nothing more in this run.
    case LedgerVerdict::Skip:
        file->commit();
        return FileStep::PassedOver;
    // Stop gives the file back and ends the site, with the ledger's error shown as the reason.
    case LedgerVerdict::Stop:
        m_ctx.progress.giveUp(i, run(i).lastError);
        file->giveBack();
        finish(i);
        return FileStep::Done;
    }

    ArticleContext actx = articleContext(i);
    ArticleDraft draft;
    if (!shape(i, actx, *file, bytes, draft))
        return FileStep::Done;
    // A dry run stops after shaping: the file is committed, its preview is written and nothing is
    // sent.
    if (m_ctx.dryRun) {
        file->commit();
        writePreview(i, draft, options);
        return FileStep::Done;
    }
    PublishOutcome outcome;
    const Sent sent = sendWithRetries(i, ledger, draft, options, outcome);
    return record(i, actx, *file, ledger, draft, outcome, sent);
}

std::optional<TakenFile> SiteWorker::takeFile(int i, const RunOptionValues& options)
{
    SiteProfile& site = profile(i);
    // The site's pool, if any. articlePoolIndex is 1-based, and a site with no pool keeps looping
    // until its cursor runs out.
    ArticlePool* pool = site.articlePoolIndex > 0
                            ? &m_ctx.pools.articlePools[static_cast<std::size_t>(site.articlePoolIndex) - 1]
                            : nullptr;
    // Skips entries whose file is gone or that another site has taken. Reading an entry and marking it
    // are one step under the lock, so two sites never take the same file.
    for (;;) {
        // The cursor advances once per loop, whatever is picked, so at most articlesRead tries are
        // made before the site finishes.
        site.articleCursor += 1;
        if (site.articleCursor > site.articlesRead || stopping(i)) {
            // The used-up message is not logged after a stop, or for a site that has no articles.
            if (site.articleCursor > site.articlesRead && site.articlesRead != 0)
                m_ctx.log.write("文章使用完了", i);
            finish(i);
            return std::nullopt;
        }
        // In read order the cursor itself is the 1-based file number. Otherwise articleBag picks a
        // 1-based number in 1..articlesRead.
        const int k = options.readOrder ? site.articleCursor : site.articleBag.pick(1, site.articlesRead);
        if (!pool)
            continue;
        const auto guard = sharedGuard(m_ctx);
        if (k < 1 || static_cast<std::size_t>(k) > pool->files.size())
            continue;
        PoolFile& entry = pool->files[static_cast<std::size_t>(k) - 1];
        if (entry.taken || !fileExists(entry.path))
            continue;
        // A file is marked taken only when the site deletes published files. Otherwise other sites
        // sharing the folder may publish the same file too.
        entry.taken = site.deleteUpdated;
        return std::optional<TakenFile>(std::in_place, pool, static_cast<std::size_t>(k) - 1, entry.path,
                                        site.deleteUpdated, m_ctx.lockOrNull());
    }
}

ArticleContext SiteWorker::articleContext(int i)
{
    return ArticleContext{profile(i),
                          i,
                          run(i).rng,
                          m_ctx.pools,
                          m_ctx.lockOrNull(),
                          [this, i](std::string message) { m_ctx.log.write(message, i); },
                          m_ctx.services,
                          [this, i] { return stopping(i); }};
}

bool SiteWorker::shape(int i, ArticleContext& actx, TakenFile& file, const std::string* bytes, ArticleDraft& draft)
{
    switch (prepareArticle(actx, file.path(), draft, bytes)) {
    case PrepareOutcome::Ready:
        break;
    case PrepareOutcome::SiteFinished:
        // Custom titles used up or a stop: the file was not published, other sites may still take it.
        file.giveBack();
        finish(i);
        return false;
    case PrepareOutcome::EmptyBody:
    case PrepareOutcome::Skipped:
        file.commit();
        return false;
    }
    // Runs after a successful shaping step, so the hint concerns the body about to be sent. The
    // flag in the site's run state is passed along with it.
    hintVanishingLineBreaks(actx, draft, run(i).lineBreakHintGiven);
    // The alias as the back end takes it, so the ledger and the previews show what is sent.
    draft.alias = acceptedAlias(draft.alias);
    return true;
}

SiteWorker::Sent SiteWorker::sendWithRetries(int i, SiteLedger& ledger, ArticleDraft& draft,
                                             const RunOptionValues& options, PublishOutcome& outcome)
{
    SiteRun& state = run(i);
    const std::string fileName = fromUtf8(std::filesystem::path(toUtf8(draft.path)).filename().string());
    const std::string alias = draft.alias;
    // The title as the site's encoding stores it, used both for the ledger row and for later index
    // lookups.
    const std::string title = storedTitle(draft.title, profile(i).siteEncoding);
    bool answerWasLost = false;
    int aliasRetries = 0;
    // attempt counts only tries that reached the back end and failed. NotSent waits and alias
    // retries do not advance it. With retry on, three counted failures end the loop.
    for (int attempt = 0; attempt < 3;) {
        // No request without its record: the file and its title stay for a later run.
        if (!ledger.beginAttempt(draft, title, fileName))
            return Sent::NotRecorded;
        const PublishResult result = publishArticle(*state.cms, draft, outcome);
        logFailureNotes(i);
        if (result == PublishResult::NotSent) {
            // Nothing reached the back end: the article goes again once its server takes requests
            // (the engine waits out the back-off), and the try does not count.
            ledger.notSent();
            troubleBegins(i);
            // The wait is bounded by the server give-up: once it is given up, the article is held.
            if (!waitForServer(i))
                return Sent::Held;
            continue;
        }
        if (answerLost(result)) {
            troubleBegins(i);
        } else {
            serverAnswered(i);
            // A real answer from the back end ends this site's trouble streak.
            state.troubleSinceMs = -1; // the back end's own answer to a publication
        }
        if (result == PublishResult::Confirmed)
            return Sent::Published;
        // The back end may hold the article when its answer was lost or replaced (a gateway's page),
        // and an alias "taken" right after that may be taken by this very article: the site's index
        // decides before anything goes again.
        if (answerLost(result) || (answerWasLost && aliasRefusedAsTaken(outcome.answer))) {
            answerWasLost = true;
            IndexLookup lookup = ledger.settleLostAnswer(title);
            // An index its failing server does not give is asked for again once the server answers.
            while (lookup == IndexLookup::Unreadable && processGate().failing(serverOf(i)) && waitForServer(i)) {
                logFailureNotes(i);
                lookup = ledger.settleLostAnswer(title);
            }
            logFailureNotes(i);
            if (lookup != IndexLookup::Unreadable)
                serverAnswered(i);
            if (lookup == IndexLookup::Found) {
                m_ctx.log.write("发布应答丢失，但站点文章列表中已有此文，不再重发：" + title, i);
                return Sent::Published;
            }
            if (lookup == IndexLookup::Unreadable)
                return Sent::Unclear;
        }
        // At most two alias retries per article. After that, an alias refusal counts as an
        // ordinary failure.
        if (result == PublishResult::Refused && aliasRefused(outcome.answer) && aliasRetries < 2) {
            // Nothing was stored: the same article goes again at once with another alias, and this
            // try does not count.
            ledger.failed(outcome.answer);
            ++aliasRetries;
            // Each retry derives its alias from the original alias, not from the previous retry's.
            draft.alias = retryAlias(alias, state.rng);
            m_ctx.log.write("别名“" + alias + "”不能用（" + answerReason(outcome.answer) + "），改用“" + draft.alias + "”重发",
                            i);
            continue;
        }
        // A lost answer that the index settled as not found was already marked failed by
        // settleLostAnswer.
        if (result == PublishResult::Refused)
            ledger.failed(outcome.answer);
        // Without the retry option, a single counted failure ends the loop.
        if (m_ctx.stopAll.load() || state.finished.load() || !options.retry)
            break;
        // A short fixed pause before the next try. It does not watch the stop flag.
        waitMs(100);
        ++attempt;
    }
    return Sent::Failed;
}

SiteWorker::FileStep SiteWorker::record(int i, ArticleContext& actx, TakenFile& file, SiteLedger& ledger,
                                        const ArticleDraft& draft, const PublishOutcome& outcome, Sent sent)
{
    switch (sent) {
    case Sent::Published:
        file.commit();
        recordPublished(i, file.path(), ledger, draft);
        return FileStep::Sent;
    case Sent::Unclear:
        // It may be on the site: the file and its title stay taken, and the next run looks again
        // before anything is sent.
        file.commit();
        run(i).unclear += 1;
        run(i).lastError = "结果不明：" + draft.title;
        m_ctx.progress.unclear(i);
        m_ctx.log.write("更新结果不明：" + draft.title + "（应答丢失，站点文章列表也读不到），下次运行会先核对，不会重复发布", i);
        return FileStep::Sent;
    case Sent::NotRecorded:
    case Sent::Failed:
    case Sent::Held:
        break;
    }
    // Failed, held and unrecorded articles give back both the file and their custom title, so they
    // stay for another site or a later run.
    file.giveBack();
    giveBackCustomTitle(actx, draft);
    if (sent == Sent::Held) {
        // A hold that comes from a stop or a finished site is not a give-up. Otherwise the server
        // trouble ends the site.
        if (!stopping(i) && !run(i).finished.load())
            giveUpForServer(i);
        return FileStep::Done;
    }
    if (sent == Sent::NotRecorded) {
        m_ctx.progress.giveUp(i, run(i).lastError);
        finish(i);
        return FileStep::Done;
    }
    // Only a failure that recordFailure counts toward the streak can end the site's current pass.
    return recordFailure(i, draft, outcome) ? FileStep::TooManyFailures : FileStep::Sent;
}

void SiteWorker::recordPublished(int i, const std::string& path, SiteLedger& ledger, const ArticleDraft& draft)
{
    SiteProfile& site = profile(i);
    std::string index;
    std::string address;
    // The site's index is read to find the article's address. An empty address is still recorded
    // as posted.
    recordArticleAddress(index, *run(i).cms, m_ctx.addressBook, storedTitle(draft.title, site.siteEncoding), &address);
    ledger.posted(address);
    logFailureNotes(i);
    // A confirmed publication ends any trouble streak of the site.
    run(i).troubleSinceMs = -1;
    site.successCount += 1;
    site.failureStreak = 0;
    m_ctx.publishedTotal.fetch_add(1);
    m_ctx.progress.published(i);
    m_ctx.log.write("已成功更新 " + std::to_string(site.successCount) + " 篇文章[分类:" +
                        std::to_string(draft.categoryId) + "]" + draft.title,
                    i);
    if (site.deleteUpdated)
        deletePublishedFile(m_ctx, i, path);
    const int limit = updateLimit(site, m_ctx.options.snapshot());
    // A limit of 0 or below means no limit. Reaching a positive limit finishes the site.
    if (limit >= 1 && site.successCount >= limit)
        finish(i);
}

bool SiteWorker::recordFailure(int i, const ArticleDraft& draft, const PublishOutcome& outcome)
{
    SiteProfile& site = profile(i);
    SiteRun& state = run(i);
    const std::string reason = answerReason(outcome.answer);
    state.failed += 1;
    state.lastError = "更新失败：" + reason;
    m_ctx.progress.failed(i, state.lastError);
    m_ctx.log.write("更新失败：" + draft.title + "[分类:" + std::to_string(draft.categoryId) + "]（" + reason + "）", i);
    // The thumbnail was uploaded but has no article, so the log says where it went.
    if (outcome.unattachedUpload)
        m_ctx.log.write("这篇文章的缩略图已上传到站点（" + outcome.uploadedPic +
                            "），文章没有发布，图片留在站点上没有归属，后台会把它附到本站点下一篇发布的文章上",
                        i);
    {
        // The failure record is written under the run's lock in independent mode.
        const auto guard = sharedGuard(m_ctx);
        writeFailureRecord(m_ctx.runDir, m_ctx.store, site, draft.title, outcome.answer);
    }
    // No answer or a gateway's page is no fault of the site's articles: such failures do not end the
    // site by their number; a row of them lasting the give-up time does (serverGivenUp).
    if (answerLost(outcome.result))
        return false;
    site.failureStreak += 1;
    // Ten counted failures in a row (a streak above 9) end the pass, and the streak restarts at 0.
    // runIndependent may then log in again for another pass.
    if (site.failureStreak <= 9)
        return false;
    site.failureStreak = 0;
    return true;
}

void SiteWorker::finish(int i)
{
    SiteProfile& site = profile(i);
    SiteRun& state = run(i);
    // exchange makes the clean-up run once per site, however many paths call finish.
    if (state.finished.exchange(true))
        return;
    m_ctx.progress.finished(i, state.siteFailed ? state.lastError : std::string(), stopping(i));
    m_ctx.sink.siteRowEnabled(i - 1, false);
    m_ctx.sink.stopSiteButtonEnabled(false);

    // Leaving the article pool: the last user empties it, so a later prepare lists the folder
    // afresh.
    if (site.articlePoolIndex > 0) {
        const auto guard = sharedGuard(m_ctx);
        ArticlePool& pool = m_ctx.pools.articlePools[static_cast<std::size_t>(site.articlePoolIndex) - 1];
        pool.userCount -= 1;
        if (pool.userCount < 1) {
            pool.userCount = 0;
            pool.files.clear();
        }
    }

    // Used custom titles are deleted. The unused ones are rewritten into the title file, or, for
    // an inline list, saved to the settings and reported to the front end.
    if (!m_ctx.dryRun && site.customTitles && site.customTitlesDeleteUsed && site.titlePoolIndex > 0) {
        std::string joined;
        {
            const auto guard = sharedGuard(m_ctx);
            joined = unusedTitles(m_ctx.pools.titlePools[static_cast<std::size_t>(site.titlePoolIndex) - 1]);
        }
        if (isExistingFile(site.customTitleList)) {
            // Truncates the title file and rewrites it with the unused titles only.
            std::ofstream out(toUtf8(site.customTitleList), std::ios::binary | std::ios::trunc);
            out << joined;
        } else {
            site.customTitleList = joined;
            {
                const auto guard = sharedGuard(m_ctx);
                if (m_ctx.store) {
                    // The key is looked up once, at the first use, and kept in a function-local
                    // static.
                    static const std::string key = findProfileField("customTitleList")->key;
                    m_ctx.store->writeValue(profileSection(i), key, SettingsStore::textToStored(joined), true);
                }
            }
            SiteResult result;
            result.row = i - 1;
            result.source = m_ctx.sources[static_cast<std::size_t>(i - 1)];
            result.customTitles = joined;
            m_ctx.addResult(std::move(result));
            m_ctx.sink.customTitlesSaved(i - 1, joined);
        }
    }

    // Only a site whose thread started is counted in runningSiteCount, so only such a site lowers
    // the count.
    if (state.started.load()) {
        // A site that never logged in is not asked: its back end did not answer before either; nor is
        // one whose server was given up.
        if (state.loggedIn.load() && !state.serverGivenUp) {
            m_ctx.log.write("刷新XML地图..", i);
            refreshSitemap(*state.cms);
            logFailureNotes(i);
        }
        m_ctx.log.write("已停止更新，本次成功更新 " + std::to_string(site.successCount) + " 篇", i);
        {
            // The count drops under the mutex the controller waits on, so its wake-up is never lost.
            std::lock_guard<std::mutex> g(m_ctx.finishedMutex);
            m_ctx.runningSiteCount.fetch_sub(1);
        }
        m_ctx.siteFinished.notify_all();
    }
}

void SiteWorker::writePreview(int i, const ArticleDraft& draft, const RunOptionValues& options)
{
    SiteProfile& site = profile(i);
    SiteRun& state = run(i);
    PreviewArticle page{site.rowText(), draft.path,   draft.title,  draft.categoryId, draft.seoKeywords,
                        draft.tags,     draft.author, draft.alias,  draft.body};
    const std::string category = "[分类:" + std::to_string(draft.categoryId) + "]";
    // Counted only when written: the run's preview count is the number of pages there are.
    if (m_ctx.preview && m_ctx.preview->add(page)) {
        state.previews += 1;
        m_ctx.progress.published(i);
        m_ctx.log.write("预览第 " + std::to_string(state.previews) + " 篇" + category + draft.title, i);
    } else {
        m_ctx.log.write("预览文件写不进去：" + category + draft.title, i);
    }
    const int limit = updateLimit(site, options);
    // A positive limit also caps the number of previews per site.
    if (limit >= 1 && state.previews >= limit)
        finish(i);
}

void SiteWorker::runIndependent(int i)
{
    SiteRun& state = run(i);
    // Up to three passes. A pass ends when the site finishes or when publishNext reports too many
    // failures, and the next pass logs in again.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (prepare(i, attempt)) {
            while (!state.finished.load()) {
                if (!publishNext(i, false))
                    break;
            }
        }
        if (state.finished.load() || m_ctx.stopAll.load())
            break;
    }
    // Also covers passes that ran out without finishing the site. The exchange makes a repeat call
    // do nothing.
    finish(i);
}

} // namespace sq
