#include "services/TextServiceClients.h"

#include "services/ServiceText.h"
#include "support/Codecs.h"
#include "support/Encoding.h"
#include "support/JsonDoc.h"
#include "support/RegexObject.h"
#include "support/TagMasker.h"
#include "support/TextHelpers.h"

namespace sq {

namespace {

// The fixed X-Param of the iFlytek requests: {"type":"dependent"} in Base64.
const char* const kIflytekParam = "eyJ0eXBlIjoiZGVwZW5kZW50In0=";
const char* const kForm5118 = "Content-Type: application/x-www-form-urlencoded; charset=UTF-8";
const char* const kNoHost = "没有设置好接口地址";
const char* const kNoKey = "没有设置好key";

// Why a call brought nothing usable, for its failure line and for the window: the service's own
// answer when it sent one; otherwise a missing key, why the transfer failed (the HTTP layer's note:
// refused, timed out, ...), a stop, or an answer without a byte. Never the empty text.
std::string failureReason(const std::string& answer, const std::string& transferNote, bool keyMissing,
                          const TextServiceCall& call)
{
    if (!answer.empty())
        return answer;
    if (keyMissing)
        return kNoKey;
    if (!transferNote.empty())
        return transferNote;
    if (call.cancel && call.cancel->load())
        return "调用已停止";
    return "接口没有返回任何内容";
}

// The line breaks the Baidu service hands back as the item "\n" (backslash and n) become CR LF again.
std::string repairBaiduBreaks(std::string words)
{
    for (const char* pattern : {",\\n,", "\\n,", ",\\n", "\\n"})
        words = replaceAll(words, pattern, "\r\n");
    return words;
}

// Replaces every marker variant by the whole marker, through a temporary one so that a whole
// marker is not damaged again by the variant steps.
std::string repairMarker(std::string text, char letter)
{
    const std::string whole = std::string("{") + letter + "}";
    for (const std::string& damaged : {whole, std::string("{") + letter, std::string(1, letter) + "}"})
        text = replaceAll(text, damaged, "{y}");
    return replaceAll(text, "{y}", whole);
}

// The text of an iFlytek or 5118 keyword request: the source without whitespace in its body part,
// references decoded, at most maxBytes bytes.
std::string keywordRequestText(const std::string& title, const std::string& body, int target, std::size_t maxBytes)
{
    return std::string(wholeCharsPrefix(decodeHtmlEntities(keywordSource(title, body, target, true)), maxBytes));
}

// The end of an iFlytek or 5118 keyword call: the words of the answer, the result line, and the
// write-back of the words or, when there are none, of the failure's reason (so the window shows it).
std::string finishKeywords(const std::string& serviceName, const std::string& arrayPath, const std::string& suffix,
                           int maxWords, std::string& rawAnswer, const std::string& transferNote, bool keyMissing,
                           std::string& title, std::string& body, int target, bool writeBack,
                           const TextServiceCall& call)
{
    JsonDoc doc;
    doc.parse(rawAnswer);
    const std::string result = collectWords(doc, arrayPath, suffix, maxWords);
    if (!result.empty()) {
        rawAnswer.clear();
        call.write("成功调用" + serviceName + "：" + result);
    } else {
        rawAnswer = failureReason(rawAnswer, transferNote, keyMissing, call);
        call.write("无法调用" + serviceName + "：" + rawAnswer);
    }
    if (writeBack)
        writeBackBoth(title, body, target, result.empty() ? rawAnswer : result);
    return result;
}

// The addresses a ScopedCallHosts set for this thread, and whose calls they serve.
struct CallHosts {
    const TextServiceClients* clients = nullptr;
    const ServiceHosts* hosts = nullptr;
};
thread_local CallHosts t_callHosts;

} // namespace

ScopedCallHosts::ScopedCallHosts(const TextServiceClients& clients, const ServiceHosts& hosts)
    : m_hosts(hosts), m_outerClients(t_callHosts.clients), m_outerHosts(t_callHosts.hosts)
{
    t_callHosts = {&clients, &m_hosts};
}

ScopedCallHosts::~ScopedCallHosts()
{
    t_callHosts = {m_outerClients, m_outerHosts};
}

TextServiceClients::TextServiceClients(ServiceHosts hosts) : m_hosts(std::move(hosts)) {}

void TextServiceClients::setHosts(const ServiceHosts& hosts)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_hosts = hosts;
}

ServiceHosts TextServiceClients::hosts() const
{
    if (t_callHosts.clients == this)
        return *t_callHosts.hosts;
    std::lock_guard<std::mutex> g(m_mutex);
    return m_hosts;
}

void TextServiceClients::setAnswerViewer(AnswerViewer* viewer)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_viewer = viewer;
}

void TextServiceClients::setClock(std::function<std::string()> epochSeconds)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_clock = std::move(epochSeconds);
}

std::string TextServiceClients::post(const TextServiceCall& call, const std::string& url, const std::string& body,
                                     std::string& transferNote, const std::string& headers, double timeoutSeconds)
{
    RequestOptions options;
    options.postText = body;
    options.extraHeaders = headers;
    options.timeoutSeconds = timeoutSeconds;
    options.stop = call.cancel;
    HttpAnswer answer = m_http.requestThreaded(url, options);
    transferNote = std::move(answer.failureNote);
    return std::move(answer.body);
}

std::string TextServiceClients::baiduToken(const std::string& appId, const std::string& apiKey,
                                           const std::string& secretKey, const TextServiceCall& call)
{
    const std::string host = hosts().baidu;
    // A token is good on the service that issued it only, so the address is part of its owner.
    const std::string owner = host + "\n" + appId + apiKey + secretKey;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // A cached token serves as long as the credentials that obtained it stay the same.
        if (owner == m_baiduTokenOwner)
            return m_baiduToken;
    }
    std::string token;
    std::string note;
    for (int attempt = 0; attempt < 3 && !host.empty(); ++attempt) {
        const std::string answer =
            post(call, host + "/oauth/2.0/token",
                 "grant_type=client_credentials&client_id=" + apiKey + "&client_secret=" + secretKey, note);
        token = JsonDoc::queryText(answer, "access_token");
        if (!token.empty())
            break;
    }
    std::lock_guard<std::mutex> g(m_mutex);
    m_baiduToken = token;
    // After a failed refresh no credentials own the (empty) token, so the next call asks again, also
    // with the credentials of the token it replaced.
    m_baiduTokenOwner = token.empty() ? std::string() : owner;
    return token;
}

std::string TextServiceClients::baiduKeywords(const std::string& appId, const std::string& apiKey,
                                              const std::string& secretKey, std::string& title, std::string& body,
                                              int maxWords, std::string& rawAnswer, const TextServiceCall& call,
                                              int target, bool writeBack)
{
    // In independent mode the shared lock serialises the start of every pipeline call: the log line,
    // the token check and the first lexical request.
    std::unique_lock<std::mutex> lock;
    if (call.siteIndex >= 1) {
        if (call.sharedLock)
            lock = std::unique_lock<std::mutex>(*call.sharedLock);
        call.write("正在调用百度分词..");
    }
    const std::string token = baiduToken(appId, apiKey, secretKey, call);
    const std::string host = hosts().baidu;

    std::string text = decodeHtmlEntities(keywordSource(title, body, target, false));
    text = RegexObject("[^\\u4e00-\\u9fa5a-zA-Z0-9\\r\\n]").replace(text, "");

    std::string result;
    std::string note;
    rawAnswer.clear();
    // Pieces of at most 20000 bytes, cut between characters; the first one is sent even when empty.
    std::size_t start = 0;
    do {
        const std::string_view piece = wholeCharsPrefix(std::string_view(text).substr(start), baiduPieceBytes);
        start += piece.size();
        rawAnswer = host.empty()
                        ? std::string(kNoHost)
                        : post(call, host + "/rpc/2.0/nlp/v1/lexer?access_token=" + token,
                               "{\"text\":\"" + jsonEscape(piece) + "\"}", note, "Content-Type: application/json",
                               600);
        if (lock.owns_lock())
            lock.unlock();
        JsonDoc doc;
        doc.parse(rawAnswer);
        bool limitReached = false;
        const std::string words = collectWords(doc, "items", ".item", maxWords, &limitReached);
        if (words.empty())
            break;
        if (!result.empty())
            result += ',';
        result += words;
        if (limitReached)
            break;
    } while (start < text.size());

    if (!result.empty()) {
        rawAnswer.clear();
        result = repairBaiduBreaks(result);
        if (!writeBack)
            result = RegexObject("\\,{2,}").replace(replaceAll(result, "\r\n", ","), ",");
        call.write("成功调用百度分词：" + result);
    } else {
        rawAnswer = (token.empty() ? "(令牌为空)" : "") +
                    failureReason(rawAnswer, note, apiKey.empty() || secretKey.empty(), call);
        call.write("无法调用百度分词：" + rawAnswer);
    }
    if (writeBack) {
        if (target == 0) {
            title = result;
        } else if (target == 1) {
            body = result;
        } else {
            splitTitleBody(result, "\r\n", title, body);
        }
    }
    return result;
}

std::string TextServiceClients::iflytekKeywords(const std::string& appId, const std::string& apiKey, std::string& title,
                                                std::string& body, int maxWords, std::string& rawAnswer,
                                                const TextServiceCall& call, int target, bool writeBack)
{
    call.write("正在调用讯飞提词..");
    std::string curTime;
    std::string host;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        curTime = m_clock ? m_clock() : epochSecondsText();
    }
    host = hosts().iflytek;
    const std::string headers = "X-Appid: " + appId + "\r\nX-CurTime: " + curTime + "\r\nX-Param: " + kIflytekParam +
                                "\r\nX-CheckSum: " + md5Hex(apiKey + curTime + kIflytekParam);
    const std::string text = keywordRequestText(title, body, target, iflytekBytes);
    std::string note;
    rawAnswer = host.empty() ? std::string(kNoHost)
                             : post(call, host + "/v1/ke", "text=" + urlEncodeStrict(text, true), note, headers);
    return finishKeywords("讯飞提词", "data.ke", ".word", maxWords, rawAnswer, note, appId.empty() || apiKey.empty(),
                          title, body, target, writeBack, call);
}

std::string TextServiceClients::keywords5118(const std::string& apiKey, std::string& title, std::string& body,
                                             int maxWords, std::string& rawAnswer, const TextServiceCall& call,
                                             int target, bool writeBack)
{
    call.write("正在调用5118提词..");
    const std::string host = hosts().api5118;
    const std::string text = keywordRequestText(title, body, target, coreword5118Bytes);
    std::string note;
    rawAnswer = host.empty() ? std::string(kNoHost)
                             : post(call, host + "/coreword", "txt=" + urlEncodeStrict(text, true), note,
                                    "Authorization: " + apiKey + "\r\n" + kForm5118);
    return finishKeywords("5118提词", "data", "", maxWords, rawAnswer, note, apiKey.empty(), title, body, target,
                          writeBack, call);
}

std::string TextServiceClients::rewrite5118(const std::string& apiKey, std::string& title, std::string& body,
                                            std::string& rawAnswer, const TextServiceCall& call, bool withTitle,
                                            int overLimitMode, int rewriteMode)
{
    const bool swap = rewriteMode == 0;
    const std::string modeWord = swap ? "换词" : "改写";
    call.write("正在调用5118智能" + modeWord + "伪原创.." + title);

    // The service sees text only: every tag becomes "{x}" and comes back after the answer.
    TagMasker masker;
    body = masker.mask(body, "{x}", false);
    const LimitedText limited =
        applyCharLimit(withTitle ? title + "\r\n" + body : body, rewrite5118Limit, overLimitMode);
    std::string text = replaceAll(limited.send, "\r\n", "{n}");
    text = replaceAll(replaceAll(text, "\n", "{n}"), "\r", "{n}");
    text = replaceAll(replaceAll(text, "\t", "{t}"), "&nbsp;", "{p}");

    const std::string host = hosts().api5118;
    const std::string form = (swap ? "&txt=" : "retype=1&txt=") + urlEncodeStrict(text, true);
    std::string note;
    rawAnswer = host.empty() ? std::string(kNoHost)
                             : post(call, host + (swap ? "/wyc/akey" : "/wyc/rewrite"), form, note,
                                    "Authorization: " + apiKey + "\r\n" + kForm5118);
    JsonDoc doc;
    doc.parse(rawAnswer);
    std::string result = doc.getText("errcode") == "0" ? doc.getText("data") : std::string();

    if (result.empty()) {
        rawAnswer = failureReason(rawAnswer, note, apiKey.empty(), call);
        call.write("无法调用5118智能" + modeWord + "伪原创：" + rawAnswer);
        body = masker.restore(body);
        return {};
    }
    rawAnswer.clear();
    // Word replacement damages markers now and then ("{x", "x}"); full rewriting does not.
    if (swap)
        result = repairMarker(repairMarker(result, 'x'), 'n');
    result = replaceAll(replaceAll(result, "{t}", "\t"), "{p}", "&nbsp;");
    result = replaceAll(result, "{n}", "\\n");
    std::string newBody;
    if (withTitle) {
        std::string newTitle;
        splitTitleBody(result, "\\n", newTitle, newBody);
        title = jsonUnescape(newTitle);
    } else {
        newBody = result;
    }
    body = jsonUnescape(newBody) + limited.rest;
    body = masker.restore(body, true);
    call.write("成功调用5118智能" + modeWord + "伪原创：" + title);
    return title + "\r\n" + body;
}

std::string TextServiceClients::rewriteQuenby(const std::string& key, int version, std::string& title,
                                              std::string& body, std::string& rawAnswer, const TextServiceCall& call,
                                              bool withTitle, int overLimitMode)
{
    call.write("正在调用QuenbyAI伪原创.." + title);
    if (version == 0)
        version = 1;
    TagMasker masker;
    body = masker.mask(body, "{x}", false);
    const LimitedText limited = applyCharLimit(withTitle ? title + "\r\n" + body : body, quenbyLimit, overLimitMode);

    const std::string host = hosts().quenby;
    AnswerViewer* viewer = nullptr;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        viewer = m_viewer;
    }
    const bool sent = !host.empty();
    std::string note;
    rawAnswer = sent ? post(call, host + "/api.php?json=0&v=" + std::to_string(version) + "&key=" + key,
                            "wenzhang=" + urlEncodeStrict(limited.send, true), note)
                     : std::string();
    // The user sees the service's answer before the call goes on.
    if (viewer && sent)
        viewer->showAnswer(rawAnswer, call);

    if (rawAnswer.empty()) {
        rawAnswer = sent ? failureReason(rawAnswer, note, key.empty(), call) : std::string(kNoHost);
        call.write("无法调用QuenbyAI伪原创：" + rawAnswer);
        body = masker.restore(body);
        return {};
    }
    std::string result = rawAnswer;
    rawAnswer.clear();
    if (findText(result, "\r\n") < 1)
        result = replaceAll(result, "\n", "\r\n");
    std::string newBody;
    if (withTitle) {
        std::string newTitle;
        splitTitleBody(result, "\r\n", newTitle, newBody);
        title = jsonUnescape(newTitle);
    } else {
        newBody = result;
    }
    body = masker.restore(jsonUnescape(newBody) + limited.rest, false);
    call.write("成功调用QuenbyAI伪原创：" + title);
    return title + "\r\n" + body;
}

} // namespace sq
