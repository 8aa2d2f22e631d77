/*
 * Builds and drives the "站点状态" window and the undo confirmation dialog. refresh() reads SiteHealth
 * from the main window's sites and run directory, refills the table and reloads the run list from
 * PublishLedger; m_health is the shared state behind the table, the filter, the CSV export and the
 * live check. check() and undoChosenRun() copy the site list, hand the work to runOffUiThread and
 * then reread the state. Each table row keeps its main-window row index in column 0's UserRole,
 * which the filter and the double click use whatever the sort order.
 */
#include "ui/SiteHealthWindow.h"

#include "app/SiteList.h"
#include "engine/RunOptions.h"
#include "engine/SiteCheck.h"
#include "health/RunUndo.h"
#include "ledger/PublishLedger.h"
#include "support/TextModel.h"
#include "ui/MainWindow.h"
#include "ui/OffUiThread.h"
#include "ui/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace sq {

namespace {

// Fifteen headers; their order must match the cells vector built in fillTable, cell for cell.
const QStringList kColumns = {"站点",     "问题",   "最近登录成功", "最近失败", "失败原因", "最近发布", "今日",
                              "近7日",    "总发布", "上次失败",     "上次不明", "连续失败", "疑似锁定至", "滴灌",
                              "检查"};

std::filesystem::path runDirOf(const MainWindow& w)
{
    return std::filesystem::path(w.runDir().toStdString());
}

// Read-only, with the full text as tooltip so narrowed columns stay readable.
QTableWidgetItem* textItem(const std::string& internal)
{
    auto* item = new QTableWidgetItem(toQ(internal));
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setToolTip(item->text());
    return item;
}

// Stores the int itself rather than text, so sorting is numeric: 10 sorts after 9, not before it
// as "10" would.
QTableWidgetItem* numberItem(int value)
{
    auto* item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, value);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// A copy of the list that a worker thread may read while the window's list is edited.
void copyInto(const SiteList& list, SiteList& copy)
{
    // Appends to copy, so copy starts empty for an exact duplicate.
    for (int i = 0; i < list.count(); ++i)
        copy.append(list.at(i));
}

} // namespace

// Shows the plan's article and site counts over the plan's full description; "取消" is the default
// button, so Enter does not delete.
UndoConfirmDialog::UndoConfirmDialog(const UndoPlan& plan, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("撤回运行"));
    setObjectName(QStringLiteral("撤回确认窗口"));
    resize(620, 420);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("以下 %1 篇文章将从 %2 个站点上删除，并在发布记录中标为已撤回；"
                                            "已删除的文章文件会从副本放回文章目录，以后的运行可以再次发布。")
                                 .arg(plan.articleCount())
                                 .arg(plan.sites.size()),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* list = new QPlainTextEdit(toQ(describeUndoPlan(plan)), this);
    list->setObjectName(QStringLiteral("撤回清单"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(list, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* go = buttons->addButton(QStringLiteral("删除并撤回"), QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("按钮确认撤回"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

SiteHealthWindow* SiteHealthWindow::install(MainWindow& window)
{
    auto* health = new SiteHealthWindow(window);
    // Only the "站点状态" request opens this window; other tool names are ignored. health is the
    // context object, so the connection goes when the window does.
    connect(&window, &MainWindow::toolWindowRequested, health, [health](const QString& name) {
        if (name == QStringLiteral("站点状态"))
            health->open();
    });
    return health;
}

// Qt::Window makes it a separate top-level window while still owned by, and destroyed with, the
// main window.
SiteHealthWindow::SiteHealthWindow(MainWindow& window) : QWidget(&window, Qt::Window), m_window(window)
{
    setWindowTitle(QStringLiteral("站点状态"));
    setObjectName(QStringLiteral("站点状态窗口"));
    resize(1100, 520);
    // The default confirmation runs the dialog modally; only "删除并撤回" returns Accepted and thus
    // true.
    m_confirm = [this](const UndoPlan& plan) { return UndoConfirmDialog(plan, this).exec() == QDialog::Accepted; };
    buildUi();
}

void SiteHealthWindow::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_problemsOnly = new QCheckBox(QStringLiteral("只看有问题的站点"), this);
    m_problemsOnly->setObjectName(QStringLiteral("选择框只看有问题"));
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    m_check = new QPushButton(QStringLiteral("检查"), this);
    m_check->setToolTip(QStringLiteral("登录每个勾选的站点，确认分类和文章目录（会访问站点）"));
    auto* exportButton = new QPushButton(QStringLiteral("导出CSV"), this);
    top->addWidget(m_problemsOnly);
    top->addStretch(1);
    top->addWidget(refresh);
    top->addWidget(m_check);
    top->addWidget(exportButton);
    outer->addLayout(top);

    m_table = new QTableWidget(0, kColumns.size(), this);
    m_table->setObjectName(QStringLiteral("站点状态表"));
    m_table->setHorizontalHeaderLabels(kColumns);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSortingEnabled(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    outer->addWidget(m_table, 1);

    m_summary = new QLabel(this);
    outer->addWidget(m_summary);

    auto* undoRow = new QHBoxLayout;
    undoRow->addWidget(new QLabel(QStringLiteral("运行："), this));
    m_runs = new QComboBox(this);
    m_runs->setObjectName(QStringLiteral("组合框运行"));
    m_runs->setMinimumWidth(360);
    undoRow->addWidget(m_runs);
    m_undo = new QPushButton(QStringLiteral("撤回这次运行..."), this);
    m_undo->setObjectName(QStringLiteral("按钮撤回运行"));
    m_undo->setToolTip(QStringLiteral("删除这次运行发布到各站点的文章，并放回文章文件"));
    undoRow->addWidget(m_undo);
    undoRow->addStretch(1);
    outer->addLayout(undoRow);

    // The window reads its state anew each time; none of it belongs to the main window's settings.
    for (QWidget* c : std::initializer_list<QWidget*>{m_problemsOnly, m_runs, m_table})
        c->setProperty("persist", QStringLiteral("禁止保存"));
    connect(m_problemsOnly, &QCheckBox::toggled, this, [this](bool on) { setProblemsOnly(on); });
    connect(refresh, &QPushButton::clicked, this, [this] { this->refresh(); });
    connect(m_check, &QPushButton::clicked, this, [this] { check(); });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path = prompter().saveFile(this, QStringLiteral("导出站点状态"), QStringLiteral("CSV 文件|*.csv"),
                                                 QStringLiteral("csv"));
        if (!path.isEmpty() && !exportCsv(path))
            prompter().message(this, QStringLiteral("写不进去：") + path, windowTitle(), PromptIcon::Warning);
    });
    connect(m_undo, &QPushButton::clicked, this, [this] { undoChosenRun(); });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const QTableWidgetItem* item = m_table->item(row, 0);
        if (!item)
            return;
        // The main-window row comes from the item's UserRole, not from the table row, so it stays
        // right after sorting.
        m_window.clickRow(item->data(Qt::UserRole).toInt());
        m_window.bringToFront(&m_window);
    });
}

void SiteHealthWindow::open()
{
    // Rereading before showing means the window never opens on stale data.
    refresh();
    m_window.bringToFront(this);
}

void SiteHealthWindow::refresh()
{
    m_health = readSiteHealth(m_window.sites(), runDirOf(m_window));
    fillTable();
    readRuns();
}

void SiteHealthWindow::fillTable()
{
    // With sorting on, each insert could reorder rows while they are being filled and put later
    // cells into the wrong row; it is restored once all rows are in.
    m_table->setSortingEnabled(false);
    m_table->setRowCount(0);
    int ticked = 0, troubled = 0;
    for (const SiteHealthRow& r : m_health.rows) {
        // Both counts cover only ticked sites; an unticked site with problems is listed in a paler
        // red but not counted.
        ticked += r.ticked ? 1 : 0;
        troubled += r.ticked && r.hasProblem() ? 1 : 0;
        const int at = m_table->rowCount();
        m_table->insertRow(at);
        QStringList problems;
        for (const std::string& p : r.problems)
            problems << toQ(p);
        auto* site = textItem(r.label);
        // The site's row in the main window's list, used by the filter and the double click.
        site->setData(Qt::UserRole, r.row);
        site->setCheckState(r.ticked ? Qt::Checked : Qt::Unchecked);
        // The tick mirrors the main list's state and cannot be changed here.
        site->setFlags(site->flags() & ~Qt::ItemIsUserCheckable);
        auto* problem = new QTableWidgetItem(problems.isEmpty() ? QStringLiteral("正常") : problems.join(QStringLiteral("；")));
        problem->setFlags(problem->flags() & ~Qt::ItemIsEditable);
        if (!problems.isEmpty())
            problem->setForeground(r.ticked ? QColor(0xc0, 0x20, 0x20) : QColor(0x90, 0x70, 0x70));
        problem->setToolTip(problem->text());
        const std::vector<QTableWidgetItem*> cells = {
            site, problem, textItem(r.lastLoginOk), textItem(r.lastFailure), textItem(r.lastFailureReason),
            textItem(r.lastPublished), numberItem(r.publishedToday), numberItem(r.published7Days),
            numberItem(r.publishedTotal), numberItem(r.lastRunFailed), numberItem(r.lastRunUnclear),
            numberItem(r.failureStreak), textItem(r.lockedUntil), textItem(r.dripText()),
            textItem(r.liveCheck)};
        for (int c = 0; c < static_cast<int>(cells.size()); ++c)
            m_table->setItem(at, c, cells[static_cast<std::size_t>(c)]);
        // The filter is applied as rows are made, so a refill keeps the current filter.
        m_table->setRowHidden(at, m_problemsOnly->isChecked() && !r.hasProblem());
    }
    m_table->setSortingEnabled(true);
    m_table->resizeColumnsToContents();
    // Long problem and reason texts stay readable in their tooltips; the other columns stay in view.
    for (const int column : {1, 4})
        m_table->setColumnWidth(column, std::min(m_table->columnWidth(column), column == 1 ? 300 : 160));
    // For example 5 ticked sites of which 2 have problems give "勾选的 5 个站点中有 2 个有问题。" followed by
    // the health notes.
    m_summary->setText(QStringLiteral("勾选的 %1 个站点中有 %2 个有问题。%3")
                           .arg(ticked)
                           .arg(troubled)
                           .arg(toQ(m_health.notes)));
}

void SiteHealthWindow::setProblemsOnly(bool on)
{
    // The toggled signal calls this again with the same value; that call finds the box already set
    // and only reapplies the hiding, so it does not loop.
    if (m_problemsOnly->isChecked() != on)
        m_problemsOnly->setChecked(on); // comes back through toggled
    for (int at = 0; at < m_table->rowCount(); ++at) {
        // Problems are looked up by the stored row index, not by table position; an index outside
        // m_health.rows counts as no problem and is hidden while the filter is on.
        const int row = m_table->item(at, 0)->data(Qt::UserRole).toInt();
        const bool problem = row >= 0 && row < static_cast<int>(m_health.rows.size()) &&
                             m_health.rows[static_cast<std::size_t>(row)].hasProblem();
        m_table->setRowHidden(at, on && !problem);
    }
}

void SiteHealthWindow::readRuns()
{
    // Cleared first so a missing or unreadable ledger leaves no runs from a previous read.
    m_runs->clear();
    PublishLedger ledger;
    const std::filesystem::path dir = runDirOf(m_window);
    std::error_code ec;
    // The existence test comes first, so open() is never tried when the ledger file is absent;
    // either failure just disables undo.
    if (!std::filesystem::exists(dir / toUtf8(PublishLedger::fileName()), ec) || !ledger.open(dir)) {
        m_undo->setEnabled(false);
        return;
    }
    const auto runs = ledger.runs();
    // Runs are listed in the reverse of the order ledger.runs() returns them; each item shows the
    // start text, posted count and id, and carries the id as its data.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        int posted = 0;
        // Only attempts in the Posted state count toward the shown number.
        for (const LedgerAttempt& a : ledger.attemptsOfRun(it->first))
            posted += a.state == LedgerState::Posted ? 1 : 0;
        m_runs->addItem(QStringLiteral("%1 开始，发布 %2 篇（%3）").arg(toQ(it->second)).arg(posted).arg(toQ(it->first)),
                        toQ(it->first));
    }
    // Undo stays disabled when the ledger lists no runs.
    m_undo->setEnabled(m_runs->count() > 0);
}

void SiteHealthWindow::check()
{
    // The worker reads this copy while the main window's list may change.
    SiteList sites;
    copyInto(m_window.sites(), sites);
    const std::filesystem::path dir = runDirOf(m_window);
    SiteCheckOptions options;
    // Concurrency comes from the saved run options, the same setting a group update uses.
    options.concurrency = loadRunOptions(m_window.store()).concurrentSites;
    std::vector<SiteCheckResult> results;
    std::atomic<bool> stop{false};
    options.stop = &stop;
    m_check->setEnabled(false);
    m_check->setText(QStringLiteral("检查中.."));
    // The lambda captures locals by reference, which holds because the results are read only after
    // runOffUiThread returns.
    runOffUiThread([&] { results = checkSites(sites, dir, options); }, &stop);
    m_check->setText(QStringLiteral("检查"));
    m_check->setEnabled(true);
    // Health is reread from the current list so live results join fresh rows; a result whose row
    // is out of range is dropped.
    m_health = readSiteHealth(m_window.sites(), dir);
    for (const SiteCheckResult& r : results)
        if (r.row >= 0 && r.row < static_cast<int>(m_health.rows.size()))
            addLiveCheck(m_health.rows[static_cast<std::size_t>(r.row)], r.ok, r.problem);
    fillTable();
}

bool SiteHealthWindow::exportCsv(const QString& path)
{
    // QSaveFile replaces the target only on commit, so a failed export leaves any earlier file as
    // it was; open or commit failure returns false.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string csv = siteHealthCsv(m_health);
    file.write(csv.data(), static_cast<qint64>(csv.size()));
    return file.commit();
}

void SiteHealthWindow::undoChosenRun()
{
    // An empty run list gives an empty id, which takes the failure branch below.
    const std::string runId = m_runs->currentData().toString().toStdString();
    const std::filesystem::path dir = runDirOf(m_window);
    PublishLedger ledger;
    if (runId.empty() || !ledger.open(dir)) {
        prompter().message(this, QStringLiteral("发布记录打不开（%1）：站群更新正在进行时不能撤回。").arg(toQ(fromUtf8(ledger.error()))),
                           windowTitle(), PromptIcon::Warning);
        return;
    }
    SiteList sites;
    copyInto(m_window.sites(), sites);
    // A plan with a problem stops here with a message, before the confirmation is ever shown.
    UndoPlan plan = planUndo(ledger, sites, runId);
    if (!plan.problem.empty()) {
        prompter().message(this, toQ(plan.problem), windowTitle(), PromptIcon::Information);
        return;
    }
    // m_confirm is the dialog unless setUndoConfirmation replaced it; false leaves everything
    // untouched.
    if (!m_confirm(plan))
        return;
    // Disabled while the undo runs so no second undo can start from this button.
    m_undo->setEnabled(false);
    m_undo->setText(QStringLiteral("撤回中.."));
    std::atomic<bool> stop{false};
    // plan, ledger, sites and dir are locals captured by reference; they must stay alive until
    // runOffUiThread returns.
    runOffUiThread([&] { executeUndo(plan, ledger, sites, dir, {}, &stop); }, &stop);
    // Closing the ledger before refresh() lets readRuns open it again.
    ledger.close();
    m_undo->setText(QStringLiteral("撤回这次运行..."));
    m_undo->setEnabled(true);
    prompter().message(this, toQ(describeUndoResult(plan)), QStringLiteral("撤回结果"), PromptIcon::Information);
    // The result is shown first, then health and the run list are reread to reflect the deletions.
    refresh();
}

} // namespace sq
