// The back-end batch operations of the group "批量删除或创建：文章、分类": create categories (from
// the dialog or from files named by the parent id), delete categories and delete articles by id
// range, on every site of the scope. Each site's requests run off the UI thread.
#include "batch/BatchRun.h"
#include "batch/SiteImport.h"
#include "cms/CmsSite.h"
#include "support/Decoder.h"
#include "support/TextModel.h"
#include "ui/BatchToolsWindow.h"
#include "ui/CategoryReadFlow.h"
#include "ui/MainWindow.h"
#include "ui/OffUiThread.h"
#include "ui/Prompter.h"
#include "ui/TextListDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPlainTextEdit>

#include <filesystem>

namespace sq {

namespace {

// The create button's idle caption; stopIfBusy compares against it to tell a running action from a
// fresh click.
const QString kCreateIdle = QStringLiteral("批量创建分类");

} // namespace

void BatchToolsWindow::createCategoriesFromDialog()
{
    // A click while a create runs asks it to stop instead of starting another.
    if (stopIfBusy(button("按钮创建分类"), kCreateIdle))
        return;
    QString input;
    // The dialog starts from the last list kept in the hidden edit; the parent id edit is read as
    // a decimal number and passed with the lines.
    if (editKeptText("编辑框分类列表", QStringLiteral("创建分类"), categoryDialogPrompt(), input))
        createCategories(categoryLines(fromQ(input), decimalInt(fromQ(text("编辑框父类ID")))));
}

void BatchToolsWindow::createCategoriesFromFiles()
{
    if (stopIfBusy(button("按钮创建分类"), kCreateIdle))
        return;
    // The lines read from each chosen file are built with the parent id taken from that file's
    // name, and all files go into one run.
    const QStringList files =
        prompter().openFiles(this, QStringLiteral("选择多个文件，文件名为父id，文件内容为要创建的分类列表"),
                             QStringLiteral("*.txt|*.txt|所有文件|*.*"));
    // Cancelled or nothing chosen: nothing starts.
    if (files.isEmpty())
        return;
    std::vector<CategoryLine> lines;
    for (const QString& file : files) {
        const std::string path = fromQ(file);
        for (CategoryLine& line : categoryLines(decodeText(path), parentIdFromFileName(path)))
            lines.push_back(std::move(line));
    }
    createCategories(lines);
}

void BatchToolsWindow::createCategories(const std::vector<CategoryLine>& lines)
{
    BatchRun run(BatchOperation::CreateCategories, std::filesystem::path(m_window.runDir().toStdString()));
    CreationPlan plan;
    plan.lines = lines;
    // max(0, ...) turns an empty combo's -1 into type 0.
    plan.type = std::max(0, qobject_cast<QComboBox*>(control(QStringLiteral("组合框分类类型")))->currentIndex());
    // Index 1 is the per-site mode, the one for which applyCreationModeRule enables the count
    // edits.
    plan.differentPerSite = qobject_cast<QComboBox*>(control(QStringLiteral("组合框分类方式")))->currentIndex() == 1;
    plan.countMin = decimalInt(fromQ(text("编辑框分类数1")));
    plan.countMax = decimalInt(fromQ(text("编辑框分类数2")));
    run.setCreationPlan(std::move(plan));
    runOnSites(run, button("按钮创建分类"), kCreateIdle);
    // The failure list appears only when some category failed, after runOnSites has shown its
    // report.
    if (!run.failureReport().empty())
        showText(QStringLiteral("失败的分类："), run.failureReport());
}

void BatchToolsWindow::deleteCategoryRange()
{
    deleteRange(false);
}

void BatchToolsWindow::deleteArticleRange()
{
    deleteRange(true);
}

void BatchToolsWindow::deleteRange(bool articles)
{
    QAbstractButton* b = button(articles ? "按钮删除文章" : "按钮删除分类");
    const QString idle = articles ? QStringLiteral("批量删除文章") : QStringLiteral("批量删除分类");
    if (stopIfBusy(b, idle))
        return;
    const BatchOperation op = articles ? BatchOperation::DeleteArticles : BatchOperation::DeleteCategories;
    const std::string start = fromQ(text(articles ? "编辑框起始ID" : "编辑框起始ID1"));
    const std::string end = fromQ(text(articles ? "编辑框终止ID" : "编辑框终止ID1"));
    // Nothing is deleted unless the user answers Ok.
    if (prompter().ask(this, toQ(deleteQuestion(op, start, end)), PromptButtons::OkCancel, MainWindow::programName(),
                       PromptIcon::Question) != PromptAnswer::Ok)
        return;
    BatchRun run(op, std::filesystem::path(m_window.runDir().toStdString()));
    run.setIdRange(idRange(start, end));
    runOnSites(run, b, idle);
}

void BatchToolsWindow::runOnSites(BatchRun& run, QAbstractButton* b, const QString& idleCaption)
{
    beginAction(b);
    // Captions come from the working thread; a stop request keeps "正在停止中.." on the button.
    const BatchRun::Progress progress = [this, b](const std::string& caption) {
        const QString c = dialogText(caption);
        QMetaObject::invokeMethod(
            b,
            [this, b, c] {
                if (!m_stop)
                    b->setText(c);
            },
            Qt::QueuedConnection);
    };
    for (const int row : rowsInScope()) {
        if (m_stop)
            break;
        // With the current scope the shown site is already in the editor; other scopes show each
        // row first, so the session is built from that site's values.
        if (scope() != BatchScope::Current)
            m_window.showRow(row);
        std::unique_ptr<CmsSite> site = CategoryReadFlow::sessionFromEditor(m_window);
        // The stop reaches a request in flight once its grace is over, or at once when the program quits.
        site->stop = &m_cut;
        // When runOffUiThread returns false the loop ends; the lambda passed second requests a
        // stop with an immediate cut.
        if (!runOffUiThread([&] { run.runSite(*site, m_stop, progress); }, [this] { requestStop(true); }))
            break;
    }
    // Restored however the loop ended, whether finished, stopped or broken off.
    b->setText(idleCaption);
    endAction();
    showText(toQ(reportTitle(run.operation())), run.report());
}

} // namespace sq
