#include "batch/BatchRun.h"

#include "cms/AdminLogin.h"
#include "cms/ArticleList.h"
#include "cms/SiteMaintenance.h"
#include "support/RandomText.h"

#include <map>

namespace sq {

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
        if (createCategory(site, m_plan.type, entry.parentId, parseCategorySpec(entry.line)))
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
    // Articles are deleted with their own category, read from the admin list first; an id the list
    // does not show cannot be deleted cleanly and counts as failed without a request.
    std::map<int, int> categories;
    if (m_op == BatchOperation::DeleteArticles)
        categories = readArticleCategories(site, m_range.low(), m_range.high(), &stop);
    for (std::int64_t i = 0; i < m_range.size(); ++i) {
        if (stop)
            break;
        const int id = m_range.at(i);
        bool done;
        if (m_op == BatchOperation::DeleteCategories) {
            done = deleteCategory(site, id);
        } else {
            const auto it = categories.find(id);
            done = it != categories.end() && deleteArticle(site, id, it->second);
        }
        ++(done ? m_ok : m_failed);
        progress(progressCaption(m_op, site.profile().domain, m_ok, m_failed));
    }
}

} // namespace sq
