/*
 * Runs rewrite5118 (word swap or rewrite) and rewriteQuenby against the fake services. Before
 * sending, tags and whitespace are masked into markers; afterwards the answer's markers are turned
 * back into the original tags and whitespace. Each test compares the returned title-plus-body, the
 * written-back body, the exact form the fake received, and the log lines. Other tests cover the
 * over-limit modes, lost or damaged markers, splitting the title off the answer, the recording
 * viewer, and failures that leave the body as it was with the reason in raw.
 */
#include "ServiceFixture.h"

#include "support/TextHelpers.h"

namespace sq {
namespace {

// Records the answers shown to the user.
class RecordingViewer : public AnswerViewer {
public:
    // Keeps each shown text in order and ignores the call.
    void showAnswer(const std::string& text, const TextServiceCall&) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

class RewriteClientsTest : public ServiceFixture {
protected:
    std::string repeat(const std::string& s, int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    }
    // The text the fake received in a form field, as internal text.
    std::string sentText(const std::string& path, const std::string& field)
    {
        // Uses onlyRequest, so the test also fails unless exactly one request went to the path.
        return fromUtf8(fakes::FakeTextServices::formField(onlyRequest(path).body, field));
    }
    RecordingViewer viewer;
};

// The sample has one tag pair, a CRLF, a TAB and &nbsp;, so each kind of marker appears once.
const char* const kSample = "<b>网站</b>\r\n文章\t发布&nbsp;";
// The sample masked and marked: {x} tags, {n} line breaks, {t} TABs, {p} for "&nbsp;", in UTF-8 form encoding.
const char* const kSampleSent =
    "%7Bx%7D%E7%BD%91%E7%AB%99%7Bx%7D%7Bn%7D%E6%96%87%E7%AB%A0%7Bt%7D%E5%8F%91%E5%B8%83%7Bp%7D";
// The sample as it comes back from the fake's rewrite, with its tags and whitespace restored in
// place.
const char* const kSampleRewritten = "<b>站点</b>\r\n文稿\t公布&nbsp;";

TEST_F(RewriteClientsTest, Rewrite5118SendsMarkedTextInBothModes)
{
    struct Case {
        int mode;
        const char* key;
        const char* path;
        std::string body;
        const char* word;
    };
    // Mode 0 swaps words at one path, with a form that begins "&txt="; mode 1 rewrites at another
    // path and adds retype=1.
    for (const Case& c :
         {Case{0, "k5118-swap", "/wyc/akey", std::string("&txt=") + kSampleSent, "换词"},
          Case{1, "k5118-rewrite", "/wyc/rewrite", std::string("retype=1&txt=") + kSampleSent, "改写"}}) {
        fake.clearRequests();
        lines.clear();
        std::string title = "标题", body = kSample;
        // The arguments after the call are titleToo (false), overLimitMode (2) and the 5118 mode.
        // With titleToo false the title is not sent, and the result is the title, CRLF, then the
        // restored body.
        EXPECT_EQ(clients.rewrite5118(c.key, title, body, raw, logged(), false, 2, c.mode),
                  std::string("标题\r\n") + kSampleRewritten);
        EXPECT_EQ(title, "标题");
        EXPECT_EQ(body, kSampleRewritten);
        const auto r = onlyRequest(c.path);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.header("Authorization"), c.key);
        EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
        // Both log lines end with the title, even though the title was not sent.
        EXPECT_EQ(lines, (std::vector<std::string>{std::string("正在调用5118智能") + c.word + "伪原创..标题",
                                                   std::string("成功调用5118智能") + c.word + "伪原创：标题"}));
    }
}

TEST_F(RewriteClientsTest, QuenbySendsTitleAndBodyWithTheVersionAndShowsTheAnswer)
{
    clients.setAnswerViewer(&viewer);
    std::string title = "标题", body = kSample;
    // Version 2 and titleToo true: the title travels with the body, joined by CRLF, in the
    // "wenzhang" field.
    EXPECT_EQ(clients.rewriteQuenby("quenby-key", 2, title, body, raw, logged(), true, 2),
              std::string("标题\r\n") + kSampleRewritten);
    EXPECT_EQ(body, kSampleRewritten);
    const auto r = onlyRequest("/api.php");
    // The key goes in the query string, and no Authorization header is sent.
    EXPECT_EQ(r.target, "/api.php?json=0&v=2&key=quenby-key");
    EXPECT_EQ(r.header("Authorization"), "");
    // Line breaks travel as they are; only the tags are masked.
    EXPECT_EQ(fromUtf8(fakes::FakeTextServices::formField(r.body, "wenzhang")),
              "标题\r\n{x}网站{x}\r\n文章\t发布&nbsp;");
    ASSERT_EQ(viewer.shown.size(), 1u);
    // The viewer gets the answer still masked, before the tags are restored.
    EXPECT_EQ(viewer.shown[0], "标题\r\n{x}站点{x}\r\n文稿\t公布&nbsp;");
    EXPECT_EQ(lines, (std::vector<std::string>{"正在调用QuenbyAI伪原创..标题", "成功调用QuenbyAI伪原创：标题"}));

    // Version 0 counts as 1; an answer with bare LF line breaks is split at the first of them.
    fake.clearRequests();
    // The answer uses bare LF line breaks. The title is taken up to the first LF, and the body
    // keeps its later LF as CRLF.
    fake.setAnswer("/api.php", u8("新标题\n新正文\n第二行"));
    title = "标题";
    body = "正文";
    clients.rewriteQuenby("quenby-key", 0, title, body, raw, logged(), true, 2);
    EXPECT_EQ(onlyRequest("/api.php").target, "/api.php?json=0&v=1&key=quenby-key");
    EXPECT_EQ(title, "新标题");
    EXPECT_EQ(body, "新正文\r\n第二行");
}

TEST_F(RewriteClientsTest, OverLongTextsFollowTheOverLimitMode)
{
    // 7000 characters once the two tags are masked: "{x}" + 6994 + "{x}".
    const std::string body = "<p>" + repeat("文章", 3497) + "</p>";
    struct Case {
        const char* name;
        bool quenby;
        int mode;
        long sentChars;
        std::string expected;
    };
    // 5118 sends 5000 characters, which is "{x}" plus 4997: 2498 swapped pairs and one lone 文. Cut
    // mode keeps only that part and appends the leftover tag; keep mode adds the unsent rest,
    // which begins with the lone 文's partner. Quenby sends 6000, which is 2998 pairs plus 文.
    const Case cases[] = {
        // 5118: leftover tags go to the end of the body.
        {"5118 cut", false, 1, 5000, "<p>" + repeat("文稿", 2498) + "文</p>"},
        {"5118 keep", false, 2, 5000, "<p>" + repeat("文稿", 2498) + "文章" + repeat("文章", 998) + "</p>"},
        {"5118 send all", false, 0, 7000, "<p>" + repeat("文稿", 3497) + "</p>"},
        // Quenby: 6000 characters; leftover tags are dropped.
        {"quenby cut", true, 1, 6000, "<p>" + repeat("文稿", 2998) + "文"},
        {"quenby keep", true, 2, 6000, "<p>" + repeat("文稿", 2998) + repeat("文章", 499) + "</p>"},
    };
    for (const Case& c : cases) {
        fake.clearRequests();
        std::string title = "标题", b = body;
        const std::string result =
            c.quenby ? clients.rewriteQuenby("quenby-key", 1, title, b, raw, logged(), false, c.mode)
                     : clients.rewrite5118("k5118-rewrite", title, b, raw, logged(), false, c.mode, 1);
        EXPECT_EQ(result, "标题\r\n" + c.expected) << c.name;
        EXPECT_EQ(b, c.expected) << c.name;
        const std::string sent = c.quenby ? sentText("/api.php", "wenzhang") : sentText("/wyc/rewrite", "txt");
        EXPECT_EQ(charCount(sent, kEachBreak), c.sentChars) << c.name;
    }
}

TEST_F(RewriteClientsTest, ALostTagIsAppendedBy5118AndDroppedByQuenby)
{
    // The body has three tags but each answer has two markers, so one tag has no place in the
    // answer.
    fake.setAnswer("/wyc/akey", u8("{\"errcode\":\"0\",\"data\":\"{x}标题{x}正文\"}"));
    fake.setAnswer("/api.php", u8("{x}标题{x}正文"));
    std::string title = "T", body = "<h1>标题</h1>正文<br>";
    clients.rewrite5118("k5118-swap", title, body, raw, logged(), false, 2, 0);
    EXPECT_EQ(body, "<h1>标题</h1>正文<br>");
    body = "<h1>标题</h1>正文<br>";
    clients.rewriteQuenby("quenby-key", 1, title, body, raw, logged(), false, 2);
    // Quenby drops the unmatched <br>. For 5118 the same body came back with every tag, the
    // unmatched one appended at the end.
    EXPECT_EQ(body, "<h1>标题</h1>正文");
}

TEST_F(RewriteClientsTest, DamagedMarkersAreRepairedInWordReplacementOnly)
{
    const std::string answer = u8("{\"errcode\":\"0\",\"data\":\"{x正文x}{n结尾\"}");
    fake.setAnswer("/wyc/akey", answer);
    fake.setAnswer("/wyc/rewrite", answer);
    std::string title = "T", body = "<b>正文</b>";
    clients.rewrite5118("k5118-swap", title, body, raw, logged(), false, 2, 0);
    // The word swap repairs the damaged {x and x} back into the tag pair and {n into CRLF.
    EXPECT_EQ(body, "<b>正文</b>\r\n结尾");
    body = "<b>正文</b>";
    clients.rewrite5118("k5118-rewrite", title, body, raw, logged(), false, 2, 1);
    // The rewrite leaves the damaged markers as text and appends the unused tag pair at the end.
    EXPECT_EQ(body, "{x正文x}{n结尾<b></b>");
}

TEST_F(RewriteClientsTest, TheTitleComesBeforeTheFirstLineBreakOfThe5118Answer)
{
    struct Case {
        const char* data;
        const char* title;
        const char* body;
    };
    for (const Case& c :
         {Case{"新标题{n}新正文{n}第二行", "新标题", "新正文\r\n第二行"}, Case{"只有正文", "", "只有正文"}}) {
        fake.setAnswer("/wyc/rewrite", std::string("{\"errcode\":\"0\",\"data\":\"") + u8(c.data) + "\"}");
        std::string title = "标题", body = "正文";
        EXPECT_EQ(clients.rewrite5118("k5118-rewrite", title, body, raw, logged(), true, 2, 1),
                  std::string(c.title) + "\r\n" + c.body);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(body, c.body);
        // With titleToo on, the title and body are joined by an {n} marker in the field that is
        // sent.
        EXPECT_EQ(sentText("/wyc/rewrite", "txt"), "标题{n}正文");
        fake.clearRequests();
    }
}

TEST_F(RewriteClientsTest, FailuresRestoreTheBodyAndLogTheAnswer)
{
    const std::string input = "<p>正文</p>";
    // An errcode other than "0" fails even with text in "data".
    fake.setAnswer("/wyc/rewrite", "{\"errcode\":\"100203\",\"errmsg\":\"too long\",\"data\":\"text\"}");
    std::string title = "标题", body = input;
    // Any errcode other than "0" gives an empty result and leaves title and body as they were.
    EXPECT_EQ(clients.rewrite5118("k5118-rewrite", title, body, raw, logged(), true, 0, 1), "");
    EXPECT_EQ(title, "标题");
    EXPECT_EQ(body, input);
    EXPECT_EQ(lines.back(),
              "无法调用5118智能改写伪原创：{\"errcode\":\"100203\",\"errmsg\":\"too long\",\"data\":\"text\"}");

    // No answer at all: the line names the cause, and the window call (no site, no line) gets it too.
    const std::string dead = closedPortUrl();
    clients.setHosts(hostsAt(dead));
    const std::string refused = "请求失败（无法连接到站点）：" + dead;
    struct Case {
        const char* key;
        int site;
        bool quenby;
        std::string reason;
    };
    // An empty key fails before any request with the missing-key reason. Site 0 is the window,
    // which gets the reason in raw but adds no log line.
    for (const Case& c : {Case{"", 1, false, "没有设置好key"}, Case{"", 0, false, "没有设置好key"},
                          Case{"k5118-swap", 1, false, refused + "/wyc/akey"},
                          Case{"k5118-swap", 0, false, refused + "/wyc/akey"},
                          Case{"quenby-key", 1, true, refused + "/api.php"}, Case{"", 1, true, "没有设置好key"}}) {
        lines.clear();
        TextServiceCall call = logged();
        call.siteIndex = c.site;
        body = input;
        EXPECT_EQ(c.quenby ? clients.rewriteQuenby(c.key, 1, title, body, raw, call, true, 2)
                           : clients.rewrite5118(c.key, title, body, raw, call, true, 2, 0),
                  "")
            << c.key << c.site;
        EXPECT_EQ(body, input);
        EXPECT_EQ(raw, c.reason) << c.key << c.site;
        const std::string line =
            (c.quenby ? std::string("无法调用QuenbyAI伪原创：") : std::string("无法调用5118智能换词伪原创：")) + c.reason;
        // Site 1 ends with the failure line; site 0 leaves `lines` empty.
        EXPECT_EQ(lines.empty() ? std::string() : lines.back(), c.site ? line : std::string()) << c.key << c.site;
    }
    // A service that answers with nothing at all (the Quenby service does so for a wrong key).
    clients.setHosts(hostsAt(fake.baseUrl()));
    lines.clear();
    body = input;
    // Here the fake gives an empty answer, which is reported as the service returning nothing.
    EXPECT_EQ(clients.rewriteQuenby("wrong", 1, title, body, raw, logged(), true, 2), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"正在调用QuenbyAI伪原创..标题", "无法调用QuenbyAI伪原创：接口没有返回任何内容"}));
}

} // namespace
} // namespace sq
