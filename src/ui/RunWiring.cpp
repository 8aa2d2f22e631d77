/*
 * Builds the group-update machinery around the main window and keeps it in step with the window's
 * controls. The constructor creates the log window, a Qt sink, the run controller and the progress
 * view, then reads every option once. install then connects the controls so that any option change
 * rereads all options into the shared RunOptions and the per-server request limit. Start clicks go
 * through toggle, which saves profiles and options before the controller starts. The controller's
 * reports come back through the sink's relay and are handled in onRunState and onRunFinished,
 * which lock or unlock controls, apply results to the site list and take the end action.
 */
#include "ui/RunWiring.h"

#include "app/ProfileFields.h"
#include "cms/CmsSite.h"
#include "engine/RunController.h"
#include "net/HttpEngine.h"
#include "support/TextModel.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/Prompter.h"
#include "ui/QtRunSink.h"
#include "ui/RunProgressView.h"
#include "ui/ShutdownCountdown.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include <algorithm>
#include <filesystem>

namespace sq {

namespace {

// Controls that stay disabled while a group update runs.
const char* const kRunLockedControls[] = {
    "单选框同步循环", "单选框先后独立", "按钮导入", "按钮导出", "按钮上移", "按钮下移",        "按钮站点全选",
    "按钮站点不选",   "按钮站点反选",   "按钮添加", "按钮删除", "按钮清空", "按钮读取分类列表",
    "按钮检查站点",   "选择框预览不发布"};

// A change to any one of these controls, or of the edits below, rereads every option through
// refreshOptions, not only the one that changed.
const char* const kOptionButtons[] = {"单选框同步循环",       "单选框先后独立",       "选择框全局更新数量",
                                      "选择框失败时重复尝试", "选择框按读入顺序发布", "选择框完成关机",
                                      "选择框不重复发布",     "选择框预览不发布"};
const char* const kOptionEdits[] = {"编辑框循环间隔", "编辑框同时站点数", "编辑框全局更新数量"};

// Looks a control up by its object name and returns nullptr when no control has that name or it is
// not a T, so callers whose control may be absent test the result.
template <class T = QWidget> T* find(const MainWindow& w, const char* name)
{
    return qobject_cast<T*>(w.control(QString::fromUtf8(name)));
}

// An absent control, or one that is not a button, reads as unticked.
bool ticked(const MainWindow& w, const char* name)
{
    auto* b = find<QAbstractButton>(w, name);
    return b && b->isChecked();
}

// Returns an empty string when the edit is absent, so the numeric options read from it then parse
// as 0.
QString text(const MainWindow& w, const char* name)
{
    auto* e = find<QLineEdit>(w, name);
    return e ? e->text().trimmed() : QString();
}

} // namespace

// The wiring's QObject parent is the window, so the window deletes it; the returned pointer does
// not own it.
RunWiring* RunWiring::install(MainWindow& window)
{
    auto* wiring = new RunWiring(window);
    wiring->connectControls();
    return wiring;
}

RunWiring::RunWiring(MainWindow& window) : QObject(&window), m_window(window)
{
    m_log = new LogWindow(window.store(), window.platform(), window.runDir(), &window);
    window.setLogWindow(m_log);
    m_log->openBeside(&window, window.siteList());
    // Order matters: the controller holds the sink and m_options by reference, so both exist
    // first, and the progress view reads the controller's progress model, so it comes last.
    m_sink = std::make_unique<QtRunSink>(this);
    m_controller = std::make_unique<RunController>(
        window.sites(), &window.store(), std::filesystem::path(window.runDir().toStdString()), m_options, *m_sink);
    m_progressView = new RunProgressView(m_controller->progress(), window.siteList(), window.centralWidget(), this);
    // Fills m_options and the server limit from the controls before any signal is connected.
    refreshOptions();
}

RunWiring::~RunWiring()
{
    // The controller stops and joins the run before the sink goes.
    m_controller.reset();
}

RunOptionValues RunWiring::readOptions(const MainWindow& w)
{
    RunOptionValues v;
    v.independentMode = ticked(w, "单选框先后独立");
    v.cycleIntervalSeconds = text(w, "编辑框循环间隔").toFloat();
    // A blank or zero count becomes 1: "" gives toInt 0, and max(1, 0) is 1.
    v.concurrentSites = std::max(1, text(w, "编辑框同时站点数").toInt());
    v.globalCountOn = ticked(w, "选择框全局更新数量");
    v.globalCount = text(w, "编辑框全局更新数量").toInt();
    v.retry = ticked(w, "选择框失败时重复尝试");
    v.readOrder = ticked(w, "选择框按读入顺序发布");
    v.shutdownWhenDone = ticked(w, "选择框完成关机");
    v.noRepeat = ticked(w, "选择框不重复发布");
    // Without the spin box, serverRequests keeps RunOptionValues' default.
    if (auto* perServer = find<QSpinBox>(w, "编辑框每台服务器同时请求数"))
        v.serverRequests = perServer->value();
    v.dryRun = ticked(w, "选择框预览不发布");
    v.webhookUrl = fromQ(text(w, "编辑框通知网址"));
    return v;
}

void RunWiring::refreshOptions()
{
    const RunOptionValues values = readOptions(m_window);
    // The controller reads this same object, so set is how new values reach later runs.
    m_options.set(values);
    // The batch tools' requests share the limit with the runs'.
    HttpEngine::setServerLimit(values.serverRequests);
}

bool RunWiring::running() const
{
    return m_controller->isRunning();
}

// When a run is active, nothing is saved and the controller's toggle requests the stop.
void RunWiring::toggle(bool startedByScheduler)
{
    if (!m_controller->isRunning()) {
        // The editor's profile and the options are written here, on the UI thread, before the run
        // reads the profiles.
        m_window.saveAll(false);
        refreshOptions();
    }
    // Marks are fixed from the click on, not only once the queued start report arrives.
    if (m_controller->toggle(startedByScheduler))
        m_window.setRunActive(true);
}

void RunWiring::stopAndWait()
{
    m_controller->requestStop();
    m_controller->wait();
    // applyResults comes after wait so the finished run's results are on the site list before the
    // window goes; aboutToQuit calls this.
    m_controller->applyResults();
}

void RunWiring::connectControls()
{
    MainWindow& w = m_window;
    for (const char* name : kOptionButtons)
        if (auto* b = find<QAbstractButton>(w, name))
            connect(b, &QAbstractButton::toggled, this, [this] { refreshOptions(); });
    for (const char* name : kOptionEdits)
        if (auto* e = find<QLineEdit>(w, name))
            connect(e, &QLineEdit::textChanged, this, [this] { refreshOptions(); });
    if (auto* perServer = find<QSpinBox>(w, "编辑框每台服务器同时请求数"))
        connect(perServer, &QSpinBox::valueChanged, this, [this] { refreshOptions(); });
    if (auto* access = find<QComboBox>(w, "组合框访问方式")) {
        // The access mode is applied once from the current index, then again on every index
        // change; the lambda captures nothing and acts through a free function.
        setAdminAccessMode(accessModeFromIndex(access->currentIndex()));
        connect(access, &QComboBox::currentIndexChanged, this,
                [](int index) { setAdminAccessMode(accessModeFromIndex(index)); });
    }
    if (auto* proxy = find<QLineEdit>(w, "编辑框代理服务器")) {
        const auto apply = [](const QString& text) { HttpEngine::setProxy(text.trimmed().toStdString()); };
        // The proxy follows the same pattern: it is applied at once from the trimmed text, then on
        // every text change.
        apply(proxy->text());
        connect(proxy, &QLineEdit::textChanged, this, apply);
    }
    connectEditNotice();

    // Unlike the optional controls above, the start, stop and log buttons are used without a null
    // test, so the window must have them.
    connect(find<QAbstractButton>(w, "按钮开始更新"), &QAbstractButton::clicked, this, [this] { toggle(false); });
    // This stops only the site at the list's current index, not the whole run.
    connect(find<QAbstractButton>(w, "按钮停止更新"), &QAbstractButton::clicked, this,
            [this] { m_controller->stopSite(m_window.sites().currentIndex); });
    auto* logButton = find<QAbstractButton>(w, "按钮查看日志");
    // The caption is reset on every close, whichever path closed the window.
    connect(m_log, &LogWindow::closed, this, [logButton] { logButton->setText(QStringLiteral("查看日志")); });

    RunSinkRelay* relay = m_sink->relay();
    connectLogWindow(relay, m_log);
    connect(relay, &RunSinkRelay::logFileOpened, this, [this, logButton] {
        m_window.bringToFront(m_log);
        logButton->setText(QStringLiteral("关闭日志"));
        // bringToFront lets pending events run: a short scheduled run may have ended meanwhile.
        if (m_closeLogWhenShown)
            m_log->close();
    });
    connect(relay, &RunSinkRelay::runStateChanged, this, [this](RunState s) { onRunState(s); });
    // Only Qt::ItemIsEnabled is toggled on the row, so its other flags stay, and a row past the
    // end of the list is ignored.
    connect(relay, &RunSinkRelay::siteRowEnabled, this, [this](int row, bool enabled) {
        if (QListWidgetItem* item = m_window.siteList()->item(row))
            item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
    });
    connect(relay, &RunSinkRelay::stopSiteButtonEnabled, this,
            [this](bool enabled) { find<QWidget>(m_window, "按钮停止更新")->setEnabled(enabled); });
    connect(relay, &RunSinkRelay::customTitlesSaved, this, [this](int row, const QString& titles) {
        // The results are applied first, so the site list holds the new titles before the editor's
        // button is updated.
        m_controller->applyResults();
        // The editor keeps a list's text on its button; the shown profile gets the new list.
        if (row == m_window.sites().shownIndex)
            if (QWidget* b = find<QWidget>(m_window, "按钮输入标题列表"))
                b->setProperty("tag", titles);
    });
    connect(relay, &RunSinkRelay::runFinished, this, [this](const RunSummary& s) { onRunFinished(s); });

    // Leaving the program stops the run first: its threads use the window's site list and store.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { stopAndWait(); });
}

void RunWiring::connectEditNotice()
{
    // What the user does in the editor (typing, ticking, choosing, opening a list) counts; what the
    // window does to show a profile does not.
    const auto edited = [this] { noteEditDuringRun(); };
    // textEdited, clicked and activated are emitted only for user actions, unlike textChanged,
    // toggled or currentIndexChanged; controls of other types are not connected.
    for (const ProfileField& field : profileFields()) {
        for (const std::string& name : field.controls) {
            QWidget* c = m_window.control(toQ(name));
            if (auto* e = qobject_cast<QLineEdit*>(c))
                connect(e, &QLineEdit::textEdited, this, edited);
            else if (auto* b = qobject_cast<QAbstractButton*>(c))
                connect(b, &QAbstractButton::clicked, this, edited);
            else if (auto* box = qobject_cast<QComboBox*>(c))
                connect(box, &QComboBox::activated, this, edited);
        }
    }
}

void RunWiring::noteEditDuringRun()
{
    // Edits made while idle give no notice, and at most one notice is given per run; onRunState
    // clears the flag when a run state other than Idle or Stopping arrives.
    if (!m_controller->isRunning() || m_editNoticeShown)
        return;
    m_editNoticeShown = true;
    prompter().message(&m_window, QStringLiteral("站群更新正在进行：对站点配置的修改将从下一次更新开始生效。"),
                       MainWindow::programName(), PromptIcon::Information);
}

void RunWiring::onRunState(RunState state)
{
    auto* start = find<QAbstractButton>(m_window, "按钮开始更新");
    const bool idle = state == RunState::Idle;
    if (state == RunState::Running) {
        m_closeLogWhenShown = false;
        m_progressView->runStarted();
    } else if (idle) {
        m_progressView->runEnded();
    }
    start->setText(state == RunState::Running    ? QStringLiteral("停止站群更新")
                   : state == RunState::Stopping ? QStringLiteral("正在停止中..")
                                                 : QStringLiteral("开始站群更新"));
    // Stopping changes only the caption: controls stay locked and results stay unapplied until
    // Idle arrives.
    if (state == RunState::Stopping)
        return;
    // The run's results reach the list before its rows can be moved or removed again.
    if (idle)
        m_controller->applyResults();
    else
        m_editNoticeShown = false;
    // Every locked control is enabled exactly when the run is idle; names missing from the window
    // are skipped.
    for (const char* name : kRunLockedControls)
        if (QWidget* c = find<QWidget>(m_window, name))
            c->setEnabled(idle);
    m_window.setRunActive(!idle);
    m_window.setStopSiteButtonShown(!idle);
    if (!idle) {
        const int row = m_window.sites().currentIndex;
        QListWidgetItem* item = m_window.siteList()->item(row);
        // The stop-site button starts enabled only if the current row is checked; later
        // siteRowEnabled and stopSiteButtonEnabled reports change it.
        find<QWidget>(m_window, "按钮停止更新")->setEnabled(item && item->checkState() == Qt::Checked);
    }
}

void RunWiring::onRunFinished(const RunSummary& summary)
{
    switch (summary.action) {
    case RunEndAction::ShowMessage:
        // The Warning icon is used when the ledger reported a failure or any site failed or ended
        // unclear; for example, failedTotal 0 and unclearTotal 2 give Warning.
        prompter().message(&m_window, toQ(summary.message), MainWindow::programName(),
                           summary.ledgerFailure.empty() && summary.failedTotal + summary.unclearTotal == 0
                               ? PromptIcon::Information
                               : PromptIcon::Warning);
        break;
    case RunEndAction::ShutdownCountdown:
        ShutdownCountdown::openCountdown(m_window.platform(), &m_window);
        break;
    case RunEndAction::CloseLogWindow:
        m_closeLogWhenShown = true; // also when the window is still to be shown for this run
        if (m_log->isVisible())
            m_log->close(); // also resets the log button through closed()
        break;
    }
    // runEnded is emitted after the end action, whichever action it was.
    emit runEnded(summary);
}

} // namespace sq
