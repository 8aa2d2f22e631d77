#include "batch/BatchRun.h"

#include "cms/AdminLogin.h"
#include "cms/ArticleList.h"
#include "cms/CategoryReader.h"
#include "cms/SiteMaintenance.h"
#include "support/RandomText.h"

#include <map>
#include <set>

namespace sq {

namespace {

// The site's requests were ended by its stop flag (a stop that reached the transfers).
bool transfersCut(const CmsSite& site)
{
    return site.stop && site.stop->load();
}

} // namespace

BatchRun::BatchRun(BatchOperation op, std::filesystem::path runDir)
    : m_op(op), m_runDir(std::move(runDir)), m_rng(std::random_device{}())
{
}

void BatchRun::setCreationPlan(CreationPlan plan)
{
    m_plan = std::move(plan);
    m_cursor = CategoryCursor();
}

bool BatchRun::runSite(CmsSite& site, const std::atomic<bool>& stop, const Progress& progress)
{
    const std::string domain = site.profile().domain;
    m_ok = 0;
    m_failed = 0;
    progress(loginCaption(m_op, domain));
    if (!login(site, m_runDir)) {
        // A login whose transfer a stop cut short did not fail: the site is left out of the report.
        if (!transfersCut(site))
            m_report += loginFailedLine(domain);
        return false;
    }
    if (m_op == BatchOperation::CreateCategories)
        createCategories(site, stop, progress);
    else
        deleteRange(site, stop, progress);
    m_report += siteDoneLine(m_op, domain, m_ok, m_failed);
    rebuildCaches(site);
    return true;
}

void BatchRun::createCategories(CmsSite& site, const std::atomic<bool>& stop, const Progress& progress)
{
    const std::vector<CategoryLine> lines =
        m_plan.differentPerSite ? m_cursor.take(m_plan.lines, randomBetween(m_plan.countMin, m_plan.countMax, m_rng))
                                : m_plan.lines;
    std::string failedLines;
    for (const CategoryLine& entry : lines) {
        if (stop)
            break;
        const bool created = createCategory(site, m_plan.type, entry.parentId, parseCategorySpec(entry.line));
        if (transfersCut(site))
            break; // the answer never came: whether it was created is unknown, so it is not counted
        if (created)
            ++m_ok;
        else {
            ++m_failed;
            failedLines += entry.line + "\r\n";
        }
        progress(progressCaption(m_op, site.profile().domain, m_ok, m_failed, categoryName(entry.line)));
    }
    if (!failedLines.empty())
        m_failures += creationFailureBlock(site.profile().domain, failedLines);
}

void BatchRun::deleteRange(CmsSite& site, const std::atomic<bool>& stop, const Progress& progress)
{
    // The site's list is read first. Articles are deleted with their own category, read from the
    // admin list; the back end confirms a category deletion for any id, existing or not, so only
    // the ids its category list shows are sent. An id the list does not show counts as failed
    // without a request.
    std::map<int, int> articles;
    std::set<int> categories;
    if (m_op == BatchOperation::DeleteArticles) {
        articles = readArticleCategories(site, m_range.low(), m_range.high(), &stop);
    } else {
        for (const CategoryEntry& entry : readCategories(site, &stop))
            categories.insert(entry.cid);
    }
    for (std::int64_t i = 0; i < m_range.size(); ++i) {
        if (stop)
            break;
        const int id = m_range.at(i);
        bool done;
        if (m_op == BatchOperation::DeleteCategories) {
            done = categories.count(id) > 0 && deleteCategory(site, id);
        } else {
            const auto it = articles.find(id);
            done = it != articles.end() && deleteArticle(site, id, it->second);
        }
        if (transfersCut(site))
            break; // the answer never came: whether the id went is unknown, so it is not counted
        ++(done ? m_ok : m_failed);
        progress(progressCaption(m_op, site.profile().domain, m_ok, m_failed));
    }
}

} // namespace sq
