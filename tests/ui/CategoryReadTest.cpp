// The read button of the main window against a fake back end: the tree it fills, ticks kept across
// reads, the stop click, and the failure window after a failed login.
#include "WindowOnFake.h"

#include "app/CategoryTreeData.h"
#include "support/TextModel.h"
#include "ui/CategoryReadFlow.h"
#include "ui/CategoryTree.h"
#include "ui/FailureViewer.h"

#include <QPlainTextEdit>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace sq {
namespace {

class CategoryReadTest : public WindowOnFake {
protected:
    void SetUp() override
    {
        WindowOnFake::SetUp();
        m_flow = CategoryReadFlow::install(w());
    }
    CategoryTree& tree() { return *w().categoryTree(); }
    int indexOfCid(int cid)
    {
        for (int i = 0; i < tree().nodeCount(); ++i)
            if (tree().nodes()[static_cast<std::size_t>(i)].value == cid)
                return i;
        return -1;
    }
    CategoryReadFlow* m_flow = nullptr;
};

TEST_F(CategoryReadTest, FillsTheTreeWithNestedAndDisabledCategories)
{
    click("按钮读取分类列表");
    EXPECT_EQ(caption("按钮读取分类列表"), QStringLiteral("读取分类列表"));
    // The please-choose option (value 0) gives no node; the channel is disabled.
    const std::vector<CategoryNode> nodes = tree().nodes();
    ASSERT_EQ(nodes.size(), 5u);
    const struct {
        const char* caption;
        int parentCid; // 0: a root
        bool disabled;
    } expected[] = {{"新闻中心[频道][1]", 0, true},
                    {"国内新闻[2]", 1, false},
                    {"亚洲[4]", 2, false},
                    {"国际新闻[3]", 1, false},
                    {"产品展示[5]", 0, false}};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(toQ(nodes[i].caption).toStdString(), std::string(expected[i].caption));
        EXPECT_EQ(nodes[i].parent < 0 ? 0 : nodes[static_cast<std::size_t>(nodes[i].parent)].value,
                  expected[i].parentCid);
        EXPECT_EQ(nodes[i].image, expected[i].disabled ? 1 : 0);
        EXPECT_EQ(nodes[i].checkState, expected[i].disabled ? kCheckDisabled : kUnticked);
    }
    EXPECT_EQ(m_fake.countRequests("u=article-add"), 1u);
}

TEST_F(CategoryReadTest, ARereadKeepsTicksOfCategoriesThatStillExistAndTheSelection)
{
    click("按钮读取分类列表");
    ASSERT_EQ(tree().nodeCount(), 5);
    tree().tickAll();
    tree().selectNode(indexOfCid(3));
    // Category 4 goes away, 6 is new.
    auto cats = m_fake.categories();
    std::erase_if(cats, [](const fakes::FakeCategory& c) { return c.cid == 4; });
    cats.push_back({6, 0, "新分类", false, {}, {}, {}, {}, {}, {}, {}});
    m_fake.setCategories(cats);

    click("按钮读取分类列表");
    ASSERT_EQ(tree().nodeCount(), 5);
    EXPECT_EQ(indexOfCid(4), -1);
    EXPECT_EQ(tickedCategoryIds(tree().nodes()), (std::vector<int>{2, 3, 5}));
    ASSERT_GE(tree().selectedNode(), 0);
    EXPECT_EQ(tree().nodes()[static_cast<std::size_t>(tree().selectedNode())].value, 3);
}

TEST_F(CategoryReadTest, AClickDuringAReadStopsIt)
{
    m_fake.setFault(fakes::FakeFault::SlowAnswer);
    m_fake.setSlowAnswerMs(300);
    QString during, afterStop;
    // The second click comes while the category page is on its way.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &w(), [&] {
        if (m_fake.countRequests("u=article-add") == 0 || !afterStop.isEmpty())
            return;
        during = caption("按钮读取分类列表");
        click("按钮读取分类列表");
        afterStop = caption("按钮读取分类列表");
    });
    poll.start(5);
    EXPECT_TRUE(m_flow->readCategoryListOfEditor(false));
    EXPECT_EQ(during, QStringLiteral("正在读取分类列表.."));
    EXPECT_EQ(afterStop, QStringLiteral("正在停止.."));
    EXPECT_EQ(caption("按钮读取分类列表"), QStringLiteral("读取分类列表"));
    // Stopped: the page is asked for once (no retry) and nothing of it is taken.
    EXPECT_EQ(m_fake.countRequests("u=article-add"), 1u);
    EXPECT_EQ(tree().nodeCount(), 0);
    EXPECT_FALSE(m_flow->reading());
}

TEST_F(CategoryReadTest, QuittingDuringAReadEndsItAtOnce)
{
    click("按钮读取分类列表");
    ASSERT_EQ(tree().nodeCount(), 5);
    m_fake.clearRequests();
    m_fake.setFault(fakes::FakeFault::TimeOut); // the back end never answers
    QTimer::singleShot(300, &w(), [] { QCoreApplication::exit(0); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(m_flow->readCategoryListOfEditor(false));
    EXPECT_LT(clock.elapsed(), 2000);
    // The login page never came: the password was not sent, and a stop is no login failure.
    EXPECT_EQ(m_fake.countRequests("u=index-login"), 1u);
    EXPECT_EQ(w().findChild<FailureViewer*>(), nullptr);
    EXPECT_EQ(tree().nodeCount(), 5);
    EXPECT_EQ(caption("按钮读取分类列表"), QStringLiteral("读取分类列表"));
    m_fake.setFault(fakes::FakeFault::None);
    // Event loops may run again in the tests that follow: a finished application loop clears the quit.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST_F(CategoryReadTest, AFailedLoginLeavesTheTreeAndShowsTheLoginFailure)
{
    click("按钮读取分类列表");
    ASSERT_EQ(tree().nodeCount(), 5);
    tree().tickAll();
    tree().selectNode(indexOfCid(3));
    const std::vector<CategoryNode> before = tree().nodes();
    type("编辑框密码", QStringLiteral("wrong"));
    type("编辑框域名", QStringLiteral("http://") + QString::fromStdString(m_fake.host()) + QStringLiteral("/"));
    click("按钮读取分类列表");
    EXPECT_EQ(tree().nodes(), before);
    EXPECT_EQ(tree().selectedNode(), indexOfCid(3));
    EXPECT_EQ(m_fake.countRequests("u=index-login"), 2u + 2u * 2u); // one good login, then two failed ones
    auto* viewer = w().findChild<FailureViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), FailureViewer::caption(FailureKind::Login, QString::fromStdString(m_fake.host()) +
                                                                                    QStringLiteral("(admin)")));
    EXPECT_FALSE(viewer->textView()->toPlainText().isEmpty());
    EXPECT_EQ(caption("按钮读取分类列表"), QStringLiteral("读取分类列表"));
}

TEST_F(CategoryReadTest, AReadThatFindsNoCategoriesLeavesTheTree)
{
    click("按钮读取分类列表");
    ASSERT_EQ(tree().nodeCount(), 5);
    const std::vector<CategoryNode> before = tree().nodes();
    m_fake.setCategories({});
    EXPECT_TRUE(m_flow->readCategoryListOfEditor(true));
    EXPECT_EQ(tree().nodes(), before);
}

TEST_F(CategoryReadTest, AnUnreachableSiteTellsThatTheFailureIsEmpty)
{
    m_fake.refuseConnections();
    m_prompter->expectMessage();
    EXPECT_FALSE(m_flow->readCategoryListOfEditor(false));
    ASSERT_FALSE(m_prompter->asked().empty());
    EXPECT_TRUE(m_prompter->asked().back().text.startsWith(QStringLiteral("失败信息为空！")));
    EXPECT_EQ(w().findChild<FailureViewer*>(), nullptr);
    // Silent (the batch read): no window and no message.
    EXPECT_FALSE(m_flow->readCategoryListOfEditor(true));
}

} // namespace
} // namespace sq
