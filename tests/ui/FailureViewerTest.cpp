// The failure viewer: captions, which page each kind shows, the empty-page message, a page that
// refers to outside resources loading none of them, and hostile pages (deep, huge, a gzip bomb) that
// never stall the program.
#include "ui/FailureViewer.h"

#include "QtPrinters.h"
#include "support/Decoder.h"
#include "support/PageWeight.h"
#include "support/TextModel.h"
#include "ui/Prompter.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>

using namespace sq;

namespace {

class FailureViewerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_prompter = std::make_shared<ScriptedPrompter>();
        setPrompter(m_prompter);
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<FailureViewer*>(w))
                delete w;
        setPrompter(nullptr);
    }

    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The page as the failure records save it: GBK/GB18030 bytes.
    void writeGbPage(const QString& name, const QString& html)
    {
        const std::string gb = fromQ(html);
        writeFile(name, QByteArray(gb.data(), static_cast<qsizetype>(gb.size())));
    }

    QTemporaryDir m_dir;
    std::shared_ptr<ScriptedPrompter> m_prompter;
};

TEST_F(FailureViewerTest, CaptionNamesSiteAndKind)
{
    EXPECT_EQ(FailureViewer::caption(FailureKind::Login, u"d.test(admin)"_qs), u"d.test(admin)登录失败"_qs);
    EXPECT_EQ(FailureViewer::caption(FailureKind::Publication, u"d.test(admin)"_qs),
              u"d.test(admin)更新失败（更多失败站点请到运行目录下的更新失败记录）"_qs);
}

TEST_F(FailureViewerTest, EachKindShowsItsOwnPageRenderedAndAsText)
{
    writeGbPage(u"更新失败.htm"_qs,
                u"<html><head><meta charset=\"gb2312\"></head><body><p>发布失败：标题重复</p></body></html>"_qs);
    // The login page is kept as the site sent it, here UTF-8.
    writeFile(u"登录失败.htm"_qs, u"<html><body><b>密码错误</b></body></html>"_qs.toUtf8());

    struct Case {
        FailureKind kind;
        QString shown;
        QString notShown;
        QString title;
    };
    const Case cases[] = {
        {FailureKind::Publication, u"发布失败：标题重复"_qs, u"密码错误"_qs,
         u"a.test(u1)更新失败（更多失败站点请到运行目录下的更新失败记录）"_qs},
        {FailureKind::Login, u"密码错误"_qs, u"标题重复"_qs, u"a.test(u1)登录失败"_qs},
    };
    for (const Case& c : cases) {
        FailureViewer* v = FailureViewer::open(c.kind, u"a.test(u1)"_qs, m_dir.path());
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->isVisible());
        EXPECT_EQ(v->windowTitle(), c.title);
        // Upper half: rendered (no markup left); lower half: the page's text with its markup.
        EXPECT_EQ(v->pageView()->toPlainText().trimmed(), c.shown);
        const QString source = v->textView()->toPlainText();
        EXPECT_TRUE(source.contains(c.shown)) << source.toStdString();
        EXPECT_TRUE(source.contains(u"<body>"_qs));
        EXPECT_FALSE(source.contains(c.notShown));
        v->close();
    }
    EXPECT_TRUE(m_prompter->asked().empty());
}

TEST_F(FailureViewerTest, EmptyOrMissingPageGivesTheMessageAndNoWindow)
{
    writeFile(u"更新失败.htm"_qs, QByteArray());
    // 登录失败.htm is missing altogether.
    for (FailureKind kind : {FailureKind::Publication, FailureKind::Login}) {
        m_prompter->clear();
        m_prompter->expectMessage();
        EXPECT_EQ(FailureViewer::open(kind, u"a.test(u1)"_qs, m_dir.path()), nullptr);
        ASSERT_EQ(m_prompter->asked().size(), 1u);
        EXPECT_EQ(m_prompter->asked().front().text, u"失败信息为空！这说明你的网络不通，或网站太慢超时没有返回。"_qs);
        EXPECT_TRUE(m_prompter->errors().isEmpty());
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<FailureViewer*>(w), nullptr);
}

TEST_F(FailureViewerTest, PageLoadsNothingItRefersTo)
{
    std::atomic<int> hits{0};
    httplib::Server server;
    server.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("x", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // A local picture that a plain rich-text view would happily read.
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(m_dir.filePath(u"local.png"_qs)));
    const QString localUrl = QUrl::fromLocalFile(m_dir.filePath(u"local.png"_qs)).toString();
    const QString remote = u"http://127.0.0.1:%1/"_qs.arg(port);

    writeGbPage(
        u"更新失败.htm"_qs,
        u"<html><head><link rel=\"stylesheet\" href=\"%1s.css\"><script src=\"%1x.js\"></script></head>"
        u"<body><p>失败</p><img src=\"%1a.png\"><img src=\"%2\"><a href=\"%1page\">链接</a></body></html>"_qs.arg(
            remote, localUrl));
    FailureViewer* v = FailureViewer::open(FailureKind::Publication, u"a.test(u1)"_qs, m_dir.path());
    ASSERT_NE(v, nullptr);
    v->resize(600, 400);
    (void)v->grab(); // lays out and paints the page, which is when pictures are asked for
    QApplication::processEvents();

    const QStringList refused = v->pageView()->refused();
    EXPECT_TRUE(refused.contains(remote + u"a.png"_qs)) << refused.join(u' ').toStdString();
    EXPECT_TRUE(refused.contains(localUrl)) << refused.join(u' ').toStdString();
    EXPECT_FALSE(v->pageView()->document()->resource(QTextDocument::ImageResource, QUrl(localUrl)).isValid());
    EXPECT_FALSE(v->pageView()->openExternalLinks());
    EXPECT_FALSE(v->pageView()->openLinks());

    server.stop();
    serving.join();
    EXPECT_EQ(hits.load(), 0);
}

// Returns once the event loop has run a timer: the program answers again.
void untilTheEventLoopAnswers()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray repeated(const QByteArray& unit, qsizetype count)
{
    QByteArray out;
    out.reserve(unit.size() * count);
    for (qsizetype i = 0; i < count; ++i)
        out += unit;
    return out;
}

// Pages that would hold a rich-text view for minutes or hours: the viewer comes up with their text
// alone under the line that says why, and the event loop runs again at once. A page within the
// bounds is still rendered. The times are printed (about a quarter second each on an idle machine);
// the bound checked is loose on purpose, for a loaded machine: it only tells a live program from
// the stalls of minutes this guards against.
TEST_F(FailureViewerTest, HeavyPagesShowTheirTextAloneAndTheProgramAnswers)
{
    const QByteArray tail = QStringLiteral("<p>发布失败：页面过大</p>").toUtf8();
    QByteArray atLimit = "<html><head><meta charset=\"utf-8\"></head><body>" + repeated(tail, 1);
    atLimit += repeated("<div>x</div>\n", (static_cast<qsizetype>(kMaxAnswerBytes) - atLimit.size()) / 13);
    atLimit += QByteArray(static_cast<qsizetype>(kMaxAnswerBytes) - atLimit.size(), ' ');
    ASSERT_EQ(static_cast<std::size_t>(atLimit.size()), kMaxAnswerBytes);

    const struct {
        const char* name;
        QByteArray page;
        QString notice; // empty: rendered
        bool wrapped;   // false: one unbroken line past the bound of quick wrapping
    } cases[] = {
        {"100000 levels", "<html><body>" + repeated("<div>", 100000) + "x" + repeated("</div>", 100000) + "</body></html>",
         u"页面过大（1075 KB，上限 256 KB），只显示文本的前 256 KB。"_qs, false},
        {"3000 levels", "<html><body>" + repeated("<div>", 3000) + "x" + repeated("</div>", 3000) + "</body></html>",
         u"页面嵌套过深（3002 层，上限 200 层），只显示文本。"_qs, false},
        {"answer limit", atLimit, u"页面过大（32768 KB，上限 256 KB），只显示文本的前 256 KB。"_qs, true},
        {"at the depth bound", "<html><body>" + repeated("<div>", kMaxRenderedDepth - 2) + "深处" +
                                   repeated("</div>", kMaxRenderedDepth - 2) + "</body></html>", QString(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(u"更新失败.htm"_qs, c.page);
        QElapsedTimer clock;
        clock.start();
        FailureViewer* v = FailureViewer::open(FailureKind::Publication, u"a.test(u1)"_qs, m_dir.path());
        ASSERT_NE(v, nullptr);
        (void)v->grab(); // lays out and paints what is visible
        untilTheEventLoopAnswers();
        const qint64 answeringMs = clock.elapsed();
        std::printf("[ viewer   ] %s: up and answering after %lld ms\n", c.name, static_cast<long long>(answeringMs));
        EXPECT_LT(answeringMs, 15000);
        EXPECT_TRUE(v->isVisible());
        EXPECT_EQ(v->textOnlyNotice()->isVisibleTo(v), !c.notice.isEmpty());
        EXPECT_EQ(v->pageView()->isVisibleTo(v), c.notice.isEmpty());
        if (c.notice.isEmpty()) {
            EXPECT_EQ(v->pageView()->toPlainText().trimmed(), u"深处"_qs);
        } else {
            EXPECT_EQ(v->textOnlyNotice()->text(), c.notice);
            EXPECT_TRUE(v->pageView()->document()->isEmpty());
        }
        // The text half holds the page, a long one up to the shown part's bound, unwrapped when it
        // has lines too long to wrap quickly.
        EXPECT_EQ(v->textView()->lineWrapMode(), c.wrapped ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        const QString shown = v->textView()->toPlainText();
        const QString whole = QString::fromUtf8(c.page);
        if (static_cast<std::size_t>(c.page.size()) <= kMaxShownTextBytes) {
            EXPECT_EQ(shown, whole);
        } else {
            EXPECT_TRUE(whole.startsWith(shown));
            EXPECT_GT(shown.size(), static_cast<qsizetype>(kMaxShownTextBytes) - 100);
            EXPECT_LE(shown.size(), static_cast<qsizetype>(kMaxShownTextBytes));
        }
        v->close();
        QApplication::processEvents();
    }
    EXPECT_TRUE(m_prompter->asked().empty());
}

// A page file whose gzip data inflates past the answer limit gives the message and no window.
TEST_F(FailureViewerTest, GzipPagePastTheLimitGivesTheMessage)
{
    // Members of 1 MiB each, one more than the limit holds.
    const QByteArray plain(1 << 20, 'a');
    z_stream zs{};
    ASSERT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray member(static_cast<qsizetype>(deflateBound(&zs, plain.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    zs.avail_in = static_cast<uInt>(plain.size());
    zs.next_out = reinterpret_cast<Bytef*>(member.data());
    zs.avail_out = static_cast<uInt>(member.size());
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    member.resize(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    writeFile(u"更新失败.htm"_qs, repeated(member, static_cast<qsizetype>(kMaxAnswerBytes >> 20) + 1));

    m_prompter->expectMessage();
    EXPECT_EQ(FailureViewer::open(FailureKind::Publication, u"a.test(u1)"_qs, m_dir.path()), nullptr);
    ASSERT_EQ(m_prompter->asked().size(), 1u);
    EXPECT_EQ(m_prompter->asked().front().text,
              u"文件解压后超过 32 MiB 的上限，未读取："_qs + m_dir.filePath(u"更新失败.htm"_qs));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<FailureViewer*>(w), nullptr);
}

} // namespace
