// The batch tools window: its controls, its life cycle (values kept in the section "批处理工具"),
// the scope and the button-as-state rule. The actions live in BatchSiteActions.cpp and
// BatchBackEndActions.cpp.
#include "ui/BatchToolsWindow.h"

#include "app/SettingsStore.h"
#include "support/TextModel.h"
#include "ui/CategoryReadFlow.h"
#include "ui/ControlPersistence.h"
#include "ui/MainWindow.h"
#include "ui/NamedControls.h"
#include "ui/PinyinWindow.h"
#include "ui/RandomTextWindow.h"
#include "ui/TextListDialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace sq {

using namespace controls;

namespace {

// The scope and the action buttons: locked while an action runs (its own button excepted).
const char* const kLockedWhileBusy[] = {"单选框全部",   "单选框勾选",   "单选框选定",
                                        "按钮批量导入", "按钮批量读取", "按钮复制站点配置",
                                        "按钮创建分类", "按钮删除分类", "按钮删除文章"};

} // namespace

// The window is a child of the main window, which owns it, and it opens whenever the main window
// asks for the tool "批处理工具".
BatchToolsWindow* BatchToolsWindow::install(MainWindow& window)
{
    auto* tools = new BatchToolsWindow(window);
    connect(&window, &MainWindow::toolWindowRequested, tools, [tools](const QString& name) {
        if (name == QStringLiteral("批处理工具"))
            tools->open();
    });
    return tools;
}

BatchToolsWindow::BatchToolsWindow(MainWindow& window) : QWidget(&window, Qt::Window), m_window(window)
{
    setWindowTitle(QStringLiteral("批处理工具"));
    setObjectName(QStringLiteral("批处理工具窗口"));
    // The batch read goes through the main window's category read (installed once per window).
    m_categoryRead = window.findChild<CategoryReadFlow*>();
    // Reuses the main window's flow when one exists, so the batch read and the main window share
    // one reader.
    if (!m_categoryRead)
        m_categoryRead = CategoryReadFlow::install(window);
    buildUi();
    // Every named child built by buildUi is indexed by object name in m_controls.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->objectName().isEmpty())
            m_controls.insert(w->objectName(), w);
    m_pinyin = new PinyinWindow(window.store(), this);
    m_randomText = new RandomTextWindow(window.store(), this);
    // Single shot: a stop that does not cut at once sets m_cut only after kTransferGraceMs.
    m_cutTimer.setSingleShot(true);
    m_cutTimer.setInterval(kTransferGraceMs);
    connect(&m_cutTimer, &QTimer::timeout, this, [this] { m_cut = true; });
    connectUi();
}

void BatchToolsWindow::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(8);

    // The group makes the three scope radios exclusive; "勾选网站" is the default.
    auto* scopeGroup = new QButtonGroup(this);
    QRadioButton* all = radio(this, "单选框全部", "全部网站");
    QRadioButton* ticked = radio(this, "单选框勾选", "勾选网站");
    QRadioButton* current = radio(this, "单选框选定", "当前网站");
    ticked->setChecked(true);
    for (QRadioButton* r : {all, ticked, current})
        scopeGroup->addButton(r);
    outer->addLayout(row({label(this, "执行批处理的网站："), all, ticked, current}));

    auto* sites = new QGroupBox(QStringLiteral("站点配置"), this);
    {
        auto* grid = new QGridLayout(sites);
        grid->setVerticalSpacing(6);
        QPushButton* import = controls::button(sites, "按钮批量导入", "批量导入站点");
        import->setMinimumWidth(200);
        grid->addWidget(import, 0, 0);
        grid->addLayout(row({label(sites, "导入延迟秒："), edit(sites, "编辑框导入延迟秒", "0", 50),
                             check(sites, "选择框读取分类列表", "读取分类列表"),
                             check(sites, "选择框全选分类列表", "全选分类列表")}),
                        0, 1);
        grid->addWidget(controls::button(sites, "按钮批量读取", "批量读取已有站点的分类列表"), 1, 0);
        grid->addLayout(row({check(sites, "选择框跳过已读站点", "跳过已读分类的站点")}), 1, 1);
        grid->addWidget(controls::button(sites, "按钮复制站点配置", "复制站点配置"), 2, 0);
        grid->addWidget(label(sites, "（后台选项、文章选项、增强功能，不包括登录信息和分类列表）"), 2, 1);
        grid->setColumnStretch(1, 1);
    }
    outer->addWidget(sites);

    auto* backEnd = new QGroupBox(QStringLiteral("批量删除或创建：文章、分类"), this);
    {
        auto* grid = new QGridLayout(backEnd);
        grid->setVerticalSpacing(6);
        auto range = [backEnd](const char* caption, const char* n1, const char* v1, const char* n2, const char* v2) {
            return row(
                {label(backEnd, caption), edit(backEnd, n1, v1, 60), label(backEnd, "-"), edit(backEnd, n2, v2, 60)});
        };
        grid->addLayout(row({label(backEnd, "分类型："), combo(backEnd, "组合框分类类型", {"列表", "频道"}),
                             combo(backEnd, "组合框分类方式", {"所有站点创建相同栏目", "每个站点创建不同栏目"})}),
                        0, 0);
        // The parent id label and edit go in at count() - 1, before the row's last item, so they
        // share the count row.
        QHBoxLayout* counts = range("每站点创建分类数：", "编辑框分类数1", "5", "编辑框分类数2", "10");
        counts->insertWidget(counts->count() - 1, label(backEnd, "  父类ID："));
        counts->insertWidget(counts->count() - 1, edit(backEnd, "编辑框父类ID", "0", 60));
        grid->addLayout(counts, 1, 0);
        grid->addLayout(range("分类ID：", "编辑框起始ID1", "1", "编辑框终止ID1", "500"), 2, 0);
        grid->addLayout(range("文章ID：", "编辑框起始ID", "1", "编辑框终止ID", "500"), 3, 0);
        QPushButton* create = controls::button(backEnd, "按钮创建分类", "批量创建分类");
        create->setToolTip(QStringLiteral("单击：输入分类列表创建\n右键单击：选择多个文件创建，文件名为父分类ID"));
        // The three buttons fill column 1 from row 1, beside the count and id rows.
        int r = 1;
        for (QPushButton* b : {create, controls::button(backEnd, "按钮删除分类", "批量删除分类"),
                               controls::button(backEnd, "按钮删除文章", "批量删除文章")}) {
            // Two-line progress captions (domain, then the counts) fit without resizing the window.
            b->setMinimumSize(230, 44);
            grid->addWidget(b, r++, 1);
        }
        grid->setColumnStretch(0, 1);
    }
    outer->addWidget(backEnd);

    outer->addLayout(row({controls::button(this, "按钮汉字拼音转换器", "汉字拼音转换器"),
                          controls::button(this, "按钮随机文本生成器", "随机文本生成器")}));
    outer->addStretch(1);

    // Hidden: the last import text and the last category list, kept for the next dialog.
    for (const char* name : {"编辑框站点列表", "编辑框分类列表"})
        named(new QPlainTextEdit(this), name)->hide();
    resize(640, 420);
}

void BatchToolsWindow::connectUi()
{
    // Buttons are looked up by object name, so these names must match those given in buildUi.
    auto onClick = [this](const char* name, auto fn) { connect(button(name), &QAbstractButton::clicked, this, fn); };
    onClick("按钮批量导入", [this] { importSites(); });
    onClick("按钮批量读取", [this] { readAllCategoryLists(); });
    onClick("按钮复制站点配置", [this] { copySiteSettings(); });
    onClick("按钮创建分类", [this] { createCategoriesFromDialog(); });
    onClick("按钮删除分类", [this] { deleteCategoryRange(); });
    onClick("按钮删除文章", [this] { deleteArticleRange(); });
    onClick("按钮汉字拼音转换器", [this] { m_pinyin->open(); });
    onClick("按钮随机文本生成器", [this] { m_randomText->open(); });
    // A release of the right mouse button on "批量创建分类" creates from files.
    button("按钮创建分类")->installEventFilter(this);
    connect(qobject_cast<QComboBox*>(control(QStringLiteral("组合框分类方式"))), &QComboBox::currentIndexChanged, this,
            [this] { applyCreationModeRule(); });
    // Run once so the count edits start in the state matching the combo's first index.
    applyCreationModeRule();
}

bool BatchToolsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the right-button release; every other event goes on to QWidget.
    if (watched == button("按钮创建分类") && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        createCategoriesFromFiles();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BatchToolsWindow::applyCreationModeRule()
{
    // The two count edits are enabled only for index 1, "每个站点创建不同栏目".
    auto* mode = qobject_cast<QComboBox*>(control(QStringLiteral("组合框分类方式")));
    for (const char* name : {"编辑框分类数1", "编辑框分类数2"})
        control(QString::fromUtf8(name))->setEnabled(mode->currentIndex() == 1);
}

void BatchToolsWindow::open()
{
    // Values load only when the window is hidden, so reopening a visible window keeps what it
    // shows. The fingerprint taken after loading is what closeEvent compares against.
    if (!isVisible()) {
        persistControls(this, PersistMode::Load, &m_window.store(), sectionName());
        applyCreationModeRule();
        m_fingerprint = persistControls(this, PersistMode::Fingerprint, nullptr, QString());
        // Clears the flag closeEvent set, so an import started after reopening is not ended by the
        // earlier close.
        m_closed = false;
    }
    m_window.bringToFront(this);
}

void BatchToolsWindow::closeEvent(QCloseEvent* event)
{
    // A running import ends at once (also during its pause); the other actions run on with the
    // window hidden.
    m_closed = true;
    // Only an import is stopped, with an immediate cut; m_closed also makes it skip its summary.
    if (m_importing)
        requestStop(true);
    persistControls(this, PersistMode::Save, &m_window.store(), sectionName());
    // Compared with the fingerprint taken in open: any changed value sets settingsDirty.
    if (persistControls(this, PersistMode::Fingerprint, nullptr, QString()) != m_fingerprint)
        m_window.sites().settingsDirty = true;
    QWidget::closeEvent(event);
}

QAbstractButton* BatchToolsWindow::button(const char* name) const
{
    // Null when no control has that name or it is not a button; ticked treats null as unticked.
    return qobject_cast<QAbstractButton*>(control(QString::fromUtf8(name)));
}

QString BatchToolsWindow::text(const char* name) const
{
    QWidget* w = control(QString::fromUtf8(name));
    // Line edits and plain-text edits are read; any other control gives an empty string.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        return e->toPlainText();
    return QString();
}

bool BatchToolsWindow::ticked(const char* name) const
{
    auto* b = button(name);
    return b && b->isChecked();
}

BatchScope BatchToolsWindow::scope() const
{
    // All wins over Current, and Ticked is the fallback when neither is checked.
    if (ticked("单选框全部"))
        return BatchScope::All;
    if (ticked("单选框选定"))
        return BatchScope::Current;
    return BatchScope::Ticked;
}

std::vector<int> BatchToolsWindow::rowsInScope() const
{
    // One entry per site-list row, true when its box is checked; sq::rowsInScope then picks the
    // rows from the scope and the current index.
    std::vector<bool> ticks;
    QListWidget* list = m_window.siteList();
    for (int r = 0; r < list->count(); ++r)
        ticks.push_back(list->item(r)->checkState() == Qt::Checked);
    return sq::rowsInScope(scope(), ticks, m_window.sites().currentIndex);
}

bool BatchToolsWindow::stopIfBusy(QAbstractButton* b, const QString& idleCaption)
{
    // The caption is the action's state: the idle caption means nothing runs. Otherwise the click
    // becomes a graceful stop request and the caller returns.
    if (b->text() == idleCaption)
        return false;
    b->setText(QStringLiteral("正在停止中.."));
    requestStop(false);
    return true;
}

void BatchToolsWindow::requestStop(bool cutNow)
{
    // The action loops poll m_stop between sites.
    m_stop = true;
    // A batch category read in progress is stopped through the shared flow as well.
    if (m_readingCategories)
        m_categoryRead->requestStop();
    // cutNow sets m_cut at once; otherwise the grace timer starts and m_cut follows after
    // kTransferGraceMs. A second graceful request neither restarts a running timer nor starts one
    // after a cut, so two clicks during a run leave one timer.
    if (cutNow)
        m_cut = true;
    else if (!m_cutTimer.isActive() && !m_cut)
        m_cutTimer.start();
}

void BatchToolsWindow::readCategoriesOfEditor()
{
    // Brackets the read so that requestStop forwards a stop to the flow only while it runs.
    m_readingCategories = true;
    m_categoryRead->readCategoryListOfEditor(true);
    m_readingCategories = false;
}

void BatchToolsWindow::beginAction(QAbstractButton* running)
{
    // Clears the previous action's stop state; stopping the timer keeps a leftover timeout from
    // cutting the new action.
    m_busy = true;
    m_stop = false;
    m_cut = false;
    m_cutTimer.stop();
    // The site list and every scope and action control except the running button are disabled, so
    // that button stays clickable as the stop control.
    m_window.siteListGroup()->setEnabled(false);
    for (const char* name : kLockedWhileBusy)
        if (QAbstractButton* b = button(name); b != running)
            b->setEnabled(false);
}

void BatchToolsWindow::endAction()
{
    // Re-enables everything beginAction disabled, the running button included, and stops the timer
    // so no pending cut fires after the action.
    for (const char* name : kLockedWhileBusy)
        button(name)->setEnabled(true);
    m_window.siteListGroup()->setEnabled(true);
    m_cutTimer.stop();
    m_busy = false;
}

void BatchToolsWindow::applyEditorTo(int row)
{
    // -1 means the editor was not applied; only on success is the editor's fingerprint stored as
    // the snapshot.
    if (m_window.applyEditor(true, row, true, true) != -1)
        m_window.sites().editorSnapshot = m_window.editorFingerprint().toStdString();
}

QString BatchToolsWindow::dialogText(const std::string& gb)
{
    // CRLF line ends become LF for the Qt dialogs.
    return toQ(gb).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

bool BatchToolsWindow::editKeptText(const char* keptIn, const QString& caption, const std::string& prompt,
                                    QString& text)
{
    TextDialogParams params;
    // Starts from the text kept in the hidden edit keptIn; on Ok the new text is stored back there
    // and returned through text.
    params.initialText = this->text(keptIn);
    params.prompt = dialogText(prompt);
    params.caption = caption;
    const TextDialogResult input = editTextDialog(this, params);
    // Cancel leaves both the kept text and text untouched.
    if (!input.ok)
        return false;
    qobject_cast<QPlainTextEdit*>(control(QString::fromUtf8(keptIn)))->setPlainText(input.text);
    text = input.text;
    return true;
}

void BatchToolsWindow::showText(const QString& caption, const std::string& text)
{
    TextDialogParams params;
    params.initialText = dialogText(text);
    params.caption = caption;
    // Shown for reading only, with no input; the dialog's result is ignored.
    params.inputMode = false;
    editTextDialog(this, params);
}

} // namespace sq
