// The text-service window against the fake text services: persistence in "外调接口" with the
// fingerprint rule, the key box that follows the rewriting type, the sample run off the UI thread,
// folder processing with its stop button and final question, copy and paste, and the hover help.
#include "FakePlatform.h"
#include "FakeTextServices.h"
#include "PumpUntil.h"
#include "QtPrinters.h"

#include "app/SettingsStore.h"
#include "services/TextServiceClients.h"
#include "services/TextServiceSettings.h"
#include "support/TextModel.h"
#include "ui/HoverHelp.h"
#include "ui/Prompter.h"
#include "ui/QtAnswerViewer.h"
#include "ui/TextServiceWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace sq {
namespace {

std::string gb(const char* utf8)
{
    // Section and key names are built from UTF-8 literals through the same fromUtf8 call for every
    // read and write in these tests.
    return fromUtf8(utf8);
}

class TextServiceWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder tests write into this directory.
        ASSERT_TRUE(m_dir.isValid());
        // The fake has to be running before its base URL can be handed out below.
        ASSERT_TRUE(m_fake.start());
        // All four client hosts point at the fake, so any call made through the clients' own hosts
        // also reaches it.
        m_clients.setHosts({m_fake.baseUrl(), m_fake.baseUrl(), m_fake.baseUrl(), m_fake.baseUrl()});
        // The window's calls go to the addresses it shows: the fake's, loaded from the settings.
        for (const ServiceHostField& f : serviceHostFields())
            m_store.writeValue(sectionName(), f.key, SettingsStore::textToStored(m_fake.baseUrl()), true);
        m_prompter = std::make_shared<ScriptedPrompter>();
        setPrompter(m_prompter);
        // The window is created after the store holds the fake's addresses, so it loads them the
        // first time it opens.
        m_window = std::make_unique<TextServiceWindow>(m_store, m_clients, m_platform);
    }
    void TearDown() override
    {
        EXPECT_TRUE(m_prompter->errors().isEmpty()) << m_prompter->errors().join(u'\n').toStdString();
        EXPECT_TRUE(m_prompter->scriptDone());
        // The window is destroyed first, while the prompter is still installed and the fake still
        // running.
        m_window.reset();
        setPrompter(nullptr);
        m_fake.stop();
    }

    TextServiceWindow& w() { return *m_window; }
    template <class T = QWidget> T* get(const char* name)
    {
        // A missing control is recorded as a failure naming it, and the null pointer is still
        // returned.
        T* c = w().control<T>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QString text(const char* name)
    {
        // Line edits are tried first, so one helper reads both single-line and multi-line boxes.
        if (auto* e = w().control<QLineEdit>(name))
            return e->text();
        return get<QPlainTextEdit>(name)->toPlainText();
    }
    // setText emits textChanged but not textEdited, so this exercises only the window's
    // textChanged handlers.
    void type(const char* name, const QString& t) { get<QLineEdit>(name)->setText(t); }
    // Checking a radio button unchecks the others in its auto-exclusive group, which is how these
    // tests switch choices.
    void check(const char* name) { get<QAbstractButton>(name)->setChecked(true); }
    QString caption(const char* name) { return get<QAbstractButton>(name)->text(); }
    // "<missing>" sets an absent key apart from one stored as an empty value.
    std::string stored(const char* key) { return m_store.readValue(sectionName(), gb(key), "<missing>"); }
    static std::string sectionName() { return gb("外调接口"); }

    // The fake's credentials in the window's Baidu and 5118 boxes.
    void enterKeys()
    {
        const fakes::FakeServiceKeys& k = m_fake.keys();
        type("编辑框百度分词APIKey", QString::fromStdString(k.baiduApiKey));
        type("编辑框百度分词SecretKey", QString::fromStdString(k.baiduSecretKey));
        type("编辑框5118分词APIKey", QString::fromStdString(k.coreword5118Key));
    }
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_dir.path() + QStringLiteral("/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
    fakes::FakeTextServices m_fake;
    SettingsStore m_store;
    TextServiceClients m_clients;
    FakePlatform m_platform;
    std::shared_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<TextServiceWindow> m_window;
};

TEST_F(TextServiceWindowTest, ControlsAreKeptInTheSectionAndOnlyAChangedCloseCounts)
{
    m_store.writeValue(sectionName(), gb("编辑框讯飞分词APPID"), "saved-id", true);
    // Values written before openWindow are the ones the controls show.
    m_store.writeValue(sectionName(), gb("单选框讯飞内容"), SettingsStore::boolToStored(true), true);
    int changed = 0;
    // Counts closedWithChanges emissions across both open/close rounds.
    QObject::connect(&w(), &TextServiceWindow::closedWithChanges, [&] { ++changed; });

    w().openWindow();
    EXPECT_EQ(text("编辑框讯飞分词APPID"), QStringLiteral("saved-id"));
    EXPECT_TRUE(get<QAbstractButton>("单选框讯飞内容")->isChecked());
    EXPECT_FALSE(get<QAbstractButton>("单选框讯飞标题内容")->isChecked());
    w().close();
    // An open and close with no edits emits nothing.
    EXPECT_EQ(changed, 0);
    // Everything but the sample run is saved under its name.
    EXPECT_EQ(stored("编辑框5119智能原创文件过滤"), "*.txt|*.htm|*.html");
    EXPECT_EQ(stored("单选框百度标题"), SettingsStore::boolToStored(true));
    EXPECT_EQ(stored("组合框伪原创类型"), "0");
    // The sample fields and the button's tag are never saved.
    for (const char* name :
         {"编辑框原始标题", "编辑框原文内容", "编辑框结果标题", "编辑框结果内容", "按钮开始调用.标记"})
        EXPECT_EQ(stored(name), "<missing>") << name;

    w().openWindow();
    type("编辑框百度分词APPID", QStringLiteral("new-id"));
    check("单选框超出截断");
    w().close();
    // One edited field and one changed choice give a single emission for the close.
    EXPECT_EQ(changed, 1);
    const TextServiceSettings s = loadTextServiceSettings(m_store);
    EXPECT_EQ(s.baiduAppId, "new-id");
    // This value comes from the radio button saved before the first open.
    EXPECT_EQ(s.iflytekTarget, 1);
    EXPECT_EQ(s.overLimitMode, 1);
}

TEST_F(TextServiceWindowTest, TheKeyBoxFollowsTheRewritingTypeAndWritesAtOnce)
{
    // Each rewriting type keeps its own key, apart from the shared key box's own entry.
    m_store.writeValue(sectionName(), gb("编辑框5118智能原创APIKey"), "older-swap", true);
    m_store.writeValue(sectionName(), gb("5118智能改写APIKey"), "rewrite-key", true);
    m_store.writeValue(sectionName(), gb("Quenby秘钥"), "quenby-key", true);
    w().openWindow();
    auto* typeBox = get<QComboBox>("组合框伪原创类型");
    // For each type index: the key the box should show, the label text, and whether the version
    // combo is visible.
    struct Case {
        int index;
        const char* key;
        const char* label;
        bool version;
    };
    for (const Case& c : {Case{0, "older-swap", "APIKey:", false}, Case{1, "rewrite-key", "APIKey:", false},
                          Case{2, "quenby-key", "秘钥：", true}, Case{0, "older-swap", "APIKey:", false}}) {
        typeBox->setCurrentIndex(c.index);
        EXPECT_EQ(text("编辑框伪原创APIKey"), QString::fromUtf8(c.key)) << c.index;
        EXPECT_EQ(get<QLabel>("标签9")->text(), QString::fromUtf8(c.label)) << c.index;
        // isVisibleTo checks visibility relative to the window, which does not depend on the
        // window being on screen.
        EXPECT_EQ(get("组合框Quenby伪原创版本")->isVisibleTo(&w()), c.version) << c.index;
    }
    // Typing stores the key of the selected type at once, before the window closes.
    typeBox->setCurrentIndex(1);
    type("编辑框伪原创APIKey", QStringLiteral("typed"));
    EXPECT_EQ(stored("5118智能改写APIKey"), "typed");
    // Only the selected type's key is written.
    EXPECT_EQ(stored("5118智能换词APIKey"), "<missing>");
    // Opening never writes the key box into a type's key.
    w().close();
    // A stale value under the key box's own name is ignored on open; the box is filled from the
    // selected type's key.
    m_store.writeValue(sectionName(), gb("编辑框伪原创APIKey"), "stale", true);
    w().openWindow();
    EXPECT_EQ(stored("5118智能改写APIKey"), "typed");
    EXPECT_EQ(text("编辑框伪原创APIKey"), QStringLiteral("typed"));
}

TEST_F(TextServiceWindowTest, TheSampleRunKeepsTheWindowResponsiveAndShowsTheWrittenBackTexts)
{
    w().openWindow();
    enterKeys();
    check("单选框百度标题内容");
    type("编辑框原始标题", QStringLiteral("网站建设"));
    get<QPlainTextEdit>("编辑框原文内容")->setPlainText(QStringLiteral("<p>文章发布</p>"));
    // 300 ms keeps the request open past the 100 ms timer, so the timer can only fire if runSample
    // keeps the event loop running.
    m_fake.setDelayMs(300);
    bool timerRan = false;
    QString captionDuring;
    QTimer::singleShot(100, [&] {
        timerRan = true;
        captionDuring = caption("按钮开始调用");
    });
    // runSample returns only after the call has finished and the results are written back.
    w().runSample();
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(captionDuring, QStringLiteral("正在调用"));
    EXPECT_EQ(caption("按钮开始调用"), QStringLiteral("开始调用"));
    // The segmented words are joined with commas.
    EXPECT_EQ(text("编辑框结果标题"), QStringLiteral("网站,建设"));
    EXPECT_EQ(text("编辑框结果内容"), QStringLiteral("文章,发布"));

    // 5118 rewriting with the title; a failure leaves the body as it was.
    m_fake.setDelayMs(0);
    check("单选框文章伪原创");
    get<QComboBox>("组合框伪原创类型")->setCurrentIndex(1);
    type("编辑框伪原创APIKey", QString::fromStdString(m_fake.keys().rewrite5118Key));
    w().runSample();
    EXPECT_EQ(text("编辑框结果标题"), QStringLiteral("站点建设"));
    // The body is rewritten with its HTML tags kept.
    EXPECT_EQ(text("编辑框结果内容"), QStringLiteral("<p>文稿公布</p>"));
    type("编辑框伪原创APIKey", QStringLiteral("wrong"));
    m_prompter->expectMessage(); // the failure, with the service's answer
    w().runSample();
    // After the failure both result fields hold the original texts.
    EXPECT_EQ(text("编辑框结果标题"), QStringLiteral("网站建设"));
    EXPECT_EQ(text("编辑框结果内容"), QStringLiteral("<p>文章发布</p>"));
}

TEST_F(TextServiceWindowTest, TheQuenbyAnswerIsShownOnTheUiThreadWhileTheCallWaits)
{
    // The viewer is parented to the window, and the clients show the rewriting answer through it.
    QtAnswerViewer viewer(&w());
    m_clients.setAnswerViewer(&viewer);
    w().openWindow();
    check("单选框文章伪原创");
    get<QComboBox>("组合框伪原创类型")->setCurrentIndex(2);
    type("编辑框伪原创APIKey", QString::fromStdString(m_fake.keys().quenbyKey));
    get<QComboBox>("组合框Quenby伪原创版本")->setCurrentIndex(1);
    type("编辑框原始标题", QStringLiteral("网站建设"));
    get<QPlainTextEdit>("编辑框原文内容")->setPlainText(QStringLiteral("文章发布"));
    // The answer arrives as an information-mode text dialog, so the scripted result is not ok.
    m_prompter->expectEditText(false, QString());
    w().runSample();
    ASSERT_EQ(m_prompter->asked().size(), 1u);
    EXPECT_EQ(m_prompter->asked()[0].text, QStringLiteral("以下为信息详情："));
    // Version index 1 sends "v=2&" directly after the fixed query prefix, so find returns that
    // prefix's length.
    EXPECT_EQ(m_fake.requestsTo("/api.php").at(0).target.find("v=2&"), std::string("/api.php?json=0&").size());
    EXPECT_EQ(text("编辑框结果内容"), QStringLiteral("文稿公布"));
    // The viewer is a local and the clients outlive it, so it is detached before the scope ends.
    m_clients.setAnswerViewer(nullptr);
}

TEST_F(TextServiceWindowTest, FolderProcessingWritesOneFilePerArticleAndAsksAtTheEnd)
{
    w().openWindow();
    enterKeys();
    check("单选框5118分词");
    check("单选框5118标题");
    writeFile(QStringLiteral("网站建设.txt"), QByteArray("body"));
    writeFile(QStringLiteral("other.htm"), QByteArray("<p>x</p>"));
    // Only the .txt and .htm files match the default filter; the .md file is skipped.
    writeFile(QStringLiteral("skip.md"), QByteArray("x"));
    // A title from the service that names a path stays a name inside the output folder.
    m_fake.setAnswer("/coreword", "{\"errcode\":\"0\",\"data\":[\"../../escape\"]}");
    m_prompter->expectFolder(m_dir.path());
    // The final question is answered Yes, so the platform is asked to reveal a file.
    m_prompter->expectAsk(PromptAnswer::Yes);

    w().processFolder();
    const QString out = m_dir.path() + QStringLiteral("/5118分词/");
    // The slashes in the title are written as full-width slashes, so the name stays one file
    // inside the output folder.
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("..／..／escape.txt")));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("..／..／escape.htm")));
    // Exactly two files, so the .md file was skipped and no other file was written.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_EQ(caption("按钮批量处理"), QStringLiteral(" 选择本地目录批量处理.."));
    // The chosen folder is kept in the button's "tag" property.
    EXPECT_EQ(get<QAbstractButton>("按钮批量处理")->property("tag").toString(), m_dir.path());
    ASSERT_EQ(m_platform.revealed.size(), 1u);
    EXPECT_EQ(toQ(m_platform.revealed[0]),
              out + QStringLiteral("..／..／escape.htm")); // "*.htm" is listed after "*.txt"
    // The result title field shows the last title the service returned.
    EXPECT_EQ(text("编辑框结果标题"), QStringLiteral("../../escape"));
    EXPECT_EQ(m_prompter->asked().back().text, QStringLiteral("批量处理完成！是否立即打开保存目录？"));
}

TEST_F(TextServiceWindowTest, TheButtonStopsTheProcessingAfterTheCurrentFile)
{
    w().openWindow();
    enterKeys();
    check("单选框5118分词");
    for (int n = 1; n <= 3; ++n)
        writeFile(QStringLiteral("文章%1.txt").arg(n), QByteArray("text"));
    // 400 ms keeps the first file's request open while the 150 ms timer fires.
    m_fake.setDelayMs(400);
    m_prompter->expectFolder(m_dir.path());
    // No to the final question, so nothing is revealed.
    m_prompter->expectAsk(PromptAnswer::No);
    QString stopping;
    // While the first file's request waits, the window serves the second click.
    QTimer::singleShot(150, [&] {
        // A second processFolder call while one runs acts as the stop click and changes the
        // caption.
        w().processFolder();
        stopping = caption("按钮批量处理");
    });
    w().processFolder();
    EXPECT_EQ(stopping, QStringLiteral(" 正在停止中，请稍候.."));
    // One request means the remaining files were never sent.
    EXPECT_EQ(m_fake.requestsTo("/coreword").size(), 1u);
    EXPECT_EQ(caption("按钮批量处理"), QStringLiteral(" 选择本地目录批量处理.."));
    EXPECT_TRUE(m_platform.revealed.empty());
}

TEST_F(TextServiceWindowTest, ClosingTheWindowCutsTheRequestShortAndAsksNothing)
{
    w().openWindow();
    enterKeys();
    check("单选框5118分词");
    for (int n = 1; n <= 2; ++n)
        writeFile(QStringLiteral("文章%1.txt").arg(n), QByteArray("text"));
    // 20 s is far longer than the 10 s bound below, so passing it proves the close aborted the
    // request.
    m_fake.setDelayMs(20000);
    // No question is queued after the folder, so any prompt after the close fails the test.
    m_prompter->expectFolder(m_dir.path());
    QTimer::singleShot(150, [&] { w().close(); });
    QElapsedTimer t;
    t.start();
    w().processFolder();
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(m_fake.requestsTo("/coreword").size(), 1u);
    // The output folder is not created when the first request never completes.
    EXPECT_FALSE(QDir(m_dir.path() + QStringLiteral("/5118分词")).exists());
}

TEST_F(TextServiceWindowTest, TheAddressFieldsShowTheDefaultsAndAreKeptUnderTheirKeys)
{
    // Deleting the stored addresses leaves every field empty, with its default showing only as
    // placeholder text.
    for (const ServiceHostField& f : serviceHostFields())
        m_store.deleteEntry(sectionName(), f.key, true);
    int changed = 0;
    QObject::connect(&w(), &TextServiceWindow::closedWithChanges, [&] { ++changed; });
    w().openWindow();
    struct Case {
        const char* key;
        const char* placeholder;
    };
    for (const Case& c : {Case{"百度接口地址", "https://aip.baidubce.com"}, Case{"讯飞接口地址", "https://ltpapi.xfyun.cn"},
                          Case{"5118接口地址", "http://apis.5118.com"}, Case{"Quenby接口地址", "没有默认地址"}}) {
        auto* field = get<QLineEdit>(c.key);
        ASSERT_NE(field, nullptr) << c.key;
        EXPECT_EQ(field->text(), QString()) << c.key;
        // The fourth field's placeholder says it has no default address.
        EXPECT_TRUE(field->placeholderText().startsWith(QString::fromUtf8(c.placeholder))) << c.key;
    }
    w().close();
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(stored("百度接口地址"), "<missing>"); // nothing typed, nothing written

    // A typed address is kept under its key and reaches the settings; an emptied one means the default.
    w().openWindow();
    type("Quenby接口地址", QStringLiteral(" http://127.0.0.1:9/ "));
    type("5118接口地址", QStringLiteral("http://127.0.0.1:10"));
    w().close();
    EXPECT_EQ(changed, 1);
    // The store keeps the address exactly as typed, spaces and trailing slash included.
    EXPECT_EQ(stored("Quenby接口地址"), " http://127.0.0.1:9/ ");
    TextServiceSettings s = loadTextServiceSettings(m_store);
    // Loading trims the spaces and drops the trailing slash.
    EXPECT_EQ(s.hosts.quenby, "http://127.0.0.1:9");
    EXPECT_EQ(s.hosts.api5118, "http://127.0.0.1:10");
    w().openWindow();
    EXPECT_EQ(text("5118接口地址"), QStringLiteral("http://127.0.0.1:10"));
    type("5118接口地址", QString());
    w().close();
    EXPECT_EQ(changed, 2);
    // An emptied field falls back to that service's default.
    EXPECT_EQ(loadTextServiceSettings(m_store).hosts.api5118, "http://apis.5118.com");
}

TEST_F(TextServiceWindowTest, TheSampleRunUsesTheAddressesOfTheWindow)
{
    // The clients' own addresses (a run's) lead nowhere; the window's fields name the fake.
    m_clients.setHosts({"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9"});
    w().openWindow();
    enterKeys();
    check("单选框5118分词");
    check("单选框5118标题");
    type("编辑框原始标题", QStringLiteral("网站建设"));
    w().runSample();
    EXPECT_EQ(text("编辑框结果标题"), QStringLiteral("网站,建设"));
    EXPECT_EQ(m_fake.requestsTo("/coreword").size(), 1u);
    // The sample run does not copy the window's addresses into the clients.
    EXPECT_EQ(m_clients.hosts().api5118, "http://127.0.0.1:9");
}

TEST_F(TextServiceWindowTest, AFailedCallSaysWhy)
{
    // A fake started and stopped again leaves an address nothing listens on.
    const QString dead = [] {
        fakes::FakeTextServices gone;
        gone.start();
        const QString url = QString::fromStdString(gone.baseUrl());
        gone.stop();
        return url;
    }();
    w().openWindow();
    struct Case {
        const char* name;
        const char* choice;
        int rewriteType;
        const char* key;
        bool deadAddress;
        QString message;
    };
    // Each case names the choice, rewriting type, key and address, and the prefix its failure
    // message must start with.
    const Case cases[] = {
        {"baidu without keys", "单选框百度分词", 0, "", false, QStringLiteral("调用失败：(令牌为空){\"error_code\":110")},
        {"5118 word replacement without a key", "单选框文章伪原创", 0, "", false,
         QStringLiteral("调用失败：{\"errcode\":\"100102\"")},
        {"5118 word replacement at a dead address", "单选框文章伪原创", 0, "k5118-swap", true,
         QStringLiteral("调用失败：请求失败（无法连接到站点）：") + dead + QStringLiteral("/wyc/akey")},
        {"quenby at a dead address", "单选框文章伪原创", 2, "quenby-key", true,
         QStringLiteral("调用失败：请求失败（无法连接到站点）：") + dead + QStringLiteral("/api.php")},
    };
    for (const Case& c : cases) {
        check(c.choice);
        get<QComboBox>("组合框伪原创类型")->setCurrentIndex(c.rewriteType);
        type("编辑框伪原创APIKey", QString::fromUtf8(c.key));
        // All three address fields are set on every pass, so a dead address from one case never
        // carries into the next.
        for (const char* field : {"百度接口地址", "5118接口地址", "Quenby接口地址"})
            type(field, c.deadAddress ? dead : QString::fromStdString(m_fake.baseUrl()));
        // Each failing run shows exactly one message.
        m_prompter->expectMessage();
        w().runSample();
        ASSERT_FALSE(m_prompter->asked().empty()) << c.name;
        EXPECT_TRUE(m_prompter->asked().back().text.startsWith(c.message))
            << c.name << ": " << m_prompter->asked().back().text.toStdString();
    }

    // Folder processing names the failures at its end, before its question.
    type("5118接口地址", dead);
    get<QComboBox>("组合框伪原创类型")->setCurrentIndex(0);
    type("编辑框伪原创APIKey", QStringLiteral("k5118-swap"));
    writeFile(QStringLiteral("文章.txt"), QByteArray("text"));
    m_prompter->expectFolder(m_dir.path());
    m_prompter->expectMessage();
    m_prompter->expectAsk(PromptAnswer::No);
    w().processFolder();
    const auto asked = m_prompter->asked();
    ASSERT_GE(asked.size(), 2u);
    // The summary is the second-to-last prompt, just before the final question, and gives the
    // counts and the last failing file with its reason.
    EXPECT_EQ(asked[asked.size() - 2].text,
              QStringLiteral("已成功 0 篇，失败 1 篇。最后一篇失败的原因：文章.txt：请求失败（无法连接到站点）：") + dead +
                  QStringLiteral("/wyc/akey"));
}

TEST_F(TextServiceWindowTest, CopiedSettingsPasteBackIntoTheControls)
{
    w().openWindow();
    type("编辑框讯飞分词APPID", QStringLiteral("copied-id"));
    get<QComboBox>("组合框伪原创类型")->setCurrentIndex(1);
    type("编辑框伪原创APIKey", QStringLiteral("copied-key"));
    // The copied text goes to the system clipboard.
    w().copySettings();
    const QString copied = QApplication::clipboard()->text();
    // The APPID is followed by the separator string checked here.
    EXPECT_TRUE(copied.contains(QStringLiteral("copied-id┊*┊")));

    type("编辑框讯飞分词APPID", QStringLiteral("changed"));
    get<QComboBox>("组合框伪原创类型")->setCurrentIndex(0);
    type("编辑框伪原创APIKey", QStringLiteral("other"));
    // Overwriting the stored key shows that pasting writes the key to the store as well as to the
    // box.
    m_store.writeValue(sectionName(), gb("5118智能改写APIKey"), "overwritten", true);
    w().pasteSettings();
    EXPECT_EQ(text("编辑框讯飞分词APPID"), QStringLiteral("copied-id"));
    // The type index is restored before the key box is filled, so the pasted key lands under type
    // 1's key.
    EXPECT_EQ(get<QComboBox>("组合框伪原创类型")->currentIndex(), 1);
    EXPECT_EQ(text("编辑框伪原创APIKey"), QStringLiteral("copied-key"));
    EXPECT_EQ(stored("5118智能改写APIKey"), "copied-key");
}

TEST_F(TextServiceWindowTest, HoverHelpShowsAfterASecondMovementAndHidesAfterASecond)
{
    qint64 now = 0;
    HoverHelp* hover = w().hoverHelp();
    // The injected clock makes the hover timing independent of real time.
    hover->setClock([&] { return now; });
    w().openWindow();
    QLabel* link = nullptr;
    // Takes the first label containing "获取key" whose parent has no object name.
    for (QLabel* l : w().findChildren<QLabel*>())
        if (l->text().contains(QStringLiteral("获取key")) && l->parentWidget()->objectName().isEmpty() && !link)
            link = l;
    ASSERT_NE(link, nullptr);
    QWidget* help = nullptr;
    for (QLabel* l : link->parentWidget()->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("百度分词：")))
            help = l;
    ASSERT_NE(help, nullptr);

    // Sets the clock first, so the window sees the move at that time.
    auto move = [&](qint64 at) {
        now = at;
        QMouseEvent e(QEvent::MouseMove, QPointF(3, 3), link->mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(link, &e);
    };
    move(0);
    move(400);
    // A move 400 ms after the first one shows nothing yet.
    EXPECT_FALSE(help->isVisible());
    move(600);
    // A move 600 ms after the first one shows the help.
    EXPECT_TRUE(help->isVisible());
    now = 1200;
    hover->tick(); // shown 600 ms ago: stays; the noted time is forgotten
    EXPECT_TRUE(help->isVisible());
    move(1300); // notes again, shows nothing new
    now = 1700;
    hover->tick();
    // At 1700 the help has been shown for 1100 ms and is hidden; the move at 1300 did not restart
    // its timing.
    EXPECT_FALSE(help->isVisible());
    // A link opens its page through the platform.
    emit link->linkActivated(QStringLiteral("https://example.invalid/key"));
    // The activated link is passed to the platform exactly once.
    ASSERT_EQ(m_platform.urls.size(), 1u);
}

} // namespace
} // namespace sq
