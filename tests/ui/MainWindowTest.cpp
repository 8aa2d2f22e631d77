// Drives the real main window through its controls (found by object name); dialogs are answered
// by a ScriptedPrompter.
#include "FakePlatform.h"
#include "QtPrinters.h"

#include "app/CategoryTreeData.h"
#include "app/SettingsFile.h"
#include "support/TextModel.h"
#include "ui/CategoryTree.h"
#include "ui/MainWindow.h"
#include "ui/Prompter.h"
#include "ui/QtTranslations.h"
#include "ui/TerminationWatch.h"

#include <gtest/gtest.h>

#include <QTranslator>

#include <csignal>
#include <fstream>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>

#include <filesystem>

namespace sq {
namespace {

class MainWindowTest : public testing::Test {
protected:
    // The prompter is installed before the first window is built, so any dialog raised while the
    // window loads its settings is answered by the script. The fake platform is created once per
    // test and reused by every restart(), so counters such as affinityCalls and the recorded urls
    // add up across restarts.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_prompter = std::make_shared<ScriptedPrompter>();
        setPrompter(m_prompter);
        m_platform = std::make_shared<FakePlatform>();
        restart();
    }

    // Each test must leave no prompter errors and must have used up every scripted answer. The
    // window is destroyed before the prompter is removed, so the window never outlives the
    // prompter it may call.
    void TearDown() override
    {
        EXPECT_TRUE(m_prompter->errors().isEmpty()) << m_prompter->errors().join(u'\n').toStdString();
        EXPECT_TRUE(m_prompter->scriptDone());
        m_window.reset();
        setPrompter(nullptr);
    }

    // A new window on the same run directory (the old one is destroyed first: it holds the file).
    void restart()
    {
        m_window.reset();
        m_window = std::make_unique<MainWindow>(m_dir.path(), m_platform, false);
        // The lambda reads m_shift at the moment of each click, so a test sets m_shift to true
        // around one clickRow() call to act as a Shift+click.
        m_window->setShiftQuery([this] { return m_shift; });
    }

    MainWindow& w() { return *m_window; }
    // Looks up a control by object name and casts it with qobject_cast, which gives null for a
    // missing name or a wrong type. The EXPECT logs the name but does not end the test.
    template <class T = QWidget> T* get(const char* name)
    {
        auto* c = qobject_cast<T*>(w().control(QString::fromUtf8(name)));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QLineEdit* edit(const char* name) { return get<QLineEdit>(name); }
    QAbstractButton* button(const char* name) { return get<QAbstractButton>(name); }
    QComboBox* combo(const char* name) { return get<QComboBox>(name); }
    void click(const char* name) { button(name)->click(); }
    void type(const char* name, const char* text) { edit(name)->setText(QString::fromUtf8(text)); }

    // Only domain, user and password are typed. Every other field keeps what the form already
    // holds, so an earlier type() into 编辑框来源 or 编辑框后台 goes into the new profile.
    void addSite(const char* domain, const char* user, const char* password = "secret")
    {
        type("编辑框域名", domain);
        type("编辑框用户", user);
        type("编辑框密码", password);
        click("按钮添加");
    }
    QListWidget* list() { return w().siteList(); }
    // Reads the stored model, not the list widget's text, so it shows the address after it has
    // been cleaned.
    std::string domainAt(int row) { return w().sites().at(row).domain; }
    bool rowChecked(int row) { return list()->item(row)->checkState() == Qt::Checked; }
    void setRowChecked(int row, bool on) { list()->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }
    // Text of the most recent recorded prompt, or an empty QString when nothing has been asked
    // yet.
    QString lastAsked() { return m_prompter->asked().empty() ? QString() : m_prompter->asked().back().text; }

    // Each test gets its own run directory. QTemporaryDir deletes it with its contents when the
    // fixture is destroyed.
    QTemporaryDir m_dir;
    std::shared_ptr<ScriptedPrompter> m_prompter;
    std::shared_ptr<FakePlatform> m_platform;
    std::unique_ptr<MainWindow> m_window;
    bool m_shift = false;
};

// A fresh run directory has no settings file, so the window comes up with its built-in defaults.
TEST_F(MainWindowTest, FreshStartShowsFormDefaultsAndAnEmptyList)
{
    EXPECT_EQ(list()->count(), 0);
    // A currentIndex of -1 means no profile is selected and shown.
    EXPECT_EQ(w().sites().currentIndex, -1);
    EXPECT_EQ(w().siteListGroup()->title(),
              QStringLiteral("TWCMS网站列表(0)  单击A站点，按住Shift键再单击B站点，可以A到B连续打勾"));
    EXPECT_EQ(edit("编辑框循环间隔")->text(), QStringLiteral("0.01"));
    EXPECT_EQ(edit("编辑框同时站点数")->text(), QStringLiteral("5"));
    EXPECT_EQ(edit("编辑框标题插入分隔符")->text(), QStringLiteral("："));
    EXPECT_EQ(combo("组合框访问方式")->currentText(), QStringLiteral("访问方式1"));
    // Form defaults: the global count box is off, so its number box is disabled.
    EXPECT_FALSE(edit("编辑框全局更新数量")->isEnabled());
    click("选择框全局更新数量");
    EXPECT_TRUE(edit("编辑框全局更新数量")->isEnabled());
    // Building the window calls the platform's affinity hook exactly once.
    EXPECT_EQ(m_platform->affinityCalls, 1);
    EXPECT_EQ(w().windowTitle(), QStringLiteral("Korvel·Sitequill v2.0.3.0"));
    EXPECT_EQ(w().size(), QSize(1068, 676));
}

TEST_F(MainWindowTest, AddressesAreStoredBareAndAnEmptyAdminPathBecomesAdmin)
{
    type("编辑框后台", "");
    addSite(" https://www.Exa mple.com// ", "admin");
    type("编辑框后台", "/cms/admin/");
    addSite("HTTP://sub.example.org/blog/", "editor");
    ASSERT_EQ(w().sites().count(), 2);
    EXPECT_EQ(domainAt(0), "www.Example.com");
    EXPECT_EQ(w().sites().at(0).adminPath, "admin");
    EXPECT_EQ(domainAt(1), "sub.example.org/blog");
    EXPECT_EQ(w().sites().at(1).adminPath, "cms/admin");
    EXPECT_EQ(list()->item(1)->text(), QStringLiteral("sub.example.org/blog(editor)"));
    EXPECT_TRUE(rowChecked(1));
    EXPECT_EQ(list()->currentRow(), 1);
    EXPECT_TRUE(w().siteListGroup()->title().startsWith(QStringLiteral("TWCMS网站列表(2)")));
}

TEST_F(MainWindowTest, ValidationMessagesInOrder)
{
    struct Case {
        const char* domain;
        const char* user;
        const char* password;
        const char* message;
    } cases[] = {{"https:// /", "u", "p", "域名不能为空！"},
                 {"a.com", "", "", "用户不能为空！"},
                 {"a.com", "u", "", "密码不能为空！"}};
    for (const Case& c : cases) {
        m_prompter->expectMessage();
        addSite(c.domain, c.user, c.password);
        EXPECT_EQ(lastAsked(), QString::fromUtf8(c.message));
    }
    EXPECT_EQ(w().sites().count(), 0);
}

// The duplicate key is the row text domain(user), compared with letter case, so "A.com(admin)" is
// a new row. Cancel on the duplicate question adds nothing.
TEST_F(MainWindowTest, DuplicatesAreRefusedUnlessAllowed)
{
    addSite("a.com", "admin");
    addSite("b.com", "admin");
    m_prompter->expectAsk(PromptAnswer::Cancel);
    addSite("a.com", "admin");
    EXPECT_EQ(lastAsked(), QStringLiteral("网站列表中已存在相同的‘域名(用户名)’：a.com(admin)\r\n\r\n"
                                          "请更改域名、用户名，或者点击‘确定’按钮定位相同项目"));
    EXPECT_EQ(w().sites().count(), 2);
    addSite("A.com", "admin");  // other letter case: not the same row text
    EXPECT_EQ(w().sites().count(), 3);
    // With duplicates allowed, no answer is scripted and the same a.com(admin) row is added a
    // second time.
    click("选择框允许添加重复站点");
    addSite("a.com", "admin");
    EXPECT_EQ(w().sites().count(), 4);
}

// Pressing add while b.com is shown first commits the edited form. The edit would turn b.com into
// a.com(admin), which already exists. Ok on the question selects row 0 and loads a.com's stored
// values into the form, so the edited values are dropped.
TEST_F(MainWindowTest, OkOnTheDuplicateQuestionShowsTheExistingProfile)
{
    type("编辑框来源", "first-source");
    addSite("a.com", "admin");
    type("编辑框来源", "second-source");
    addSite("b.com", "admin");
    // Edit b.com into a.com and move away: the commit finds the duplicate.
    type("编辑框域名", "a.com");
    type("编辑框来源", "edited");
    m_prompter->expectAsk(PromptAnswer::Ok);
    click("按钮添加");
    EXPECT_EQ(list()->currentRow(), 0);
    EXPECT_EQ(edit("编辑框域名")->text(), QStringLiteral("a.com"));
    EXPECT_EQ(edit("编辑框来源")->text(), QStringLiteral("first-source"));
    EXPECT_EQ(domainAt(1), "b.com");
    EXPECT_EQ(w().sites().at(1).source, "second-source");
    // The edited values are gone: going back to row 1 commits nothing.
    w().clickRow(1);
    EXPECT_EQ(edit("编辑框来源")->text(), QStringLiteral("second-source"));
}

// Committing a row whose text matches only itself raises no duplicate question.
TEST_F(MainWindowTest, ChangingTheOwnRowTextIsNoDuplicate)
{
    addSite("a.com", "admin");
    addSite("b.com", "admin");
    type("编辑框来源", "changed");
    w().clickRow(0);  // commits b.com with its own row text
    EXPECT_EQ(w().sites().at(1).source, "changed");
}

// Leaving a row commits the form into the row being left, here viewsMin 77, the recommend flag and
// encoding index 3. The form is then loaded from the newly selected row, which clears the
// recommend box again.
TEST_F(MainWindowTest, SwitchingRowsCommitsEditsAndAFailedValidationKeepsTheRow)
{
    addSite("a.com", "admin");
    addSite("b.com", "admin");
    w().clickRow(0);
    type("编辑框浏览数1", "77");
    click("选择框推荐");
    combo("组合框文件编码")->setCurrentIndex(3);
    w().clickRow(1);
    EXPECT_EQ(w().sites().at(0).viewsMin, 77);
    EXPECT_TRUE(w().sites().at(0).flagRecommend);
    EXPECT_EQ(w().sites().at(0).fileEncoding, 3);
    EXPECT_EQ(edit("编辑框域名")->text(), QStringLiteral("b.com"));
    EXPECT_FALSE(get<QCheckBox>("选择框推荐")->isChecked());

    // If validation fails when leaving a row, a message is shown and the selection stays where it
    // was. The model keeps the old user "admin", and the form keeps the invalid empty text so it
    // can be corrected.
    type("编辑框用户", "");
    m_prompter->expectMessage();
    w().clickRow(0);
    EXPECT_EQ(lastAsked(), QStringLiteral("用户不能为空！"));
    EXPECT_EQ(list()->currentRow(), 1);
    EXPECT_EQ(w().sites().currentIndex, 1);
    EXPECT_EQ(w().sites().at(1).user, "admin");
    EXPECT_EQ(edit("编辑框用户")->text(), QString());
}

// Deleting row 1 of three selects the row that moves into its place (c.com). The unsaved edit
// belonged to the deleted row and must not turn up in c.com.
TEST_F(MainWindowTest, DeleteTheMiddleAndTheOnlyRow)
{
    addSite("a.com", "u");
    addSite("b.com", "u");
    addSite("c.com", "u");
    w().clickRow(1);
    type("编辑框来源", "unsaved");
    click("按钮删除");
    ASSERT_EQ(w().sites().count(), 2);
    EXPECT_EQ(domainAt(1), "c.com");
    EXPECT_EQ(list()->currentRow(), 1);
    EXPECT_EQ(edit("编辑框域名")->text(), QStringLiteral("c.com"));
    EXPECT_NE(w().sites().at(1).source, "unsaved");

    // Deleting the last row selects the one before it. Deleting the only row leaves no selection
    // (currentIndex -1). Delete with nothing selected only shows a message.
    w().clickRow(1);
    click("按钮删除");  // the last row: the one before it is selected
    EXPECT_EQ(list()->currentRow(), 0);
    click("按钮删除");
    EXPECT_EQ(w().sites().count(), 0);
    EXPECT_EQ(w().sites().currentIndex, -1);
    EXPECT_TRUE(w().siteListGroup()->title().startsWith(QStringLiteral("TWCMS网站列表(0)")));
    m_prompter->expectMessage();
    click("按钮删除");
    EXPECT_EQ(lastAsked(), QStringLiteral("请先选定一个站点配置再删除！"));
}

// Moving a row takes its check mark with it, and the selection follows the moved row. The form
// edit is committed before the move, so a.com arrives at row 1 with source "moved". Moving up from
// the first row or down from the last row does nothing and asks nothing.
TEST_F(MainWindowTest, MovesKeepMarksWithTheirProfilesAndStopAtTheEnds)
{
    addSite("a.com", "u");
    addSite("b.com", "u");
    addSite("c.com", "u");
    setRowChecked(0, false);
    w().clickRow(0);
    click("按钮上移");  // first row up: nothing
    EXPECT_EQ(domainAt(0), "a.com");
    type("编辑框来源", "moved");
    click("按钮下移");
    EXPECT_EQ(domainAt(1), "a.com");
    EXPECT_EQ(w().sites().at(1).source, "moved");
    EXPECT_FALSE(rowChecked(1));
    EXPECT_TRUE(rowChecked(0));
    EXPECT_EQ(list()->currentRow(), 1);
    EXPECT_EQ(list()->item(1)->text(), QStringLiteral("a.com(u)"));
    w().clickRow(2);
    click("按钮下移");  // last row down: nothing
    EXPECT_EQ(domainAt(2), "c.com");
    EXPECT_EQ(list()->currentRow(), 2);
    EXPECT_TRUE(m_prompter->asked().empty());
}

// The plain click on row 2 sets the anchor. The Shift+click on row 5 then checks rows 2 to 5, both
// ends included. Row 0 was checked by hand and stays checked; rows 1 and 6 stay unchecked.
TEST_F(MainWindowTest, ShiftClickChecksTheRangeAndOnlyWhenIdle)
{
    for (const char* d : {"a.com", "b.com", "c.com", "d.com", "e.com", "f.com", "g.com"})
        addSite(d, "u");
    click("按钮站点不选");
    setRowChecked(0, true);
    w().clickRow(2);
    m_shift = true;
    w().clickRow(5);
    m_shift = false;
    // Row-by-row result: row 0 by hand, rows 2–5 from the range, rows 1 and 6 untouched. The
    // widget marks and the model's enabled flags must agree.
    const bool expected[] = {true, false, true, true, true, true, false};
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(rowChecked(r), expected[r]) << r;
        EXPECT_EQ(w().sites().at(r).enabled, expected[r]) << r;
    }
    // During a run nothing is checked, and a changed mark is put back.
    w().setRunActive(true);
    m_shift = true;
    w().clickRow(1);
    m_shift = false;
    EXPECT_FALSE(rowChecked(1));
    setRowChecked(6, true);
    EXPECT_FALSE(rowChecked(6));
    EXPECT_FALSE(w().sites().at(6).enabled);
    w().setRunActive(false);
}

// The invert button flips every row: row 0 goes from off to on and row 1 from on to off, and the
// model's enabled flag follows.
TEST_F(MainWindowTest, CheckButtonsAndTheStopButton)
{
    addSite("a.com", "u");
    addSite("b.com", "u");
    setRowChecked(0, false);
    click("按钮站点反选");
    EXPECT_TRUE(rowChecked(0));
    EXPECT_FALSE(rowChecked(1));
    EXPECT_FALSE(w().sites().at(1).enabled);
    w().clickRow(1);
    // The stop button is disabled while row 1 is shown and unchecked. It is enabled after every
    // row has been checked and row 0 is shown.
    EXPECT_FALSE(button("按钮停止更新")->isEnabled());
    // What the button does during a run is the run controller's (RunWiringTest, RunControllerTest).
    click("按钮站点全选");
    w().clickRow(0);
    EXPECT_TRUE(button("按钮停止更新")->isEnabled());
    click("按钮站点不选");
    EXPECT_FALSE(w().sites().at(0).enabled);
    EXPECT_FALSE(w().sites().at(1).enabled);
}

// QComboBox::setCurrentIndex does not emit activated(), which is only sent for user choices, so
// each mode change also emits activated() by hand to reach the window's handler.
TEST_F(MainWindowTest, EnablingRules)
{
    QComboBox* mode = combo("组合框关键词方式");
    // Keyword mode 1 disables the group button and enables both count boxes. Mode 2 disables all
    // three. Mode 0 enables the group button again.
    mode->setCurrentIndex(1);
    emit mode->activated(1);
    EXPECT_FALSE(button("按钮输入关键词组")->isEnabled());
    EXPECT_TRUE(edit("编辑框关键词数1")->isEnabled());
    EXPECT_TRUE(edit("编辑框关键词数2")->isEnabled());
    mode->setCurrentIndex(2);
    emit mode->activated(2);
    EXPECT_FALSE(button("按钮输入关键词组")->isEnabled());
    EXPECT_FALSE(edit("编辑框关键词数1")->isEnabled());
    EXPECT_FALSE(edit("编辑框关键词数2")->isEnabled());
    mode->setCurrentIndex(0);
    emit mode->activated(0);
    EXPECT_TRUE(button("按钮输入关键词组")->isEnabled());

    click("选择框随机插入关键词");
    EXPECT_TRUE(button("按钮输入关键词列表")->isEnabled());
    EXPECT_TRUE(button("选择框关键词与标签同步")->isEnabled());
    // Ticking the sync box disables the keyword list button, the insert count and the per-time
    // switch box, but the sync box itself stays enabled so it can be unticked.
    click("选择框关键词与标签同步");
    EXPECT_FALSE(button("按钮输入关键词列表")->isEnabled());
    EXPECT_FALSE(edit("编辑框插入次数1")->isEnabled());
    EXPECT_FALSE(button("选择框每次换词")->isEnabled());
    EXPECT_TRUE(button("选择框关键词与标签同步")->isEnabled());

    // Random letters: the letter counts follow the radio button.
    EXPECT_FALSE(edit("编辑框字母数1")->isEnabled());
    click("单选框随机字母");
    EXPECT_TRUE(edit("编辑框字母数1")->isEnabled());

    // Tail blocks change the captions and the separator box.
    click("选择框尾部插入关键词");
    // With only tail keywords ticked, the separator box stays disabled. The article-block box
    // renames both captions and enables it, and unticking restores the keyword caption.
    EXPECT_FALSE(edit("编辑框尾部分块符")->isEnabled());
    click("选择框尾部调用文章块");
    EXPECT_EQ(button("选择框尾部插入关键词")->text(), QStringLiteral("尾部插入文章块"));
    EXPECT_EQ(button("按钮输入尾部关键词列表")->text(), QStringLiteral("输入文章路径列表.."));
    EXPECT_TRUE(edit("编辑框尾部分块符")->isEnabled());
    click("选择框尾部调用文章块");
    EXPECT_EQ(button("选择框尾部插入关键词")->text(), QStringLiteral("尾部插入关键词"));
}

// Sets up global options, per-profile fields and a category tree on one profile. It then closes
// and builds a new window on the same directory, and checks that each value comes back.
TEST_F(MainWindowTest, SaveAndRestartRestoresEverything)
{
    type("编辑框尾部分块符", "##");
    combo("组合框伪原创类型")->setCurrentIndex(2);
    // The list {5} ticks the node with id 5, which is node 1 (国内). The entry with the flag true
    // (频道) shows up later as kCheckDisabled.
    std::vector<CategoryNode> nodes = categoryNodesFromEntries(
        {{fromUtf8("新闻"), 3, 1, false}, {fromUtf8("国内"), 5, 2, false}, {fromUtf8("频道"), 8, 1, true}}, {5});
    w().categoryTree()->setNodes(nodes);
    w().categoryTree()->selectNode(1);
    addSite("a.com", "u1");
    // The tree is cleared before b.com is added, so only a.com holds category data.
    w().categoryTree()->clearNodes();
    addSite("b.com", "u2");
    setRowChecked(0, false);
    w().clickRow(1);
    type("编辑框文章目录", "/data/文章");
    w().clickRow(0);
    // Global options.
    click("单选框先后独立");
    type("编辑框同时站点数", "9");
    click("选择框失败时重复尝试");
    combo("组合框访问方式")->setCurrentIndex(1);
    click("选择框允许添加重复站点");
    w().clickRow(1);

    // requestClose() writes everything. saveAll(false) returning false right after it shows there
    // was nothing left to write.
    ASSERT_TRUE(w().requestClose());
    EXPECT_FALSE(w().saveAll(false));  // nothing changed since: nothing written
    restart();

    // The current row (1), each check mark, the shown profile's fields and the global options all
    // come from the file.
    ASSERT_EQ(w().sites().count(), 2);
    EXPECT_EQ(list()->currentRow(), 1);
    EXPECT_FALSE(rowChecked(0));
    EXPECT_TRUE(rowChecked(1));
    EXPECT_EQ(edit("编辑框域名")->text(), QStringLiteral("b.com"));
    EXPECT_EQ(edit("编辑框文章目录")->text(), QStringLiteral("/data/文章"));
    EXPECT_TRUE(get<QRadioButton>("单选框先后独立")->isChecked());
    EXPECT_FALSE(get<QRadioButton>("单选框同步循环")->isChecked());
    EXPECT_EQ(edit("编辑框同时站点数")->text(), QStringLiteral("9"));
    EXPECT_TRUE(get<QCheckBox>("选择框失败时重复尝试")->isChecked());
    EXPECT_EQ(combo("组合框访问方式")->currentIndex(), 1);
    EXPECT_TRUE(get<QCheckBox>("选择框允许添加重复站点")->isChecked());

    // Showing a.com again restores its tree nodes, ticks and selected node, and its stored
    // categoryIds "5".
    w().clickRow(0);
    EXPECT_EQ(edit("编辑框域名")->text(), QStringLiteral("a.com"));
    EXPECT_EQ(edit("编辑框尾部分块符")->text(), QStringLiteral("##"));
    EXPECT_EQ(combo("组合框伪原创类型")->currentIndex(), 2);
    CategoryTree* tree = w().categoryTree();
    ASSERT_EQ(tree->nodeCount(), 3);
    EXPECT_EQ(tree->nodes(), nodes);
    EXPECT_EQ(tree->checkStateOf(1), kTicked);
    EXPECT_EQ(tree->checkStateOf(2), kCheckDisabled);
    EXPECT_EQ(tree->selectedNode(), 1);
    EXPECT_EQ(w().sites().at(0).categoryIds, "5");
    EXPECT_EQ(w().sites().at(0).rewriteType, 2);
}

// Adds, check-mark changes and deletions are written at once. That is why saveAll(false) has
// nothing to do, and a separate store opened on the file already sees each change.
TEST_F(MainWindowTest, CheckMarksReachTheFileAtOnceAndSavesDropStaleSections)
{
    addSite("a.com", "u");
    addSite("b.com", "u");
    addSite("c.com", "u");
    EXPECT_FALSE(w().saveAll(false)); // the adds reached the file at once
    SettingsStore probe;
    probe.open(settingsFilePath(std::filesystem::path(m_dir.path().toStdString())), StoreMode::InMemory);
    // Profile sections are numbered from 1, so section 2 holds row 1 (b.com).
    probe.selectSection(profileSection(2));
    EXPECT_TRUE(probe.readBool(fromUtf8("启用"), false));
    setRowChecked(1, false);
    probe.reload();
    probe.selectSection(profileSection(2));
    EXPECT_FALSE(probe.readBool(fromUtf8("启用"), true));

    // After a.com is deleted, b.com moves up to section 1, section 3 is gone, and the site count
    // and current row are rewritten to 2 and 0.
    w().clickRow(0);
    click("按钮删除");
    EXPECT_FALSE(w().saveAll(false)); // so did the deletion
    probe.reload();
    EXPECT_FALSE(probe.hasSection(profileSection(3)));
    probe.selectSection(sectionSites());
    EXPECT_EQ(probe.readNumber(keySiteCount()), 2);
    EXPECT_EQ(probe.readNumber(keyCurrentRow()), 0);
    probe.selectSection(profileSection(1));
    EXPECT_EQ(probe.readText(fromUtf8("域名")), "b.com");
}

// The flag is written through the window's own store and is then read back by the new window that
// restart() builds.
TEST_F(MainWindowTest, SchedulerAutoStartIsRequestedAtTheFirstActivationOnly)
{
    w().store().selectSection(sectionBasic());
    w().store().writeBool(fromUtf8("自动开启计划任务"), true);
    restart();
    int requests = 0;
    // Connected after restart(), so only the activations below are counted. Two WindowActivate
    // events lead to one request.
    QObject::connect(&w(), &MainWindow::schedulerAutoStartRequested, [&] { ++requests; });
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&w(), &activate);
    QCoreApplication::sendEvent(&w(), &activate);
    EXPECT_EQ(requests, 1);
}

// rewriteType 3 is set in the model directly. Committing row 0 from the form must keep 3 and not
// replace it with the combo's index, while the edited source is still taken.
TEST_F(MainWindowTest, ARewriteTypeWithoutItemSurvivesTheEditor)
{
    addSite("a.com", "u");
    addSite("b.com", "u");
    w().sites().at(0).rewriteType = 3;
    w().clickRow(0);
    type("编辑框来源", "x");
    w().clickRow(1);
    EXPECT_EQ(w().sites().at(0).source, "x");
    EXPECT_EQ(w().sites().at(0).rewriteType, 3);
}

// Export writes the profiles to the chosen file, and the success message starts with that path.
// The exported file is readable and writable by its owner only.
TEST_F(MainWindowTest, ExportTwoProfilesAndImportThemIntoAListOfThree)
{
    addSite("a.com", "u");
    addSite("b.com", "u");
    setRowChecked(1, false);
    const QString file = m_dir.filePath(QStringLiteral("导出.ini"));
    m_prompter->expectSaveFile(file);
    m_prompter->expectMessage();
    click("按钮导出");
    EXPECT_TRUE(lastAsked().startsWith(QStringLiteral("导出站点配置成功：") + file));
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(fs::path(file.toStdString())).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // Ok on the clear question empties the list. The import then adds the two exported profiles
    // after the three existing rows, at rows 3 and 4, with their check marks and row text kept.
    m_prompter->expectAsk(PromptAnswer::Ok);
    click("按钮清空");
    for (const char* d : {"x.com", "y.com", "z.com"})
        addSite(d, "u");
    m_prompter->expectOpenFile(file);
    click("按钮导入");
    ASSERT_EQ(w().sites().count(), 5);
    EXPECT_EQ(domainAt(3), "a.com");
    EXPECT_EQ(domainAt(4), "b.com");
    EXPECT_TRUE(rowChecked(3));
    EXPECT_FALSE(rowChecked(4));
    EXPECT_EQ(list()->item(4)->text(), QStringLiteral("b.com(u)"));
    EXPECT_TRUE(w().siteListGroup()->title().startsWith(QStringLiteral("TWCMS网站列表(5)")));
}

// Five empty files are created so that each typed line counts as an existing path. "not a file"
// matches no file.
TEST_F(MainWindowTest, FivePathsAreHandedOutToThreeProfiles)
{
    QStringList paths;
    for (int i = 1; i <= 5; ++i) {
        const QString p = m_dir.filePath(QStringLiteral("kw%1.txt").arg(i));
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        paths << p;
    }
    addSite("a.com", "u");
    addSite("b.com", "u");
    addSite("c.com", "u");
    w().clickRow(1);
    // b.com (row 1) is the shown profile. The keyword list button is enabled only after 随机插入关键词 is
    // ticked.
    click("选择框随机插入关键词");
    // A plain line between the paths is skipped; the next path goes to the next profile.
    const QString typed = paths[0] + u'\n' + paths[1] + QStringLiteral("\nnot a file\n") +
                          QStringList(paths.mid(2)).join(u'\n');

    // Answering No keeps the typed text, with \n turned into \r\n, only on the button's tag. No
    // stored profile changes.
    m_prompter->expectEditText(true, typed);
    m_prompter->expectAsk(PromptAnswer::No);
    click("按钮输入关键词列表");
    EXPECT_TRUE(lastAsked().startsWith(QStringLiteral("检测到你输入的正文关键词数据是多个txt文件路径")));
    EXPECT_EQ(button("按钮输入关键词列表")->property("tag").toString(),
              QString(typed).replace(u'\n', QStringLiteral("\r\n")));
    EXPECT_EQ(w().sites().at(0).bodyKeywordList, "");

    // Answering Yes hands out the paths in order from row 0. The line that is not a file is
    // skipped, so rows 0, 1 and 2 get kw1, kw2 and kw3; kw4 and kw5 are left over because there
    // are only three profiles. Each row's insert flag is set. The shown row's tag becomes its own
    // path, kw2.
    m_prompter->expectEditText(true, typed);
    m_prompter->expectAsk(PromptAnswer::Yes);
    click("按钮输入关键词列表");
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(toQ(w().sites().at(k).bodyKeywordList), paths[k]) << k;
        EXPECT_TRUE(w().sites().at(k).bodyKeywordInsert) << k;
    }
    EXPECT_EQ(button("按钮输入关键词列表")->property("tag").toString(), paths[1]);
    // The shown profile keeps its path and switch through the next commit.
    w().clickRow(0);
    EXPECT_EQ(toQ(w().sites().at(1).bodyKeywordList), paths[1]);
    EXPECT_TRUE(w().sites().at(1).bodyKeywordInsert);
}

// The form shows the last added profile, b.com (row 1).
TEST_F(MainWindowTest, OnePathIsSharedOnlyWhenAsked)
{
    const QString path = m_dir.filePath(QStringLiteral("tags.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QComboBox* tagMode = combo("组合框标签方式");  // the tag list button serves mode 0 only
    tagMode->setCurrentIndex(0);
    emit tagMode->activated(0);
    addSite("a.com", "u");
    addSite("b.com", "u");
    // The first line is a path and the other two are plain lines. With No, the tag becomes just
    // the path and no profile changes.
    m_prompter->expectEditText(true, path + QStringLiteral("\nline two\nline three"));
    m_prompter->expectAsk(PromptAnswer::No);
    click("按钮输入标签组");
    EXPECT_EQ(button("按钮输入标签组")->property("tag").toString(), path);
    EXPECT_EQ(w().sites().at(0).tagGroup, "");

    // With Yes, every profile gets the path as its tag group and tag mode 0.
    m_prompter->expectEditText(true, path);
    m_prompter->expectAsk(PromptAnswer::Yes);
    click("按钮输入标签组");
    EXPECT_TRUE(lastAsked().contains(QStringLiteral("是否需要将所有站点的标签设置共用该路径？")));
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(toQ(w().sites().at(k).tagGroup), path);
        EXPECT_EQ(w().sites().at(k).tagMode, 0);
    }

    // Plain lines: kept as the list, no question.
    m_prompter->expectEditText(true, QStringLiteral("甲\n乙\n丙"));
    click("按钮输入标签组");
    EXPECT_EQ(button("按钮输入标签组")->property("tag").toString(), QStringLiteral("甲\r\n乙\r\n丙"));
    w().clickRow(0);
    EXPECT_EQ(w().sites().at(1).tagGroup, fromUtf8("甲\r\n乙\r\n丙"));
}

// The title list and keyword group buttons open the editor with their own caption and help text.
// The answers are scripted with empty text, so no value is changed.
TEST_F(MainWindowTest, ListDialogPromptAndTheTailPathMode)
{
    click("选择框指定标题");
    m_prompter->expectEditText(false, QString());
    click("按钮输入标题列表");
    ASSERT_FALSE(m_prompter->asked().empty());
    EXPECT_EQ(m_prompter->asked().back().caption, QStringLiteral("输入指定标题列表："));
    EXPECT_EQ(lastAsked(), QStringLiteral("一行一个内容，指定文章标题（即不使用文章本身标题）\r\n"
                                          "如果输入的是txt文件路径，则从该文件读取指定标题数据。"));
    QComboBox* keywordMode = combo("组合框关键词方式");  // the group button serves mode 0 only
    keywordMode->setCurrentIndex(0);
    emit keywordMode->activated(0);
    m_prompter->expectEditText(false, QString());
    click("按钮输入关键词组");
    EXPECT_EQ(lastAsked(), QStringLiteral("一行一个内容，在更新文章时读取随机的几个内容设置为关键词选项\r\n"
                                          "如果输入的是txt文件路径，则从该文件读取关键词数据。"));

    // With article blocks the tail button asks for paths and never asks the sharing questions.
    const QString path = m_dir.filePath(QStringLiteral("block.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    click("选择框尾部插入关键词");
    click("选择框尾部调用文章块");
    m_prompter->expectEditText(true, path);
    click("按钮输入尾部关键词列表");
    EXPECT_EQ(m_prompter->asked().back().caption, QStringLiteral("输入路径列表："));
    EXPECT_EQ(button("按钮输入尾部关键词列表")->property("tag").toString(), path);
}

// Answering No during a run keeps the window open and writes nothing, so the pending source edit
// is not in the file yet. Yes closes, and the edit then reaches section 1.
TEST_F(MainWindowTest, CloseAsksDuringARun)
{
    addSite("a.com", "u");
    type("编辑框来源", "changed"); // an edit not yet taken over
    w().setRunActive(true);
    m_prompter->expectAsk(PromptAnswer::No);
    EXPECT_FALSE(w().requestClose());
    EXPECT_EQ(lastAsked(), QStringLiteral("当前正在更新中，请问是否还继续退出？"));
    SettingsStore probe;
    probe.open(settingsFilePath(std::filesystem::path(m_dir.path().toStdString())), StoreMode::InMemory);
    probe.selectSection(profileSection(1));
    EXPECT_NE(probe.readText(fromUtf8("来源")), "changed");
    m_prompter->expectAsk(PromptAnswer::Yes);
    EXPECT_TRUE(w().requestClose());
    probe.reload();
    probe.selectSection(profileSection(1));
    EXPECT_EQ(probe.readText(fromUtf8("来源")), "changed");
    w().setRunActive(false);
}

// Activation reason 3 asks the quit question, and Cancel keeps the program running. Reason 1 hides
// a visible window and shows a hidden one.
TEST_F(MainWindowTest, TrayQuitQuestionAndCategoryPage)
{
    m_prompter->expectAsk(PromptAnswer::Cancel);
    w().trayActivated(3);
    EXPECT_EQ(lastAsked(), QStringLiteral("确定要退出本软件《Korvel·Sitequill》吗？"));
    w().show();
    w().trayActivated(1);
    EXPECT_FALSE(w().isVisible());
    w().trayActivated(1);
    EXPECT_TRUE(w().isVisible());

    // Activating a category node opens a URL built from the cleaned domain with an http scheme and
    // the node's id (12).
    type("编辑框域名", "https://www.a.com/");
    w().categoryTree()->setNodes(categoryNodesFromEntries({{"news", 12, 1, false}}, {}));
    emit w().categoryTree()->itemActivated(w().categoryTree()->node(0), 0);
    ASSERT_EQ(m_platform->urls.size(), 1u);
    EXPECT_EQ(m_platform->urls[0], "http://www.a.com/index.php?cate--cid-12.html");
}

// The chosen folder fills the article folder box. A context-menu request on the same button
// reveals the folder's parent.
TEST_F(MainWindowTest, ArticleFolderButtons)
{
    m_prompter->expectFolder(QStringLiteral("/srv/articles"));
    click("按钮选择目录");
    EXPECT_EQ(lastAsked(), QStringLiteral("请选择一个文件夹"));
    EXPECT_EQ(edit("编辑框文章目录")->text(), QStringLiteral("/srv/articles"));
    emit get<QWidget>("按钮选择目录")->customContextMenuRequested(QPoint(1, 1));
    ASSERT_EQ(m_platform->revealed.size(), 1u);
    EXPECT_EQ(m_platform->revealed[0], "/srv");
}

// ----------------------------------------------------------------------------- settings never lost

namespace fs = std::filesystem;

// Reads the whole file as binary, so CR bytes and embedded nulls come back unchanged. A missing
// file gives an empty string.
std::string fileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Adds helpers that open the settings file on their own, to check what actually reached the disk.
class SettingsSafetyTest : public MainWindowTest {
protected:
    fs::path runDir() { return fs::path(m_dir.path().toStdString()); }
    fs::path settingsFile() { return settingsFilePath(runDir()); }
    // Loads the profiles from the file into a separate store and SiteList and returns their
    // domains in row order.
    std::vector<std::string> domainsIn(const fs::path& file)
    {
        SettingsStore store;
        store.open(file, StoreMode::InMemory);
        SiteList sites;
        loadSites(store, sites);
        std::vector<std::string> out;
        for (int i = 0; i < sites.count(); ++i)
            out.push_back(sites.at(i).domain);
        return out;
    }
    // The settings file's place becomes a folder, so every write of it fails.
    void breakSettingsFile()
    {
        fs::remove(settingsFile());
        // The child entry makes the folder non-empty, so a plain remove of it fails as well and
        // the file cannot be recreated.
        fs::create_directories(settingsFile() / "blocker");
    }
    void mendSettingsFile() { fs::remove_all(settingsFile()); }
};

// Each list change reaches the file at once. The move shifts the selected b.com to the top, and
// the delete then removes that selected row.
TEST_F(SettingsSafetyTest, SiteListChangesReachTheFileAtOnce)
{
    addSite("a.com", "u");
    EXPECT_EQ(domainsIn(settingsFile()), (std::vector<std::string>{"a.com"}));
    addSite("b.com", "u");
    click("按钮上移");
    EXPECT_EQ(domainsIn(settingsFile()), (std::vector<std::string>{"b.com", "a.com"}));
    click("按钮删除");
    EXPECT_EQ(domainsIn(settingsFile()), (std::vector<std::string>{"a.com"}));
    m_prompter->expectAsk(PromptAnswer::Ok);
    click("按钮清空");
    EXPECT_TRUE(domainsIn(settingsFile()).empty());
}

// With no row selected, the global run options are still written on close and come back after a
// restart.
TEST_F(SettingsSafetyTest, RunOptionsAreSavedWithoutASelectedRow)
{
    ASSERT_EQ(list()->currentRow(), -1);
    type("编辑框同时站点数", "7");
    click("选择框失败时重复尝试");
    ASSERT_TRUE(w().requestClose());
    restart();
    EXPECT_EQ(edit("编辑框同时站点数")->text(), QStringLiteral("7"));
    EXPECT_TRUE(button("选择框失败时重复尝试")->isChecked());
}

// The first add is saved while the file is still writable. The second add's save fails, and the
// message names the file and gives a reason. Cancel keeps both profiles in memory.
TEST_F(SettingsSafetyTest, AFailedSaveKeepsEverythingAndCanBeRetried)
{
    addSite("a.com", "u");
    breakSettingsFile();
    m_prompter->expectAsk(PromptAnswer::Cancel); // the save of the add fails: leave it in memory
    addSite("b.com", "u");
    const QString expected = QStringLiteral("无法保存配置文件：") + QString::fromStdString(settingsFile().string());
    EXPECT_TRUE(lastAsked().startsWith(expected)) << lastAsked().toStdString();
    EXPECT_TRUE(lastAsked().contains(QStringLiteral("原因："))) << lastAsked().toStdString();
    EXPECT_EQ(w().sites().count(), 2);

    // Closing: a retry fails again, then "not now" keeps the program open with everything in it.
    m_prompter->expectAsk(PromptAnswer::Yes);
    m_prompter->expectAsk(PromptAnswer::Cancel);
    EXPECT_FALSE(w().requestClose());
    EXPECT_EQ(w().sites().count(), 2);

    // Once the cause is gone, the next save writes it all.
    mendSettingsFile();
    ASSERT_TRUE(w().requestClose());
    restart();
    EXPECT_EQ(domainsIn(settingsFile()), (std::vector<std::string>{"a.com", "b.com"}));
}

// After a failed save on close, No asks for another file and exports everything to it. This
// includes the sites, the unsaved global count 8 and each profile's tree, which is kept in a side
// folder next to the export.
TEST_F(SettingsSafetyTest, AFailedSaveCanExportEverythingElsewhere)
{
    w().categoryTree()->setNodes(categoryNodesFromEntries({{fromUtf8("新闻"), 3, 1, false}}, {3}));
    addSite("a.com", "u");
    breakSettingsFile();
    type("编辑框同时站点数", "8");
    const QString elsewhere = m_dir.filePath(QStringLiteral("rescue.ini"));
    m_prompter->expectAsk(PromptAnswer::No);
    m_prompter->expectSaveFile(elsewhere);
    m_prompter->expectMessage();
    ASSERT_TRUE(w().requestClose());
    EXPECT_EQ(lastAsked(), QStringLiteral("全部配置已导出：") + elsewhere);
    EXPECT_EQ(domainsIn(elsewhere.toStdString()), (std::vector<std::string>{"a.com"}));
    SettingsStore copy;
    copy.open(elsewhere.toStdString(), StoreMode::InMemory);
    copy.selectSection(sectionBasic());
    EXPECT_EQ(copy.readText(fromUtf8("编辑框同时站点数")), "8");
    copy.setSideFolder(exportSideFolder(elsewhere.toStdString()));
    copy.selectSection(profileSection(1));
    EXPECT_EQ(parseCategoryTree(copy.readBytes(fromUtf8("分类数据"))).size(), 1u);
}

// The file has LF line ends and a site count of 99999999 but only one profile section, so exactly
// one site is loaded.
TEST_F(SettingsSafetyTest, LfFilesLoadAndDamagedFilesAreKeptAside)
{
    m_window.reset();
    // Saved with LF line ends, and a site count far beyond the sections present.
    std::ofstream(settingsFile(), std::ios::binary)
        << fromUtf8("[站点配置]\n站点数=99999999\n现行项=0\n[站点序号_1]\n启用=真\n域名=lf.com\n用户=u\n密码=p\n");
    restart();
    ASSERT_EQ(w().sites().count(), 1);
    EXPECT_EQ(domainAt(0), "lf.com");
    EXPECT_EQ(edit("编辑框域名")->text(), QStringLiteral("lf.com"));

    m_window.reset();
    // The length 18 is given explicitly so the embedded null bytes stay part of the string.
    const std::string garbage("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\x01\x02", 18);
    std::ofstream(settingsFile(), std::ios::binary) << garbage;
    m_prompter->expectMessage();
    restart();
    // Processing events lets any message raised after construction arrive before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(lastAsked().contains(QStringLiteral("已保留为"))) << lastAsked().toStdString();
    EXPECT_EQ(w().sites().count(), 0);
    // The unreadable file is kept aside in the run directory under a name containing ".damaged-",
    // with its bytes unchanged. A later add writes a fresh settings file.
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(runDir()))
        if (e.path().filename().string().find(".damaged-") != std::string::npos)
            kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(fileBytes(kept[0]), garbage);
    addSite("new.com", "u");
    EXPECT_EQ(domainsIn(settingsFile()), (std::vector<std::string>{"new.com"}));
}

// Removing the inibin folder leaves the stored category ids without their tree data. Row 0 then
// shows an empty tree, but committing an edit to it keeps categoryIds "5" and does not clear them
// from the empty tree.
TEST_F(SettingsSafetyTest, AMissingSideFileKeepsTheCategoryIds)
{
    w().categoryTree()->setNodes(
        categoryNodesFromEntries({{fromUtf8("新闻"), 3, 1, false}, {fromUtf8("国内"), 5, 2, false}}, {5}));
    addSite("a.com", "u");
    w().categoryTree()->clearNodes();
    addSite("b.com", "u");
    ASSERT_EQ(w().sites().at(0).categoryIds, "5");
    m_window.reset();
    fs::remove_all(runDir() / "inibin");
    restart();
    w().clickRow(0);
    EXPECT_EQ(w().categoryTree()->nodeCount(), 0);
    type("编辑框来源", "edited");
    w().clickRow(1);
    EXPECT_EQ(w().sites().at(0).source, "edited");
    EXPECT_EQ(w().sites().at(0).categoryIds, "5");
}

TEST_F(SettingsSafetyTest, ExportsKeepTheirTreesApartAndImportChecksTheFile)
{
    w().categoryTree()->setNodes(categoryNodesFromEntries({{fromUtf8("新闻"), 3, 1, false}}, {3}));
    addSite("a.com", "u");
    const QString first = m_dir.filePath(QStringLiteral("one.ini"));
    m_prompter->expectSaveFile(first);
    m_prompter->expectMessage();
    click("按钮导出");
    w().categoryTree()->setNodes(
        categoryNodesFromEntries({{fromUtf8("产品"), 7, 1, false}, {fromUtf8("案例"), 8, 1, false}}, {7}));
    type("编辑框来源", "two");
    // Writes the second tree and the "two" source into a.com before the second export. Each export
    // gets its own side folder.
    w().commitShownProfile();
    const QString second = m_dir.filePath(QStringLiteral("two.ini"));
    m_prompter->expectSaveFile(second);
    m_prompter->expectMessage();
    click("按钮导出");
    EXPECT_TRUE(fs::is_directory(exportSideFolder(first.toStdString())));
    EXPECT_TRUE(fs::is_directory(exportSideFolder(second.toStdString())));

    // The first export, moved to another folder together with its side folder, keeps its tree.
    const fs::path moved = runDir() / "moved";
    fs::create_directories(moved);
    fs::rename(first.toStdString(), moved / "one.ini");
    fs::rename(exportSideFolder(first.toStdString()), exportSideFolder(moved / "one.ini"));
    m_prompter->expectAsk(PromptAnswer::Ok);
    click("按钮清空");
    m_prompter->expectOpenFile(QString::fromStdString((moved / "one.ini").string()));
    click("按钮导入");
    m_prompter->expectOpenFile(second);
    click("按钮导入");
    ASSERT_EQ(w().sites().count(), 2);
    w().clickRow(0);
    EXPECT_EQ(w().categoryTree()->nodeCount(), 1);
    w().clickRow(1);
    EXPECT_EQ(w().categoryTree()->nodeCount(), 2);
    EXPECT_EQ(w().sites().at(1).source, "two");
    EXPECT_EQ(domainsIn(settingsFile()).size(), 2u); // the import reached the file at once

    // A file that is not a settings file, and an export that cannot be written, say so.
    const QString notSettings = m_dir.filePath(QStringLiteral("notes.ini"));
    std::ofstream(notSettings.toStdString()) << "just some notes";
    m_prompter->expectOpenFile(notSettings);
    m_prompter->expectMessage();
    click("按钮导入");
    EXPECT_EQ(lastAsked(), QStringLiteral("所选文件不是站点配置文件：") + notSettings);
    EXPECT_EQ(w().sites().count(), 2);
    const QString unwritable = m_dir.filePath(QStringLiteral("no/such/folder/x.ini"));
    m_prompter->expectSaveFile(unwritable);
    m_prompter->expectMessage();
    click("按钮导出");
    EXPECT_TRUE(lastAsked().startsWith(QStringLiteral("导出站点配置失败：") + unwritable)) << lastAsked().toStdString();
}

// The installed callback stands in for stopping a run. It is expected to be called, and the
// unsaved source edit is expected to be in the file afterwards.
TEST_F(SettingsSafetyTest, TerminationSignalStopsTheRunSavesAndQuits)
{
    addSite("a.com", "u");
    type("编辑框来源", "unsaved edit");
    bool stopped = false;
    TerminationWatch* watch = TerminationWatch::install(w(), [&] {
        stopped = true;
        w().setRunActive(false);
    });
    w().setRunActive(true);
    int handled = 0;
    QObject::connect(watch, &TerminationWatch::terminationHandled, [&](int signal) { handled = signal; });
    // Events are processed in slices of up to 10 ms, at most 200 times (about two seconds), until
    // terminationHandled reports the signal.
    ASSERT_EQ(std::raise(SIGTERM), 0);
    for (int i = 0; i < 200 && !handled; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(handled, SIGTERM);
    EXPECT_TRUE(stopped); // no question asked: the scripted prompter would have recorded one
    SettingsStore probe;
    probe.open(settingsFile(), StoreMode::InMemory);
    probe.selectSection(profileSection(1));
    EXPECT_EQ(probe.readText(fromUtf8("来源")), fromUtf8("unsaved edit"));
    delete watch;
}

// installQtTranslations returns null when the translation files cannot be loaded. The translator
// is removed and deleted at the end so that later tests see Qt's untranslated texts.
TEST(QtTranslations, StandardButtonsSpeakChinese)
{
    QTranslator* translator = installQtTranslations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "qt6-translations-l10n is not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    EXPECT_TRUE(QCoreApplication::translate("QPlatformTheme", "&Yes").startsWith(QStringLiteral("是")));
    EXPECT_TRUE(QCoreApplication::translate("QPlatformTheme", "&No").startsWith(QStringLiteral("否")));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

} // namespace
} // namespace sq
