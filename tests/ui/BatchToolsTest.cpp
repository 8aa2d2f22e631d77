// The batch tools window against three fake sites: the import, the batch read, the settings copy
// and the back-end operations, driven through its buttons with dialogs answered by the prompter.
#include "WindowOnFake.h"

#include "app/CategoryTreeData.h"
#include "support/TextModel.h"
#include "ui/BatchToolsWindow.h"
#include "ui/CategoryTree.h"
#include "ui/PinyinWindow.h"
#include "ui/RandomTextWindow.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <functional>

namespace sq {
namespace {

// Extends the one-site window fixture with two more fake back ends, started before the batch tools
// window is installed on the main window and opened. A failed start ends SetUp with a fatal
// failure, so gtest skips the test body.
class BatchToolsTest : public WindowOnFake {
protected:
    void SetUp() override
    {
        WindowOnFake::SetUp();
        for (auto* fake : {&m_fake2, &m_fake3})
            ASSERT_TRUE(fake->start());
        m_batch = BatchToolsWindow::install(w());
        m_batch->open();
    }
    void TearDown() override
    {
        WindowOnFake::TearDown();
        m_fake2.stop();
        m_fake3.stop();
    }

    // These are in the order addThreeSites adds them, so entry i belongs to site row i.
    std::vector<fakes::FakeTwcms*> fakes() { return {&m_fake, &m_fake2, &m_fake3}; }
    // One profile per fake (all ticked), added through the editor like the "添加" button does.
    void addThreeSites()
    {
        for (auto* fake : fakes()) {
            type("编辑框域名", QString::fromStdString(fake->host()));
            w().addSite();
        }
        ASSERT_EQ(w().sites().count(), 3);
    }
    QString host(fakes::FakeTwcms& fake) { return QString::fromStdString(fake.host()); }

    QWidget* batchControl(const char* name) { return m_batch->control(QString::fromUtf8(name)); }
    QAbstractButton* batchButton(const char* name) { return qobject_cast<QAbstractButton*>(batchControl(name)); }
    void setBatchText(const char* name, const QString& text)
    {
        qobject_cast<QLineEdit*>(batchControl(name))->setText(text);
    }
    void chooseScope(const char* radio) { batchButton(radio)->setChecked(true); }
    void setCombo(const char* name, int index) { qobject_cast<QComboBox*>(batchControl(name))->setCurrentIndex(index); }

    // The last dialog shown (its text or prompt and caption).
    const ScriptedPrompter::Asked& lastAsked() { return m_prompter->asked().back(); }

    fakes::FakeTwcms m_fake2, m_fake3;
    BatchToolsWindow* m_batch = nullptr;
};

// Categories 3..12 at the top level, so any of them can be deleted and 12 can be a parent.
std::vector<fakes::FakeCategory> flatCategories()
{
    std::vector<fakes::FakeCategory> cats;
    for (int cid = 3; cid <= 12; ++cid)
        cats.push_back({cid, 0, "c" + std::to_string(cid), false, "a" + std::to_string(cid), {}, {}, {}, {}, {}, {}});
    return cats;
}

TEST_F(BatchToolsTest, ImportTakesEmptyFieldsFromTheEditorAndReportsRefusedLines)
{
    const QString one = host(m_fake), two = host(m_fake2), three = host(m_fake3);
    const QString text = one + "\n" + // only a domain
                         two + "|admin|admin888|1|adm|假|/art|*.txt|2|9|0.5|1.5|真|假|真|3|extra|more\n" + // 18 fields
                         three + "\n" + // inherits from two
                         one + "\n";    // a duplicate
    m_fake2.setGbk(true);               // the second line makes a GBK site, and the third inherits that
    m_fake3.setGbk(true);
    // The dialogs come in this order: the import text accepted, the summary message, then the
    // refused lines in an edit dialog that is dismissed.
    m_prompter->expectEditText(true, text);
    m_prompter->expectMessage();
    m_prompter->expectEditText(false, QString());
    // Reading and ticking every category on import gives each site the ids checked below.
    batchButton("选择框读取分类列表")->setChecked(true);
    batchButton("选择框全选分类列表")->setChecked(true);
    batchButton("按钮批量导入")->click();

    ASSERT_EQ(w().sites().count(), 3);
    const SiteProfile& first = w().sites().at(0);
    EXPECT_EQ(first.domain, m_fake.host());
    EXPECT_EQ(first.user, "admin");
    EXPECT_EQ(first.password, "admin888");
    EXPECT_EQ(first.fileFilter, "*.*");
    const SiteProfile& second = w().sites().at(1);
    EXPECT_EQ(second.siteEncoding, 1);
    EXPECT_EQ(second.adminPath, "adm");
    EXPECT_EQ(second.articleDir, "/art");
    EXPECT_EQ(second.updateCount, 9);
    EXPECT_FLOAT_EQ(second.intervalMax, 1.5f);
    EXPECT_TRUE(second.deleteUpdated);
    EXPECT_FALSE(second.firstLineTitle);
    EXPECT_TRUE(second.paragraphTags);
    EXPECT_EQ(second.rewriteType, 3); // an index without an item survives (fields 17 and 18 ignored)
    const SiteProfile& third = w().sites().at(2);
    EXPECT_EQ(third.domain, m_fake3.host());
    EXPECT_EQ(third.adminPath, "adm");
    EXPECT_EQ(third.fileFilter, "*.txt");
    EXPECT_EQ(third.rewriteType, 3);
    for (const SiteProfile* p : {&first, &second, &third})
        EXPECT_EQ(p->categoryIds, "2,4,3,5"); // read and all ticked (the channel cannot be)

    const auto& asked = m_prompter->asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].caption, QStringLiteral("批量导入站点"));
    EXPECT_TRUE(
        asked[0].text.startsWith(QStringLiteral("一行一个站点配置，每个站点配置的不同参数以‘|’隔开\n\n格式：")));
    EXPECT_EQ(asked[1].text, QStringLiteral("导入完成：导入了 3 个站点，现在总共有 3 个站点"));
    EXPECT_EQ(asked[2].caption, QStringLiteral("这是导入失败的站点信息："));
    EXPECT_EQ(asked[2].initialText, one + "\n");
    EXPECT_EQ(batchButton("按钮批量导入")->text(), QStringLiteral("批量导入站点"));
    // The refused last line left nothing in the editor: it shows the selected (last imported) site.
    EXPECT_EQ(get<QLineEdit>("编辑框域名")->text(), three);
    EXPECT_EQ(w().sites().currentIndex, 2);
    // The text is kept for the next import dialog.
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(batchControl("编辑框站点列表"))->toPlainText(), text);
}

// Each case returns to the site whose categories are read and ticked, then imports another site.
// One import uses a wrong password with category reading on, the other has reading off. Neither
// path may copy the shown site's tree or ids into the new profile.
TEST_F(BatchToolsTest, AnImportedSiteNeverTakesTheCategoriesOfTheSiteShownBefore)
{
    // The selected site has its categories read and all ticked.
    w().addSite();
    click("按钮读取分类列表");
    w().categoryTree()->tickAll();
    w().applyEditor(true, 0, true, true);
    ASSERT_EQ(w().sites().at(0).categoryIds, "2,4,3,5");
    batchButton("选择框全选分类列表")->setChecked(true);
    const struct {
        fakes::FakeTwcms* site; // of the imported line
        const char* password;
        bool read; // "读取分类列表"
    } cases[] = {{&m_fake2, "wrong", true}, {&m_fake3, "admin888", false}};
    int count = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        // Selecting row 0 again puts the site with categories back in the editor before the
        // import.
        w().clickRow(0);
        batchButton("选择框读取分类列表")->setChecked(c.read);
        m_prompter->expectEditText(true, host(*c.site) + "|admin|" + QString::fromUtf8(c.password));
        m_prompter->expectMessage();
        batchButton("按钮批量导入")->click();

        ASSERT_EQ(w().sites().count(), ++count);
        const SiteProfile& imported = w().sites().at(count - 1);
        EXPECT_EQ(imported.domain, c.site->host());
        EXPECT_TRUE(parseCategoryTree(imported.categoryTree).empty());
        EXPECT_EQ(imported.categoryIds, "");
        EXPECT_EQ(w().sites().at(0).categoryIds, "2,4,3,5"); // the shown site keeps its own
        EXPECT_EQ(parseCategoryTree(w().sites().at(0).categoryTree).size(), 5u);
        // Clearing the prompter's record lets the next case script its own dialogs.
        m_prompter->clear();
    }
}

// Both fakes time out, so every action hangs on its first back-end request. The watch timer fires
// while the first click is still running and presses the button again as a stop once any "u="
// request has arrived. That stop must end the action within three seconds, restore the idle
// caption and still produce the action's closing report.
TEST_F(BatchToolsTest, AStopReachesARequestInFlightOfASiteThatNeverAnswers)
{
    w().addSite();
    chooseScope("单选框选定");
    batchButton("选择框读取分类列表")->setChecked(true);
    m_fake.setFault(fakes::FakeFault::TimeOut);
    m_fake2.setFault(fakes::FakeFault::TimeOut);
    const struct {
        const char* button;
        std::function<void()> script; // what the action asks before and after its work
        QString report;               // the last dialog's text
    } cases[] = {
        {"按钮删除分类",
         [this] {
             m_prompter->expectAsk(PromptAnswer::Ok);
             m_prompter->expectEditText(false, QString());
         },
         QString()}, // a login cut short is no login failure
        {"按钮批量读取",
         [this] {
             m_prompter->expectAsk(PromptAnswer::Ok);
             m_prompter->expectMessage();
         },
         QStringLiteral("批量读取完成！")},
        {"按钮批量导入",
         [this] {
             m_prompter->expectEditText(true, host(m_fake2));
             m_prompter->expectMessage();
         },
         QStringLiteral("导入完成：导入了 1 个站点，现在总共有 2 个站点")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QAbstractButton* b = batchButton(c.button);
        const QString idle = b->text();
        c.script();
        // The stop comes once a request hangs at the back end.
        QElapsedTimer sinceStop;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // sinceStop doubles as a flag, so the stop click happens only once per case.
            if (!sinceStop.isValid() && m_fake.countRequests("u=") + m_fake2.countRequests("u=") > 0) {
                sinceStop.start();
                b->click();
            }
        });
        watch.start(5);
        b->click();
        watch.stop();
        ASSERT_TRUE(sinceStop.isValid());
        EXPECT_LT(sinceStop.elapsed(), 3000);
        EXPECT_EQ(b->text(), idle);
        const auto& asked = m_prompter->asked();
        // Edit dialogs carry the report in their initial text, and message boxes in their text.
        EXPECT_EQ(asked.back().kind == ScriptedPrompter::Kind::EditText ? asked.back().initialText : asked.back().text,
                  c.report);
        m_prompter->clear();
        // Old requests would trip the next case's watch before its action began.
        m_fake.clearRequests();
        m_fake2.clearRequests();
    }
    // The imported site was saved without categories.
    ASSERT_EQ(w().sites().count(), 2);
    EXPECT_EQ(w().sites().at(1).categoryIds, "");
}

// Only existing ids get a request, and the rest fail without one. From 1 up to 5, ids 1 and 2
// still have sub-categories when asked, so 3 succeed and 2 fail. From 253 down to 1 the children
// go first, giving 5 successes and 253 - 5 = 248 failures. The range 6 to 258 covers 253 ids that
// do not exist, so no request is sent.
TEST_F(BatchToolsTest, DeletingCategoriesReportsOnlyWhatTheSiteHad)
{
    // The back end confirms a deletion of any id; only categories 1 to 5 exist, 1 and 2 with
    // sub-categories until those go.
    w().addSite();
    chooseScope("单选框选定");
    const struct {
        const char* start;
        const char* end;
        const char* report;
        std::size_t requests;
    } cases[] = {{"1", "5", " 删除成功 3；失败 2\n", 5},
                 {"253", "1", " 删除成功 5；失败 248\n", 5},
                 {"6", "258", " 删除成功 0；失败 253\n", 0}};
    const auto categories = m_fake.categories();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // Each case starts again from the original five categories.
        m_fake.setCategories(categories);
        m_fake.clearRequests();
        setBatchText("编辑框起始ID1", QString::fromUtf8(c.start));
        setBatchText("编辑框终止ID1", QString::fromUtf8(c.end));
        m_prompter->expectAsk(PromptAnswer::Ok);
        m_prompter->expectEditText(false, QString());
        batchButton("按钮删除分类")->click();
        EXPECT_EQ(lastAsked().initialText, host(m_fake) + QString::fromUtf8(c.report));
        EXPECT_EQ(m_fake.countRequests("category-del-ajax-1"), c.requests);
        m_prompter->clear();
    }
}

// Each imported site is followed by a 20-second pause. Closing the window 300 ms in must cut that
// pause short, import only the first site, show no summary and reset the button caption.
TEST_F(BatchToolsTest, ClosingTheWindowEndsAnImportAtOnceWithoutASummary)
{
    setBatchText("编辑框导入延迟秒", "20");
    m_prompter->expectEditText(true, host(m_fake) + "\n" + host(m_fake2));
    QTimer::singleShot(300, m_batch, [this] { m_batch->close(); });
    QElapsedTimer clock;
    clock.start();
    batchButton("按钮批量导入")->click();
    EXPECT_LT(clock.elapsed(), 10000); // the pause after the first site was cut short
    EXPECT_EQ(w().sites().count(), 1);
    EXPECT_EQ(m_prompter->asked().size(), 1u); // no summary
    EXPECT_EQ(batchButton("按钮批量导入")->text(), QStringLiteral("批量导入站点"));
}

// The first site's categories are read in the editor but left unticked, then committed by
// selecting another row. With skip-read on, only the other two sites get the "u=article-add"
// request that reads their categories, and only they end up with every category ticked.
TEST_F(BatchToolsTest, BatchReadSkipsSitesThatHaveCategoriesAndReadsTheOthers)
{
    addThreeSites();
    w().clickRow(0);
    click("按钮读取分类列表");
    ASSERT_EQ(w().categoryTree()->nodeCount(), 5);
    w().clickRow(1); // commits the first site's tree
    for (auto* fake : fakes())
        fake->clearRequests();

    chooseScope("单选框全部");
    batchButton("选择框跳过已读站点")->setChecked(true);
    batchButton("选择框全选分类列表")->setChecked(true);
    m_prompter->expectAsk(PromptAnswer::Ok);
    m_prompter->expectMessage();
    batchButton("按钮批量读取")->click();

    EXPECT_EQ(m_prompter->asked().front().text, QStringLiteral("确定要读取全部网站的分类列表？"));
    EXPECT_EQ(lastAsked().text, QStringLiteral("批量读取完成！"));
    EXPECT_EQ(m_fake.countRequests("u=article-add"), 0u);
    EXPECT_EQ(m_fake2.countRequests("u=article-add"), 1u);
    EXPECT_EQ(m_fake3.countRequests("u=article-add"), 1u);
    EXPECT_EQ(w().sites().at(0).categoryIds, "");
    EXPECT_EQ(w().sites().at(1).categoryIds, "2,4,3,5");
    EXPECT_EQ(w().sites().at(2).categoryIds, "2,4,3,5");
    EXPECT_EQ(batchButton("按钮批量读取")->text(), QStringLiteral("批量读取已有站点的分类列表"));
}

// Copying with the scope set to the selected site alone is refused with a message and changes
// nothing. With the checked scope and row 2 unchecked, only row 1 receives the editor's filter and
// rewrite type, keeping its login data and empty tree. Row 0, the source, keeps the values typed
// into it.
TEST_F(BatchToolsTest, CopyGoesToTheScopeButNeverToTheCurrentSiteAlone)
{
    addThreeSites();
    w().clickRow(0);
    type("编辑框文件过滤", QStringLiteral("*.htm"));
    type("编辑框用户", QStringLiteral("boss"));
    get<QComboBox>("组合框伪原创类型")->setCurrentIndex(2);
    // A ticked node in the source tree shows that trees are not copied.
    w().categoryTree()->setNodes({CategoryNode{-1, "x[9]", 0, 0, 9, false, kTicked, false}});

    chooseScope("单选框选定");
    m_prompter->expectMessage();
    batchButton("按钮复制站点配置")->click();
    EXPECT_EQ(lastAsked().text, QStringLiteral("请选择批处理网站为勾选网站或全部网站"));
    EXPECT_EQ(w().sites().at(1).fileFilter, "*.*");

    chooseScope("单选框勾选");
    w().siteList()->item(2)->setCheckState(Qt::Unchecked);
    m_prompter->expectAsk(PromptAnswer::Ok);
    m_prompter->expectMessage();
    batchButton("按钮复制站点配置")->click();
    // The first dialog was the refusal, so the confirmation is the second.
    EXPECT_EQ(m_prompter->asked()[1].text,
              QStringLiteral("确定要将当前站点配置（不包括登录信息和分类列表），复制到勾选网站？"));
    EXPECT_EQ(lastAsked().text, QStringLiteral("批量复制完成！"));
    const SiteProfile& target = w().sites().at(1);
    EXPECT_EQ(target.fileFilter, "*.htm");
    EXPECT_EQ(target.rewriteType, 2);
    EXPECT_EQ(target.user, "admin");                             // login data stays
    EXPECT_TRUE(parseCategoryTree(target.categoryTree).empty()); // so does the tree
    EXPECT_EQ(w().sites().at(0).user, "boss");                   // the source keeps its own values
    EXPECT_EQ(w().sites().at(2).fileFilter, "*.*");
}

// With per-site lists of three, the seven entered names are dealt out in turn and wrap around:
// 一二三, then 四五六, then 七 followed by 一二. The fakes start with ids 1 to 5, so ids above 5 are the
// created ones.
TEST_F(BatchToolsTest, DifferentCategoriesPerSiteContinueTheListFromSiteToSite)
{
    addThreeSites();
    chooseScope("单选框全部");
    setCombo("组合框分类方式", 1);
    setBatchText("编辑框分类数1", "3");
    setBatchText("编辑框分类数2", "3");
    m_prompter->expectEditText(true, QStringLiteral("一\n二\n三\n四\n五\n六\n七"));
    m_prompter->expectEditText(false, QString());
    batchButton("按钮创建分类")->click();

    const char* expected[] = {"一二三", "四五六", "七一二"};
    for (std::size_t i = 0; i < 3; ++i) {
        std::string created;
        for (const auto& c : fakes()[i]->categories())
            if (c.cid > 5)
                created += c.name;
        // The fake keeps UTF-8 names, so the expected text goes through fromQ and toUtf8 to
        // compare bytes.
        EXPECT_EQ(created, toUtf8(fromQ(QString::fromUtf8(expected[i])))) << i;
    }
    EXPECT_EQ(m_prompter->asked()[0].caption, QStringLiteral("创建分类"));
    EXPECT_EQ(lastAsked().caption, QStringLiteral("全部创建完成！"));
    EXPECT_EQ(lastAsked().initialText, host(m_fake) + QStringLiteral(" 成功 3 个；失败 0 个\n") + host(m_fake2) +
                                           QStringLiteral(" 成功 3 个；失败 0 个\n") + host(m_fake3) +
                                           QStringLiteral(" 成功 3 个；失败 0 个\n"));
    EXPECT_EQ(batchButton("按钮创建分类")->text(), QStringLiteral("批量创建分类"));
}

// A right-button release on the create button takes categories from files instead. 12.txt creates
// its entries under parent 12, and 新闻.txt creates them at the top level. Both CR LF and LF endings
// are read, and 丙, written without an alias, ends up with the alias bing.
TEST_F(BatchToolsTest, CategoryFilesNamedByTheParentIdFromTheRightButton)
{
    m_fake.setCategories(flatCategories());
    w().addSite();
    QTemporaryDir files;
    const QString underTwelve = files.filePath(QStringLiteral("12.txt"));
    const QString topLevel = files.filePath(QStringLiteral("新闻.txt"));
    for (const auto& [path, text] :
         {std::pair{underTwelve, QByteArray("甲\r\n乙|yi\r\n")}, {topLevel, QByteArray("丙\n")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text); // UTF-8, as a Linux editor saves it
    }
    chooseScope("单选框选定");
    m_prompter->expectOpenFiles({underTwelve, topLevel});
    m_prompter->expectEditText(false, QString());
    QAbstractButton* create = batchButton("按钮创建分类");
    // The event is sent directly so the button sees a right-button release.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), create->mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(create, &release);

    EXPECT_EQ(m_prompter->asked()[0].text, QStringLiteral("选择多个文件，文件名为父id，文件内容为要创建的分类列表"));
    std::vector<std::pair<std::string, int>> created;
    for (const auto& c : m_fake.categories())
        if (c.cid > 12)
            created.emplace_back(c.name, c.upid);
    EXPECT_EQ(created, (std::vector<std::pair<std::string, int>>{{"甲", 12}, {"乙", 12}, {"丙", 0}}));
    EXPECT_EQ(m_fake.categories().back().alias, "bing");
}

// Ids from 10 down to 3 must be deleted in descending order, one request per id, leaving two of
// the ten categories.
TEST_F(BatchToolsTest, DeletingCategoriesTenDownToThreeGoesInThatOrder)
{
    m_fake.setCategories(flatCategories());
    w().addSite();
    chooseScope("单选框选定");
    setBatchText("编辑框起始ID1", "10");
    setBatchText("编辑框终止ID1", "3");
    m_prompter->expectAsk(PromptAnswer::Ok);
    m_prompter->expectEditText(false, QString());
    batchButton("按钮删除分类")->click();

    EXPECT_EQ(m_prompter->asked()[0].text, QStringLiteral("确定要删除 ID 从 10 到 3 的分类吗？"));
    std::vector<std::string> bodies;
    for (const auto& r : m_fake.requests())
        if (r.target.find("category-del-ajax-1") != std::string::npos)
            bodies.push_back(r.body);
    EXPECT_EQ(bodies,
              (std::vector<std::string>{"cid=10", "cid=9", "cid=8", "cid=7", "cid=6", "cid=5", "cid=4", "cid=3"}));
    EXPECT_EQ(m_fake.categories().size(), 2u);
    EXPECT_EQ(lastAsked().caption, QStringLiteral("全部删除完成！"));
    EXPECT_EQ(lastAsked().initialText, host(m_fake) + QStringLiteral(" 删除成功 8；失败 0\n"));
    // The caches are rebuilt after the site.
    EXPECT_EQ(m_fake.requests().back().target, "/admin/index.php?u=tool-index-ajax-1");
}

// The second fake's password is changed so its login fails. Its line reports 登录失败, its article
// survives and it sees no delete or cache request, while the sites around it delete normally.
TEST_F(BatchToolsTest, ASiteThatCannotLogInIsReportedAndSkipped)
{
    addThreeSites();
    m_fake2.setCredentials("admin", "changed");
    for (auto* fake : fakes())
        fake->addArticle(2, "a");
    chooseScope("单选框全部");
    setBatchText("编辑框起始ID", "1");
    setBatchText("编辑框终止ID", "1");
    m_prompter->expectAsk(PromptAnswer::Ok);
    m_prompter->expectEditText(false, QString());
    batchButton("按钮删除文章")->click();

    EXPECT_EQ(m_prompter->asked()[0].text, QStringLiteral("确定要删除 ID 从 1 到 1 的文章吗？"));
    EXPECT_EQ(lastAsked().initialText, host(m_fake) + QStringLiteral(" 已删除成功 1 ;失败 0\n") + host(m_fake2) +
                                           QStringLiteral(" 登录失败\n") + host(m_fake3) +
                                           QStringLiteral(" 已删除成功 1 ;失败 0\n"));
    EXPECT_EQ(m_fake2.articles().size(), 1u);
    EXPECT_EQ(m_fake2.countRequests("article-del-ajax-1") + m_fake2.countRequests("tool-"), 0u);
    EXPECT_TRUE(m_fake3.articles().empty());
}

// The first fake answers every request 120 ms late. The watch records each new caption of the
// delete button and presses it once the first site is down to eight categories. That site then
// finishes its current item, reports what it deleted and still rebuilds its caches, while the
// other two sites get no request at all.
TEST_F(BatchToolsTest, AStopEndsTheSiteAfterItsCurrentItemAndStartsNoOther)
{
    addThreeSites();
    for (auto* fake : fakes())
        fake->setCategories(flatCategories());
    m_fake.setFault(fakes::FakeFault::SlowAnswer);
    m_fake.setSlowAnswerMs(120);
    chooseScope("单选框全部");
    setBatchText("编辑框起始ID1", "3");
    setBatchText("编辑框终止ID1", "12");
    QAbstractButton* del = batchButton("按钮删除分类");
    QStringList seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (seen.isEmpty() || seen.last() != del->text())
            seen << del->text();
        // Stop once the second category is gone.
        if (m_fake.categories().size() <= 8 && !seen.contains(QStringLiteral("正在停止中.."))) {
            del->click();
            seen << del->text();
        }
    });
    watch.start(5);
    m_prompter->expectAsk(PromptAnswer::Ok);
    m_prompter->expectEditText(false, QString());
    del->click();
    watch.stop();

    // flatCategories gives each fake ten categories, so the shortfall is the number deleted.
    const std::size_t deleted = 10 - (m_fake.categories().size());
    EXPECT_GE(deleted, 2u);
    EXPECT_LT(deleted, 10u); // the site's other categories stay
    EXPECT_EQ(lastAsked().initialText,
              host(m_fake) + QStringLiteral(" 删除成功 %1；失败 0\n").arg(static_cast<int>(deleted)));
    EXPECT_EQ(m_fake2.countRequests("u="), 0u);
    EXPECT_EQ(m_fake3.countRequests("u="), 0u);
    EXPECT_EQ(m_fake.requests().back().target, "/admin/index.php?u=tool-index-ajax-1"); // caches still rebuilt
    // The captions while it worked: login, progress, then the stop request held until the end.
    EXPECT_TRUE(seen.contains(host(m_fake) + QStringLiteral("\n登录中...")));
    EXPECT_TRUE(seen.contains(host(m_fake) + QStringLiteral("\n 成功 1；失败 0")));
    EXPECT_EQ(seen.last(), QStringLiteral("正在停止中.."));
    EXPECT_EQ(del->text(), QStringLiteral("批量删除分类"));
    EXPECT_TRUE(w().siteListGroup()->isEnabled());
}

// Closing the window saves its values under the "批处理工具" section and marks the settings dirty only
// after a change. Reopening through the header entry reloads the saved values, so the "7" and the
// combo change made while it was closed are gone.
TEST_F(BatchToolsTest, ValuesLiveInTheirSectionAndAChangeMarksTheSettings)
{
    w().sites().settingsDirty = false;
    m_batch->close();
    EXPECT_FALSE(w().sites().settingsDirty); // nothing changed
    m_batch->open();
    // The per-site count box is enabled only while the category mode is at index 1.
    EXPECT_FALSE(batchControl("编辑框分类数1")->isEnabled());
    setCombo("组合框分类方式", 1);
    EXPECT_TRUE(batchControl("编辑框分类数1")->isEnabled());
    setBatchText("编辑框导入延迟秒", "0.5");
    m_batch->close();
    EXPECT_TRUE(w().sites().settingsDirty);
    EXPECT_EQ(w().store().readValue(fromQ(QStringLiteral("批处理工具")), fromQ(QStringLiteral("编辑框导入延迟秒"))),
              "0.5");

    setBatchText("编辑框导入延迟秒", "7");
    setCombo("组合框分类方式", 0);
    click("入口批处理工具"); // the main window's header entry opens it
    EXPECT_TRUE(m_batch->isVisible());
    EXPECT_EQ(qobject_cast<QLineEdit*>(batchControl("编辑框导入延迟秒"))->text(), QStringLiteral("0.5"));
    EXPECT_TRUE(batchControl("编辑框分类数1")->isEnabled());

    // The two tool buttons each show a child window.
    batchButton("按钮汉字拼音转换器")->click();
    batchButton("按钮随机文本生成器")->click();
    EXPECT_TRUE(m_batch->pinyinWindow()->isVisible());
    EXPECT_TRUE(m_batch->randomTextWindow()->isVisible());
}

} // namespace
} // namespace sq
