// The profile-level batch actions: importing sites from lines, reading every site's category
// list, copying the shown site's settings to other sites. Each works through the main window's
// editor: it shows a site's profile, acts on the editor and applies the editor back to the profile.
#include "app/ProfileFields.h"
#include "batch/SiteImport.h"
#include "support/TextModel.h"
#include "ui/BatchToolsWindow.h"
#include "ui/CategoryReadFlow.h"
#include "ui/CategoryTree.h"
#include "ui/ControlPersistence.h"
#include "ui/MainWindow.h"
#include "ui/OffUiThread.h"
#include "ui/Prompter.h"
#include "ui/TextListDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace sq {

namespace {

// The login fields lie inside the admin group here, but are never copied between sites; nor is
// the category tree.
const QStringList kNotCopied = {QStringLiteral("编辑框域名"), QStringLiteral("编辑框用户"),
                                QStringLiteral("编辑框密码"), QStringLiteral("组合框编码"),
                                QStringLiteral("编辑框后台"), QStringLiteral("选择框https"),
                                QStringLiteral("树型框")};

} // namespace

void BatchToolsWindow::importSites()
{
    QAbstractButton* b = button("按钮批量导入");
    const QString idle = QStringLiteral("批量导入站点");
    if (stopIfBusy(b, idle))
        return;
    QString input;
    if (!editKeptText("编辑框站点列表", QStringLiteral("批量导入站点"), importPrompt(), input))
        return;
    const std::vector<std::string> lines = textLines(fromQ(input));

    beginAction(b);
    m_importing = true;
    m_window.commitShownProfile();
    const int delayMs = static_cast<int>(text("编辑框导入延迟秒").toDouble() * 1000);
    int imported = 0;
    std::string failures;
    for (std::size_t n = 1; n <= lines.size(); ++n) {
        if (m_closed || m_stop)
            break;
        b->setText(QStringLiteral("已导入 %1 个站点").arg(n));
        const std::string& line = lines[n - 1];
        for (const ImportValue& v : parseImportLine(line))
            m_window.showEditorField(*v.field, v.value);
        // A new site starts without categories: the tree and the ids in the editor are another site's,
        // and those ids name other categories (or none) on the new site. Only a read of its own fills it.
        const SiteProfile none;
        for (const char* name : {"categoryTree", "categoryIds", "categorySelection"})
            m_window.showEditorField(*findProfileField(name), getField(none, *findProfileField(name)));
        const int row = m_window.applyEditor(false, -1, false, true);
        if (row == -1) {
            failures += line + "\r\n";
            continue;
        }
        ++imported;
        m_window.showProfile();
        if (ticked("选择框读取分类列表"))
            readCategoriesOfEditor();
        if (ticked("选择框全选分类列表"))
            m_window.categoryTree()->tickAll();
        applyEditorTo(row);
        waitServingEvents(delayMs, &m_stop);
    }
    // A refused last line leaves its values in the editor: show the selected profile again, so the
    // editor never holds another site's values over that row.
    if (m_window.sites().valid(m_window.sites().currentIndex))
        m_window.showRow(m_window.sites().currentIndex);
    if (!m_closed) {
        prompter().message(this, toQ(importSummary(imported, m_window.sites().count())), MainWindow::programName(),
                           PromptIcon::Information);
        if (!failures.empty())
            showText(QStringLiteral("这是导入失败的站点信息："), failures);
    }
    m_importing = false;
    b->setText(idle);
    endAction();
}

void BatchToolsWindow::readAllCategoryLists()
{
    QAbstractButton* b = button("按钮批量读取");
    const QString idle = QStringLiteral("批量读取已有站点的分类列表");
    if (stopIfBusy(b, idle))
        return;
    if (prompter().ask(this, QStringLiteral("确定要读取") + toQ(scopeName(scope())) + QStringLiteral("的分类列表？"),
                       PromptButtons::OkCancel, MainWindow::programName(), PromptIcon::Question) != PromptAnswer::Ok)
        return;
    beginAction(b);
    m_window.commitShownProfile();
    CategoryTree* tree = m_window.categoryTree();
    int j = 0;
    for (const int row : rowsInScope()) {
        ++j;
        if (scope() != BatchScope::Current)
            m_window.showRow(row);
        if (m_stop)
            break;
        b->setText(QStringLiteral("正在读取第 %1 个站点").arg(j));
        if (ticked("选择框跳过已读站点") && tree->nodeCount() > 0)
            continue;
        readCategoriesOfEditor();
        if (ticked("选择框全选分类列表"))
            tree->tickAll();
        applyEditorTo(row);
    }
    prompter().message(this, QStringLiteral("批量读取完成！"), MainWindow::programName(), PromptIcon::Information);
    b->setText(idle);
    endAction();
}

void BatchToolsWindow::copySiteSettings()
{
    QAbstractButton* b = button("按钮复制站点配置");
    const QString idle = QStringLiteral("复制站点配置");
    const QString stopping = QStringLiteral("正在停止中..");
    // This loop watches its caption, not the stop flag.
    if (b->text() != idle) {
        b->setText(stopping);
        return;
    }
    if (scope() == BatchScope::Current) {
        prompter().message(this, QStringLiteral("请选择批处理网站为勾选网站或全部网站"), MainWindow::programName(),
                           PromptIcon::Warning);
        return;
    }
    if (prompter().ask(this,
                       QStringLiteral("确定要将当前站点配置（不包括登录信息和分类列表），复制到") +
                           toQ(scopeName(scope())) + QStringLiteral("？"),
                       PromptButtons::OkCancel, MainWindow::programName(), PromptIcon::Question) != PromptAnswer::Ok)
        return;
    beginAction(b);
    m_window.commitShownProfile();
    PersistFilter filter;
    for (const char* group : {"分组框后台选项", "分组框文章选项", "分组框增强功能"})
        filter.includeParents << m_window.control(QString::fromUtf8(group));
    filter.excludeNames = kNotCopied;
    const QString values = persistControls(&m_window, PersistMode::TextOut, nullptr, QString(), filter);
    // A combo value without an item (rewrite type 3) is not in the values text: carry it from the
    // source profile.
    std::vector<std::pair<const ProfileField*, FieldValue>> combos;
    if (m_window.sites().valid(m_window.sites().currentIndex))
        for (const ProfileField& f : profileFields())
            if (f.binding == EditorBinding::ComboIndex && !kNotCopied.contains(toQ(f.controls[0])))
                combos.emplace_back(&f, getField(m_window.sites().at(m_window.sites().currentIndex), f));

    int count = 0;
    for (const int row : rowsInScope()) {
        m_window.showRow(row);
        if (b->text() == stopping)
            break;
        b->setText(QStringLiteral("复制到第 %1 个").arg(++count));
        persistControls(&m_window, PersistMode::TextIn, nullptr, QString(), filter, values);
        for (const auto& [field, value] : combos)
            m_window.showEditorField(*field, value);
        m_window.applyEnablingRules();
        applyEditorTo(row);
        QCoreApplication::processEvents();
    }
    prompter().message(this, QStringLiteral("批量复制完成！"), MainWindow::programName(), PromptIcon::Information);
    b->setText(idle);
    endAction();
}

} // namespace sq
