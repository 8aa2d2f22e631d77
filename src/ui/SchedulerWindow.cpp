/*
 * Shows a list of time points and, while its task runs, starts a group update each time a ticked
 * point comes due. The constructor builds the controls, connects them, then loads the points file
 * and stored options. A precise timer drives tick, which asks the ScheduleTask whether a point
 * fired, given whether a run is in progress, and then calls the start hook. Point edits go through
 * the point list and then refill the list widget, with m_rebuilding raised so that the widget's
 * change signals do not write back into the points. Closing saves the points and options, marks
 * the main settings dirty when controls changed, and deletes the window unless the task is still
 * active.
 */
#include "ui/SchedulerWindow.h"

#include "app/Platform.h"
#include "app/SettingsFile.h"
#include "scheduler/ScheduleClock.h"
#include "scheduler/TimePoint.h"
#include "support/TextModel.h"
#include "ui/ControlPersistence.h"
#include "ui/MainWindow.h"
#include "ui/Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace sq {

namespace {

// The task button shows these three captions for the Stopped, Running and Stopping states; the
// help caption returns when the task ends.
const char* const kStartCaption = "开始任务";
const char* const kStopCaption = "停止任务";
const char* const kStoppingCaption = "停止中..";
const char* const kHelpCaption = "使用前必看";
// The argument the desktop session passes to the program it starts at log-on.
const char* const kLogonArgument = "jhrw";

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Sets the object name and returns the same widget, so a widget is created and named in one
// expression.
template <class T> T* named(T* w, const char* name)
{
    w->setObjectName(q(name));
    return w;
}

std::string key(const char* utf8)
{
    return fromQ(q(utf8));
}

// Keeps only the date; the time of day is dropped.
QDate toQDate(const DateTime& t)
{
    return QDate(t.year, t.month, t.day);
}

} // namespace

// A null clock falls back to the system clock, and m_task is built on whichever clock is kept.
SchedulerWindow::SchedulerWindow(MainWindow& main, ScheduledRuns runs, std::shared_ptr<const ScheduleClock> clock)
    : m_main(main), m_runs(std::move(runs)),
      m_clock(clock ? std::move(clock) : std::make_shared<const SystemScheduleClock>()), m_task(*m_clock)
{
    setObjectName(q("计划任务"));
    setWindowTitle(q("计划任务 - 在指定时间点自动“开始站群更新”"));
    // A small one-second timer that should not drift into the next second.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(ScheduleTask::tickMs);
    // Controls exist before they are connected, and loading comes after both; setChecked does not
    // emit clicked, so loading writes no option back.
    buildUi();
    connectUi();
    loadState();
}

SchedulerWindow::~SchedulerWindow() = default;

void SchedulerWindow::buildUi()
{
    m_dateCheck = named(new QCheckBox(q("日期："), this), "选择框日期");
    m_date = named(new QDateEdit(this), "日期框");
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_time = named(new QLineEdit(QStringLiteral("12:12:12"), this), "编辑框时间");
    auto* readNow = named(new QPushButton(q("<< 读当前时间"), this), "按钮读当前时间");
    m_list = named(new QListWidget(this), "选择列表框时间点");
    auto* add = named(new QPushButton(q("添加时间点"), this), "按钮添加时间点");
    auto* modify = named(new QPushButton(q("修改"), this), "按钮修改");
    auto* remove = named(new QPushButton(q("删除时间点"), this), "按钮删除时间点");
    auto* clear = named(new QPushButton(q("清空时间点"), this), "按钮清空时间点");
    m_autoStart = named(new QCheckBox(q("启动软件时开始任务"), this), "选择框启动软件时开始任务");
    m_logon = named(new QCheckBox(q("开机自动启动本软件"), this), "选择框开机自动启动本软件");
    m_help = named(new QPushButton(q(kHelpCaption), this), "按钮帮助");
    m_taskButton = named(new QPushButton(q(kStartCaption), this), "按钮开始任务");
    // The help button shows two lines when a point fires.
    m_help->setMinimumHeight(m_help->fontMetrics().lineSpacing() * 2 + 12);
    m_taskButton->setMinimumHeight(m_help->minimumHeight());

    auto* entry = new QHBoxLayout;
    entry->addWidget(m_dateCheck);
    entry->addWidget(m_date);
    entry->addWidget(m_time, 1);
    entry->addWidget(readNow);

    auto* edits = new QVBoxLayout;
    for (QPushButton* b : {add, modify, remove, clear})
        edits->addWidget(b);
    edits->addStretch(1);
    edits->addWidget(m_autoStart);
    edits->addWidget(m_logon);

    auto* middle = new QHBoxLayout;
    middle->addWidget(m_list, 1);
    middle->addLayout(edits);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_help, 1);
    bottom->addWidget(m_taskButton, 1);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(entry);
    outer->addLayout(middle, 1);
    outer->addLayout(bottom);
    resize(460, 360);

    connect(readNow, &QPushButton::clicked, this, [this] { readCurrentTime(); });
    connect(add, &QPushButton::clicked, this, [this] { addPoint(); });
    connect(modify, &QPushButton::clicked, this, [this] { modifyPoint(); });
    connect(remove, &QPushButton::clicked, this, [this] { deletePoint(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearPoints(); });
}

void SchedulerWindow::connectUi()
{
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    connect(m_taskButton, &QPushButton::clicked, this, [this] { toggleTask(); });
    connect(m_help, &QPushButton::clicked, this, [this] { showHelp(); });
    // The date edit is usable only while the date check is ticked.
    connect(m_dateCheck, &QCheckBox::toggled, m_date, &QWidget::setEnabled);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // m_rebuilding is a counter raised around changes made by code; while it is above zero,
        // row and check changes are ignored.
        if (!m_rebuilding)
            showPoint(row);
    });
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // A user's tick goes straight to the point list; during a rebuild, each new item's check
        // state would otherwise be written back into the points.
        if (!m_rebuilding)
            m_points.setTicked(m_list->row(item), item->checkState() == Qt::Checked);
    });
    // The auto-start option is stored as soon as it is clicked, not only on save.
    connect(m_autoStart, &QCheckBox::clicked, this, [this](bool on) {
        SettingsStore& store = m_main.store();
        store.selectSection(sectionBasic());
        store.writeBool(key("自动开启计划任务"), on);
    });
    connect(m_logon, &QCheckBox::clicked, this, [this](bool on) { onLogonClicked(on); });
}

void SchedulerWindow::loadState()
{
    // Points are loaded from the schedule file in the program's run directory.
    m_points.load(scheduleFilePath(std::filesystem::path(m_main.runDir().toStdString())));
    rebuildList();
    SettingsStore& store = m_main.store();
    store.selectSection(sectionBasic());
    m_autoStart->setChecked(store.readBool(key("自动开启计划任务"), false));
    // The entry on disk decides, not the stored option: it may have been removed (or made) outside.
    m_logon->setChecked(m_main.platform().startsAtLogon());
    loadCheckBox(store, m_dateCheck);
    // The date box starts at today's date by the schedule clock.
    m_date->setDate(toQDate(m_clock->now()));
    m_date->setEnabled(m_dateCheck->isChecked());
    // This is the fingerprint of every control after loading; closeEvent compares against it to
    // detect changes.
    m_snapshot = persistControls(this, PersistMode::Fingerprint, nullptr, QString());
}

void SchedulerWindow::rebuildList()
{
    // clear and each setCheckState would otherwise reach the currentRowChanged and itemChanged
    // handlers.
    ++m_rebuilding;
    m_list->clear();
    for (const TimePoint& p : m_points.points()) {
        auto* item = new QListWidgetItem(toQ(p.text), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(p.ticked ? Qt::Checked : Qt::Unchecked);
    }
    --m_rebuilding;
}

void SchedulerWindow::savePointsAndOptions()
{
    m_points.save(scheduleFilePath(std::filesystem::path(m_main.runDir().toStdString())));
    SettingsStore& store = m_main.store();
    SettingsStore::BatchScope batch(store);
    store.selectSection(sectionBasic());
    store.writeBool(key("自动开启计划任务"), m_autoStart->isChecked());
    // The stored value is whatever the box shows, and loadState took that from the platform's
    // actual entry.
    store.writeBool(key("开机自动启动本软件"), m_logon->isChecked());
    saveCheckBox(store, m_dateCheck);
}

// --- the task

void SchedulerWindow::toggleTask()
{
    // Starting saves the points first, so the task runs on what is on disk. Stopping takes two
    // steps: Running becomes Stopping here, and a later tick reports ended and resets the button
    // and timer.
    switch (m_task.state()) {
    case TaskState::Stopped:
        savePointsAndOptions();
        m_task.start();
        m_taskButton->setText(q(kStopCaption));
        m_timer.start();
        break;
    case TaskState::Running:
        m_task.requestStop();
        m_taskButton->setText(q(kStoppingCaption));
        break;
    case TaskState::Stopping:
        break; // the next tick ends it
    }
}

// Does nothing unless the task is stopped, so an auto-start never turns an active task into a stop
// request.
void SchedulerWindow::startTask()
{
    if (m_task.state() == TaskState::Stopped)
        toggleTask();
}

void SchedulerWindow::tick()
{
    // A missing inProgress hook counts as no run in progress.
    const ScheduleTask::Tick t = m_task.tick(m_points, m_runs.inProgress && m_runs.inProgress());
    if (t.ended) {
        m_taskButton->setText(q(kStartCaption));
        m_help->setText(q(kHelpCaption));
        m_timer.stop();
    }
    // The box shows the clock, except while the user types a time into it (or has typed one that is
    // not yet added): that text stays until it is added, replaced or a point is shown.
    if (!m_time->hasFocus() && !m_time->isModified())
        m_time->setText(toQ(formatTime(TimeClockOnly, {}, t.now)));
    // A negative startIndex means no point fired on this tick; otherwise it indexes m_points.
    if (t.startIndex < 0)
        return;
    // The fired point stays on the help button until another fires or the task ends.
    m_help->setText(q("到点更新\n") + toQ(m_points.at(t.startIndex).text));
    QApplication::beep();
    // Without a start hook, a due point only beeps and shows its text.
    if (m_runs.start)
        m_runs.start();
}

// --- editing

QString SchedulerWindow::boxesText() const
{
    std::optional<DateTime> date;
    // Without the date tick, date stays empty and the text is the time alone.
    if (m_dateCheck->isChecked()) {
        const QDate d = m_date->date();
        // The time fields are zero here; the time of day comes from the text box.
        date = DateTime{d.year(), d.month(), d.day(), 0, 0, 0};
    }
    return toQ(timePointText(date, fromQ(m_time->text())));
}

bool SchedulerWindow::usableTimeText()
{
    // The combined text is parsed, date included, so a bad time is caught in both forms.
    if (parseTimePoint(fromQ(boxesText())).valid)
        return true;
    prompter().message(this,
                       q("时间“") + m_time->text() +
                           q("”无法使用，这样的时间点永远不会到点。\n请按“时:分:秒”或“时:分”填写，时为 0-23，"
                             "分和秒为 0-59，例如 08:30:00。"),
                       windowTitle(), PromptIcon::Warning);
    // With the focus on the box, tick does not overwrite it, so the rejected text stays there for
    // correction.
    m_time->setFocus();
    m_time->selectAll();
    return false;
}

void SchedulerWindow::addPoint()
{
    if (!usableTimeText())
        return;
    m_points.add(fromQ(boxesText()));
    // Clearing the modified flag hands the box back to the clock display in tick.
    m_time->setModified(false);
    rebuildList();
}

void SchedulerWindow::modifyPoint()
{
    const int row = m_list->currentRow();
    // With no valid selected row or with unusable text, nothing changes.
    if (!m_points.valid(row) || !usableTimeText())
        return;
    m_points.setText(row, fromQ(boxesText()));
    m_time->setModified(false);
    // Only this row's text is replaced, guarded, instead of a full rebuild, which would reset the
    // current row.
    ++m_rebuilding;
    m_list->item(row)->setText(toQ(m_points.at(row).text));
    --m_rebuilding;
}

void SchedulerWindow::deletePoint()
{
    // remove returns the row to select next, or a negative number when there is none.
    const int next = m_points.remove(m_list->currentRow());
    // A negative result while points remain means no row was removed; when none remain, the list
    // is still rebuilt so that it empties.
    if (next < 0 && m_points.count() > 0)
        return; // nothing was selected
    rebuildList();
    ++m_rebuilding;
    m_list->setCurrentRow(next);
    --m_rebuilding;
    // The row change above was guarded, so the boxes are updated here once, directly.
    showPoint(next);
}

void SchedulerWindow::clearPoints()
{
    // Any answer other than OK keeps the points.
    if (prompter().ask(this, q("确定要全部删除时间点吗？"), PromptButtons::OkCancel, windowTitle()) != PromptAnswer::Ok)
        return;
    m_points.clear();
    rebuildList();
}

void SchedulerWindow::readCurrentTime()
{
    // Time and date come from one clock reading, so they cannot fall on different days.
    const DateTime now = m_clock->now();
    m_time->setText(toQ(formatTime(TimeClockOnly, {}, now)));
    m_date->setDate(toQDate(now));
}

void SchedulerWindow::showPoint(int row)
{
    if (!m_points.valid(row))
        return;
    const std::string& text = m_points.at(row).text;
    const TimePointTime p = parseTimePoint(text);
    // An undated point's text is the time as typed, and the date tick goes off.
    if (!p.dated) {
        m_time->setText(toQ(text));
        m_dateCheck->setChecked(false);
        return;
    }
    if (p.valid) {
        m_time->setText(toQ(formatTime(TimeClockOnly, {}, p.at)));
        m_date->setDate(toQDate(p.at));
    } else {
        // For a dated point that does not parse, the box gets the text after the first space, the
        // time as typed, so the user can correct it.
        m_time->setText(toQ(text).trimmed().section(u' ', 1).trimmed());
    }
    // Ticking the date check also enables the date edit through its toggled connection.
    m_dateCheck->setChecked(true);
}

// --- options and life

void SchedulerWindow::onLogonClicked(bool on)
{
    Platform& platform = m_main.platform();
    // If registering fails, the box is set back so it matches what the platform has.
    if (on) {
        if (!platform.setStartAtLogon(true, kLogonArgument)) {
            prompter().message(this, q("设置开机启动失败，请检查是否被拦截！"), windowTitle(), PromptIcon::Warning);
            m_logon->setChecked(false);
        }
    } else if (!platform.setStartAtLogon(false, {}) && platform.startsAtLogon()) {
        prompter().message(this, q("取消开机启动失败，请检查是否被拦截！"), windowTitle(), PromptIcon::Warning);
        m_logon->setChecked(true);
    }
}

void SchedulerWindow::showHelp()
{
    prompter().message(this,
                       q("开始任务后，每到一个打了勾的时间点，本软件就会像按下主窗口的“开始站群更新”按钮一样"
                         "自动开始更新。\n\n"
                         "不带日期的时间点每天都会执行，带日期的时间点只在那一天执行一次。到点时如果上一次更新"
                         "还没有结束，这一次就跳过。\n\n"
                         "更新用到的所有设置都要事先在主窗口里设置好。\n\n"
                         "任务开始后可以随时点击“停止任务”停止。"),
                       q(kHelpCaption), PromptIcon::Information);
}

void SchedulerWindow::closeEvent(QCloseEvent* event)
{
    // Points and options are saved on every close, whether the window is only hidden or deleted.
    savePointsAndOptions();
    const QString now = persistControls(this, PersistMode::Fingerprint, nullptr, QString());
    // Only a real change of the controls marks the main settings dirty, and the snapshot is
    // renewed so the same change is not counted on the next close.
    if (now != m_snapshot) {
        m_main.sites().settingsDirty = true;
        m_snapshot = now;
    }
    event->accept();
    // While the task runs the window is only hidden and its tick goes on; otherwise it goes.
    if (m_task.state() == TaskState::Stopped)
        deleteLater();
}

} // namespace sq
