// The profile editor of the main window: showing a profile, reading it back with validation and
// duplicate check, the selection rules, the list buttons and the enabling rules.
#include "app/Platform.h"
#include "app/ProfileFields.h"
#include "app/SettingsFile.h"
#include "support/TextModel.h"
#include "ui/CategoryTree.h"
#include "ui/ControlPersistence.h"
#include "ui/MainWindow.h"
#include "ui/Prompter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace sq {

namespace {

// showField sets it when the stored index has no item, readEditorInto returns it while nothing is
// chosen, and connectUi clears it once the user picks an item.
constexpr const char* kHeldValue = "heldValue";  // a combo value that has no item (e.g. rewrite type 3)
// The shown profile's category ids, kept by the tree for when it has no nodes to derive them from (its
// side file is missing, or no category list was read yet).
constexpr const char* kHeldCategoryIds = "heldCategoryIds";

// Short alias turning a profile's std::string into a QString through toQ.
QString q(const std::string& gb)
{
    return toQ(gb);
}

} // namespace

// ----------------------------------------------------------------------------- showing and reading

void MainWindow::showField(const SiteProfile& p, const ProfileField& f)
{
    // A field without controls gets null here; every cast below then fails and the field is
    // skipped.
    QWidget* w = f.controls.empty() ? nullptr : control(q(f.controls[0]));
    // RowCheck shows nothing in the editor because the list row's check mark carries that value.
    switch (f.binding) {
    case EditorBinding::RowCheck:
        break;
    case EditorBinding::TreeTicks:
        // The ids are only stored on the tree here; readEditorInto returns them unchanged when the
        // tree has no nodes.
        m_tree->setProperty(kHeldCategoryIds, q(std::get<std::string>(getField(p, f))));
        break;
    case EditorBinding::EditBox:
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(q(fieldText(p, f)));
        break;
    case EditorBinding::CheckBox:
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setChecked(std::get<bool>(getField(p, f)));
        break;
    case EditorBinding::ComboIndex:
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            const int v = std::get<int>(getField(p, f));
            // With three items and a stored 3, the combo shows nothing and holds 3, so reading the
            // profile back without a new pick still gives 3.
            if (v >= 0 && v < c->count()) {
                c->setCurrentIndex(v);
                c->setProperty(kHeldValue, QVariant());
            } else {
                c->setCurrentIndex(-1);
                c->setProperty(kHeldValue, v);
            }
        }
        break;
    case EditorBinding::RadioGroup: {
        const int v = std::get<int>(getField(p, f));
        for (std::size_t i = 0; i < f.controls.size(); ++i)
            if (auto* r = qobject_cast<QAbstractButton*>(control(q(f.controls[i]))))
                r->setChecked(static_cast<int>(i) == v || (i == 0 && (v < 0 || v >= int(f.controls.size()))));
        break;
    }
    case EditorBinding::ListButton:
        // The list text travels in the button's "tag" property; the button shows nothing of it.
        if (w)
            w->setProperty("tag", q(std::get<std::string>(getField(p, f))));
        break;
    case EditorBinding::TreeContent:
        m_tree->setNodes(parseCategoryTree(std::get<std::string>(getField(p, f))));
        break;
    case EditorBinding::TreeSelection:
        m_tree->selectNode(std::get<int>(getField(p, f)));
        break;
    }
}

// The tree's nodes are read once, so TreeContent and TreeTicks come from the same snapshot.
void MainWindow::readEditorInto(SiteProfile& p)
{
    const std::vector<CategoryNode> nodes = m_tree->nodes();
    for (const ProfileField& f : profileFields()) {
        QWidget* w = f.controls.empty() ? nullptr : control(q(f.controls[0]));
        switch (f.binding) {
        case EditorBinding::RowCheck:
            break;
        case EditorBinding::EditBox:
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                std::string text = fromQ(e->text());
                // Fields marked bareAddress pass through bareSiteAddress before they are stored.
                if (f.bareAddress)
                    text = bareSiteAddress(text);
                setFieldText(p, f, text);
            }
            break;
        case EditorBinding::CheckBox:
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                setField(p, f, b->isChecked());
            break;
        case EditorBinding::ComboIndex:
            if (auto* c = qobject_cast<QComboBox*>(w)) {
                const QVariant held = c->property(kHeldValue);
                // A held value counts only while no item is chosen; without one, an index of -1 is
                // stored as it is.
                setField(p, f, c->currentIndex() < 0 && held.isValid() ? held.toInt() : c->currentIndex());
            }
            break;
        case EditorBinding::RadioGroup: {
            // With no radio ticked the value is 0; with several ticked, the last one wins.
            int v = 0;
            for (std::size_t i = 0; i < f.controls.size(); ++i)
                if (auto* r = qobject_cast<QAbstractButton*>(control(q(f.controls[i]))); r && r->isChecked())
                    v = static_cast<int>(i);
            setField(p, f, v);
            break;
        }
        case EditorBinding::ListButton:
            if (w)
                setField(p, f, fromQ(w->property("tag").toString()));
            break;
        case EditorBinding::TreeContent:
            setField(p, f, serializeCategoryTree(nodes));
            break;
        case EditorBinding::TreeTicks:
            // An empty tree keeps the held ids, so a profile whose side file is missing keeps its
            // ticks.
            if (nodes.empty())
                setField(p, f, fromQ(m_tree->property(kHeldCategoryIds).toString()));
            else
                setField(p, f, joinCategoryIds(tickedCategoryIds(nodes)));
            break;
        case EditorBinding::TreeSelection:
            setField(p, f, m_tree->selectedNode());
            break;
        }
    }
    // An empty admin path becomes "admin" on every read.
    if (p.adminPath.empty())
        p.adminPath = "admin";
}

// Without a valid current row the editor keeps whatever it showed before.
void MainWindow::showProfile()
{
    if (!m_sites.valid(m_sites.currentIndex))
        return;
    const SiteProfile& p = m_sites.at(m_sites.currentIndex);
    for (const ProfileField& f : profileFields())
        showField(p, f);
    applyEnablingRules();
}

// Returns -1 on any refusal; otherwise it returns the current row. indexGiven picks a row other
// than the current one, and silent suppresses every message, including the duplicate prompt.
int MainWindow::applyEditor(bool modify, int index, bool indexGiven, bool silent)
{
    if (!indexGiven)
        index = m_sites.currentIndex;
    auto say = [&](const QString& text) {
        if (!silent)
            prompter().message(this, text, programName(), PromptIcon::Information);
    };
    if (modify && !m_sites.valid(index)) {
        say(QStringLiteral("请先选定一个站点配置再修改！"));
        return -1;
    }
    SiteProfile fresh;
    readEditorInto(fresh);
    // The checks run in this order, so only the first empty field among domain, user and password
    // is reported.
    if (fresh.domain.empty()) {
        say(QStringLiteral("域名不能为空！"));
        return -1;
    }
    if (fresh.user.empty()) {
        say(QStringLiteral("用户不能为空！"));
        return -1;
    }
    if (fresh.password.empty()) {
        say(QStringLiteral("密码不能为空！"));
        return -1;
    }
    // A missing check box counts as unticked, so duplicates are then refused; rows are compared by
    // rowText, and the row being modified is skipped.
    auto* allowDuplicates = qobject_cast<QCheckBox*>(control(QStringLiteral("选择框允许添加重复站点")));
    if (!allowDuplicates || !allowDuplicates->isChecked()) {
        const std::string row = fresh.rowText();
        for (int i = 0; i < m_sites.count(); ++i) {
            if ((modify && i == index) || m_sites.at(i).rowText() != row)
                continue;
            // On Ok, suppressCommit and shownIndex = index make the following selectRow skip
            // committing, so the editor's content is discarded and the duplicate row is shown.
            if (!silent &&
                prompter().ask(this,
                               QStringLiteral("网站列表中已存在相同的‘域名(用户名)’：") + q(row) +
                                   QStringLiteral("\r\n\r\n请更改域名、用户名，或者点击‘确定’按钮定位相同项目"),
                               PromptButtons::OkCancel, programName(), PromptIcon::Information) == PromptAnswer::Ok) {
                m_sites.suppressCommit = true;
                m_sites.shownIndex = index;
                setCurrentRowQuiet(i);
                selectRow(false);
            }
            return -1;
        }
    }
    // Marked dirty here; the file is written only by a later saveSettings.
    m_sites.settingsDirty = true;
    if (modify) {
        // Only the saved fields change: a running site keeps its run state and its address.
        SiteProfile& target = m_sites.at(index);
        // The enabled flag comes from the row's check mark, so copying every field onto target
        // leaves it as shown in the list.
        fresh.enabled = m_list->item(index)->checkState() == Qt::Checked;
        for (const ProfileField& f : profileFields())
            setField(target, f, getField(fresh, f));
        refreshRow(index);
    } else {
        // A new site starts ticked; the row is appended under the list guard, then made current
        // and counted as shown.
        fresh.enabled = true;
        m_sites.append(fresh);
        ++m_updatingList;
        appendRow(m_sites.at(m_sites.count() - 1));
        --m_updatingList;
        setCurrentRowQuiet(m_sites.count() - 1);
        m_sites.shownIndex = m_sites.count() - 1;
        updateCaption();
    }
    return m_sites.currentIndex;
}

// Applies the editor only when its fingerprint differs from the snapshot; the snapshot moves only
// on success, so a refused edit is tried again on the next commit.
void MainWindow::commitShownProfile()
{
    if (!m_sites.valid(m_sites.currentIndex))
        return;
    if (editorFingerprint().toStdString() == m_sites.editorSnapshot)
        return;
    if (applyEditor(true) != -1)
        m_sites.editorSnapshot = editorFingerprint().toStdString();
}

// With reload, or right after a duplicate jump, the editor is not committed. Reselecting the shown
// row just commits it. Moving away from a row whose edits are refused puts the selection back on
// that row and keeps the editor as it is.
void MainWindow::selectRow(bool reload)
{
    if (m_sites.shownIndex != -1 && !m_sites.suppressCommit && !reload) {
        if (m_sites.currentIndex == m_sites.shownIndex) {
            commitShownProfile();
            return;
        }
        if (m_sites.valid(m_sites.shownIndex) &&
            editorFingerprint().toStdString() != m_sites.editorSnapshot &&
            applyEditor(true, m_sites.shownIndex, true, false) == -1) {
            setCurrentRowQuiet(m_sites.shownIndex);
            return;
        }
    }
    m_sites.suppressCommit = false;
    // The stop button is enabled only for a row that is ticked and whose item is enabled.
    QWidget* stopButton = control(QStringLiteral("按钮停止更新"));
    if (!m_sites.valid(m_sites.currentIndex)) {
        stopButton->setEnabled(false);
        applyEnablingRules();
    } else {
        const QListWidgetItem* item = m_list->item(m_sites.currentIndex);
        stopButton->setEnabled(item->checkState() == Qt::Checked && (item->flags() & Qt::ItemIsEnabled));
        showProfile();
        // Shift-click outside a group run ticks the range and writes each enabled flag in one
        // batch; with anchor 2 and a click on 5, rows 2 to 5 are ticked.
        if (!m_runActive && shiftHeld() && m_sites.valid(m_sites.anchorIndex)) {
            const int from = std::min(m_sites.anchorIndex, m_sites.currentIndex);
            const int to = std::max(m_sites.anchorIndex, m_sites.currentIndex);
            SettingsStore::BatchScope batch(m_store);
            for (int r = from; r <= to; ++r) {
                setRowCheck(r, true);
                setEnabled(r);
            }
        }
        m_sites.anchorIndex = m_sites.currentIndex;
    }
    m_sites.shownIndex = m_sites.currentIndex;
    // The snapshot is taken after showing, so later differences come only from user edits.
    m_sites.editorSnapshot = editorFingerprint().toStdString();
}

// Unlike setCurrentRowQuiet this goes through the list's signal, so onCurrentRowChanged runs and
// selectRow commits as usual.
void MainWindow::clickRow(int row)
{
    m_list->setCurrentRow(row);
    if (row < 0)
        m_list->setCurrentItem(nullptr);
}

// Selects without the signal and reloads, so unsaved edits on the previous row are dropped rather
// than committed.
void MainWindow::showRow(int row)
{
    setCurrentRowQuiet(row);
    selectRow(true);
}

// Wraps one value in a temporary profile so that showField can be reused for a single field.
void MainWindow::showEditorField(const ProfileField& field, const FieldValue& value)
{
    SiteProfile carrier;
    setField(carrier, field, value);
    showField(carrier, field);
}

// ----------------------------------------------------------------------------- list rows

void MainWindow::setCurrentRowQuiet(int row)
{
    // m_updatingList is a counter, so nested guarded sections work; both list handlers return
    // early while it is nonzero.
    ++m_updatingList;
    if (m_sites.valid(row))
        m_list->setCurrentRow(row);
    else
        m_list->setCurrentItem(nullptr);
    --m_updatingList;
    // Any row that is not valid becomes -1.
    m_sites.currentIndex = m_sites.valid(row) ? row : -1;
}

void MainWindow::appendRow(const SiteProfile& p)
{
    auto* item = new QListWidgetItem(q(p.rowText()));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(p.enabled ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::UserRole, 0);
    m_list->addItem(item);
}

void MainWindow::refreshRow(int row)
{
    ++m_updatingList;
    QListWidgetItem* item = m_list->item(row);
    const SiteProfile& p = m_sites.at(row);
    item->setText(q(p.rowText()));
    item->setCheckState(p.enabled ? Qt::Checked : Qt::Unchecked);
    --m_updatingList;
}

void MainWindow::rebuildRows()
{
    ++m_updatingList;
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    for (int i = 0; i < m_sites.count(); ++i)
        appendRow(m_sites.at(i));
    m_list->setUpdatesEnabled(true);
    --m_updatingList;
    updateCaption();
}

void MainWindow::setRowCheck(int row, bool on)
{
    ++m_updatingList;
    m_list->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    --m_updatingList;
}

// Writes the row's check mark at once into the settings section for row + 1, so sections count
// from 1, and into the profile.
void MainWindow::setEnabled(int row)
{
    if (!m_sites.valid(row))
        return;
    const bool on = m_list->item(row)->checkState() == Qt::Checked;
    m_store.selectSection(profileSection(row + 1));
    m_store.writeBool(findProfileField("enabled")->key, on);
    m_sites.at(row).enabled = on;
}

void MainWindow::onCurrentRowChanged(int row)
{
    if (m_updatingList)
        return;
    m_sites.currentIndex = m_sites.valid(row) ? row : -1;
    selectRow(false);
}

// setRowCheck raises the guard, so restoring the mark during a run does not call back into this
// handler.
void MainWindow::onItemChanged(QListWidgetItem* item)
{
    if (m_updatingList)
        return;
    const int row = m_list->row(item);
    if (!m_sites.valid(row))
        return;
    if (m_runActive)
        setRowCheck(row, m_sites.at(row).enabled);  // marks are fixed while a group update runs
    else
        setEnabled(row);
}

// Adding, deleting, clearing, moving and importing sites reach the settings file at once, so a
// program that is killed loses at most the edit in progress.
void MainWindow::addSite()
{
    // The snapshot is refreshed even after a refused add, so that content is not committed onto
    // the current row later.
    const bool added = applyEditor(false) != -1;
    m_sites.editorSnapshot = editorFingerprint().toStdString();
    if (added)
        saveSettings(false);
}

void MainWindow::deleteSite()
{
    const int row = m_sites.currentIndex;
    if (!m_sites.valid(row)) {
        prompter().message(this, QStringLiteral("请先选定一个站点配置再删除！"), programName(),
                           PromptIcon::Information);
        return;
    }
    ++m_updatingList;
    // The guard stops onCurrentRowChanged while taking the item moves the list's current row.
    delete m_list->takeItem(row);
    --m_updatingList;
    m_sites.remove(row);
    // shownIndex -1 keeps selectRow from committing the editor onto a row that has shifted; the
    // next row is then selected, or the previous one when the last row was deleted (deleting index
    // 4 of 5 selects 3).
    m_sites.shownIndex = -1;
    setCurrentRowQuiet(row < m_sites.count() ? row : row - 1);
    selectRow(false);
    updateCaption();
    saveSettings(false);
}

void MainWindow::clearSites()
{
    if (prompter().ask(this, QStringLiteral("确实要清空所有站点配置吗？"), PromptButtons::OkCancel, programName(),
                       PromptIcon::Question) != PromptAnswer::Ok)
        return;
    ++m_updatingList;
    m_list->clear();
    --m_updatingList;
    m_sites.clear();
    // Both indices are reset because no row is left to show or to commit into.
    m_sites.currentIndex = -1;
    m_sites.shownIndex = -1;
    updateCaption();
    saveSettings(false);
}

void MainWindow::moveDown()
{
    moveRow(+1);
}

void MainWindow::moveUp()
{
    moveRow(-1);
}

void MainWindow::moveRow(int step)
{
    const int i = m_sites.currentIndex;
    if (!m_sites.valid(i)) {
        prompter().message(this,
                           step > 0 ? QStringLiteral("请选中一个网站配置再向下移动")
                                    : QStringLiteral("请选中一个网站配置再向上移动"),
                           programName(), PromptIcon::Information);
        return;
    }
    const int j = i + step;
    if (!m_sites.valid(j))
        return;  // already the last (first) row
    // Committing before the swap puts the edits on the profile they were made for; afterwards the
    // selection and the shown row follow it to j.
    commitShownProfile();
    m_sites.swapRows(i, j);
    refreshRow(i);
    refreshRow(j);
    setCurrentRowQuiet(j);
    m_sites.shownIndex = j;
    saveSettings(false);
}

void MainWindow::checkAll()
{
    setAllChecks([](bool) { return true; });
}

void MainWindow::checkNone()
{
    setAllChecks([](bool) { return false; });
}

void MainWindow::invertChecks()
{
    setAllChecks([](bool on) { return !on; });
}

// mark receives each row's current tick and returns its new tick; every row is then written to the
// settings.
void MainWindow::setAllChecks(const std::function<bool(bool)>& mark)
{
    SettingsStore::BatchScope batch(m_store);  // one file write for all rows
    for (int r = 0; r < m_sites.count(); ++r) {
        setRowCheck(r, mark(m_list->item(r)->checkState() == Qt::Checked));
        setEnabled(r);
    }
}

// ----------------------------------------------------------------------------- enabling rules

void MainWindow::applyEnablingRules()
{
    auto checked = [this](const char* name) {
        auto* b = qobject_cast<QAbstractButton*>(control(QString::fromUtf8(name)));
        return b && b->isChecked();
    };
    auto comboIndex = [this](const char* name) {
        auto* c = qobject_cast<QComboBox*>(control(QString::fromUtf8(name)));
        return c ? c->currentIndex() : -1;
    };
    auto enable = [this](std::initializer_list<const char*> names, bool on) {
        for (const char* name : names)
            if (QWidget* w = control(QString::fromUtf8(name)))
                w->setEnabled(on);
    };
    // Keyword and tag modes 2 to 5 disable the count boxes; modes 0, 1 and 6, and -1 for a missing
    // combo, enable them.
    auto countsOn = [](int mode) { return !(mode >= 2 && mode <= 5); };

    QWidget* letters = control(QStringLiteral("单选框随机字母"));
    // The letter counts need the radio both ticked and itself enabled.
    enable({"编辑框字母数1", "编辑框字母数2"}, checked("单选框随机字母") && letters && letters->isEnabled());
    enable({"选择框推荐", "选择框热点", "选择框头条", "选择框幻灯", "选择框精选"}, !checked("选择框随机"));
    const int keywordMode = comboIndex("组合框关键词方式");
    const int tagMode = comboIndex("组合框标签方式");
    enable({"按钮输入关键词组"}, keywordMode == 0);
    enable({"编辑框关键词数1", "编辑框关键词数2"}, countsOn(keywordMode));
    enable({"按钮输入标签组"}, tagMode == 0);
    enable({"编辑框标签数1", "编辑框标签数2"}, countsOn(tagMode));
    // The insertion list controls are enabled only while random insertion is on and not
    // synchronised with tags.
    enable({"按钮输入关键词列表", "编辑框插入次数1", "编辑框插入次数2", "选择框每次换词"},
           checked("选择框随机插入关键词") && !checked("选择框关键词与标签同步"));
    enable({"选择框关键词与标签同步"}, checked("选择框随机插入关键词"));
    enable({"按钮输入尾部关键词列表", "编辑框尾部插入次数1", "编辑框尾部插入次数2", "选择框尾部每次换词",
            "选择框尾部调用文章块"},
           checked("选择框尾部插入关键词"));
    enable({"按钮输入标题关键词列表", "编辑框插入概率", "组合框标题插入方式", "编辑框标题插入分隔符"},
           checked("选择框标题插入关键词"));
    enable({"按钮输入标题列表", "选择框删除标题", "选择框按顺序调用"}, checked("选择框指定标题"));
    applyTailBlockCaptions();
}

// The block option switches the two captions between keywords and article blocks; the separator
// edit needs both the block and the tail boxes ticked.
void MainWindow::applyTailBlockCaptions()
{
    auto* block = qobject_cast<QAbstractButton*>(control(QStringLiteral("选择框尾部调用文章块")));
    auto* tail = qobject_cast<QAbstractButton*>(control(QStringLiteral("选择框尾部插入关键词")));
    auto* tailList = qobject_cast<QAbstractButton*>(control(QStringLiteral("按钮输入尾部关键词列表")));
    const bool blocks = block->isChecked();
    control(QStringLiteral("编辑框尾部分块符"))->setEnabled(blocks && tail->isChecked());
    tail->setText(blocks ? QStringLiteral("尾部插入文章块") : QStringLiteral("尾部插入关键词"));
    tailList->setText(blocks ? QStringLiteral("输入文章路径列表..") : QStringLiteral("输入关键词列表.."));
}

void MainWindow::applyGlobalCountRule()
{
    auto* box = qobject_cast<QAbstractButton*>(control(QStringLiteral("选择框全局更新数量")));
    control(QStringLiteral("编辑框全局更新数量"))->setEnabled(box->isChecked());
}

// ----------------------------------------------------------------------------- wiring

void MainWindow::connectUi()
{
    connect(m_list, &QListWidget::currentRowChanged, this, &MainWindow::onCurrentRowChanged);
    connect(m_list, &QListWidget::itemChanged, this, &MainWindow::onItemChanged);

    // Names that are not buttons are silently skipped.
    auto onClick = [this](const char* name, auto fn) {
        if (auto* b = qobject_cast<QAbstractButton*>(control(QString::fromUtf8(name))))
            connect(b, &QAbstractButton::clicked, this, fn);
    };
    onClick("按钮添加", [this] { addSite(); });
    onClick("按钮删除", [this] { deleteSite(); });
    onClick("按钮清空", [this] { clearSites(); });
    onClick("按钮上移", [this] { moveUp(); });
    onClick("按钮下移", [this] { moveDown(); });
    onClick("按钮站点全选", [this] { checkAll(); });
    onClick("按钮站点不选", [this] { checkNone(); });
    onClick("按钮站点反选", [this] { invertChecks(); });
    onClick("按钮导入", [this] { importSites(); });
    onClick("按钮导出", [this] { exportSites(); });
    onClick("按钮全选", [this] { m_tree->tickAll(); });
    onClick("按钮不选", [this] { m_tree->tickNone(); });
    onClick("按钮反选", [this] { m_tree->invertTicks(); });
    control(QStringLiteral("按钮停止更新"))->setEnabled(false);

    // Clicking any of these re-runs every enabling rule.
    for (const char* name : {"单选框默认地址", "单选框标题首拼", "单选框随机字母", "选择框随机", "选择框随机插入关键词",
                             "选择框关键词与标签同步", "选择框尾部插入关键词", "选择框标题插入关键词", "选择框指定标题"})
        onClick(name, [this] { applyEnablingRules(); });
    onClick("选择框尾部调用文章块", [this] { applyTailBlockCaptions(); });
    onClick("选择框全局更新数量", [this] { applyGlobalCountRule(); });
    // activated fires only for a user's choice, so showField's programmatic index changes do not
    // re-run the rules.
    for (const char* name : {"组合框关键词方式", "组合框标签方式"})
        connect(qobject_cast<QComboBox*>(control(QString::fromUtf8(name))), &QComboBox::activated, this,
                [this] { applyEnablingRules(); });
    for (const char* name : {"组合框编码", "组合框文件编码", "组合框伪原创类型", "组合框关键词方式", "组合框标签方式",
                             "组合框标题插入方式"}) {
        auto* c = qobject_cast<QComboBox*>(control(QString::fromUtf8(name)));
        // A user's pick clears the held value, so readEditorInto stores the picked index from then
        // on.
        connect(c, &QComboBox::activated, c, [c] { c->setProperty(kHeldValue, QVariant()); });
    }

    const char* listButtons[] = {"按钮输入关键词组",       "按钮输入标签组",         "按钮输入作者组",
                                 "按钮输入关键词列表",     "按钮输入尾部关键词列表", "按钮输入标题关键词列表",
                                 "按钮输入标题列表"};
    // kind is the button's position in listButtons, 0 to 6, handed to editProfileList.
    for (int kind = 0; kind < 7; ++kind)
        onClick(listButtons[kind], [this, kind] { editProfileList(kind); });

    onClick("按钮选择目录", [this] {
        auto* dir = qobject_cast<QLineEdit*>(control(QStringLiteral("编辑框文章目录")));
        const QString chosen = prompter().folder(this, QStringLiteral("请选择一个文件夹"), dir->text());
        if (!chosen.isEmpty())
            dir->setText(chosen);
    });
    QWidget* pick = control(QStringLiteral("按钮选择目录"));
    pick->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pick, &QWidget::customContextMenuRequested, this, [this] {
        const QString text = qobject_cast<QLineEdit*>(control(QStringLiteral("编辑框文章目录")))->text();
        // Cuts at the last slash or backslash to reach the parent folder; when there is none, or
        // it is the first character, the whole text is used.
        const qsizetype cut = std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'\\'));
        m_platform->revealInFileManager(fromQ(cut > 0 ? text.left(cut) : text), true);
    });

    connect(m_tree, &CategoryTree::categoryActivated, this, [this](int cid) {
        const std::string domain =
            bareSiteAddress(fromQ(qobject_cast<QLineEdit*>(control(QStringLiteral("编辑框域名")))->text()));
        // The page address is built from the domain box's bare address and the activated category
        // id.
        m_platform->openUrl("http://" + domain + "/index.php?cate--cid-" + std::to_string(cid) + ".html");
    });

    // The button's caption acts as the state of the log window toggle.
    onClick("按钮查看日志", [this] {
        auto* b = qobject_cast<QAbstractButton*>(control(QStringLiteral("按钮查看日志")));
        if (b->text() == QStringLiteral("查看日志")) {
            b->setText(QStringLiteral("关闭日志"));
            if (m_logWindow)
                bringToFront(m_logWindow);
        } else {
            b->setText(QStringLiteral("查看日志"));
            if (m_logWindow)
                m_logWindow->hide();
        }
    });
}

} // namespace sq
