/*
 * Implements the fake text services on one httplib server. Each request is recorded first, then
 * the test's delay, HTTP 500 switch or fixed answer is applied. Otherwise route() dispatches by
 * method and path to one handler per service. Each handler checks credentials against m_keys and
 * builds its JSON by hand with jsonString and jsonArray. splitWords and rewriteText are the text
 * models tests also call to predict results. m_mutex guards the recorded requests, answers,
 * tokens, delay and 500 switch, while m_waitMutex and m_waitCv let stop() cut a pending delay
 * short.
 */
#include "FakeTextServices.h"

#include "support/Codecs.h"
#include "support/TextModel.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace sq::fakes {

namespace {

// The exact X-Param value the keyword handler demands; the same string is part of the MD5 checksum
// input, so a client must send it unchanged in both places.
const char* const kIflytekParam = "eyJ0eXBlIjoiZGVwZW5kZW50In0=";
// The server library refuses form bodies above 8 KB and would parse them; the body type is parked in
// this header before the body is read and put back when the request is recorded.
const char* const kParkedType = "X-Fake-Parked-Type";

// A JSON string literal of a UTF-8 text.
std::string jsonString(const std::string& s)
{
    // Only quote, backslash, newline, carriage return and tab are escaped; other control bytes and
    // every non-ASCII byte pass through unchanged, so UTF-8 text stays as it is inside the
    // literal.
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The value of a JSON string literal that starts at s[pos] (the opening quote); the simple escapes only.
std::string jsonValueAt(const std::string& s, std::size_t pos)
{
    std::string out;
    for (std::size_t i = pos + 1; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char e = s[++i];
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
    }
    return out;
}

} // namespace

// Walks the "&"-separated pairs and returns the first whose name matches exactly; decode_url with
// true also turns "+" into a space. For body "a=1&b=x%20y" and name "b" the first pair fails, pos
// moves past the "&", and "x y" is returned.
std::string FakeTextServices::formField(const std::string& body, const std::string& name)
{
    std::size_t pos = 0;
    while (pos <= body.size()) {
        // For the last pair find gives npos; min turns that into body.size(), so end - pos stays
        // within the string.
        const std::size_t end = std::min(body.find('&', pos), body.size());
        const std::string pair = body.substr(pos, end - pos);
        if (pair.rfind(name + "=", 0) == 0)
            return httplib::detail::decode_url(pair.substr(name.size() + 1), true);
        // After the last pair pos becomes body.size() + 1 and the loop ends; an empty body still
        // checks one empty pair and returns "".
        pos = end + 1;
    }
    return {};
}

namespace {

std::string formValue(const std::string& body, const std::string& name)
{
    return FakeTextServices::formField(body, name);
}

std::string pathOf(const std::string& target)
{
    // Without a "?" find gives npos and substr keeps the whole target.
    return target.substr(0, target.find('?'));
}

std::string queryValue(const std::string& target, const std::string& name)
{
    const std::size_t q = target.find('?');
    // The query is read with the same rules as a form body, so "+" and %XX are decoded in query
    // values too.
    return q == std::string::npos ? std::string() : formValue(target.substr(q + 1), name);
}

// The keyword list of a text: its distinct words without the line breaks.
std::vector<std::string> keywordsOf(const std::string& text)
{
    // Words keep the order of their first occurrence; later repeats are dropped by the linear
    // search.
    std::vector<std::string> out;
    for (const std::string& w : FakeTextServices::splitWords(text))
        if (w != "\n" && std::find(out.begin(), out.end(), w) == out.end())
            out.push_back(w);
    return out;
}

std::string jsonArray(const std::vector<std::string>& items, const std::string& before = {},
                      const std::string& after = {})
{
    // before and after wrap each quoted item: with before {"item": and after ,"pos":"n"} the list
    // ["ab"] becomes [{"item":"ab","pos":"n"}].
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + before + jsonString(items[i]) + after;
    return out + "]";
}

} // namespace

// The lead byte of each UTF-8 character is used only to find its length. Each character then joins
// an ASCII letter/digit run or a Chinese pair, becomes a line-break item, or is dropped (spaces,
// punctuation, other scripts). For "ab12中文字\n" the words are "ab12", "中文", "字" and "\n".
std::vector<std::string> FakeTextServices::splitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string run; // letters and digits
    std::string han; // Chinese characters waiting for their pair
    auto flushRun = [&] {
        if (!run.empty())
            words.push_back(run);
        run.clear();
    };
    auto flushHan = [&] {
        if (!han.empty())
            words.push_back(han);
        han.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Under 0x80 is one byte, 0xF0 and above four, 0xE0 and above three, anything else two;
        // continuation bytes are not checked.
        const std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        const std::string ch = text.substr(i, len);
        i += len;
        // isalnum only sees single ASCII bytes, so a run never takes in a multi-byte character;
        // starting a run ends any pending Chinese pair first.
        if (len == 1 && std::isalnum(b)) {
            flushHan();
            run += ch;
            continue;
        }
        flushRun();
        // A pair of these characters is six bytes, so han is flushed as soon as it reaches six; an
        // odd last character is flushed alone by the next non-Chinese character or at the end.
        if (len == 3 && b >= 0xE4 && b <= 0xE9) { // U+4E00 .. U+9FFF
            han += ch;
            if (han.size() == 6)
                flushHan();
            continue;
        }
        // Anything else ends a pending pair; only a newline is kept, as its own item, so "\r\n"
        // yields just "\n".
        flushHan();
        if (ch == "\n")
            words.push_back("\n");
    }
    flushRun();
    flushHan();
    return words;
}

// Each swap is applied over the whole text in table order, so a later entry sees the output of the
// earlier ones.
std::string FakeTextServices::rewriteText(const std::string& text)
{
    static const std::pair<const char*, const char*> swaps[] = {{"文章", "文稿"}, {"网站", "站点"}, {"发布", "公布"},
                                                                {"快速", "迅速"}, {"重要", "关键"}, {"我们", "咱们"}};
    std::string out = text;
    for (const auto& [from, to] : swaps) {
        const std::string f = from, t = to;
        // The next search starts after the inserted text, so a replacement that happened to
        // contain its source word would not be replaced again.
        for (std::size_t pos = out.find(f); pos != std::string::npos; pos = out.find(f, pos + t.size()))
            out.replace(pos, f.size(), t);
    }
    return out;
}

FakeTextServices::FakeTextServices(FakeServiceKeys keys) : m_keys(std::move(keys)) {}

FakeTextServices::~FakeTextServices()
{
    stop();
}

std::string FakeTextServices::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

// Returns true at once when already serving, keeping the current port. m_stopping is cleared so
// delays in this run are not cut short by an earlier stop().
bool FakeTextServices::start(int port)
{
    if (m_http.serving())
        return true;
    {
        std::lock_guard lock(m_waitMutex);
        m_stopping = false;
    }
    auto server = std::make_unique<httplib::Server>();
    // A one-second keep-alive keeps stop() from waiting long on idle clients, and the 16 MB limit
    // lets large texts through.
    server->set_keep_alive_timeout(1);
    server->set_payload_max_length(16 * 1024 * 1024);
    // Runs on the server's worker threads. The request is recorded before any delay or fault is
    // applied, so delayed and failed requests still show in requests().
    auto serve = [this](const httplib::Request& hreq, httplib::Response& res) {
        RecordedRequest req;
        req.method = hreq.method;
        req.target = hreq.target;
        for (const auto& [k, v] : hreq.headers) {
            // When a type was parked, the placeholder Content-Type is skipped and the parked
            // header is recorded under the name Content-Type, so the record shows what the client
            // sent.
            if (hreq.has_header(kParkedType) && k == "Content-Type")
                continue;
            req.headers.emplace_back(k == kParkedType ? std::string("Content-Type") : k, v);
        }
        req.body = hreq.body;
        req.remoteAddress = hreq.remote_addr;
        int delay;
        bool http500;
        std::string fixed;
        bool hasFixed;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(req);
            delay = m_delayMs;
            http500 = m_http500;
            const auto it = m_answers.find(pathOf(req.target));
            hasFixed = it != m_answers.end();
            if (hasFixed)
                fixed = it->second;
        }
        // The delay comes before both the 500 switch and the fixed answer, so a delayed 500 is
        // possible.
        if (delay > 0)
            waitInterruptibly(delay);
        if (http500) {
            res.status = 500;
            res.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html");
            return;
        }
        // A fixed answer for the path wins over the service's own handler and is always a 200 with
        // UTF-8 JSON, even for a path route() would answer with 404 or for a GET.
        const Reply reply = hasFixed ? Reply{200, fixed, "application/json;charset=utf-8"} : route(req);
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType);
    };
    // Any request with a Content-Type, whatever the type, has it replaced by
    // application/octet-stream so httplib leaves the body unparsed, and the real type goes into
    // kParkedType. Returning Unhandled lets normal routing go on to serve.
    server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        auto& r = const_cast<httplib::Request&>(req);
        const auto it = r.headers.find("Content-Type");
        if (it != r.headers.end()) {
            const std::string type = it->second;
            r.headers.erase(it);
            r.headers.emplace("Content-Type", "application/octet-stream");
            r.headers.emplace(kParkedType, type);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Every path on GET and POST reaches serve; route() itself answers 404 to anything but its
    // POST paths.
    server->Get(R"(.*)", serve);
    server->Post(R"(.*)", serve);
    // m_http.start returns the port actually bound, which differs from port when port is 0; zero
    // or less means the bind failed and m_port stays unchanged.
    const int bound = m_http.start(std::move(server), port);
    if (bound <= 0)
        return false;
    m_port = bound;
    return true;
}

// m_stopping is set and waiters are woken before the server stops, so a handler sleeping in
// waitInterruptibly returns at once and stopping the server does not wait out the delay.
void FakeTextServices::stop()
{
    {
        std::lock_guard lock(m_waitMutex);
        m_stopping = true;
    }
    m_waitCv.notify_all();
    m_http.stop();
}

void FakeTextServices::waitInterruptibly(int ms)
{
    std::unique_lock lock(m_waitMutex);
    // The predicate ends the wait early when stop() has run, even if it ran before this call, and
    // absorbs spurious wakeups.
    m_waitCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void FakeTextServices::setAnswer(const std::string& path, const std::string& body)
{
    std::lock_guard lock(m_mutex);
    m_answers[path] = body;
}

void FakeTextServices::clearAnswers()
{
    std::lock_guard lock(m_mutex);
    m_answers.clear();
}

void FakeTextServices::setDelayMs(int ms)
{
    std::lock_guard lock(m_mutex);
    m_delayMs = ms;
}

void FakeTextServices::setHttp500(bool on)
{
    std::lock_guard lock(m_mutex);
    m_http500 = on;
}

int FakeTextServices::tokensIssued() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_tokens.size());
}

std::vector<RecordedRequest> FakeTextServices::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Works on the copy returned by requests(), so entries can be moved out. The match is a prefix of
// the whole target, query included.
std::vector<RecordedRequest> FakeTextServices::requestsTo(const std::string& path) const
{
    std::vector<RecordedRequest> out;
    for (RecordedRequest& r : requests())
        if (r.target.rfind(path, 0) == 0)
            out.push_back(std::move(r));
    return out;
}

void FakeTextServices::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// Only POST requests are dispatched; a GET to any of these paths also gets the 404 JSON.
FakeTextServices::Reply FakeTextServices::route(const RecordedRequest& req)
{
    const std::string path = pathOf(req.target);
    if (req.method == "POST") {
        if (path == "/oauth/2.0/token")
            return baiduToken(req);
        if (path == "/rpc/2.0/nlp/v1/lexer")
            return baiduLexer(req);
        if (path == "/v1/ke")
            return iflytekKeywords(req);
        if (path == "/coreword")
            return coreword5118(req);
        if (path == "/wyc/akey")
            return rewrite5118(req, true);
        if (path == "/wyc/rewrite")
            return rewrite5118(req, false);
        if (path == "/api.php")
            return quenby(req);
    }
    return {404, "{\"error\":\"not found\"}"};
}

// All three form fields must match exactly; a refusal returns before the lock is taken, so no
// token is issued.
FakeTextServices::Reply FakeTextServices::baiduToken(const RecordedRequest& req)
{
    if (formValue(req.body, "grant_type") != "client_credentials" ||
        formValue(req.body, "client_id") != m_keys.baiduApiKey ||
        formValue(req.body, "client_secret") != m_keys.baiduSecretKey)
        return {401, "{\"error\":\"invalid_client\",\"error_description\":\"unknown client id\"}"};
    std::lock_guard lock(m_mutex);
    // Tokens count up from one, the first being "24.fake.1", so tokensIssued() equals the number
    // of successful token requests.
    const std::string token = "24.fake." + std::to_string(m_tokens.size() + 1);
    m_tokens.insert(token);
    return {200, "{\"refresh_token\":\"25.fake\",\"expires_in\":2592000,\"access_token\":\"" + token + "\"}"};
}

FakeTextServices::Reply FakeTextServices::baiduLexer(const RecordedRequest& req)
{
    {
        std::lock_guard lock(m_mutex);
        // A missing or unknown access_token still gets HTTP 200, with error code 110 in the body.
        if (!m_tokens.count(queryValue(req.target, "access_token")))
            return {200, "{\"error_code\":110,\"error_msg\":\"Access token invalid or no longer valid\"}"};
    }
    // The service reads and answers GBK.
    const std::string json = toUtf8(req.body);
    // The search is textual, so the body must contain "text":" spelled exactly like that, with no
    // spaces; otherwise error 282004 comes back.
    const std::size_t at = json.find("\"text\":\"");
    if (at == std::string::npos)
        return {200, "{\"error_code\":282004,\"error_msg\":\"invalid parameter(s)\"}"};
    // at points at the opening quote of the key, and seven bytes later is the value's opening
    // quote, where jsonValueAt starts: in {"text":"ab"} at is 1 and the value's quote is at 8.
    const std::string text = jsonValueAt(json, at + 7);
    const std::string items = jsonArray(splitWords(text), "{\"item\":", ",\"pos\":\"n\"}");
    // The whole answer, not just the words, is converted back with fromUtf8 and labelled as GBK.
    return {200, fromUtf8("{\"log_id\":4711,\"items\":" + items + "}"), "application/json;charset=gbk"};
}

FakeTextServices::Reply FakeTextServices::iflytekKeywords(const RecordedRequest& req)
{
    // The checksum is the MD5 hex of the API key, the client's X-CurTime and the X-Param value
    // joined in that order; the time is used as sent and never checked for age.
    const std::string time = req.header("X-CurTime");
    if (req.header("X-Appid") != m_keys.iflytekAppId || req.header("X-Param") != kIflytekParam ||
        req.header("X-CheckSum") != md5Hex(m_keys.iflytekApiKey + time + kIflytekParam))
        return {200,
                "{\"code\":\"10105\",\"data\":{},\"desc\":\"illegal access|illegal X-CheckSum\",\"sid\":\"ltp1\"}"};
    // Every keyword gets the same score of 0.8, in first-seen order.
    const std::string words = jsonArray(keywordsOf(formValue(req.body, "text")), "{\"score\":\"0.8\",\"word\":", "}");
    return {200, "{\"code\":\"0\",\"data\":{\"ke\":" + words + "},\"desc\":\"success\",\"sid\":\"ltp1\"}"};
}

FakeTextServices::Reply FakeTextServices::coreword5118(const RecordedRequest& req)
{
    // The key must equal the whole Authorization header, with no scheme prefix; a wrong key still
    // answers 200 with an error code.
    if (req.header("Authorization") != m_keys.coreword5118Key)
        return {200, "{\"errcode\":\"100102\",\"errmsg\":\"apikey invalid\",\"data\":[]}"};
    return {200,
            "{\"errcode\":\"0\",\"errmsg\":\"\",\"data\":" + jsonArray(keywordsOf(formValue(req.body, "txt"))) + "}"};
}

// swap picks which of the two keys is required; only the rewrite path also demands retype=1.
FakeTextServices::Reply FakeTextServices::rewrite5118(const RecordedRequest& req, bool swap)
{
    if (req.header("Authorization") != (swap ? m_keys.swap5118Key : m_keys.rewrite5118Key))
        return {200, "{\"errcode\":\"100102\",\"errmsg\":\"apikey invalid\",\"data\":\"\"}"};
    if (!swap && formValue(req.body, "retype") != "1")
        return {200, "{\"errcode\":\"100201\",\"errmsg\":\"retype missing\",\"data\":\"\"}"};
    return {200,
            "{\"errcode\":\"0\",\"errmsg\":\"\",\"data\":" + jsonString(rewriteText(formValue(req.body, "txt"))) + "}"};
}

FakeTextServices::Reply FakeTextServices::quenby(const RecordedRequest& req)
{
    // A wrong key gives an empty 200 plain-text body, not an error.
    if (queryValue(req.target, "key") != m_keys.quenbyKey)
        return {200, "", "text/plain;charset=utf-8"};
    return {200, rewriteText(formValue(req.body, "wenzhang")), "text/plain;charset=utf-8"};
}

} // namespace sq::fakes
