/*
 * Runs the three keyword clients of TextServiceClients (baiduKeywords, iflytekKeywords,
 * keywords5118) against the fake text services from ServiceFixture, then reads back what the fake
 * recorded: each request's target, headers and body. Each test also checks the comma-joined words
 * returned and the log lines that a site-1 call adds to `lines`. Requests pile up in `fake` until
 * clearRequests, so a test clears them before any call whose requests it counts with onlyRequest.
 * The tests cover token reuse, text filtering and cutting, the shared lock, maxWords, write-back
 * into title and body, failure reasons, and per-thread hosts.
 */
#include "ServiceFixture.h"

#include "support/TextHelpers.h"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace sq {
namespace {

using KeywordClientsTest = ServiceFixture;

// The fake issues a token for this key pair; later in this file a different API key is refused.
const char* const kBaiduKey = "bd-api-key";
const char* const kBaiduSecret = "bd-secret-key";

TEST_F(KeywordClientsTest, BaiduSendsTheTokenAndLexerRequestsAndReusesTheTokenUntilTheKeysChange)
{
    std::string title = "网站建设", body;
    // The arguments after the text are maxWords (0, no limit), raw for the service's answer, and a
    // logged call whose lines land in `lines`.
    EXPECT_EQ(clients.baiduKeywords("app", kBaiduKey, kBaiduSecret, title, body, 0, raw, logged()), "网站,建设");
    // onlyRequest fails the test unless exactly one request went to the path, so the first call
    // fetches one token and sends one lexer request.
    const auto token = onlyRequest("/oauth/2.0/token");
    EXPECT_EQ(token.method, "POST");
    EXPECT_EQ(token.body, "grant_type=client_credentials&client_id=bd-api-key&client_secret=bd-secret-key");
    const auto lexer = onlyRequest("/rpc/2.0/nlp/v1/lexer");
    // The token the fake issued travels in the query string as access_token, not in a header.
    EXPECT_EQ(lexer.target, "/rpc/2.0/nlp/v1/lexer?access_token=24.fake.1");
    EXPECT_EQ(lexer.header("Content-Type"), "application/json");
    EXPECT_EQ(lexer.body, "{\"text\":\"网站建设\"}"); // GBK bytes, as the service expects
    EXPECT_EQ(lines, (std::vector<std::string>{"正在调用百度分词..", "成功调用百度分词：网站,建设"}));

    // The same credentials: the cached token serves, whatever its age.
    clients.baiduKeywords("app", kBaiduKey, kBaiduSecret, title, body, 0, raw, logged());
    // Still one token request after the second call: the cached token was reused for the same key
    // pair.
    EXPECT_EQ(fake.requestsTo("/oauth/2.0/token").size(), 1u);

    // Other credentials: three refused token requests, no words, and the next call asks again.
    lines.clear();
    EXPECT_EQ(clients.baiduKeywords("app", "other-key", kBaiduSecret, title, body, 0, raw, logged()), "");
    // 1 earlier plus 3 refused attempts for "other-key" makes 4.
    EXPECT_EQ(fake.requestsTo("/oauth/2.0/token").size(), 4u);
    ASSERT_EQ(lines.size(), 2u);
    // rfind(prefix, 0) == 0 checks that the failure line starts with the empty-token marker
    // followed by the service's error answer.
    EXPECT_EQ(lines[1].rfind("无法调用百度分词：(令牌为空){\"error_code\":110", 0), 0u) << lines[1];
    EXPECT_EQ(clients.baiduKeywords("app", kBaiduKey, kBaiduSecret, title, body, 0, raw, logged()), "网站,建设");
    // Going back to the first key pair makes a fifth token request, so the token cached before the
    // switch did not survive it.
    EXPECT_EQ(fake.requestsTo("/oauth/2.0/token").size(), 5u);
    // The fake issued two tokens, one per successful token request; the three refused ones issued
    // none.
    EXPECT_EQ(fake.tokensIssued(), 2);
}

TEST_F(KeywordClientsTest, BaiduFiltersTheSourceTextAndSendsPiecesCutBetweenCharacters)
{
    // Only Chinese characters, letters, digits and line breaks reach the service; entities are decoded first.
    std::string title = "Hello, 世界！&#20013;&amp; 123\t", body;
    clients.baiduKeywords("app", kBaiduKey, kBaiduSecret, title, body, 0, raw, logged());
    // The comma, spaces, full-width punctuation and TAB are dropped, &#20013; decodes to the 中 in
    // the expected text, and &amp; decodes to "&", which is then filtered out.
    EXPECT_EQ(onlyRequest("/rpc/2.0/nlp/v1/lexer").body, "{\"text\":\"Hello世界中123\"}");

    // Punctuation only: one request with an empty text.
    fake.clearRequests();
    title = "，。！？ 、…（）";
    clients.baiduKeywords("app", kBaiduKey, kBaiduSecret, title, body, 0, raw, logged());
    // Text that filters down to nothing is still sent as one request with an empty text.
    EXPECT_EQ(onlyRequest("/rpc/2.0/nlp/v1/lexer").body, "{\"text\":\"\"}");

    struct Case {
        const char* name;
        std::string body;
        int maxWords;
        // GBK byte length of each piece's text, in the order the pieces were sent.
        std::vector<std::size_t> pieceBytes;
    };
    std::string han;
    // 11250 repeats of a two-character string make 22500 characters of two GBK bytes each.
    for (int i = 0; i < 11250; ++i)
        han += "文章"; // 45000 bytes
    const Case cases[] = {
        {"45000 bytes", han, 0, {20000, 20000, 5000}},
        // A cut at 20000 bytes would split a character after the leading letter.
        {"odd start", "a" + han, 0, {19999, 20000, 5002}},
        {"limit reached in the first piece", han, 3, {20000}},
    };
    for (const Case& c : cases) {
        fake.clearRequests();
        title.clear();
        // The body is wrapped in a tag, and the tag is stripped before sending, so the piece sizes
        // count only the characters.
        body = "<p>" + c.body + "</p>";
        const std::string words =
            clients.baiduKeywords("app", kBaiduKey, kBaiduSecret, title, body, c.maxWords, raw, logged(), 1);
        std::vector<std::size_t> sizes;
        for (const auto& r : fake.requestsTo("/rpc/2.0/nlp/v1/lexer")) {
            // `{"text":"` is 9 bytes, and 11 is those 9 plus the closing `"}`.
            const std::string text = r.body.substr(9, r.body.size() - 11); // inside {"text":"..."}
            sizes.push_back(text.size());
            // A piece round-trips through UTF-8 unchanged only if no character in it was cut in
            // half.
            EXPECT_EQ(fromUtf8(toUtf8(text)), text) << c.name << ": a piece holds a broken character";
        }
        EXPECT_EQ(sizes, c.pieceBytes) << c.name;
        if (c.maxWords > 0) {
            EXPECT_EQ(words, "文章,文章,文章") << c.name;
        }
    }
}

TEST_F(KeywordClientsTest, BaiduHoldsTheSharedLockUntilItsFirstPieceIsAnswered)
{
    std::string body;
    // 15000 characters are 30000 GBK bytes, which splits into pieces of 20000 and 10000 bytes.
    for (int i = 0; i < 15000; ++i)
        body += "文"; // two pieces
    std::string title;
    // An empty call made beforehand fetches and caches the token, so the polling below counts only
    // lexer requests.
    clients.baiduKeywords("app", kBaiduKey, kBaiduSecret, title, title, 0, raw, logged()); // the token, beforehand
    fake.clearRequests();
    // A 300 ms delay on each answer gives the 20 ms polling loop time to see each piece in flight.
    fake.setDelayMs(300);

    std::mutex shared;
    TextServiceCall call = logged();
    // The lock is shared through the call; this call is site 1, so it takes the lock.
    call.sharedLock = &shared;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        clients.baiduKeywords("app", kBaiduKey, kBaiduSecret, title, body, 0, raw, call, 1);
        done = true;
    });
    // While the first piece waits for its answer the lock is taken; while the second waits it is free.
    bool heldDuringFirst = false, freeDuringSecond = false;
    while (!done) {
        const std::size_t sent = fake.requestsTo("/rpc/2.0/nlp/v1/lexer").size();
        // A failed try_lock means the worker holds the lock. If the try succeeds, the lock is
        // released at once so the worker is not held up.
        const bool locked = !shared.try_lock();
        if (!locked)
            shared.unlock();
        // Once one lexer request has gone out and none after it, the first piece is waiting for
        // its answer.
        heldDuringFirst = heldDuringFirst || (sent == 1 && locked);
        freeDuringSecond = freeDuringSecond || (sent == 2 && !locked);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    EXPECT_TRUE(heldDuringFirst);
    EXPECT_TRUE(freeDuringSecond);
    // The lock is free once the call has returned.
    EXPECT_TRUE(shared.try_lock());
    shared.unlock();

    // A window call (no site) takes no lock, even when one is given.
    fake.setDelayMs(0);
    // siteIndex 0 marks a window call.
    call.siteIndex = 0;
    // The main thread holds the lock. A window call that waited for it would run past the
    // 10-second wait_for.
    std::unique_lock<std::mutex> held(shared);
    auto windowCall = std::async(std::launch::async, [&] {
        std::string t = "网站", b;
        std::string r;
        return clients.baiduKeywords("app", kBaiduKey, kBaiduSecret, t, b, 0, r, call);
    });
    const bool ready = windowCall.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    held.unlock(); // frees a call that wrongly waits for the lock
    EXPECT_TRUE(ready);
    EXPECT_EQ(windowCall.get(), "网站");
}

TEST_F(KeywordClientsTest, KeywordClientsStopAtMaxWordsOfTheAnswer)
{
    std::string items, data;
    for (int i = 1; i <= 10; ++i) {
        items += std::string(i > 1 ? "," : "") + "{\"item\":\"w" + std::to_string(i) + "\"}";
        // The same ten words in two answer formats: lexer items for one client and a 5118 data
        // array for the other.
        data += std::string(i > 1 ? "," : "") + "\"w" + std::to_string(i) + "\"";
    }
    fake.setAnswer("/rpc/2.0/nlp/v1/lexer", "{\"items\":[" + items + "]}");
    fake.setAnswer("/coreword", "{\"errcode\":\"0\",\"data\":[" + data + "]}");
    // maxWords 3 keeps the first three words in answer order; 0 keeps all ten.
    for (const int maxWords : {3, 0}) {
        const std::string expected = maxWords == 3 ? "w1,w2,w3" : "w1,w2,w3,w4,w5,w6,w7,w8,w9,w10";
        std::string title = "标题", body = "正文";
        EXPECT_EQ(clients.baiduKeywords("app", kBaiduKey, kBaiduSecret, title, body, maxWords, raw, logged()),
                  expected);
        EXPECT_EQ(clients.keywords5118("k5118-core", title, body, maxWords, raw, logged()), expected);
    }
}

TEST_F(KeywordClientsTest, BaiduTurnsLineBreakItemsBackForTheTitleAndBodyOfTarget2)
{
    const std::string title = "网站建设";
    const std::string body = "<p>文章发布</p>\r\n<p>快速</p>";
    std::string t = title, b = body;
    // The pipeline: one comma-separated list, the article untouched.
    EXPECT_EQ(clients.baiduKeywords("app", kBaiduKey, kBaiduSecret, t, b, 0, raw, logged(), 2),
              "网站,建设,文章,发布,快速");
    EXPECT_EQ(t, title);
    EXPECT_EQ(b, body);
    // The window: the title's words into the title, the body's into the body.
    EXPECT_EQ(clients.baiduKeywords("app", kBaiduKey, kBaiduSecret, t, b, 0, raw, {}, 2, true),
              "网站,建设\r\n文章,发布\r\n快速");
    EXPECT_EQ(t, "网站,建设");
    EXPECT_EQ(b, "文章,发布\r\n快速");
    EXPECT_EQ(raw, "");
}

TEST_F(KeywordClientsTest, IflytekSignsItsRequestAndSendsTheTrimmedText)
{
    std::string title = "网站 建设", body = "<b>文章 发布</b>\t内容&amp;";
    const std::string words = clients.iflytekKeywords("xf-app", "xf-api-key", title, body, 0, raw, logged());
    EXPECT_EQ(words, "网站,建设,文章,发布,内容");
    const auto r = onlyRequest("/v1/ke");
    EXPECT_EQ(r.header("X-Appid"), "xf-app");
    // The fixture's fixed clock makes X-CurTime, and so the checksum, the same on every run.
    EXPECT_EQ(r.header("X-CurTime"), "1700000000");
    EXPECT_EQ(r.header("X-Param"), "eyJ0eXBlIjoiZGVwZW5kZW50In0=");
    EXPECT_EQ(r.header("X-CheckSum"), "4182b1b4fbf59492abe387de15a611c3"); // MD5 of key, time and param
    // Whitespace goes from the body part only; the title keeps its space.
    EXPECT_EQ(r.body, "text=%E7%BD%91%E7%AB%99%20%E5%BB%BA%E8%AE%BE%0D%0A%E6%96%87%E7%AB%A0%E5%8F%91%E5%B8%83%E5%86%85%"
                      "E5%AE%B9%26");
    EXPECT_EQ(lines, (std::vector<std::string>{"正在调用讯飞提词..", "成功调用讯飞提词：" + words}));

    // A wrong key: the service refuses the checksum; with write-back title and body show its answer.
    lines.clear();
    std::string t = title, b = body;
    // Target 2 with write-back on a failure copies the service's answer into both title and body.
    EXPECT_EQ(clients.iflytekKeywords("xf-app", "wrong", t, b, 0, raw, logged(), 2, true), "");
    // findText gives -1 when the text is absent; the raw answer is printed if the check fails.
    EXPECT_NE(findText(raw, "illegal X-CheckSum"), -1) << raw;
    EXPECT_EQ(t, raw);
    EXPECT_EQ(b, raw);
    EXPECT_EQ(lines.back(), "无法调用讯飞提词：" + raw);
}

TEST_F(KeywordClientsTest, KeywordRequestsAreCutBetweenCharacters)
{
    std::string han;
    // 8000 characters are 16000 GBK bytes, above both clients' cut points.
    for (int i = 0; i < 8000; ++i)
        han += "网";
    struct Case {
        const char* name;
        std::string body;
        std::size_t sentBytes; // GBK bytes of the text that went out
    };
    // The iflytek text is cut at 15000 bytes and the 5118 text at 10000 bytes. A leading one-byte
    // letter moves each cut one byte earlier, to 14999 and 9999, so no character is split.
    for (const Case& c : {Case{"iflytek even", han, 15000}, Case{"iflytek odd", "a" + han, 14999},
                          Case{"5118 even", han, 10000}, Case{"5118 odd", "a" + han, 9999}}) {
        fake.clearRequests();
        std::string title, body = c.body;
        const bool iflytek = std::string(c.name).rfind("iflytek", 0) == 0;
        if (iflytek)
            clients.iflytekKeywords("xf-app", "xf-api-key", title, body, 0, raw, logged(), 1);
        else
            clients.keywords5118("k5118-core", title, body, 0, raw, logged(), 1);
        const auto r = onlyRequest(iflytek ? "/v1/ke" : "/coreword");
        // The form field is decoded from UTF-8 back to internal text so that its size counts GBK
        // bytes.
        const std::string sent = fromUtf8(fakes::FakeTextServices::formField(r.body, iflytek ? "text" : "txt"));
        EXPECT_EQ(sent.size(), c.sentBytes) << c.name;
    }
}

TEST_F(KeywordClientsTest, Coreword5118SendsItsKeyAndTheTitleAsItIs)
{
    std::string title = "网站 建设", body = "正文";
    // Target 0 sends the title alone, with its space kept; the body is not sent.
    EXPECT_EQ(clients.keywords5118("k5118-core", title, body, 0, raw, logged(), 0), "网站,建设");
    const auto r = onlyRequest("/coreword");
    EXPECT_EQ(r.header("Authorization"), "k5118-core");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(r.body, "txt=%E7%BD%91%E7%AB%99%20%E5%BB%BA%E8%AE%BE");
    EXPECT_EQ(lines, (std::vector<std::string>{"正在调用5118提词..", "成功调用5118提词：网站,建设"}));

    // An errcode other than "0" gives no words; write-back shows the answer.
    EXPECT_EQ(clients.keywords5118("wrong", title, body, 0, raw, logged(), 0, true), "");
    EXPECT_EQ(title, raw);
    EXPECT_EQ(body, "正文");
    EXPECT_EQ(lines.back(), "无法调用5118提词：" + raw);
}

TEST_F(KeywordClientsTest, EveryFailureLineSaysWhy)
{
    // closedPortUrl returns a port where nothing listens, so every request to it is refused.
    const std::string dead = closedPortUrl();
    const std::string refused = "请求失败（无法连接到站点）：" + dead;
    struct Case {
        const char* name;
        std::string host;
        const char* key; // "" leaves the key out
        bool emptyAnswers;
        std::vector<std::string> failureLines; // baidu, iflytek, 5118
    };
    const Case cases[] = {
        {"nothing listens",
         dead,
         "k",
         false,
         {"无法调用百度分词：(令牌为空)" + refused + "/rpc/2.0/nlp/v1/lexer", "无法调用讯飞提词：" + refused + "/v1/ke",
          "无法调用5118提词：" + refused + "/coreword"}},
        {"no key and nothing listens",
         dead,
         "",
         false,
         {"无法调用百度分词：(令牌为空)没有设置好key", "无法调用讯飞提词：没有设置好key", "无法调用5118提词：没有设置好key"}},
        {"empty answers",
         fake.baseUrl(),
         "k",
         true,
         {"无法调用百度分词：(令牌为空)接口没有返回任何内容", "无法调用讯飞提词：接口没有返回任何内容",
          "无法调用5118提词：接口没有返回任何内容"}},
    };
    for (const Case& c : cases) {
        // All four service hosts point at the case's address.
        clients.setHosts(hostsAt(c.host));
        fake.clearAnswers();
        // Every path answers with an empty body, token request included.
        for (const char* path : {"/oauth/2.0/token", "/rpc/2.0/nlp/v1/lexer", "/v1/ke", "/coreword"})
            if (c.emptyAnswers)
                fake.setAnswer(path, "");
        lines.clear();
        std::string title = "标题", body = "正文";
        // The same key serves as both API key and secret. Baidu's failure line starts with the
        // empty-token marker, because fetching the token fails first.
        EXPECT_EQ(clients.baiduKeywords("app", c.key, c.key, title, body, 0, raw, logged()), "") << c.name;
        EXPECT_EQ(clients.iflytekKeywords("xf-app", c.key, title, body, 0, raw, logged()), "") << c.name;
        // The reason is also what the window gets back (here written back into title and body).
        EXPECT_EQ(clients.keywords5118(c.key, title, body, 0, raw, {}, 2, true), "") << c.name;
        // The window gets the failure line without its prefix, which ends at the full-width colon.
        EXPECT_EQ(title, c.failureLines[2].substr(c.failureLines[2].find("：") + std::string("：").size())) << c.name;
        EXPECT_EQ(clients.keywords5118(c.key, title, body, 0, raw, logged()), "") << c.name;
        // Three logged calls add two lines each (a start line and a failure line), so failure
        // lines sit at the odd indexes.
        ASSERT_EQ(lines.size(), 6u) << c.name;
        EXPECT_EQ(lines[1], c.failureLines[0]) << c.name;
        EXPECT_EQ(lines[3], c.failureLines[1]) << c.name;
        EXPECT_EQ(lines[5], c.failureLines[2]) << c.name;
    }
    // An HTTP error page is no answer either; its text is the reason.
    fake.clearAnswers();
    clients.setHosts(hostsAt(fake.baseUrl()));
    // From here on, the fake answers with an HTTP 500 error page.
    fake.setHttp500(true);
    std::string title = "标题", body = "正文";
    EXPECT_EQ(clients.keywords5118("k5118-core", title, body, 0, raw, logged()), "");
    // raw holds the error page's text, and that text becomes the reason in the log line.
    EXPECT_FALSE(raw.empty());
    EXPECT_EQ(lines.back(), "无法调用5118提词：" + raw);
}

TEST_F(KeywordClientsTest, ACallUnderScopedHostsGoesThereWhileOtherThreadsKeepTheSetOnes)
{
    fakes::FakeTextServices other;
    // A second fake on its own port, so the recorded requests show which host each call reached.
    ASSERT_TRUE(other.start());
    std::string title = "网站建设", body;
    {
        // The scope redirects calls made from this thread; hosts() reports the scoped address
        // while it lasts.
        const ScopedCallHosts scoped(clients, hostsAt(other.baseUrl()));
        EXPECT_EQ(clients.hosts().baidu, other.baseUrl());
        // Another thread's call goes to the set addresses meanwhile.
        std::thread([&] {
            std::string t = "网站", b, r;
            EXPECT_EQ(clients.keywords5118("k5118-core", t, b, 0, r, {}, 0), "网站");
        }).join();
        EXPECT_EQ(clients.baiduKeywords("app", kBaiduKey, kBaiduSecret, title, body, 0, raw, logged()), "网站,建设");
    }
    // Leaving the scope brings back the set hosts.
    EXPECT_EQ(clients.hosts().baidu, fake.baseUrl());
    EXPECT_EQ(other.requestsTo("/rpc/2.0/nlp/v1/lexer").size(), 1u);
    EXPECT_EQ(fake.requestsTo("/coreword").size(), 1u);
    EXPECT_TRUE(other.requestsTo("/coreword").empty());
    // A token is good where it was issued only: the same credentials ask the set service for its own.
    EXPECT_EQ(clients.baiduKeywords("app", kBaiduKey, kBaiduSecret, title, body, 0, raw, logged()), "网站,建设");
    EXPECT_EQ(other.tokensIssued(), 1);
    EXPECT_EQ(fake.tokensIssued(), 1);
    other.stop();
}

} // namespace
} // namespace sq
